#pragma once

#include "core/smtp/SocketChannel.h"

#include <QList>
#include <QSslError>
#include <QString>

#include <memory>

class QSslSocket;

// A TCP stream through QSslSocket that is encrypted from the first byte (implicit TLS) or after
// StartEncryption (STARTTLS). The server's certificate and host name are always verified against
// the system's trusted authorities; a failed check ends the connection with a text that says
// what was wrong.
class TlsSocketChannel : public SocketChannel
{
    Q_OBJECT
public:
    // implicitTls: the handshake runs as part of Connect. peerName: the host name the server's
    // certificate must be issued for.
    TlsSocketChannel(bool implicitTls, const QString &peerName, QObject *parent = nullptr);
    ~TlsSocketChannel() override;

    int Create() override;
    int Connect(const QHostAddress &address, quint16 port) override;
    int ConnectResult() override;
    qint64 Send(const char *data, qint64 size, int &error) override;
    qint64 Receive(char *buffer, qint64 size, int &error) override;
    void WatchReadable() override;
    void WatchWritable() override;
    void Close() override;
    qintptr Handle() const override;

    // Starts the TLS handshake on the connected plain stream; Encrypted() or Failed() follows.
    void StartEncryption();
    // Bytes the peer has sent that nobody has read yet, in this object or in the system's buffer.
    qint64 UnreadBytes() const;
    bool IsEncrypted() const;
    // True once the handshake or the connection has failed; ErrorText then says why.
    bool HasFailed() const { return m_failure != 0; }
    // The text of a TLS failure, empty for plain network failures.
    QString ErrorText() const override { return m_errorText; }

signals:
    void Encrypted();
    void Failed();

private:
    void SocketConnected();
    void SocketEncrypted();
    void SocketError();
    void SocketSslErrors(const QList<QSslError> &errors);
    void NotifyReadable();
    void NotifyWritable();
    void Fail(int code, const QString &text);

    bool m_implicitTls;
    QString m_peerName;
    std::unique_ptr<QSslSocket> m_socket;
    bool m_connecting = false;
    bool m_ready = false;    // connected (and, for implicit TLS, encrypted)
    bool m_peerGone = false; // the peer has closed its side
    bool m_wantRead = false;
    bool m_wantWrite = false;
    int m_failure = 0;
    QString m_errorText;
};
