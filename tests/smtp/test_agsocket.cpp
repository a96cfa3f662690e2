/*
 * Checks SocketTransport through a small subclass, LineSocket, that logs lines and events. The
 * tests cover address and port parsing, look-ups, error texts, line reading, time-outs, cancelling
 * and the trace file. Where a peer is needed, a ScriptedServer in the same thread plays it, so the
 * script advances only while the client's waits, or QTRY_VERIFY, run the event loop. Failures are
 * compared as strings made by outcomeOf(), whose prefix tells the kind of exception. Many tests
 * take their rows from a function with the same name plus _data.
 */
#include "ScriptedServer.h"
#include "SmtpTestClient.h"

#include "core/platform/NumberedStrings.h"
#include "core/smtp/SocketTransport.h"
#include "core/smtp/SystemError.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <netdb.h>

namespace {

// A protocol that takes every line and rejects those beginning with "5".
class LineSocket : public SocketTransport
{
public:
    QStringList lines;
    // All handlers append to this one list, so a test can check the order of events as well as
    // their presence.
    QStringList events;

    LineSocket()
    {
        OnOpen = [this](QObject *) { events << QStringLiteral("open"); };
        OnClosing = [this](QObject *) { events << QStringLiteral("closing"); };
        OnClosed = [this](QObject *) { events << QStringLiteral("closed"); };
        OnCancel = [this](QObject *) { events << QStringLiteral("cancel"); };
        OnError = [this](QObject *, QString &msg) { events << QStringLiteral("error:") + msg; };
    }

    // Open() only prepares the socket; ConnectSocket() makes the connection. Tests of the parsing
    // and look-up stage call Open() alone.
    void connectTo(const QString &server)
    {
        SetServer(server);
        Open();
        ConnectSocket();
    }

protected:
    // The line is stored before it can be rejected, so a refused reply such as "554 no" still
    // shows up in lines.
    void ReplyReceived(const QString &line) override
    {
        lines << line;
        if (line.startsWith(QLatin1Char('5')))
            RaiseSocketErrorText(line);
    }
};

// s_port is in network byte order, hence ntohs. The fallback covers systems whose services
// database lacks the entry.
quint16 portOfService(const char *name, quint16 fallback)
{
    servent *entry = getservbyname(name, "tcp");
    return entry ? ntohs(static_cast<quint16>(entry->s_port)) : fallback;
}

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    // The system picks a free port, and closing the server releases it again. Nothing reserves it
    // afterwards, so callers should use it right away.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot ending in _data fills the
// table, and its partner then runs once per row.
class TestSocketTransport : public QObject
{
    Q_OBJECT
private slots:
    void serverParts_data();
    void serverParts();
    void resolvePort_data();
    void resolvePort();
    void resolveHost_data();
    void resolveHost();
    void hostAddresses_data();
    void hostAddresses();
    void nextAddressAfterAFailedConnect_data();
    void nextAddressAfterAFailedConnect();
    void emptyServerFailsAfterOnOpen();
    void errorTexts_data();
    void errorTexts();
    void onErrorReplacesOnlySocketErrorTexts();
    void refusedConnectionFailsAtOnce();
    void readLine_data();
    void readLine();
    void timeOutClosesAndLaterSendFails();
    void zeroTimeOutWaitsWithoutLimit();
    void cancelDuringWait_data();
    void cancelDuringWait();
    void sendLineRefusesLineBreaks_data();
    void sendLineRefusesLineBreaks();
    void stalledPeerTimesOutSend();
    void traceFileHoldsLinesSentAndReceived();
};

void TestSocketTransport::serverParts_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("host:port") << "mail.example:2525" << "mail.example" << 2525;
    QTest::newRow("host only") << "mail.example" << "mail.example" << 0;
    QTest::newRow("empty port") << "mail.example:" << "mail.example" << 0;
    QTest::newRow("not a number") << "mail.example:x" << "mail.example" << 0;
    // PortPart() is expected to return the number unreduced; the cut to 16 bits shows only in
    // Port(), which resolvePort checks.
    QTest::newRow("beyond 16 bits") << "h:70000" << "h" << 70000;
    QTest::newRow("second colon") << "a:25:26" << "a" << 0;
    QTest::newRow("empty") << "" << "" << 0;
    QTest::newRow("IPv6 in brackets") << "[::1]" << "::1" << 0;
    QTest::newRow("IPv6 in brackets with port") << "[2001:db8::25]:2525" << "2001:db8::25" << 2525;
    QTest::newRow("IPv6 in brackets, empty port") << "[::1]:" << "::1" << 0;
    // Several colons and no brackets mean that the whole text is the address, so the last group
    // must not be read as a port.
    QTest::newRow("bare IPv6: no port") << "2001:db8::25" << "2001:db8::25" << 0;
    // Malformed brackets leave the server text whole as the host, with port 0, instead of yielding
    // a guessed address.
    QTest::newRow("text after the bracket: no host") << "[::1]2525" << "[::1]2525" << 0;
    QTest::newRow("unclosed bracket: no host") << "[::1:2525" << "[::1:2525" << 0;
}

