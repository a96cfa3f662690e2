/*
 * Runs the SMTP client against a test server on this machine over STARTTLS, implicit TLS and plain
 * text, and compares what both sides recorded. The certificates are made once, before the first
 * test, and the rows of the data table share them; each row starts its own server, sends one
 * message and checks the outcome, the password requests, the server's login and message records
 * and the trace file. Two further tests replace the stream with a stub that reaches no network, to
 * check what the client decides before connecting: refusing an unencrypted login to a remote host,
 * and choosing the port.
 */
#include "SmtpTestClient.h"
#include "TlsTestServer.h"

#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpAuth.h"
#include "core/smtp/SmtpPasswords.h"
#include "core/smtp/SocketChannel.h"
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

const QString User = QStringLiteral("alice");
// The last letter lies outside ASCII and takes two bytes in UTF-8, so the encoding matters: the
// trace checks in dialogue() search for the UTF-8 bytes and their Base64 form.
const QString Password = QStringLiteral("Tr0ub4dor&3 \u00e4");

// The message data as the server keeps it: the dots the writer put before lines that begin
// with "." taken off again.
QByteArray asDelivered(const QByteArray &written)
{
    QByteArray out;
    // Splitting at "\n" leaves the "\r" on each line, so "a\r\n..b\r\n" gives "a\r", "..b\r" and
    // "". One leading dot goes and the "\n" comes back, which makes "a\r\n.b\r\n\n" until the
    // final chop.
    for (const QByteArray &line : written.split('\n')) {
        if (!out.isEmpty() || !line.isEmpty())
            out += (line.startsWith('.') ? line.mid(1) : line) + '\n';
    }
    out.chop(1); // split() added one line end too many
    return out;
}

// The body holds the cases dot-stuffing exists for: a line starting with one dot, one starting
// with two, and a lone dot, which would end the DATA phase early if it went out unchanged. The
// umlauts add text outside ASCII.
void fillMessage(MailMessage &message)
{
    message.Sender().SetAddress(QStringLiteral("sender@example.org"));
    message.Recipients().AddAddress(QStringLiteral("to@example.org"), QStringLiteral("To"));
    message.SetSubject(QStringLiteral("Quarterly letter"));
    message.SetBodyText(QStringLiteral("Dear reader,\r\n.a line that begins with a dot\r\n..and two\r\n"
                                       "Gr\u00fc\u00dfe aus M\u00fcnchen\r\n.\r\nend\r\n"));
}

// A stream that must never be used: the client refuses before it connects.
class NoNetworkChannel : public SocketChannel
{
public:
    // Static because the client creates the channel itself and the test never holds the object.
    // The count carries over between clients, so a test that reads it must reset it first.
    static inline int connects = 0;
    int Create() override { return 0; }
    int Connect(const QHostAddress &, quint16) override
    {
        // Counted before the refusal, so an attempt shows up in the counter even though it fails.
        ++connects;
        return ECONNREFUSED;
    }
    int ConnectResult() override { return ECONNREFUSED; }
    qint64 Send(const char *, qint64, int &error) override
    {
        error = ENOTSOCK;
        return -1;
    }
    qint64 Receive(char *, qint64, int &error) override
    {
        error = ENOTSOCK;
        return -1;
    }
    void WatchReadable() override {}
    void WatchWritable() override {}
    void Close() override { m_open = false; }
    // Any value but -1 passes for an open handle here; after Close() the stub reports -1.
    qintptr Handle() const override { return m_open ? 0 : -1; }

private:
    bool m_open = true;
};

class OfflineClient : public SmtpClient
{
protected:
    std::unique_ptr<SocketChannel> CreateChannel() override { return std::make_unique<NoNetworkChannel>(); }
};

} // namespace

// Lets the enum be stored in a QVariant, which the SmtpSecurity column of the data table and its
// QFETCH rely on. The macro has to stand outside the unnamed namespace and any class.
Q_DECLARE_METATYPE(SmtpSecurity)

class TestSmtpTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogue_data();
    void dialogue();
    void plainLoginOnlyToLoopback();
    void submissionPorts();

private:
    // Filled by initTestCase() and then handed to the server of each row, so the keys and
    // certificates are generated only once.
    TestCertificates certs;
};

// When a check fails here, QtTest runs none of the test functions, so the rows can count on a TLS
// back end and on finished certificates.
void TestSmtpTls::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS back end");
    QString error;
    QVERIFY2(certs.Make(&error), qPrintable(error));
    // The throw-away authority is trusted like one of the system's.
    certs.TrustAuthority();
}

