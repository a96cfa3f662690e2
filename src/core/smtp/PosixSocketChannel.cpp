#include "core/smtp/PosixSocketChannel.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// A transient "try again" from the system is nothing moved, not a failure.
int ioError(int error)
{
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR)
        return EWOULDBLOCK;
    // A send after the peer has gone: the connection was reset, and its last words may be waiting.
    if (error == EPIPE)
        return ECONNRESET;
    return error;
}

} // namespace

PosixSocketChannel::PosixSocketChannel(QObject *parent) : SocketChannel(parent) {}

PosixSocketChannel::~PosixSocketChannel()
{
    Close();
}

int PosixSocketChannel::Create()
{
    // IPv4 until an IPv6 address is to be connected: most servers are reached that way.
    return CreateFor(AF_INET);
}

int PosixSocketChannel::CreateFor(int family)
{
    Close();
    m_socket = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return errno;
    m_family = family;
    // Every command is one write followed by a wait for the reply: never hold it back.
    const int on = 1;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // Made off (setSocket leaves a notifier off): one made on and turned off at once costs
    // the event loop two wake-ups per connection.
    m_readNotifier = std::make_unique<QSocketNotifier>(QSocketNotifier::Read);
    m_readNotifier->setSocket(m_socket);
    m_readWatched = false;
    // The notifier stays on from one wait for a reply to the next: turning it off and on again
    // costs the event loop a wake-up each time. Only when it fires unwanted (data that nobody
    // waits for yet) is it turned off, so that it does not fire again and again.
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, [this] {
        if (!std::exchange(m_readWatched, false)) {
            m_readNotifier->setEnabled(false);
            return;
        }
        emit Readable();
    });
    m_writeNotifier = std::make_unique<QSocketNotifier>(QSocketNotifier::Write);
    m_writeNotifier->setSocket(m_socket);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] {
        m_writeNotifier->setEnabled(false);
        emit Writable();
    });
    return 0;
}

int PosixSocketChannel::Connect(const QHostAddress &address, quint16 port)
{
    if (m_socket < 0)
        return ENOTSOCK;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6 != (m_family == AF_INET6)) {
        if (const int code = CreateFor(v6 ? AF_INET6 : AF_INET))
            return code;
    }
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto &peer = reinterpret_cast<sockaddr_in6 &>(storage);
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&peer.sin6_addr, bytes.c, sizeof bytes.c);
        peer.sin6_scope_id = address.scopeId().toUInt();
        length = sizeof peer;
    } else {
        auto &peer = reinterpret_cast<sockaddr_in &>(storage);
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof peer;
    }
    if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&storage), length) == 0)
        return 0;
    if (errno == EINPROGRESS || errno == EINTR)
        return EWOULDBLOCK;
    return errno;
}

int PosixSocketChannel::ConnectResult()
{
    if (m_socket < 0)
        return ENOTSOCK;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error;
}

qint64 PosixSocketChannel::Send(const char *data, qint64 size, int &error)
{
    return SendWithFlags(data, size, MSG_NOSIGNAL, error);
}

qint64 PosixSocketChannel::SendMore(const char *data, qint64 size, int &error)
{
    // The message data goes out in small blocks: let the system fill whole segments, so that
    // the server is not woken once per block.
    return SendWithFlags(data, size, MSG_NOSIGNAL | MSG_MORE, error);
}

qint64 PosixSocketChannel::SendWithFlags(const char *data, qint64 size, int flags, int &error)
{
    if (m_socket < 0) {
        error = ENOTSOCK;
        return -1;
    }
    const ssize_t sent = ::send(m_socket, data, static_cast<size_t>(size), flags);
    if (sent < 0) {
        error = ioError(errno);
        return -1;
    }
    return sent;
}

qint64 PosixSocketChannel::Receive(char *buffer, qint64 size, int &error)
{
    if (m_socket < 0) {
        error = ENOTSOCK;
        return -1;
    }
    const ssize_t received = ::recv(m_socket, buffer, static_cast<size_t>(size), 0);
    if (received < 0) {
        error = ioError(errno);
        return -1;
    }
    return received;
}

void PosixSocketChannel::WatchReadable()
{
    if (m_readNotifier) {
        m_readWatched = true;
        m_readNotifier->setEnabled(true);
    }
}

void PosixSocketChannel::WatchWritable()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(true);
}

void PosixSocketChannel::Close()
{
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
}