void TestSocketTransport::serverParts()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    LineSocket socket;
    socket.SetServer(server);
    QCOMPARE(socket.HostPart(), host);
    QCOMPARE(socket.PortPart(), port);
}

void TestSocketTransport::resolvePort_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("expected"); // a port number or the failure's text
    QTest::addColumn<bool>("lookedUp");
    // 2999 is also the default port set in resolvePort(), so the expected value holds whether or
    // not the system knows the smtp service.
    const QString smtp = QString::number(portOfService("smtp", 2999));
    QTest::newRow("port given") << "127.0.0.1:2525" << "smtp" << "2525" << false;
    // 70000 - 65536 = 4464.
    QTest::newRow("low 16 bits") << "127.0.0.1:70000" << "smtp" << "4464" << false;
    QTest::newRow("port 0") << "127.0.0.1:0" << "smtp" << smtp << true;
    QTest::newRow("empty port") << "127.0.0.1:" << "smtp" << smtp << true;
    QTest::newRow("port not a number") << "127.0.0.1:x" << "smtp" << smtp << true;
    QTest::newRow("no port") << "127.0.0.1" << "smtp" << smtp << true;
    // The look-up finds nothing, so the default port is taken; ServiceResolved() is still expected
    // to be true, as it reports that a look-up took place.
    QTest::newRow("unknown service") << "127.0.0.1" << "lettrovia-no-such-service" << "2999" << true;
    QTest::newRow("no service name") << "127.0.0.1" << "" << "socket: Service name is required" << false;
}

void TestSocketTransport::resolvePort()
{
    QFETCH(QString, server);
    QFETCH(QString, service);
    QFETCH(QString, expected);
    LineSocket socket;
    socket.SetServer(server);
    socket.SetServiceName(service);
    socket.SetDefaultPort(2999);
    const QString result = outcomeOf([&] { socket.Open(); });
    // Failure rows end here, so their lookedUp column is not checked.
    if (expected.startsWith(QLatin1String("socket:"))) {
        QCOMPARE(result, expected);
        QVERIFY(!socket.Connected());
        return;
    }
    QCOMPARE(result, QStringLiteral("ok"));
    QCOMPARE(QString::number(socket.Port()), expected);
    QFETCH(bool, lookedUp);
    QCOMPARE(socket.ServiceResolved(), lookedUp);
    // Open creates the socket but does not connect it.
    QVERIFY(socket.Connected());
    QVERIFY(socket.SocketHandle() >= 0);
    QVERIFY(!socket.ConnectDone());
}