// "mode" and "certificate" set up the server while "security" sets up the client, so a row can
// make the two disagree. "expected" is compared as a prefix: texts ending in "(" stop where the
// details in brackets begin. Rows that fail before the login expect 0 attempts; a rejected
// password still counts as 1.
void TestSmtpTls::dialogue_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("serverFlags"); // login-only, no-starttls, refuse-starttls, inject, no-auth
    QTest::addColumn<SmtpSecurity>("security");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("clientPassword");
    QTest::addColumn<QString>("expected");  // "ok" or a part of the failure
    QTest::addColumn<QString>("mechanism"); // the login the server saw succeed, "" for none
    QTest::addColumn<int>("attempts");      // login attempts the server saw

    const QString wrong = QStringLiteral("not the password");
    const auto S = SmtpSecurity::StartTls;
    const auto T = SmtpSecurity::Tls;
    QTest::newRow("STARTTLS with PLAIN") << "starttls" << "server" << "" << S << "localhost" << Password << "ok" << "PLAIN" << 1;
    QTest::newRow("STARTTLS, certificate for the IP address")
        << "starttls" << "server" << "" << S << "127.0.0.1" << Password << "ok" << "PLAIN" << 1;
    QTest::newRow("LOGIN only") << "starttls" << "server" << "login-only" << S << "localhost" << Password << "ok" << "LOGIN" << 1;
    QTest::newRow("implicit TLS") << "tls" << "server" << "" << T << "localhost" << Password << "ok" << "PLAIN" << 1;
    QTest::newRow("implicit TLS, LOGIN only") << "tls" << "server" << "login-only" << T << "localhost" << Password << "ok" << "LOGIN" << 1;
    QTest::newRow("implicit TLS without login") << "tls" << "server" << "no-auth" << T << "localhost" << "" << "ok" << "" << 0;
    QTest::newRow("wrong password")
        << "starttls" << "server" << "" << S << "localhost" << wrong << "socket: 535 5.7.8 Authentication credentials invalid" << "" << 1;
    QTest::newRow("wrong password, LOGIN")
        << "tls" << "server" << "login-only" << T << "localhost" << wrong << "socket: 535 5.7.8 Authentication credentials invalid" << "" << 1;
    QTest::newRow("untrusted certificate, STARTTLS")
        << "starttls" << "selfsigned" << "" << S << "localhost" << Password
        << "socket: The certificate of the mail server localhost is not trusted (" << "" << 0;
    QTest::newRow("untrusted certificate, implicit TLS")
        << "tls" << "selfsigned" << "" << T << "localhost" << Password
        << "socket: The certificate of the mail server localhost is not trusted (" << "" << 0;
    QTest::newRow("host-name mismatch")
        << "starttls" << "wronghost" << "" << S << "localhost" << Password
        << "socket: The certificate of the mail server localhost was issued for another host (mail.example.test)" << "" << 0;
    QTest::newRow("host-name mismatch, implicit TLS")
        << "tls" << "wronghost" << "" << T << "127.0.0.1" << Password
        << "socket: The certificate of the mail server 127.0.0.1 was issued for another host (mail.example.test)" << "" << 0;
    QTest::newRow("expired certificate")
        << "tls" << "expired" << "" << T << "localhost" << Password
        << "socket: The certificate of the mail server localhost expired on 2021-01-01 00:00 UTC" << "" << 0;
    QTest::newRow("STARTTLS not offered")
        << "starttls" << "server" << "no-starttls" << S << "localhost" << Password
        << "socket: The mail server localhost does not offer STARTTLS; nothing was sent" << "" << 0;
    QTest::newRow("STARTTLS answered with 454")
        << "starttls" << "server" << "refuse-starttls" << S << "localhost" << Password
        << "socket: The mail server refused STARTTLS: 454 4.7.0 TLS not available due to temporary reason" << "" << 0;
    QTest::newRow("plain text injected after the 220")
        << "starttls" << "server" << "inject" << S << "localhost" << Password
        << "socket: The mail server localhost sent data after its 220 reply to STARTTLS, before the TLS handshake; "
           "the connection was closed"
        << "" << 0;
    QTest::newRow("TLS client, plain server")
        << "plain" << "server" << "" << T << "localhost" << Password
        << "socket: The TLS handshake with the mail server localhost failed (" << "" << 0;
    QTest::newRow("plain login to this machine")
        << "plain" << "server" << "" << SmtpSecurity::None << "127.0.0.1" << Password << "ok" << "PLAIN" << 1;
    // QString() is null, not merely empty, and dialogue() turns null into "no answer" from the
    // password callback. An empty literal would stand for an empty password instead.
    QTest::newRow("no password given")
        << "starttls" << "server" << "" << S << "localhost" << QString() << "socket: No password was given for alice@localhost"
        << "" << 0;
}

