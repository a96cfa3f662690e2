#include "ProgramWindows.h"

#include "TestSupport.h"
#include "app/MailingRun.h"
#include "app/ReportWindow.h"
#include "app/SuppressionWindow.h"
#include "app/TfrmAbout.h"
#include "app/TfrmHelp.h"
#include "app/TfrmMain.h"
#include "app/TfrmPasswordPrompt.h"
#include "app/TfrmPreview.h"
#include "app/TfrmProgress.h"
#include "app/Tfrmdbedit.h"
#include "config/TfrmConfig.h"
#include "editor/TfrmEditor.h"
#include "log/TfrmLog.h"
#include "mail/TMailAddressDlg.h"
#include "platform/AppPaths.h"

#include <QTabWidget>
#include <QTest>

namespace ProgramWindows {

namespace {

Window global(const QString &name, std::function<QWidget *()> window)
{
    return {name, std::move(window), [](QWidget *w) { w->hide(); }};
}

Window made(const QString &name, std::function<QWidget *()> window)
{
    return {name, std::move(window), [](QWidget *w) { delete w; }};
}

MailingJob previewJob()
{
    MailingJob job;
    job.Subject = QStringLiteral("News for %%FIRSTNAME%%");
    job.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe news.\n");
    job.SenderName = QStringLiteral("Sender");
    job.SenderAddress = QStringLiteral("sender@example.net");
    job.Server = QStringLiteral("127.0.0.1:1");
    job.Recipients = {TestSupport::person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com")),
                      TestSupport::person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("two@example.com"))};
    return job;
}

} // namespace

QList<Window> all(TmsSMTP &)
{
    QList<Window> windows = {
        global(QStringLiteral("main window"), [] { return frmMain; }),
        global(QStringLiteral("editor"), [] { return frmEditor; }),
        global(QStringLiteral("database window"), [] { return frmdbedit; }),
        global(QStringLiteral("about box"), [] { return AboutBox; }),
        global(QStringLiteral("log window"), [] { return frmLog; }),
        global(QStringLiteral("progress dialog"), [] {
            // In the middle of a run, with every label filled.
            MailingStanding standing;
            standing.Total = 12;
            standing.Current = 7;
            standing.Sent = 6;
            standing.Failed = 1;
            standing.MsLeft = 65000;
            frmProgress->pb->setMaximum(standing.Total);
            frmProgress->pb->setValue(standing.Current);
            frmProgress->ShowStanding(standing);
            return frmProgress;
        }),
        global(QStringLiteral("help window"), [] { return frmHelp; }),
        made(QStringLiteral("password prompt"), [] { return new TfrmPasswordPrompt(QStringLiteral("user@mail.example.com")); }),
        made(QStringLiteral("address dialog"), [] { return new TMailAddressDlg; }),
        made(QStringLiteral("suppression list"), [] { return new SuppressionWindow(AppPaths::suppressionFile()); }),
        made(QStringLiteral("report"), [] { return new ReportWindow(AppPaths::journalFile(), 0); }),
    };
    for (int page = 0; page < frmConfig->PageControl1->count(); ++page) {
        windows << global(QStringLiteral("configuration page %1").arg(page), [page]() -> QWidget * {
            frmConfig->PageControl1->setCurrentIndex(page);
            return frmConfig;
        });
    }
    for (int page = 0; page < 4; ++page) {
        windows << made(QStringLiteral("preview page %1").arg(page), [page]() -> QWidget * {
            auto *preview = new TfrmPreview(previewJob(), 0, MailingRunSeams());
            if (page >= preview->pgPreview->count()) {
                delete preview;
                return nullptr;
            }
            preview->pgPreview->setCurrentIndex(page);
            return preview;
        });
    }
    return windows;
}

void addRows(const QList<Window> &windows)
{
    QTest::addColumn<int>("window");
    for (int i = 0; i < windows.size(); ++i)
        QTest::newRow(qPrintable(windows[i].name)) << i;
}

} // namespace ProgramWindows