void TestSocketTransport::resolveHost_data()
{
    QTest::addColumn<QString>("host");
    // An address literal expects an empty HostAddressText(), because that text is filled in by a
    // look-up.
    QTest::addColumn<QString>("expected"); // HostAddressText, or the failure's text
    QTest::addColumn<bool>("lookedUp");
    QTest::newRow("dotted: no look-up") << "127.0.0.1" << "" << false;
    QTest::newRow("short dotted form") << "127.1" << "" << false;
    QTest::newRow("name") << "localhost" << "127.0.0.1" << true;
    // This address has the same 32 bits as INADDR_NONE, the value that classic dotted-address
    // parsing returns for a failure.
    QTest::newRow("broadcast is looked up") << "255.255.255.255" << "socket: Error resolving remote host" << true;
    QTest::newRow("no host") << "" << "socket: No host name given" << true;
    // The .invalid domain is reserved and never resolves, so the row does not depend on someone
    // leaving a name unregistered.
    QTest::newRow("unknown name") << "nosuch.invalid" << "socket: Name or service not known (EAI_NONAME) looking up nosuch.invalid" << true;
}

void TestSocketTransport::resolveHost()
{
    QFETCH(QString, host);
    QFETCH(QString, expected);
    LineSocket socket;
    socket.SetServer(host + QStringLiteral(":25"));
    const QString result = outcomeOf([&] { socket.Open(); });
    QFETCH(bool, lookedUp);
    // Checked before the failure branch, so rows that end in an error also verify whether a
    // look-up was tried.
    QCOMPARE(socket.HostResolved(), lookedUp);
    if (expected.startsWith(QLatin1String("socket:"))) {
        QCOMPARE(result, expected);
        QVERIFY(!socket.Connected());
        return;
    }
    QCOMPARE(result, QStringLiteral("ok"));
    QCOMPARE(socket.HostAddressText(), expected);
    // HostAddress() is in network byte order, hence htonl around the host-order constant.
    QCOMPARE(socket.HostAddress(), quint32(htonl(INADDR_LOOPBACK)));
    QVERIFY(!socket.LocalHostName().isEmpty());
}

void TestSocketTransport::hostAddresses_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<bool>("hasIPv4"); // HostAddress() names one
    QTest::newRow("IPv4") << "127.0.0.1:25" << QStringList{"127.0.0.1"} << true;
    QTest::newRow("IPv6 in brackets") << "[::1]:25" << QStringList{"::1"} << false;
    QTest::newRow("bare IPv6") << "::1" << QStringList{"::1"} << false;
    // A link-local address is usable only together with its interface, so the zone after the
    // percent sign must survive parsing.
    QTest::newRow("IPv6 with zone") << "[fe80::1%lo]:25" << QStringList{"fe80::1%lo"} << false;
}

void TestSocketTransport::hostAddresses()
{
    QFETCH(QString, server);
    QFETCH(QStringList, addresses);
    QFETCH(bool, hasIPv4);
    LineSocket socket;
    socket.SetServer(server);
    socket.SetServiceName(QStringLiteral("smtp"));
    QCOMPARE(outcomeOf([&] { socket.Open(); }), QStringLiteral("ok"));
    QStringList found;
    for (const QHostAddress &address : socket.HostAddresses())
        found << address.toString();
    QCOMPARE(found, addresses);
    QCOMPARE(socket.HostResolved(), false); // a literal needs no look-up
    // With only IPv6 addresses there is no 32-bit value to give, and HostAddress() is expected to
    // be INADDR_NONE.
    QCOMPARE(socket.HostAddress() != INADDR_NONE, hasIPv4);
}

void TestSocketTransport::nextAddressAfterAFailedConnect_data()
{
    QTest::addColumn<bool>("listening"); // the server on 127.0.0.1 runs
    QTest::addColumn<QString>("outcome");
    QTest::newRow("::1 refused, 127.0.0.1 taken") << true << "ok";
    // %1 stands for the port, which is known only when the test runs.
    QTest::newRow("both refused: the last failure") << false << "socket: Connection refused (ECONNREFUSED) by 127.0.0.1:%1";
}