void TestSmtpTls::dialogue()
{
    QFETCH(QString, mode);
    QFETCH(QString, certificate);
    QFETCH(QString, serverFlags);
    QFETCH(SmtpSecurity, security);
    QFETCH(QString, host);
    QFETCH(QString, clientPassword);
    QFETCH(QString, expected);
    QFETCH(QString, mechanism);
    QFETCH(int, attempts);

    const bool withLogin = serverFlags != QLatin1String("no-auth");
    TlsTestServer server;
    TlsTestServer::Options options;
    options.Mode = mode;
    options.Certificate = certificate;
    // Without a user and password in its options the server runs as the "no-auth" row needs it;
    // the client then gets no user name either.
    if (withLogin) {
        options.User = User;
        options.Password = Password;
    }
    options.LoginOnly = serverFlags == QLatin1String("login-only");
    options.NoStartTls = serverFlags == QLatin1String("no-starttls");
    options.RefuseStartTls = serverFlags == QLatin1String("refuse-starttls");
    options.Inject = serverFlags == QLatin1String("inject");
    QString error;
    QVERIFY2(server.Start(certs, options, &error), qPrintable(error));

    QTemporaryDir traceDir;
    const QString tracePath = traceDir.filePath(QStringLiteral("trace.txt"));
    QString outcome;
    QByteArray written;
    QStringList errors;
    QStringList asked;
    {
        // Declared before the client, which is given its address, so that it is destroyed after
        // the client. The block ends the client's life before the server's records and the trace
        // are examined.
        MailMessage message;
        fillMessage(message);
        SmtpTestClient client;
        client.SetCurrentMessage(&message);
        // The port is known only once the server has started, so Start() has to come first.
        client.SetServer(QStringLiteral("%1:%2").arg(host).arg(server.Port()));
        client.SetTimeOut(20);
        client.SetTraceFile(tracePath);
        client.SetSecurity(security);
        if (withLogin)
            client.SetUsername(User);
        // Notes each request, so that both the account text and the number of requests can be
        // checked after the client is gone. The captured variables live outside the block and
        // outlast the client.
        client.OnPassword = [&](const QString &account) -> std::optional<QString> {
            asked << account;
            if (clientPassword.isNull())
                return std::nullopt;
            return clientPassword;
        };
        outcome = outcomeOf([&] { client.Send(); });
        written = client.written;
        errors = client.errors;
        // Holds after success and failure alike: Send() must not leave a connection behind.
        QVERIFY(!client.Connected());
        if (outcome == QLatin1String("ok") && security != SmtpSecurity::None)
            QVERIFY(client.Encrypted());
    }
    QVERIFY2(outcome.startsWith(expected), qPrintable(outcome + QStringLiteral("\nserver: ") + server.ErrorOutput()));
    // The outcome is a kind, ": " and the text, so "socket: 535 5.7.8 ..." is cut to "535 5.7.8
    // ...", which must equal the last error the client reported. With no errors the index is -1
    // and value() returns the empty default.
    if (outcome != QLatin1String("ok"))
        QCOMPARE(errors.value(errors.size() - 1, QString()), outcome.mid(outcome.indexOf(QLatin1String(": ")) + 2));
    // The password is asked for only once the secured server offers a login: never when the
    // certificate, STARTTLS or the handshake failed first.
    const bool reachedLogin = withLogin && (attempts > 0 || clientPassword.isNull());
    // Comparing whole lists also demands exactly one request, even when the password is wrong. The
    // row without a password has 0 attempts but still expects "alice@localhost", because the
    // request comes before the attempt.
    QCOMPARE(asked, reachedLogin ? QStringList{User + QStringLiteral("@") + host} : QStringList());

    const QList<QJsonObject> logins = server.AuthAttempts();
    QCOMPARE(logins.size(), attempts);
    for (const QJsonObject &login : logins) {
        // Credentials only ever went through TLS (or to this machine when asked for plain SMTP).
        QCOMPARE(login.value(QLatin1String("tls")).toBool(), security != SmtpSecurity::None);
        QCOMPARE(login.value(QLatin1String("user")).toString(), User);
    }
    // last() needs a non-empty list; rows that name a mechanism expect one attempt, and the size
    // was checked above.
    if (!mechanism.isEmpty())
        QCOMPARE(logins.last().value(QLatin1String("mechanism")).toString(), mechanism);

    const QList<QByteArray> messages = server.Messages();
    if (expected == QLatin1String("ok")) {
        // The size check guards first() below, since QCOMPARE leaves the function when it fails.
        QCOMPARE(messages.size(), 1);
        QVERIFY(!written.isEmpty());
        QCOMPARE(messages.first(), asDelivered(written));
        const QJsonObject info = server.MessageInfo().value(0);
        QCOMPARE(info.value(QLatin1String("tls")).toBool(), security != SmtpSecurity::None);
        QCOMPARE(info.value(QLatin1String("login")).toString(), mechanism.isEmpty() ? QString() : User);
    } else {
        // A failed dialogue must not deliver anything, not even a partial message.
        QCOMPARE(messages.size(), 0);
    }

    // The trace shows the dialogue but never the login's secrets.
    QFile trace(tracePath);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    QVERIFY(!traced.contains(Password.toUtf8()));
    // AUTH LOGIN sends name and password as separate Base64 strings, with or without "=" at the
    // end: "alice" is "YWxpY2U=" or "YWxpY2U". Empty values are skipped because contains() finds
    // an empty string in any text.
    for (const QString &secret : {Password, clientPassword, User}) {
        if (secret.isEmpty())
            continue;
        QVERIFY(!traced.contains(secret.toUtf8().toBase64()));
        QVERIFY(!traced.contains(secret.toUtf8().toBase64(QByteArray::OmitTrailingEquals)));
    }
    // PLAIN encodes name and password together with zero bytes between them, which shifts the
    // Base64 groups, so the separate searches above would miss it.
    QVERIFY(!traced.contains(SmtpAuth::PlainInitialResponse(User, clientPassword)));
    if (mechanism == QLatin1String("PLAIN"))
        QVERIFY(traced.contains("AUTH PLAIN (credentials not traced)\n"));
    // With implicit TLS too, the trace has to start at the server's greeting and show readable
    // commands, not encrypted bytes.
    if (security != SmtpSecurity::None && expected == QLatin1String("ok"))
        QVERIFY(traced.startsWith("220 ") && traced.contains("\nEHLO "));
}

