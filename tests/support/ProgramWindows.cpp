/*
 * Builds a list of named windows, each with an open and a close callback, and turns it into rows
 * for data-driven tests. Some entries look up a window that already exists and only hide it on
 * close; the others create a widget in open and delete it in close. Most lookups wait until open
 * is called, but the configuration dialog is needed while the list is built, because its tabs
 * decide how many entries there are. Test rows carry only a position, so a test must index a list
 * built in the same order.
 */
#include "ProgramWindows.h"

#include "TestSupport.h"
#include "core/run/MailingRun.h"
#include "gui/app/ReportWindow.h"
#include "gui/app/SuppressionWindow.h"
#include "gui/app/AboutDialog.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/app/PasswordPrompt.h"
#include "gui/app/PreviewWindow.h"
#include "gui/app/ProgressDialog.h"
#include "gui/app/DatabaseWindow.h"
#include "gui/config/ConfigDialog.h"
#include "gui/editor/MailTextEditor.h"
#include "gui/log/LogWindow.h"
#include "gui/mail/AddressDialog.h"
#include "core/platform/AppPaths.h"

#include <QProgressBar>
#include <QTabWidget>
#include <QTest>

namespace ProgramWindows {

namespace {

// Closing only hides, because the widget is not this entry's to delete and several entries may
// share it, as the configuration pages do.
Window global(const QString &name, std::function<QWidget *()> window)
{
    return {name, std::move(window), [](QWidget *w) { w->hide(); }};
}

// Each open makes a new widget that lives until it is handed to close. Deleting nullptr does
// nothing, so the result of a missing preview page may be passed on as well.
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

QList<Window> all()
{
    QList<Window> windows = {
        global(QStringLiteral("main window"), [] { return find<MainWindow>(QStringLiteral("frmMain")); }),
        global(QStringLiteral("editor"), [] { return find<MailTextEditor>(QStringLiteral("frmEditor")); }),
        global(QStringLiteral("database window"), [] { return find<DatabaseWindow>(QStringLiteral("frmdbedit")); }),
        global(QStringLiteral("about box"), [] { return find<AboutDialog>(QStringLiteral("AboutBox")); }),
        global(QStringLiteral("log window"), [] { return find<LogWindow>(QStringLiteral("frmLog")); }),
        global(QStringLiteral("progress dialog"), [] {
            // In the middle of a run, with every label filled.
            MailingStanding standing;
            // The figures agree with each other: 6 sent and 1 failed make 7 of 12 done, and 65000
            // ms is 1 minute 5 seconds.
            standing.Total = 12;
            standing.Current = 7;
            standing.Sent = 6;
            standing.Failed = 1;
            standing.MsLeft = 65000;
            auto *progress = find<ProgressDialog>(QStringLiteral("frmProgress"));
            auto *bar = progress->findChild<QProgressBar *>(QStringLiteral("pb"));
            // The range goes first, since QProgressBar ignores a value outside its range.
            bar->setMaximum(standing.Total);
            bar->setValue(standing.Current);
            progress->ShowStanding(standing);
            return progress;
        }),
        global(QStringLiteral("help window"), [] { return find<HelpWindow>(QStringLiteral("frmHelp")); }),
        made(QStringLiteral("password prompt"), [] { return new PasswordPrompt(QStringLiteral("user@mail.example.com")); }),
        made(QStringLiteral("address dialog"), [] { return new AddressDialog; }),
        made(QStringLiteral("suppression list"), [] { return new SuppressionWindow(AppPaths::suppressionFile()); }),
        made(QStringLiteral("report"), [] { return new ReportWindow(AppPaths::journalFile(), 0); }),
    };
    // Looked up now rather than in open, so createAll() must have run already. The callbacks keep
    // these pointers, so the dialog must outlive the use of the list.
    auto *configuration = find<ConfigDialog>(QStringLiteral("frmConfig"));
    auto *pages = configuration->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int page = 0; page < pages->count(); ++page) {
        windows << global(QStringLiteral("configuration page %1").arg(page), [configuration, pages, page]() -> QWidget * {
            pages->setCurrentIndex(page);
            return configuration;
        });
    }
    // The number of tabs is known only once a preview exists, so four entries are listed
    // regardless and open checks each: with three tabs, page 3 would give nullptr.
    for (int page = 0; page < 4; ++page) {
        windows << made(QStringLiteral("preview page %1").arg(page), [page]() -> QWidget * {
            auto *preview = new PreviewWindow(previewJob(), 0, MailingRunSeams());
            if (page >= preview->pgPreview->count()) {
                // The caller gets only nullptr, so the preview has to be freed here.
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
    // QTest copies the row name, so the temporary string from qPrintable is enough.
    for (int i = 0; i < windows.size(); ++i)
        QTest::newRow(qPrintable(windows[i].name)) << i;
}

} // namespace ProgramWindows