void TestSocketTransport::nextAddressAfterAFailedConnect()
{
    // Nothing listens on ::1 at the port (or the machine has no IPv6): the first attempt fails.
    QFETCH(bool, listening);
    QFETCH(QString, outcome);
    ScriptedServer server;
    server.setScript({"S: 220 hi"});
    const quint16 port = listening ? server.port() : closedPort();
    // Replaces the address list between Open() and ConnectSocket(), so the connection attempts use
    // the given order instead of the single address in the Server text.
    class TwoAddressSocket : public LineSocket
    {
    public:
        void connectVia(const QList<QHostAddress> &addresses, quint16 port)
        {
            SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
            Open();
            SetHostAddresses(addresses);
            ConnectSocket();
        }
    } socket;
    socket.SetTimeOut(10);
    const QList<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress(QHostAddress::LocalHost)};
    // The port is filled in only for the failure row: "ok" has no place marker, and QString::arg
    // would print a warning.
    QCOMPARE(outcomeOf([&] { socket.connectVia(addresses, port); }), listening ? outcome : outcome.arg(port));
    if (listening) {
        QString line;
        socket.ReadLine(line);
        QCOMPARE(line, QStringLiteral("220 hi"));
        // The refused first address must leave no error event when a later address works.
        QCOMPARE(socket.events, QStringList{"open"});
    } else {
        // Only the last address's failure is reported, once.
        QCOMPARE(socket.events, QStringList({"open", QStringLiteral("error:Connection refused (ECONNREFUSED) by 127.0.0.1:%1").arg(port),
                                             "closing", "closed"}));
        QVERIFY(!socket.Connected());
    }
}

// OnOpen fires before the server text is checked. No closing or closed event follows, as no socket
// was opened, and StartupCount() must be back at 0.
void TestSocketTransport::emptyServerFailsAfterOnOpen()
{
    LineSocket socket;
    QCOMPARE(outcomeOf([&] { socket.Open(); }), QStringLiteral("socket: Server property is required"));
    QCOMPARE(socket.events, QStringList({QStringLiteral("open"), QStringLiteral("error:Server property is required")}));
    QCOMPARE(socket.StartupCount(), 0);
}

void TestSocketTransport::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Codes that are not system error numbers get a plain numbered text, even if they had a
    // meaning on Windows.
    QTest::newRow("a Windows Sockets number") << 10061 << "Error #10061";
    // The system's own words and the error's name, no Windows Sockets number.
    QTest::newRow("refused") << ECONNREFUSED << "Connection refused (ECONNREFUSED)";
    QTest::newRow("reset") << ECONNRESET << "Connection reset by peer (ECONNRESET)";
    QTest::newRow("broken pipe") << EPIPE << "Broken pipe (EPIPE)";
    QTest::newRow("unreachable") << EHOSTUNREACH << "No route to host (EHOSTUNREACH)";
    QTest::newRow("not a socket") << ENOTSOCK << "Socket operation on non-socket (ENOTSOCK)";
    QTest::newRow("too many files") << EMFILE << "Too many open files (EMFILE)";
    // Look-up failures come from QHostInfo, not errno; fromHostLookup() maps them to a code that
    // the same text function understands.
    QTest::newRow("host not found") << SystemError::fromHostLookup(QHostInfo::HostNotFound)
                                    << "Name or service not known (EAI_NONAME)";
    QTest::newRow("closed by server") << 57006 << "Connection closed by server";
    QTest::newRow("unknown code") << 12345 << "Error #12345";
    QTest::newRow("input/output error") << EIO << "Input/output error (EIO)";
}

