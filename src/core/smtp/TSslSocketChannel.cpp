/*
 * Wraps a QSslSocket as a non-blocking channel that reports errno-style codes and one-shot
 * readiness events. Create must come before Connect; Connect returns at once, and the outcome is
 * read with ConnectResult after Writable. The socket's signals set FReady, FPeerGone or FFailure,
 * which Send and Receive then turn into results. A caller told EWOULDBLOCK calls WatchReadable or
 * WatchWritable and gets one event per call. TLS starts either straight after the TCP connect or
 * later through StartEncryption.
 */
#include "smtp/TSslSocketChannel.h"

#include "smtp/TTlsErrorText.h"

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

// Maps Qt's errors to the codes callers compare with. The three TLS errors share TlsFailure, an
// unknown name gives a resolver code rather than an errno value, and anything unlisted counts as
// an aborted connection.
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
        return TSocketChannel::TlsFailure;
    default:
        return ECONNABORTED;
    }
}

} // namespace

TSslSocketChannel::TSslSocketChannel(bool implicitTls, const QString &peerName, QObject *parent)
    : TSocketChannel(parent), FImplicitTls(implicitTls), FPeerName(peerName)
{
}

TSslSocketChannel::~TSslSocketChannel()
{
    Close();
}

int TSslSocketChannel::Create()
{
    Close();
    if (!QSslSocket::supportsSsl()) {
        FFailure = TlsFailure;
        FErrorText = QStringLiteral("TLS is not available on this system (no TLS library)");
        return TlsFailure;
    }
    FSocket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Verification is never switched off: an unknown or wrong certificate ends the connection.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    FSocket->setSslConfiguration(config);
    // Connect is given a bare address, so the name the certificate must match has to be set here.
    FSocket->setPeerVerifyName(FPeerName);
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    connect(FSocket.get(), &QSslSocket::connected, this, &TSslSocketChannel::SocketConnected);
    connect(FSocket.get(), &QSslSocket::encrypted, this, &TSslSocketChannel::SocketEncrypted);
    connect(FSocket.get(), &QSslSocket::sslErrors, this, &TSslSocketChannel::SocketSslErrors);
    connect(FSocket.get(), &QAbstractSocket::errorOccurred, this, &TSslSocketChannel::SocketError);
    connect(FSocket.get(), &QIODevice::readyRead, this, &TSslSocketChannel::NotifyReadable);
    // A disconnect wakes both kinds of waiter, so that a pending read finds the end of the stream
    // and a pending write finds its error.
    connect(FSocket.get(), &QAbstractSocket::disconnected, this, [this] {
        FPeerGone = true;
        NotifyReadable();
        NotifyWritable();
    });
    connect(FSocket.get(), &QIODevice::bytesWritten, this, &TSslSocketChannel::NotifyWritable);
    connect(FSocket.get(), &QSslSocket::encryptedBytesWritten, this, &TSslSocketChannel::NotifyWritable);
    return 0;
}

// With a socket present the result is EWOULDBLOCK even if the connect ends quickly; success or
// failure arrives later through Writable and ConnectResult.
int TSslSocketChannel::Connect(const QHostAddress &address, quint16 port)
{
    if (!FSocket)
        return ENOTSOCK;
    FConnecting = true;
    FSocket->connectToHost(address, port);
    return EWOULDBLOCK;
}

int TSslSocketChannel::ConnectResult()
{
    if (!FSocket)
        return ENOTSOCK;
    return FReady ? 0 : (FFailure ? FFailure : ENOTCONN);
}

void TSslSocketChannel::SocketConnected()
{
    // With implicit TLS the channel is not ready yet: FConnecting stays set, which holds back
    // Writable until SocketEncrypted or a failure.
    if (FImplicitTls) {
        FSocket->startClientEncryption();
        return;
    }
    FReady = true;
    FConnecting = false;
    NotifyWritable();
}

void TSslSocketChannel::StartEncryption()
{
    if (FSocket)
        FSocket->startClientEncryption();
}

void TSslSocketChannel::SocketEncrypted()
{
    // Still set here for implicit TLS, whose connect ends with the handshake. After
    // StartEncryption it is already false, and Encrypted is the sole news.
    if (FConnecting) {
        FReady = true;
        FConnecting = false;
        NotifyWritable();
    }
    emit Encrypted();
}

void TSslSocketChannel::SocketSslErrors(const QList<QSslError> &errors)
{
    // Not ignored: QSslSocket ends the handshake after this signal.
    Fail(TlsFailure, TTlsErrorText::Describe(errors, FPeerName));
}

void TSslSocketChannel::SocketError()
{
    const QAbstractSocket::SocketError error = FSocket->error();
    // True between the start of a handshake and its success. A peer that closes in this phase
    // counts as a TLS failure, not as the end of the stream.
    const bool handshaking = FSocket->mode() != QSslSocket::UnencryptedMode && !FSocket->isEncrypted();
    if (error == QAbstractSocket::RemoteHostClosedError && FReady && !handshaking) {
        // The end of the stream: the reader sees it once the data before it is read.
        FPeerGone = true;
        NotifyReadable();
        NotifyWritable();
        return;
    }
    QString text;
    // A handshake that stopped without a certificate verdict (no TLS on the port, no common protocol).
    if (handshaking || codeOf(error) == TlsFailure)
        text = TTlsErrorText::HandshakeFailed(FPeerName, FSocket->errorString());
    Fail(handshaking ? TlsFailure : codeOf(error), text);
}

