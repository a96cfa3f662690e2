#include "app/AppWindows.h"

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

void createAll()
{
    // Windows without an icon of their own (all of them, dialogs too) show the application's.
    QApplication::setWindowIcon(programIcon());
    create<TfrmMain>();
    create<TfrmEditor>();
    create<Tfrmdbedit>();
    create<TfrmConfig>();
    create<TfrmAbout>();
    create<TfrmLog>();
    create<TfrmProgress>();
    create<TfrmHelp>();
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

void showDatabaseWindow()
{
    frmdbedit->exec();
}

void showConfigurationDialog()
{
    frmConfig->exec();
}

void showAboutBox()
{
    AboutBox->exec();
}

void showHelpWindow()
{
    frmHelp->show();
    frmHelp->raise();
    frmHelp->activateWindow();
}

void showLogWindow()
{
    frmLog->show();
    frmLog->raise();
    frmLog->activateWindow();
    frmMain->btnLog->setChecked(true);
}
