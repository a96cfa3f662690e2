/*
 * Owns the program's windows through one list that createAll fills and destroyAll empties from the
 * back. The show functions reach the windows through global pointers instead and expect them to
 * exist; the dialogs run modally, while the log window is shown without blocking.
 */
#include "AppWindows.h"

#include "TfrmAbout.h"
#include "TfrmMain.h"
#include "TfrmProgress.h"
#include "Tfrmdbedit.h"
#include "config/TfrmConfig.h"
#include "editor/TfrmEditor.h"
#include "log/TfrmLog.h"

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

void createAll()
{
    create<TfrmMain>();
    create<TfrmEditor>();
    create<Tfrmdbedit>();
    create<TfrmConfig>();
    create<TfrmAbout>();
    create<TfrmLog>();
    create<TfrmProgress>();
}

void destroyAll()
{
    auto &windows = created();
    while (!windows.empty()) {
        // The list is the owner, so a window deleted elsewhere would be deleted twice here.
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

void showLogWindow()
{
    frmLog->show();
    frmLog->raise();
    frmLog->activateWindow();
    frmMain->btnLog->setChecked(true);
}
