#pragma once

#include "core/recipients/RecipientList.h"

#include <QAbstractListModel>

#include <vector>

// The result list's lines: one per recipient of the list, "<number>: <first> <last> - <email>
// <info>" (RecipientLine), made when a view asks for it; nothing is kept per line. Rows appended
// to the list show once ShowNewRows is called, so that a long result appears while it is read.
class RecipientListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit RecipientListModel(RecipientList &recipients, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Empties the list and the lines.
    void Clear();
    // Shows the rows appended to the list since the last call.
    void ShowNewRows();
    // Takes these rows (ascending, each once) out of the list and the lines, in as few steps as
    // their runs of adjacent rows allow.
    void RemoveRows(const std::vector<qsizetype> &rows);
    // The recipient of row changed: its line is made anew.
    void RowChanged(int row);

private:
    RecipientList &m_recipients;
    // The rows views know of: the list's first rows, all of them after ShowNewRows.
    int m_shown = 0;
};
