#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class QTextBrowser;

// The report of a mailing: the charts, then the counts and failures, for the mailing chosen
// from the journal; exported as PDF or HTML.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    // journalPath: the send journal the mailings are read from; mailing: the one shown first
    // (0: the newest).
    ReportWindow(const QString &journalPath, qint64 mailing, QWidget *parent = nullptr);

    // Asks where an export goes ("pdf" or "html"); empty: nowhere. Tests answer in advance.
    std::function<QString(const QString &suffix)> AskFile;

    QComboBox *cbMailing;
    QTextBrowser *tbReport;
    QPushButton *btnExportPdf;
    QPushButton *btnExportHtml;
    QPushButton *btnClose;

    // Shows the report of the chosen mailing.
    void showChosen();

private:
    void exportTo(const QString &suffix);

    QString m_journalPath;
};