void TestSocketTransport::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    LineSocket socket;
    QCOMPARE(outcomeOf([&] { socket.RaiseSocketError(code); }), QStringLiteral("socket: ") + text);
    // Raising an error on a socket that was never opened reports the error alone, without closing
    // events.
    QCOMPARE(socket.events, QStringList(QStringLiteral("error:") + text));
}

void TestSocketTransport::onErrorReplacesOnlySocketErrorTexts()
{
    LineSocket socket;
    // The handler gets the message by reference, and its change ends up in the exception. The
    // time-out and cancel exceptions below must keep their own texts.
    socket.OnError = [](QObject *, QString &msg) { msg = QStringLiteral("replaced"); };
    QCOMPARE(outcomeOf([&] { socket.RaiseSocketError(ECONNREFUSED); }), QStringLiteral("socket: replaced"));
    QCOMPARE(outcomeOf([&] { socket.RaiseTimeOut(); }), QStringLiteral("timeout: Operation timed out"));
    QCOMPARE(outcomeOf([&] { socket.RaiseCanceled(); }), QStringLiteral("canceled: Operation has been canceled"));
}

void TestSocketTransport::refusedConnectionFailsAtOnce()
{
    LineSocket socket;
    socket.SetTimeOut(0); // a wait for the time-out would never end
    const quint16 port = closedPort();
    QCOMPARE(outcomeOf([&] { socket.connectTo(QStringLiteral("127.0.0.1:%1").arg(port)); }),
             QStringLiteral("socket: Connection refused (ECONNREFUSED) by 127.0.0.1:%1").arg(port));
    QVERIFY(!socket.TimedOut());
    QVERIFY(!socket.Connected());
}

// reads is the number of ReadLine() calls, lines is what ReplyReceived() saw, and result is the
// outcome of the whole sequence. Doubled backslashes in S~ steps reach the server as escapes,
// which it turns into bytes.
void TestSocketTransport::readLine_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("result");
    const QString line2048 = QString(2048, QLatin1Char('a'));
    QTest::newRow("CR LF") << QStringList{"S: 220 ready"} << 1 << QStringList{"220 ready"} << "ok";
    QTest::newRow("bare LF") << QStringList{"S~ 220 ready\\n"} << 1 << QStringList{"220 ready"} << "ok";
    QTest::newRow("CR CR LF") << QStringList{"S~ 220 ready\\r\\r\\n"} << 1 << QStringList{"220 ready"} << "ok";
    QTest::newRow("CR inside stays") << QStringList{"S~ 220 a\\rb\\r\\n"} << 1 << QStringList{"220 a\rb"} << "ok";
    // Four segments carry two lines, with one break between CR and LF and another inside the
    // second line. The reader must keep the partial line until the rest arrives.
    QTest::newRow("split across segments")
        << QStringList{"S~ 25", "S~ 0-first\\r", "S~ \\n250 sec", "S~ ond\\r\\n"} << 2
        << QStringList{"250-first", "250 second"} << "ok";
    // Consecutive S: steps leave in one write, so the first read may receive all three lines and
    // must keep the other two for later calls.
    QTest::newRow("several in one segment") << QStringList{"S: 250-a", "S: 250-b", "S: 250 c"} << 3
                                            << QStringList{"250-a", "250-b", "250 c"} << "ok";
    // Exactly at the limit: the CR LF does not count towards the 2048 octets.
    QTest::newRow("2048 octets") << QStringList{"S: " + line2048} << 1 << QStringList{line2048} << "ok";
    QTest::newRow("2049 octets") << QStringList{"S: " + line2048 + "b"} << 1 << QStringList{}
                                 << "socket: Reply line longer than 2048 octets";
    // No LF ever comes, so the reader has to fail on length alone; waiting for the line end would
    // finish in a time-out instead.
    QTest::newRow("2049 octets, no line end yet") << QStringList{"S~ " + line2048 + "bc"} << 1 << QStringList{}
                                                  << "socket: Reply line longer than 2048 octets";
    QTest::newRow("NUL byte") << QStringList{"S~ 250 a\\0b\\r\\n"} << 1 << QStringList{}
                              << "socket: Reply line holds a NUL byte";
    QTest::newRow("rejected line") << QStringList{"S: 554 no"} << 1 << QStringList{"554 no"} << "socket: 554 no";
    // The unfinished "220 rea" is dropped and never passed to ReplyReceived().
    QTest::newRow("closed before LF") << QStringList{"S~ 220 rea", "X:"} << 1 << QStringList{}
                                      << "socket: Connection closed by server";
    // The first read must still deliver the complete line although the close may already have
    // arrived; only the second one fails.
    QTest::newRow("closed after a line") << QStringList{"S: 220 ready", "X:"} << 2 << QStringList{"220 ready"}
                                         << "socket: Connection closed by server";
}

