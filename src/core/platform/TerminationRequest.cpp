/*
 * Carries a Unix signal out of its handler into the Qt event loop through a socket pair. The
 * handler only writes a byte; a socket notifier sees the other end become readable, and
 * readSignal() emits requested() from ordinary code. The descriptors are globals because a signal
 * handler gets no object pointer.
 */
#include "core/platform/TerminationRequest.h"

#include "core/platform/Exceptions.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};
// [0] is written by the handler, [1] read in the event loop.
int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code could be about to test.
    const int saved = errno;
    const char byte = 1;
    // write() is async-signal-safe; a full pipe already holds a pending request.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationRequest::TerminationRequest(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe) != 0)
        throw Exception(QStringLiteral("Cannot watch for termination signals: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequest::readSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationRequest::~TerminationRequest()
{
    // The handlers go first, so that no signal writes to a closed descriptor.
    for (int number : HandledSignals)
        std::signal(number, SIG_DFL);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationRequest::readSignal()
{
    // Several signals may have queued bytes; reading until the non-blocking socket is empty merges
    // them into one requested().
    char bytes[16];
    while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
    }
    // Reset before the emit, so a second signal works even while a slot is still busy.
    for (int number : HandledSignals)
        std::signal(number, SIG_DFL);
    emit requested();
}
