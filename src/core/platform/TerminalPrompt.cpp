#include "core/platform/TerminalPrompt.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Bytes of the terminal's line discipline, read as such while it is switched off.
constexpr char Interrupt = '\x03'; // Ctrl+C
constexpr char EndOfInput = '\x04'; // Ctrl+D
constexpr char KillLine = '\x15';  // Ctrl+U
constexpr char Erase = '\x7f';
constexpr char Backspace = '\x08';

// Takes the last character off a UTF-8 line, however many bytes it has.
void eraseLastCharacter(QByteArray &line)
{
    while (!line.isEmpty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
        line.chop(1);
    if (!line.isEmpty())
        line.chop(1);
}

} // namespace

namespace TerminalPrompt {

bool canAsk()
{
    return isatty(STDIN_FILENO) == 1;
}

std::optional<QString> askHidden(const QString &prompt)
{
    termios saved{};
    if (!canAsk() || tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);

    // Byte by byte without echo and without the terminal's signals: Ctrl+C must restore the
    // echo before it ends anything, which a signal arriving in the middle of a read would not.
    termios hidden = saved;
    hidden.c_lflag &= ~tcflag_t(ECHO | ICANON | ISIG);
    hidden.c_cc[VMIN] = 1;
    hidden.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    QByteArray line;
    bool given = false;
    bool interrupted = false;
    for (;;) {
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1)
            break;
        if (c == '\n' || c == '\r') {
            given = true;
            break;
        }
        if (c == Interrupt) {
            interrupted = true;
            break;
        }
        if (c == EndOfInput) {
            given = !line.isEmpty();
            break;
        }
        if (c == Erase || c == Backspace)
            eraseLastCharacter(line);
        else if (c == KillLine) {
            line.fill('\0');
            line.clear();
        } else
            line.append(c);
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    std::fflush(stderr);

    std::optional<QString> password;
    if (given)
        password = QString::fromLocal8Bit(line);
    line.fill('\0');
    // Ctrl+C means here what it means everywhere else in the program.
    if (interrupted)
        std::raise(SIGINT);
    return password;
}

} // namespace TerminalPrompt
