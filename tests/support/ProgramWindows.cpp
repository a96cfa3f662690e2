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

#include <QProgressBar>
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
        global(QStringLiteral("main window"), [] { return find<TfrmMain>(QStringLiteral("frmMain")); }),
        global(QStringLiteral("editor"), [] { return find<TfrmEditor>(QStringLiteral("frmEditor")); }),
        global(QStringLiteral("database window"), [] { return find<Tfrmdbedit>(QStringLiteral("frmdbedit")); }),
        global(QStringLiteral("about box"), [] { return find<TfrmAbout>(QStringLiteral("AboutBox")); }),
        global(QStringLiteral("log window"), [] { return find<TfrmLog>(QStringLiteral("frmLog")); }),
        global(QStringLiteral("progress dialog"), [] {
            // In the middle of a run, with every label filled.
            MailingStanding standing;
            standing.Total = 12;
            standing.Current = 7;
            standing.Sent = 6;
            standing.Failed = 1;
            standing.MsLeft = 65000;
            auto *progress = find<TfrmProgress>(QStringLiteral("frmProgress"));
            auto *bar = progress->findChild<QProgressBar *>(QStringLiteral("pb"));
            bar->setMaximum(standing.Total);
            bar->setValue(standing.Current);
            progress->ShowStanding(standing);
            return progress;
        }),
        global(QStringLiteral("help window"), [] { return find<TfrmHelp>(QStringLiteral("frmHelp")); }),
        made(QStringLiteral("password prompt"), [] { return new TfrmPasswordPrompt(QStringLiteral("user@mail.example.com")); }),
        made(QStringLiteral("address dialog"), [] { return new TMailAddressDlg; }),
        made(QStringLiteral("suppression list"), [] { return new SuppressionWindow(AppPaths::suppressionFile()); }),
        made(QStringLiteral("report"), [] { return new ReportWindow(AppPaths::journalFile(), 0); }),
    };
    auto *configuration = find<TfrmConfig>(QStringLiteral("frmConfig"));
    auto *pages = configuration->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int page = 0; page < pages->count(); ++page) {
        windows << global(QStringLiteral("configuration page %1").arg(page), [configuration, pages, page]() -> QWidget * {
            pages->setCurrentIndex(page);
            return configuration;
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