void TestSmtpTls::plainLoginOnlyToLoopback()
{
    // 192.0.2.1 (TEST-NET-1) is never contacted: the stream in use cannot reach any network.
    NoNetworkChannel::connects = 0;
    OfflineClient client;
    MailMessage message;
    fillMessage(message);
    client.SetCurrentMessage(&message);
    client.SetServer(QStringLiteral("192.0.2.1:2525"));
    client.SetUsername(User);
    int asked = 0;
    client.OnPassword = [&asked](const QString &) { ++asked; return std::optional<QString>(Password); };
    const QString outcome = outcomeOf([&] { client.Send(); });
    QCOMPARE(outcome, QStringLiteral("socket: ") + SmtpSecurityRules::plainLoginRefusedText(QStringLiteral("192.0.2.1")));
    QVERIFY(outcome.contains(QLatin1String("unencrypted")));
    QCOMPARE(NoNetworkChannel::connects, 0);
    QCOMPARE(asked, 0);
}

// Without a port in the server text, the security mode picks it: 465, 587 or 25. An explicit 2465
// is kept, while ":0" counts as no port and gives 587 for STARTTLS.
void TestSmtpTls::submissionPorts()
{
    const struct
    {
        SmtpSecurity security;
        QString server;
        quint16 port;
    } cases[] = {
        {SmtpSecurity::Tls, QStringLiteral("127.0.0.1"), 465},
        {SmtpSecurity::StartTls, QStringLiteral("127.0.0.1"), 587},
        {SmtpSecurity::None, QStringLiteral("127.0.0.1"), 25},
        {SmtpSecurity::Tls, QStringLiteral("127.0.0.1:2465"), 2465},
        {SmtpSecurity::StartTls, QStringLiteral("127.0.0.1:0"), 587},
    };
    for (const auto &c : cases) {
        OfflineClient client;
        client.SetSecurity(c.security);
        client.SetServer(c.server);
        client.Open(); // resolves and creates the stream; connects nothing
        QCOMPARE(client.Port(), c.port);
        client.Close();
    }
}

// Creates a QCoreApplication without any GUI. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSmtpTls)
#include "test_smtp_tls.moc"
