#pragma once

#include <QApplication>

// The application object. An exception that leaves an event handler is shown in a
// message box with its text and the program goes on; EAbort and its kin stay silent.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Shows an escaped exception the way notify does (for callers that catch at a boundary).
    static void showException(const std::exception &error);
};
