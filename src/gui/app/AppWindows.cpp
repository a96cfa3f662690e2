#include "app/AppWindows.h"

#include "app/RecipientTableModel.h"
#include "app/TfrmAbout.h"
#include "app/TfrmHelp.h"
#include "app/TfrmMain.h"
#include "app/TfrmProgress.h"
#include "app/Tfrmdbedit.h"
#include "config/TfrmConfig.h"
#include "editor/TfrmEditor.h"
#include "log/TfrmLog.h"

#include <QApplication>
#include <QWidget>

#include <vector>

namespace {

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

void connect(const Windows &windows)
{
    TfrmMain *const main = windows.main;
    if (main) {
        if (windows.editor)
            main->useEditor(windows.editor);
        if (windows.progress) {
            main->useProgressDialog(windows.progress);
            windows.progress->centreOn(main);
        }
        if (windows.configuration) {
            TfrmConfig *const configuration = windows.configuration;
            configuration->setOwner(main);
            QObject::connect(main, &TfrmMain::configurationRequested, configuration, [configuration] { configuration->exec(); });
        }
        if (windows.database) {
            Tfrmdbedit *const database = windows.database;
            QObject::connect(main, &TfrmMain::databaseWindowRequested, database, [database](RecipientTableModel *table) {
                database->SetResult(table);
                database->exec();
            });
            QObject::connect(main, &TfrmMain::recipientTableDropped, database, [database] { database->SetResult(nullptr); });
        }
        if (windows.log) {
            TfrmLog *const log = windows.log;
            QObject::connect(main, &TfrmMain::logWindowRequested, log, [main, log] {
                log->show();
                log->raise();
                log->activateWindow();
                main->setLogWindowOpen(true);
            });
            QObject::connect(log, &TfrmLog::hidden, main, [main] { main->setLogWindowOpen(false); });
        }
        if (windows.help) {
            TfrmHelp *const help = windows.help;
            QObject::connect(main, &TfrmMain::helpRequested, help, [help] {
                help->show();
                help->raise();
                help->activateWindow();
            });
        }
    }
    if (windows.help && windows.about) {
        TfrmAbout *const about = windows.about;
        QObject::connect(windows.help, &TfrmHelp::aboutRequested, about, [about] { about->exec(); });
    }
}

TfrmMain &createAll()
{
    // Windows without an icon of their own (all of them, dialogs too) show the application's.
    QApplication::setWindowIcon(programIcon());
    Windows windows;
    windows.main = create<TfrmMain>();
    windows.editor = create<TfrmEditor>();
    windows.database = create<Tfrmdbedit>();
    windows.configuration = create<TfrmConfig>();
    windows.about = create<TfrmAbout>();
    windows.log = create<TfrmLog>();
    windows.progress = create<TfrmProgress>();
    windows.help = create<TfrmHelp>();
    connect(windows);
    return *windows.main;
}

void destroyAll()
{
    auto &windows = created();
    while (!windows.empty()) {
        delete windows.back();
        windows.pop_back();
    }
}

} // namespace AppWindows
