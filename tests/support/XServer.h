#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A private Xvfb display without a window manager, for tests whose behaviour depends on
// real focus changes through the window system. It picks its own free display number.
class XServer
{
public:
    XServer();
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb; false (with errorText()) when it could not be started.
    bool start();
    // ":N" once started.
    const QString &display() const { return m_display; }
    const QString &errorText() const { return m_error; }

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};

// Input sent to the X server with xdotool (XTEST), so that it reaches the program the way a
// user's typing and clicking does: through the server, the window system and Qt's event loop.
namespace XInput {

// Each returns false when xdotool failed.
bool moveTo(const QPoint &global);
bool click(const QPoint &global);
bool key(const QString &keysym);
// Holds a key down (the server repeats it) until keyUp.
bool keyDown(const QString &keysym);
bool keyUp(const QString &keysym);
bool type(const QString &text);

} // namespace XInput

} // namespace TestSupport