void TestSocketTransport::readLine()
{
    QFETCH(QStringList, script);
    QFETCH(int, reads);
    ScriptedServer server;
    server.setScript(script);
    LineSocket socket;
    socket.SetTimeOut(10);
    socket.connectTo(server.address());
    // The first exception ends the loop, so lines may hold fewer entries than reads asks for.
    const QString outcomeText = outcomeOf([&] {
        QString line;
        for (int i = 0; i < reads; ++i)
            socket.ReadLine(line);
    });
    QFETCH(QString, result);
    QFETCH(QStringList, lines);
    QCOMPARE(outcomeText, result);
    QCOMPARE(socket.lines, lines);
}

void TestSocketTransport::timeOutClosesAndLaterSendFails()
{
    // With an empty script the server accepts the connection and stays silent.
    ScriptedServer server; // says nothing
    LineSocket socket;
    socket.SetTimeOut(1);
    socket.connectTo(server.address());
    // Drops the "open" event, so the comparison below covers only what the time-out causes.
    socket.events.clear();
    QString line;
    QCOMPARE(outcomeOf([&] { socket.ReadLine(line); }), QStringLiteral("timeout: Operation timed out"));
    QCOMPARE(socket.events, QStringList({QStringLiteral("error:Operation timed out"), QStringLiteral("closing"),
                                         QStringLiteral("closed")}));
    QVERIFY(!socket.Connected());
    QVERIFY(socket.TimedOut());
    // The time-out has closed the socket, so a later send reports a missing socket and not a
    // second time-out.
    QCOMPARE(outcomeOf([&] { socket.SendLine(QStringLiteral("HELO x")); }),
             QStringLiteral("socket: Socket operation on non-socket (ENOTSOCK)"));
}

void TestSocketTransport::zeroTimeOutWaitsWithoutLimit()
{
    ScriptedServer server;
    // The server stays silent for 2.2 seconds before it answers, so a zero taken as "expire at
    // once" would fail here.
    server.setScript({QStringLiteral("W: 2200"), QStringLiteral("S: 220 late")});
    LineSocket socket;
    socket.SetTimeOut(0);
    socket.connectTo(server.address());
    QString line;
    QCOMPARE(outcomeOf([&] { socket.ReadLine(line); }), QStringLiteral("ok"));
    QCOMPARE(line, QStringLiteral("220 late"));
}

void TestSocketTransport::cancelDuringWait_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("read") << "read";
    QTest::newRow("send") << "send";
}

