#pragma once

#include <QApplication>

#include <exception>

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

// Wraps a handler for a signal: an exception that leaves it is shown as the default handler
// shows it, so that none unwinds through Qt's signal machinery. The signal's arguments are
// ignored.
template <typename F>
auto guarded(F handler)
{
    return [handler](auto &&...) {
        try {
            handler();
        } catch (const std::exception &error) {
            Application::showException(error);
        }
    };
}
