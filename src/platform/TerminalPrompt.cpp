/*
 * Reads one line from the terminal on standard input with echo switched off, then restores the
 * earlier terminal settings. The prompt goes to standard error, which keeps it out of redirected
 * standard output.
 */
#include "TerminalPrompt.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace TerminalPrompt {

bool canAsk()
{
    return isatty(STDIN_FILENO) == 1;
}

std::optional<QString> askHidden(const QString &prompt)
{
    if (!canAsk())
        return std::nullopt;
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);

    termios saved{};
    const bool echoOff = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echoOff) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter key's newline, so later output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line;
    char buffer[256];
    bool ended = false;
    // fgets takes at most 255 bytes at a time, so a longer line arrives in pieces and is joined
    // until its newline.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line += buffer;
        if (line.endsWith('\n')) {
            ended = true;
            break;
        }
    }
    if (echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The password's bytes leave the stack buffer before it goes out of scope.
    std::memset(buffer, 0, sizeof buffer);
    // End of input with nothing typed means no answer; a bare Enter gives an empty password
    // instead.
    if (!ended && line.isEmpty())
        return std::nullopt;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    QString password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return password;
}

} // namespace TerminalPrompt