void TestSocketTransport::cancelDuringWait()
{
    QFETCH(QString, operation);
    ScriptedServer server;
    // A held server neither answers nor reads, so both the read and the large send are still
    // waiting when Cancel() comes.
    server.setScript({QStringLiteral("H:")});
    LineSocket socket;
    socket.SetTimeOut(30);
    socket.connectTo(server.address());
    socket.events.clear();
    // The timer can fire only if the client's wait runs the event loop, which is what the test
    // relies on. With the socket as context, the call is dropped if the socket is destroyed first.
    QTimer::singleShot(100, &socket, [&] { socket.Cancel(); });
    const QString result = outcomeOf([&] {
        if (operation == QLatin1String("read")) {
            QString line;
            socket.ReadLine(line);
        } else {
            // Far more than the socket buffers hold while the server reads nothing.
            socket.SendLine(QString(64 * 1024 * 1024, QLatin1Char('x')));
        }
    });
    QCOMPARE(result, QStringLiteral("canceled: Operation has been canceled"));
    // On a cancel the error event comes after closed, whereas on a time-out it comes before
    // closing.
    QCOMPARE(socket.events, QStringList({QStringLiteral("cancel"), QStringLiteral("closing"), QStringLiteral("closed"),
                                         QStringLiteral("error:Operation has been canceled")}));
    QVERIFY(!socket.Connected());
}

// Sent as it stands, such a text would reach the server as more than one command, or as a command
// with a stray CR.
void TestSocketTransport::sendLineRefusesLineBreaks_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("CR LF inside") << "MAIL FROM:<a@example.org>\r\nRCPT TO:<victim@example.org>";
    QTest::newRow("LF") << "RCPT TO:<a@example.org>\nDATA";
    QTest::newRow("CR at the end") << "HELO host\r";
}

void TestSocketTransport::sendLineRefusesLineBreaks()
{
    QFETCH(QString, line);
    ScriptedServer server;
    server.setScript({QStringLiteral("C: *")});
    LineSocket socket;
    socket.connectTo(server.address());
    QCOMPARE(outcomeOf([&] { socket.SendLine(line); }),
             QStringLiteral("socket: Command line holds a CR or LF character and was not sent"));
    // The refusal must leave the connection usable. The script takes a single line of any content,
    // so had part of the refused text been sent, it would be recorded in place of NOOP.
    socket.SendLine(QStringLiteral("NOOP"));
    // SendLine() can return before the server has read the line; this runs the event loop until
    // the C: step is done.
    QTRY_VERIFY(server.scriptDone());
    QCOMPARE(server.received(), QStringList(QStringLiteral("NOOP")));
}

void TestSocketTransport::stalledPeerTimesOutSend()
{
    ScriptedServer server;
    server.setScript({QStringLiteral("H:")});
    LineSocket socket;
    socket.SetTimeOut(1);
    socket.connectTo(server.address());
    // 64 MiB exceeds what the socket buffers hold, so the send blocks partway and the time-out has
    // to apply to writing too.
    QCOMPARE(outcomeOf([&] { socket.SendLine(QString(64 * 1024 * 1024, QLatin1Char('x'))); }),
             QStringLiteral("timeout: Operation timed out"));
    QVERIFY(!socket.Connected());
}

void TestSocketTransport::traceFileHoldsLinesSentAndReceived()
{
    QTemporaryDir dir;
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    {
        ScriptedServer server;
        server.setScript({QStringLiteral("S: 220 hi"), QStringLiteral("C: HELO"), QStringLiteral("S: 554 no"),
                          QStringLiteral("X:")});
        LineSocket socket;
        socket.SetTraceFile(trace);
        socket.connectTo(server.address());
        QString line;
        socket.ReadLine(line);
        socket.SendLine(QStringLiteral("HELO"));
        QCOMPARE(outcomeOf([&] { socket.ReadLine(line); }), QStringLiteral("socket: 554 no"));
        QCOMPARE(outcomeOf([&] { socket.ReadLine(line); }), QStringLiteral("socket: Connection closed by server"));
    }
    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Lines of both directions stand in the order they passed, each ended by a bare LF and with no
    // mark of who sent them. The rejected "554 no" is included, and the trace ends with an empty
    // line.
    QCOMPARE(file.readAll(), QByteArray("220 hi\nHELO\n554 no\n\n"));
}

// Supplies a main() with a QCoreApplication, which gives sockets and timers their event loop
// without needing a display. The .moc include is required because a Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestSocketTransport)
#include "test_agsocket.moc"
