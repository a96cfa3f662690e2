/*
 * Lets the user pick a mailing from the journal, renders its report into a text browser and writes
 * the same report out as PDF or HTML. The constructor fills the combo box, storing each mailing's
 * number as item data; showChosen() and exportTo() read that number back and build the report anew
 * through reportOf(). No report is kept between calls, so an export reflects the journal at the
 * moment of exporting, not necessarily what is on screen.
 */
#include "gui/app/ReportWindow.h"

#include "core/journal/JournalEvents.h"
#include "core/report/MailingReport.h"
#include "core/report/MailingReportDocument.h"
#include "core/journal/SendJournal.h"
#include "gui/platform/Application.h"
#include "gui/platform/ObjectName.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

MailingReport reportOf(const QString &journalPath, qint64 mailing)
{
    SendJournal journal(journalPath);
    JournalEvents events(journalPath);
    return MailingReport::Of(journal, events, mailing);
}

} // namespace

ReportWindow::ReportWindow(const QString &journalPath, qint64 mailing, QWidget *parent)
    : QDialog(parent), m_journalPath(journalPath)
{
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(tr("Report of a mailing"));
    cbMailing = named(new QComboBox(this), "cbMailing");
    cbMailing->setAccessibleName(tr("Mailing"));
    tbReport = named(new QTextBrowser(this), "tbReport");
    btnExportPdf = named(new QPushButton(tr("Export &PDF ..."), this), "btnExportPdf");
    btnExportHtml = named(new QPushButton(tr("Export &HTML ..."), this), "btnExportHtml");
    btnClose = named(new QPushButton(tr("Close"), this), "btnClose");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbMailing);
    layout->addWidget(tbReport, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnExportPdf);
    buttons->addWidget(btnExportHtml);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(700, 760);

    for (const JournalEvents::Mailing &m : JournalEvents(journalPath).Mailings()) {
        cbMailing->addItem(QStringLiteral("%1 (%2)").arg(m.Subject, QLocale().toString(m.Created.toLocalTime(), QLocale::ShortFormat)),
                           m.Number);
        // The item just appended is the last one, hence count() - 1. When no number matches, the
        // combo box stays on the first item added, so "0: the newest" relies on Mailings() listing
        // the newest first.
        if (m.Number == mailing)
            cbMailing->setCurrentIndex(cbMailing->count() - 1);
    }
    // With an empty combo box currentData() is invalid and would turn into mailing number 0, so
    // exporting is possible only when there is an item.
    const bool any = cbMailing->count() > 0;
    btnExportPdf->setEnabled(any);
    btnExportHtml->setEnabled(any);
    // Connected after the filling: the first addItem() and setCurrentIndex() change the index too,
    // and each would build a report. The one call at the end shows the first.
    connect(cbMailing, qOverload<int>(&QComboBox::currentIndexChanged), this, guarded([this] { showChosen(); }));
    connect(btnExportPdf, &QPushButton::clicked, this, guarded([this] { exportTo(QStringLiteral("pdf")); }));
    connect(btnExportHtml, &QPushButton::clicked, this, guarded([this] { exportTo(QStringLiteral("html")); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    showChosen();
}

void ReportWindow::showChosen()
{
    if (cbMailing->count() == 0) {
        tbReport->setHtml(tr("<p>No mailing has been sent yet.</p>"));
        return;
    }
    const MailingReport report = reportOf(m_journalPath, cbMailing->currentData().toLongLong());
    // Setting the text drops a document's resources: the charts are added after it.
    tbReport->setHtml(MailingReportDocument::Html(report, false));
    QTextDocument *document = tbReport->document();
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart:states")),
                          MailingReportDocument::StateChart(report, QSize(600, 260)));
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("chart:deliveries")),
                          MailingReportDocument::DeliveryChart(report, QSize(600, 260)));
    // setHtml() ran while the chart names had no images behind them; marking the whole text dirty
    // has it laid out again with the charts.
    document->markContentsDirty(0, document->characterCount());
}

void ReportWindow::exportTo(const QString &suffix)
{
    const QString path = AskFile ? AskFile(suffix)
                                 : QFileDialog::getSaveFileName(this, tr("Export the report"),
                                                                tr("mailing report.%1").arg(suffix),
                                                                suffix == QLatin1String("pdf") ? tr("PDF files (*.pdf)")
                                                                                               : tr("HTML files (*.html)"));
    if (path.isEmpty())
        return;
    const MailingReport report = reportOf(m_journalPath, cbMailing->currentData().toLongLong());
    // The format follows the button pressed, not the ending of the file name the user typed.
    if (suffix == QLatin1String("pdf"))
        MailingReportDocument::WritePdf(report, path);
    else
        MailingReportDocument::WriteHtml(report, path);
}
