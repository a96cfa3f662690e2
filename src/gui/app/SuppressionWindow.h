#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The suppression list: every address that gets no more mail, with its reason, time and
// source; searched, added to and removed from by hand, imported from and exported to CSV.
class SuppressionWindow : public QDialog
{
    Q_OBJECT
public:
    // path: the suppression list's file.
    explicit SuppressionWindow(const QString &path, QWidget *parent = nullptr);

    // Asks for the file of an import (false) or an export (true); empty: none. Tests answer in advance.
    std::function<QString(bool forExport)> AskFile;

    QLineEdit *edSearch;
    QTableWidget *tvSuppression;
    QLabel *lblCount;
    QLineEdit *edNewAddress;
    QPushButton *btnAdd;
    QPushButton *btnRemove;
    QPushButton *btnImport;
    QPushButton *btnExport;
    QPushButton *btnClose;

    // Shows the entries that match the search, by address.
    void reload();

private:
    void addClick();
    void removeClick();
    void importClick();
    void exportClick();
    QString askFile(bool forExport);

    QString m_path;
};
