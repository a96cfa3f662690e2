/*
 * Runs a private Xvfb and sends it input through xdotool. start() hands Xvfb one end of a pipe,
 * waits for the display number on the other and turns it into the display name. The input
 * functions each run xdotool to its end and do not pass the display themselves: xdotool takes it
 * from the inherited environment, so DISPLAY must name the server first.
 */
#include "XServer.h"

#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace TestSupport {

XServer::XServer() = default;

XServer::~XServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XServer::start()
{
    // Xvfb writes the display number it chose to the descriptor given with -displayfd.
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("pipe failed");
        return false;
    }
    // The read end stays with the test; Xvfb does not inherit it.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const int writeEnd = fds[1];
    // The server ends with the test even when the test dies without cleaning up.
    m_process.setChildProcessModifier([writeEnd] {
        // Runs in the child between fork and exec, so only Xvfb is affected. The descriptor must
        // survive exec under the number given on the command line.
        fcntl(writeEnd, F_SETFD, 0);
        // Linux sends this signal when the thread that started the child ends, so call start() on
        // a thread that outlives the server.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QString::number(writeEnd),
                                             QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
    // With this copy left open, read would never report the end of the pipe if Xvfb exited early.
    close(writeEnd);
    if (!m_process.waitForStarted(10000)) {
        close(fds[0]);
        m_error = QStringLiteral("Xvfb did not start: ") + m_process.errorString();
        return false;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.endsWith('\n') && timer.elapsed() < 20000) {
        pollfd p{fds[0], POLLIN, 0};
        // Short waits let the loop check its 20-second limit even when nothing arrives.
        if (poll(&p, 1, 200) <= 0)
            continue;
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0)
            break;
        number += c;
    }
    close(fds[0]);
    // Only the newline proves the number complete: "1" could be the start of "12".
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb named no display");
        return false;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

namespace XInput {

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xdotool"), arguments);
    // waitForFinished also returns false when xdotool could not be started, so a missing program
    // counts as failure.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool moveTo(const QPoint &global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

bool click(const QPoint &global)
{
    // xdotool clicks where the pointer is, so a failed move must prevent the click.
    return moveTo(global) && xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

bool key(const QString &keysym)
{
    return xdotool({QStringLiteral("key"), keysym});
}

bool keyDown(const QString &keysym)
{
    return xdotool({QStringLiteral("keydown"), keysym});
}

bool keyUp(const QString &keysym)
{
    return xdotool({QStringLiteral("keyup"), keysym});
}

bool type(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text});
}

} // namespace XInput

} // namespace TestSupport
