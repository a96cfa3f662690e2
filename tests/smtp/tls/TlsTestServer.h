#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A throw-away certificate authority and server certificates, made with openssl in a temporary
// folder: "server" (localhost, 127.0.0.1), "wronghost" (mail.example.test), "expired" (2020),
// "selfsigned" (not signed by the authority). All use the key "server.key".
class TestCertificates
{
public:
    // Makes the files; false with the reason in error when openssl fails.
    bool Make(QString *error);
    // The path of a file made here, e.g. Path("server.pem").
    QString Path(const QString &name) const;
    // The authority's certificate, to be trusted by the client under test.
    QList<QSslCertificate> Authority() const;
    // Trusts the authority like one of the system's, in the default TLS configuration.
    void TrustAuthority() const;

private:
    QTemporaryDir m_dir;
};

// The aiosmtpd submission server of tls_smtp_server.py on a free loopback port; stopped when
// destroyed.
class TlsTestServer
{
public:
    struct Options
    {
        QString Mode = QStringLiteral("starttls"); // "starttls", "tls" or "plain"
        QString Certificate = QStringLiteral("server"); // base name of a TestCertificates file
        QString User;                                  // empty: no login offered or required
        QString Password;
        bool LoginOnly = false;
        bool NoStartTls = false;
        bool RefuseStartTls = false;
        bool Inject = false;
    };

    TlsTestServer() = default;
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer &) = delete;
    TlsTestServer &operator=(const TlsTestServer &) = delete;

    // Starts the server and waits until it listens; false with the reason in error.
    bool Start(const TestCertificates &certificates, const Options &options, QString *error);
    void Stop();
    quint16 Port() const { return m_port; }

    // The messages received so far, as stored (dots unstuffed), oldest first.
    QList<QByteArray> Messages() const;
    // The envelope and session facts stored beside each message ("tls", "login", ...).
    QList<QJsonObject> MessageInfo() const;
    // One entry per login attempt: "mechanism", "user", "success", "tls".
    QList<QJsonObject> AuthAttempts() const;
    // What the server wrote to its error output (for failure messages).
    QString ErrorOutput() const;

private:
    QStringList Files(const QString &pattern) const;

    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_mailDir;
    quint16 m_port = 0;
};
