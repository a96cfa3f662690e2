#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>

class RecipientTableModel;

// The database window: the current result as a table of all its columns, sortable and
// filtered by a text; its cells editable where the result's origin allows it, else a line
// that says why it is read-only.
class DatabaseWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DatabaseWindow(QWidget *parent = nullptr);

    // Shows this result (the model outlives its showing; null: none).
    void SetResult(RecipientTableModel *result);

    QFrame *paFrame;
    QLineEdit *edFilter;
    QTableView *grdResult;
    QLabel *lblReadOnly;

private:
    QSortFilterProxyModel m_filtered;
    QPointer<RecipientTableModel> m_result;
    QMetaObject::Connection m_failures;
};