void TSslSocketChannel::Fail(int code, const QString &text)
{
    // The first failure wins. A certificate verdict from SocketSslErrors comes before the socket's
    // general handshake error, which would otherwise replace the more precise text.
    if (FFailure == 0) {
        FFailure = code;
        if (FErrorText.isEmpty())
            FErrorText = text;
    }
    FConnecting = false;
    emit Failed();
    NotifyReadable();
    NotifyWritable();
}

// Takes as much as fits below the high-water mark and returns that count, so callers must loop.
// With 60 KiB queued, a 10 KiB send accepts 4 KiB; at 64 KiB it gives EWOULDBLOCK.
qint64 TSslSocketChannel::Send(const char *data, qint64 size, int &error)
{
    if (!FSocket || !FReady) {
        error = FFailure ? FFailure : ENOTCONN;
        return -1;
    }
    if (FFailure) {
        error = FFailure;
        return -1;
    }
    if (FPeerGone) {
        error = ECONNRESET;
        return -1;
    }
    const qint64 room = WriteHighWater - FSocket->bytesToWrite() - FSocket->encryptedBytesToWrite();
    if (room <= 0) {
        error = EWOULDBLOCK;
        return -1;
    }
    const qint64 n = FSocket->write(data, qMin(size, room));
    if (n < 0) {
        error = ECONNABORTED;
        return -1;
    }
    return n;
}

qint64 TSslSocketChannel::Receive(char *buffer, qint64 size, int &error)
{
    if (!FSocket) {
        error = ENOTSOCK;
        return -1;
    }
    // Buffered data goes first, so what arrived before a failure or close is still delivered;
    // after it comes the failure code, or 0 for the end of the stream.
    if (FSocket->bytesAvailable() > 0)
        return FSocket->read(buffer, size);
    if (FFailure) {
        error = FFailure;
        return -1;
    }
    if (FPeerGone || FSocket->state() == QAbstractSocket::UnconnectedState)
        return 0;
    error = EWOULDBLOCK;
    return -1;
}

void TSslSocketChannel::WatchReadable()
{
    // Data or an end that is already there will raise no new signal, so the event is queued by a
    // zero timer. It then reaches the caller from the event loop, not from inside this call.
    FWantRead = true;
    if (FSocket && (FSocket->bytesAvailable() > 0 || FPeerGone || FFailure))
        QTimer::singleShot(0, this, &TSslSocketChannel::NotifyReadable);
}

void TSslSocketChannel::WatchWritable()
{
    FWantWrite = true;
    const bool room = FSocket && FSocket->bytesToWrite() + FSocket->encryptedBytesToWrite() < WriteHighWater;
    if (FFailure || (FReady && room))
        QTimer::singleShot(0, this, &TSslSocketChannel::NotifyWritable);
}

void TSslSocketChannel::NotifyReadable()
{
    if (!FWantRead)
        return;
    // Cleared before the signal, so a handler may ask for the next event at once.
    FWantRead = false;
    emit Readable();
}

void TSslSocketChannel::NotifyWritable()
{
    // During the connect only its end counts (for implicit TLS: the end of the handshake).
    if (!FWantWrite || (FConnecting && !FFailure))
        return;
    // A full buffer keeps the watch armed until more is written out. A failure or a closed peer
    // skips this test, so that the waiting sender wakes and gets its error.
    if (FSocket && FReady && !FFailure && !FPeerGone
        && FSocket->bytesToWrite() + FSocket->encryptedBytesToWrite() >= WriteHighWater)
        return;
    FWantWrite = false;
    emit Writable();
}

void TSslSocketChannel::Close()
{
    if (!FSocket)
        return;
    // Disconnected first, because abort can emit signals that would otherwise reach this channel's
    // slots during the close.
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket.reset();
    FReady = false;
    FConnecting = false;
    FWantRead = false;
    FWantWrite = false;
}

qintptr TSslSocketChannel::Handle() const
{
    if (!FSocket)
        return -1;
    // Before the connection exists the socket is already held (created, not connected).
    const qintptr descriptor = FSocket->socketDescriptor();
    // 0 stands for a socket that exists without a descriptor, which keeps it apart from -1 for no
    // socket.
    return descriptor >= 0 ? descriptor : 0;
}

// Adds at most one peeked byte to what Qt has buffered, so the result shows whether something is
// unread, not how much the system holds. Under TLS that byte is still encrypted.
qint64 TSslSocketChannel::UnreadBytes() const
{
    if (!FSocket)
        return 0;
    qint64 unread = FSocket->bytesAvailable();
    const qintptr descriptor = FSocket->socketDescriptor();
    if (descriptor >= 0) {
        char byte;
        const ssize_t peeked = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            unread += peeked;
    }
    return unread;
}

bool TSslSocketChannel::IsEncrypted() const
{
    return FSocket && FSocket->isEncrypted();
}
