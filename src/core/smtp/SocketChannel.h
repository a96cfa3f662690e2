#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

// The byte stream under SocketTransport: one TCP connection, non-blocking. Results and failures
// are errno values (EWOULDBLOCK: nothing can move now). A TLS stream can
// take its place behind the same operations.
class SocketChannel : public QObject
{
    Q_OBJECT
public:
    explicit SocketChannel(QObject *parent = nullptr) : QObject(parent) {}
    ~SocketChannel() override = default;

    // Creates the unconnected socket; 0 or the failure's number.
    virtual int Create() = 0;
    // Starts connecting to an IPv4 or IPv6 address and port: 0 when connected at once,
    // EWOULDBLOCK while under way, else the failure's number. A stream is connected once;
    // another attempt takes a new one.
    virtual int Connect(const QHostAddress &address, quint16 port) = 0;
    // After Writable() during a connect: 0 when connected, else the failure's number.
    virtual int ConnectResult() = 0;
    // Sends up to size bytes; the number sent, or -1 with error set.
    virtual qint64 Send(const char *data, qint64 size, int &error) = 0;
    // As Send, for data that more data follows at once: the stream may hold back a part-filled
    // packet until the next Send, which pushes everything out.
    virtual qint64 SendMore(const char *data, qint64 size, int &error) { return Send(data, size, error); }
    // Receives up to size bytes; the number received, 0 when the peer has closed, or -1 with error set.
    virtual qint64 Receive(char *buffer, qint64 size, int &error) = 0;
    // Asks for one Readable() / Writable() signal when the stream becomes ready.
    virtual void WatchReadable() = 0;
    virtual void WatchWritable() = 0;
    // Closes the socket; no signal follows.
    virtual void Close() = 0;
    // The system's handle of the socket, -1 when none.
    virtual qintptr Handle() const = 0;
    // The text of the last TlsFailure (what was wrong with the handshake or the certificate).
    virtual QString ErrorText() const { return QString(); }

    // Failure number of a TLS handshake or certificate check; ErrorText says what happened.
    static constexpr int TlsFailure = 57010;

signals:
    void Readable();
    void Writable();
};
