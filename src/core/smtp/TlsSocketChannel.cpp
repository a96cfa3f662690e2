/*
 * Adapts QSslSocket's signals to a channel driven by result codes and one-shot readiness notices.
 * Create makes the socket, Connect starts the attempt, and Writable, armed by WatchWritable, tells
 * the caller when to ask ConnectResult. After that Send and Receive answer EWOULDBLOCK when they
 * cannot proceed, and the matching Watch call arms the next notice. The socket's signals update
 * m_ready, m_peerGone and m_failure, which those methods read.
 */
#include "core/smtp/TlsSocketChannel.h"

#include "core/smtp/TlsErrorText.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <sys/socket.h>

namespace {

// Data handed to the socket but not yet on the wire; beyond this a send waits, so a large
// message never piles up in memory.
constexpr qint64 WriteHighWater = 64 * 1024;

// Translates Qt's errors into system numbers. EAI_NONAME belongs to the resolver's codes, not to
// errno, and the TLS errors share the channel's own TlsFailure.
int codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return EAI_NONAME;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    case QAbstractSocket::SocketResourceError:
        return ENOBUFS;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SocketChannel::TlsFailure;
    default:
        return ECONNABORTED;
    }
}

} // namespace

TlsSocketChannel::TlsSocketChannel(bool implicitTls, const QString &peerName, QObject *parent)
    : SocketChannel(parent), m_implicitTls(implicitTls), m_peerName(peerName)
{
}

TlsSocketChannel::~TlsSocketChannel()
{
    Close();
}

int TlsSocketChannel::Create()
{
    Close();
    if (!QSslSocket::supportsSsl()) {
        m_failure = TlsFailure;
        m_errorText = QStringLiteral("TLS is not available on this system (no TLS library)");
        return TlsFailure;
    }
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Verification is never switched off: an unknown or wrong certificate ends the connection.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(config);
    // Connect passes an address rather than a name, so the name to check the certificate against
    // has to be given here.
    m_socket->setPeerVerifyName(m_peerName);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    connect(m_socket.get(), &QSslSocket::connected, this, &TlsSocketChannel::SocketConnected);
    connect(m_socket.get(), &QSslSocket::encrypted, this, &TlsSocketChannel::SocketEncrypted);
    connect(m_socket.get(), &QSslSocket::sslErrors, this, &TlsSocketChannel::SocketSslErrors);
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, &TlsSocketChannel::SocketError);
    connect(m_socket.get(), &QIODevice::readyRead, this, &TlsSocketChannel::NotifyReadable);
    // Wakes both waiters: a closed connection ends a wait for data as well as one for room.
    connect(m_socket.get(), &QAbstractSocket::disconnected, this, [this] {
        m_peerGone = true;
        NotifyReadable();
        NotifyWritable();
    });
    // Room is counted over plain and encrypted bytes together, so progress in either buffer can
    // end a wait.
    connect(m_socket.get(), &QIODevice::bytesWritten, this, &TlsSocketChannel::NotifyWritable);
    connect(m_socket.get(), &QSslSocket::encryptedBytesWritten, this, &TlsSocketChannel::NotifyWritable);
    return 0;
}

int TlsSocketChannel::Connect(const QHostAddress &address, quint16 port)
{
    if (!m_socket)
        return ENOTSOCK;
    m_connecting = true;
    m_socket->connectToHost(address, port);
    return EWOULDBLOCK;
}

int TlsSocketChannel::ConnectResult()
{
    if (!m_socket)
        return ENOTSOCK;
    return m_ready ? 0 : (m_failure ? m_failure : ENOTCONN);
}

void TlsSocketChannel::SocketConnected()
{
    // With implicit TLS the channel is not ready yet: m_connecting stays set, which holds Writable
    // back until SocketEncrypted.
    if (m_implicitTls) {
        m_socket->startClientEncryption();
        return;
    }
    m_ready = true;
    m_connecting = false;
    NotifyWritable();
}

void TlsSocketChannel::StartEncryption()
{
    if (m_socket)
        m_socket->startClientEncryption();
}

void TlsSocketChannel::SocketEncrypted()
{
    // After STARTTLS m_connecting is already false, so only Encrypted() is emitted; readiness was
    // set at the plain connect.
    if (m_connecting) {
        m_ready = true;
        m_connecting = false;
        NotifyWritable();
    }
    emit Encrypted();
}

void TlsSocketChannel::SocketSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: QSslSocket ends the handshake after this signal.
    Fail(TlsFailure, TlsErrorText::Describe(errors, m_peerName));
}

void TlsSocketChannel::SocketError()
{
    const QAbstractSocket::SocketError error = m_socket->error();
    // True from the start of the handshake until it completes. A peer that closes in this span
    // causes a TLS failure, not an ordinary end of stream, even though m_ready may be set from the
    // plain connect.
    const bool handshaking = m_socket->mode() != QSslSocket::UnencryptedMode && !m_socket->isEncrypted();
    if (error == QAbstractSocket::RemoteHostClosedError && m_ready && !handshaking) {
        // The end of the stream: the reader sees it once the data before it is read.
        m_peerGone = true;
        NotifyReadable();
        NotifyWritable();
        return;
    }
    QString text;
    // A handshake that stopped without a certificate verdict (no TLS on the port, no common protocol).
    if (handshaking || codeOf(error) == TlsFailure)
        text = TlsErrorText::HandshakeFailed(m_peerName, m_socket->errorString());
    Fail(handshaking ? TlsFailure : codeOf(error), text);
}

