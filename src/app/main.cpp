/*
 * Creates the windows, runs the event loop until the main window reports closed, and destroys the
 * windows while the Application object still exists.
 */
#include "app/AppWindows.h"
#include "app/TfrmMain.h"
#include "platform/Application.h"

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    AppWindows::createAll();
    QObject::connect(frmMain, &TfrmMain::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    frmMain->show();
    const int result = app.exec();
    AppWindows::destroyAll();
    return result;
}
