/*
 * Creates the program's top-level windows, wires them together by signals and deletes them again.
 * create records each window in one shared list, which owns them since they have no parent;
 * destroyAll empties that list from the back. connect does the wiring and can also be called with
 * only some of the windows. A QApplication must exist from before createAll until after
 * destroyAll.
 */
#include "gui/app/AppWindows.h"

#include "core/recipients/RecipientTableModel.h"
#include "gui/app/AboutDialog.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ProgressDialog.h"
#include "gui/app/DatabaseWindow.h"
#include "gui/config/ConfigDialog.h"
#include "gui/editor/MailTextEditor.h"
#include "gui/log/LogWindow.h"

#include <QApplication>
#include <QWidget>

#include <vector>

namespace {

// The list is made on first use, and its order is the order of creation that destroyAll relies on.
std::vector<QWidget *> &created()
{
    static std::vector<QWidget *> windows;
    return windows;
}

template <typename T>
T *create()
{
    T *window = new T;
    created().push_back(window);
    return window;
}

} // namespace

namespace AppWindows {

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/icons/lettrovia.svg"));
}

// Without a main window only the link from help to the About box can be made. Each receiving
// window is also the context object of its connection, so Qt drops the connection when that window
// is deleted.
void connect(const Windows &windows)
{
    MainWindow *const main = windows.main;
    if (main) {
        if (windows.editor)
            main->useEditor(windows.editor);
        if (windows.progress) {
            main->useProgressDialog(windows.progress);
            windows.progress->centreOn(main);
        }
        if (windows.configuration) {
            // The lambdas capture copies of the pointers, not the struct, which in createAll is a
            // local variable and gone by the time a signal arrives.
            ConfigDialog *const configuration = windows.configuration;
            configuration->setOwner(main);
            QObject::connect(main, &MainWindow::configurationRequested, configuration, [configuration] { configuration->exec(); });
        }
        if (windows.database) {
            DatabaseWindow *const database = windows.database;
            QObject::connect(main, &MainWindow::databaseWindowRequested, database, [database](RecipientTableModel *table) {
                // The table must be set before exec, which returns only when the window is closed.
                database->SetResult(table);
                database->exec();
            });
            // Makes the window let go of the table when the main window drops it.
            QObject::connect(main, &MainWindow::recipientTableDropped, database, [database] { database->SetResult(nullptr); });
        }
        if (windows.log) {
            LogWindow *const log = windows.log;
            QObject::connect(main, &MainWindow::logWindowRequested, log, [main, log] {
                log->show();
                log->raise();
                log->activateWindow();
                main->setLogWindowOpen(true);
            });
            // Together with the call above, this keeps the main window's log state in step however
            // the log window gets hidden.
            QObject::connect(log, &LogWindow::hidden, main, [main] { main->setLogWindowOpen(false); });
        }
        if (windows.help) {
            HelpWindow *const help = windows.help;
            QObject::connect(main, &MainWindow::helpRequested, help, [help] {
                help->show();
                help->raise();
                help->activateWindow();
            });
        }
    }
    if (windows.help && windows.about) {
        AboutDialog *const about = windows.about;
        QObject::connect(windows.help, &HelpWindow::aboutRequested, about, [about] { about->exec(); });
    }
}

MainWindow &createAll()
{
    // Windows without an icon of their own (all of them, dialogs too) show the application's.
    QApplication::setWindowIcon(programIcon());
    Windows windows;
    // Created first and so deleted last: the main window outlives the windows that signal to it.
    windows.main = create<MainWindow>();
    windows.editor = create<MailTextEditor>();
    windows.database = create<DatabaseWindow>();
    windows.configuration = create<ConfigDialog>();
    windows.about = create<AboutDialog>();
    windows.log = create<LogWindow>();
    windows.progress = create<ProgressDialog>();
    windows.help = create<HelpWindow>();
    connect(windows);
    return *windows.main;
}

void destroyAll()
{
    // The list ends up empty, so a second call does nothing.
    auto &windows = created();
    while (!windows.empty()) {
        delete windows.back();
        windows.pop_back();
    }
}

} // namespace AppWindows