// Keeps the first code and text. A rejected certificate is reported through SocketSslErrors and
// then again as a socket error, and the precise certificate text must survive the general one.
// Failed() is emitted on each call, so receivers must cope with repeats.
void TlsSocketChannel::Fail(int code, const QString &text)
{
    if (m_failure == 0) {
        m_failure = code;
        if (m_errorText.isEmpty())
            m_errorText = text;
    }
    m_connecting = false;
    emit Failed();
    NotifyReadable();
    NotifyWritable();
}

qint64 TlsSocketChannel::Send(const char *data, qint64 size, int &error)
{
    if (!m_socket || !m_ready) {
        error = m_failure ? m_failure : ENOTCONN;
        return -1;
    }
    if (m_failure) {
        error = m_failure;
        return -1;
    }
    if (m_peerGone) {
        error = ECONNRESET;
        return -1;
    }
    // Only what fits below the mark is accepted, so a short count is normal and the caller sends
    // the rest. With 60000 plain and 5000 encrypted bytes pending, room is 65536 - 65000 = 536,
    // and a 2000-byte send passes on 536.
    const qint64 room = WriteHighWater - m_socket->bytesToWrite() - m_socket->encryptedBytesToWrite();
    if (room <= 0) {
        error = EWOULDBLOCK;
        return -1;
    }
    const qint64 n = m_socket->write(data, qMin(size, room));
    if (n < 0) {
        error = ECONNABORTED;
        return -1;
    }
    return n;
}

qint64 TlsSocketChannel::Receive(char *buffer, qint64 size, int &error)
{
    if (!m_socket) {
        error = ENOTSOCK;
        return -1;
    }
    // Buffered data comes before any failure or end of stream, so the peer's last bytes are not
    // lost. Once it is used up, 0 means the end and -1 an error, with EWOULDBLOCK for nothing yet.
    if (m_socket->bytesAvailable() > 0)
        return m_socket->read(buffer, size);
    if (m_failure) {
        error = m_failure;
        return -1;
    }
    if (m_peerGone || m_socket->state() == QAbstractSocket::UnconnectedState)
        return 0;
    error = EWOULDBLOCK;
    return -1;
}

void TlsSocketChannel::WatchReadable()
{
    m_wantRead = true;
    // Data already buffered need not raise another readyRead, so a caller could wait in vain
    // without this. The zero timer delivers the notice from the event loop, not from inside this
    // call.
    if (m_socket && (m_socket->bytesAvailable() > 0 || m_peerGone || m_failure))
        QTimer::singleShot(0, this, &TlsSocketChannel::NotifyReadable);
}

void TlsSocketChannel::WatchWritable()
{
    m_wantWrite = true;
    const bool room = m_socket && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < WriteHighWater;
    if (m_failure || (m_ready && room))
        QTimer::singleShot(0, this, &TlsSocketChannel::NotifyWritable);
}

void TlsSocketChannel::NotifyReadable()
{
    if (!m_wantRead)
        return;
    // Cleared before the signal, so a receiver may arm the next watch from its slot.
    m_wantRead = false;
    emit Readable();
}

void TlsSocketChannel::NotifyWritable()
{
    // During the connect only its end counts (for implicit TLS: the end of the handshake).
    if (!m_wantWrite || (m_connecting && !m_failure))
        return;
    // A failed or closed connection skips this test, since the waiter must wake to learn of it.
    if (m_socket && m_ready && !m_failure && !m_peerGone
        && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() >= WriteHighWater)
        return;
    m_wantWrite = false;
    emit Writable();
}

void TlsSocketChannel::Close()
{
    if (!m_socket)
        return;
    // Cut first, so that signals from abort do not run this object's slots in the middle of
    // closing.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.reset();
    m_ready = false;
    m_connecting = false;
    m_wantRead = false;
    m_wantWrite = false;
}

qintptr TlsSocketChannel::Handle() const
{
    if (!m_socket)
        return -1;
    // Before the connection exists the socket is already held (created, not connected).
    const qintptr descriptor = m_socket->socketDescriptor();
    return descriptor >= 0 ? descriptor : 0;
}

// Adds at most one for the system's buffer, however much waits there: 200 bytes there and none in
// the socket give 1. The result tells zero from non-zero and is no exact length. MSG_PEEK leaves
// the byte for the socket to read, and MSG_DONTWAIT keeps the call from blocking.
qint64 TlsSocketChannel::UnreadBytes() const
{
    if (!m_socket)
        return 0;
    qint64 unread = m_socket->bytesAvailable();
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0) {
        char byte;
        const ssize_t peeked = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            unread += peeked;
    }
    return unread;
}

bool TlsSocketChannel::IsEncrypted() const
{
    return m_socket && m_socket->isEncrypted();
}
