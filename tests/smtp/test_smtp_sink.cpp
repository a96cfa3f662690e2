/*
 * Runs the SMTP client against a real smtp-sink process and compares what the client reports with
 * what the sink captured. A test starts a sink, fills a message, points a SmtpTestClient at the
 * sink's address, and outcomeOf turns the call into a text such as "ok", "socket: ..." or
 * "timeout: ...". The client keeps the bytes it wrote, and capturedFormOf turns these into the
 * form of the sink's capture, so a delivery can be compared byte for byte. The failure rows use
 * the sink's own options to make it refuse, hang up or answer late at a chosen step.
 */
#include "SmtpSink.h"
#include "SmtpTestClient.h"

#include "core/smtp/SmtpReply.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

namespace {

// A message of about size bytes of text; every seventh line begins with a dot, so the
// writer's dot-stuffing is on the wire.
void fillMessage(MailMessage &message, int size, bool fourAddresses)
{
    message.Sender().SetAddress(QStringLiteral("sender@example.org"));
    message.Sender().SetName(QStringLiteral("Sender"));
    message.Recipients().AddAddress(QStringLiteral("to@example.org"), QStringLiteral("Recipient"));
    // The three extra addresses cover To, CC and BCC, so a test can see that each kind ends up in
    // the envelope.
    if (fourAddresses) {
        message.Recipients().AddAddress(QStringLiteral("to2@example.org"), QString());
        message.CC().AddAddress(QStringLiteral("cc@example.org"), QString());
        message.BCC().AddAddress(QStringLiteral("bcc@example.org"), QString());
    }
    message.SetSubject(QStringLiteral("Lettrovia delivery test"));
    QStringList body;
    int written = 0;
    for (int i = 0; written < size; ++i) {
        QString line = QStringLiteral("Line %1 of the test message, plain ASCII text for the sink.").arg(i);
        // True for i = 3, 10, 17 and so on. A body of fewer than four lines, as with size 100,
        // therefore has no dotted line.
        if (i % 7 == 3)
            line.prepend(QLatin1Char('.'));
        // The 2 stands for the CR LF that ends the line on the wire. The text is plain ASCII, so
        // characters and bytes are the same number.
        written += int(line.size()) + 2;
        body << line;
    }
    message.SetBody(body);
}

// What smtp-sink's capture holds for message data sent as these bytes: each line as received
// with the leading dot of a stuffed line removed and CR dropped, ended by LF.
QByteArray capturedFormOf(const QByteArray &wireData)
{
    // Example: "..a\r\nb\r\n" becomes ".a\nb\n". The result ends with LF even if the input did not
    // end with CR LF.
    QByteArray out;
    qsizetype start = 0;
    while (start < wireData.size()) {
        qsizetype end = wireData.indexOf("\r\n", start);
        // A last line without CR LF runs to the end of the data; start then lies beyond the size
        // and the loop ends.
        if (end < 0)
            end = wireData.size();
        QByteArray line = wireData.mid(start, end - start);
        // One dot goes, not every leading dot: a text line ".x" is sent as "..x" and has to come
        // back as ".x".
        if (line.startsWith('.'))
            line.remove(0, 1);
        // The CR of the line end is already outside this slice, so this drops a CR standing alone
        // within a line.
        line.replace('\r', QByteArray());
        out += line + '\n';
        start = end + 2;
    }
    return out;
}

} // namespace

class TestSmtpSink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void deliversTheTemporaryFile_data();
    void deliversTheTemporaryFile();
    void failures_data();
    void failures();
    void extendedDialogue_data();
    void extendedDialogue();
    void deliversOverIPv6();
};

// A failure here keeps Qt Test from running the test functions, so a machine without the program
// gives one clear message instead of a failure in every row.
void TestSmtpSink::initTestCase()
{
    if (!QFileInfo(QStringLiteral("/usr/sbin/smtp-sink")).isExecutable())
        QFAIL("Postfix's smtp-sink is not installed (package postfix)");
}

void TestSmtpSink::deliversTheTemporaryFile_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fourAddresses");
    // This row is about the envelope; its two body lines have no leading dot. The longer rows
    // below put stuffed lines on the wire.
    QTest::newRow("short, four addresses") << 100 << true;
    QTest::newRow("2 KB") << 2 * 1024 << false;
    QTest::newRow("100 KB") << 100 * 1024 << false;
    QTest::newRow("1 MB") << 1024 * 1024 << false;
}

// Delivers one message and checks three things: the client's own report, the message bytes in the
// sink's capture, and the envelope addresses in the order they were given.
void TestSmtpSink::deliversTheTemporaryFile()
{
    QFETCH(int, size);
    QFETCH(bool, fourAddresses);
    SmtpSink sink;
    QVERIFY(sink.started());
    MailMessage mail;
    fillMessage(mail, size, fourAddresses);
    // The client is handed a pointer to mail, so mail is declared first and outlives it.
    SmtpTestClient smtp;
    smtp.SetServer(sink.server());
    smtp.SetCurrentMessage(&mail);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("ok"));
    QVERIFY(smtp.events.contains(QStringLiteral("mailsent")));
    // The body alone has at least size bytes, so a client that recorded too little fails here,
    // before its record is used as the expected value.
    QVERIFY(smtp.written.size() >= size);

    QVERIFY(sink.waitForMessages(1));
    QByteArray dump;
    // The capture is complete once the sink has added its closing empty line.
    QTRY_VERIFY((dump = sink.messages().value(0)).endsWith("\n\n"));
    const SmtpSink::Captured captured = SmtpSink::parse(dump);
    // The file's bytes as they are, and the sink's own closing empty line.
    QCOMPARE(captured.message, capturedFormOf(smtp.written) + "\n");
    QCOMPARE(captured.mailFrom, QByteArray("<sender@example.org>"));
    // The sink must see one RCPT per address, in the order To, CC, BCC. The BCC address belongs in
    // the envelope like the others.
    const QList<QByteArray> rcpts = fourAddresses ? QList<QByteArray>{"<to@example.org>", "<to2@example.org>",
                                                                      "<cc@example.org>", "<bcc@example.org>"}
                                                  : QList<QByteArray>{"<to@example.org>"};
    QCOMPARE(captured.rcptTo, rcpts);
}

// Each row gives the sink's options, the client's time-out, the expected outcome text, whether
// "mailsent" must be reported, and the body size. A row's delay and time-out belong together:
// changing one can turn an expected time-out into a success.
void TestSmtpSink::failures_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("timeOut");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("mailSent");
    QTest::addColumn<int>("size");
    QTest::newRow("greeting rejected") << QStringList{"-f", "CONNECT"} << 10 << "socket: 500 5.3.0 Error: command failed" << false << 500;
    QTest::newRow("both HELO rejected") << QStringList{"-r", "HELO"} << 10 << "socket: 450 4.3.0 Error: command failed" << false << 500;
    QTest::newRow("MAIL soft reject") << QStringList{"-r", "MAIL"} << 10 << "socket: 450 4.3.0 Error: command failed" << false << 500;
    QTest::newRow("RCPT hard reject") << QStringList{"-f", "RCPT"} << 10 << "socket: 500 5.3.0 Error: command failed" << false << 500;
    QTest::newRow("DATA rejected") << QStringList{"-f", "DATA"} << 10 << "socket: 500 5.3.0 Error: command failed" << false << 500;
    QTest::newRow("message rejected") << QStringList{"-f", "."} << 10 << "socket: 500 5.3.0 Error: command failed" << false << 500;
    // The outcome must be the closed connection and not a time-out, so the time-out is set far
    // beyond what the row should need.
    QTest::newRow("disconnect at MAIL") << QStringList{"-q", "MAIL"} << 60 << "socket: Connection closed by server" << false << 500;
    QTest::newRow("421 at RCPT") << QStringList{"-Q", "RCPT"} << 10 << "socket: 421 4.0.0 Server closing connection" << false << 500;
    QTest::newRow("abort after DATA") << QStringList{"-A", "0"} << 10 << "socket: 550 This violates SMTP" << false << 500;
    // The server hangs up while the client still sends: its reply is still found.
    QTest::newRow("abort after DATA, large message") << QStringList{"-A", "0"} << 10 << "socket: 550 This violates SMTP" << false << 4 * 1024 * 1024;
    // The sink waits 4 and the client gives up after 2, so the time-out comes first.
    QTest::newRow("slow DATA reply times out") << QStringList{"-w", "4"} << 2 << "timeout: Operation timed out" << false << 500;
    QTest::newRow("slow MAIL reply times out") << QStringList{"-W", "MAIL:4"} << 2 << "timeout: Operation timed out" << false << 500;
    // The counterpart of the two rows above: a delay of 1 stays below the time-out of 5, so a late
    // reply alone is no failure.
    QTest::newRow("slow RCPT reply within the time-out") << QStringList{"-W", "RCPT:1"} << 5 << "ok" << true << 500;
    // By the time of QUIT the server has accepted the message. Reporting an error here would make
    // a delivered mail look unsent, so this row and the next expect "ok" and "mailsent".
    QTest::newRow("no QUIT reply after acceptance") << QStringList{"-q", "QUIT"} << 60 << "ok" << true << 500;
    QTest::newRow("421 to QUIT after acceptance") << QStringList{"-Q", "QUIT"} << 10 << "ok" << true << 500;
}

void TestSmtpSink::failures()
{
    QFETCH(QStringList, options);
    QFETCH(int, timeOut);
    QFETCH(QString, outcome);
    QFETCH(bool, mailSent);
    QFETCH(int, size);
    SmtpSink sink(options);
    QVERIFY(sink.started());
    MailMessage mail;
    fillMessage(mail, size, false);
    SmtpTestClient smtp;
    smtp.SetServer(sink.server());
    smtp.SetCurrentMessage(&mail);
    smtp.SetTimeOut(timeOut);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), outcome);
    QCOMPARE(smtp.events.contains(QStringLiteral("mailsent")), mailSent);
    // Holds for successful and failed rows alike: Send does not leave the connection open.
    QVERIFY(!smtp.Connected());
    // The prefix "socket: " is 8 characters long, so mid(8) leaves the server's text, such as "450
    // 4.3.0 Error: command failed". The first error the client reported must be that same text.
    if (outcome.startsWith(QLatin1String("socket: ")))
        QCOMPARE(smtp.errors.value(0), outcome.mid(8));
}

void TestSmtpSink::extendedDialogue_data()
{
    // False runs TestConnection without a user name; true runs Send with a user name and a
    // password callback.
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("test connection") << false << "ok";
    // smtp-sink takes any AUTH with "250 2.0.0 Ok" where RFC 4954 has 235: a refused login.
    QTest::newRow("login") << true << "socket: 250 2.0.0 Ok";
}

void TestSmtpSink::extendedDialogue()
{
    // smtp-sink ends its EHLO reply with "250 ": the reply is complete there, so the dialogue
    // goes on at once instead of waiting for a line that never comes (the time-out).
    QFETCH(bool, login);
    QFETCH(QString, outcome);
    SmtpSink sink;
    QVERIFY(sink.started());
    MailMessage mail;
    fillMessage(mail, 100, false);
    SmtpTestClient smtp;
    smtp.SetServer(sink.server());
    smtp.SetCurrentMessage(&mail);
    smtp.SetTimeOut(10);
    // Counts the password questions: one is expected with a login, none without.
    int asked = 0;
    if (login) {
        smtp.SetUsername(QStringLiteral("alice"));
        smtp.OnPassword = [&asked](const QString &) {
            ++asked;
            return std::optional<QString>(QStringLiteral("secret"));
        };
    }
    bool refusedLogin = false;
    const QString result = outcomeOf([&] {
        // The exception is noted by its type and thrown on, so outcomeOf still sees it and builds
        // the outcome text.
        try {
            login ? smtp.Send() : smtp.TestConnection();
        } catch (const ELoginRefusedError &) {
            refusedLogin = true;
            throw;
        }
    });
    QCOMPARE(result, outcome);
    // The login row must fail with exactly this exception type, not just with the right text; the
    // other row must not raise it.
    QCOMPARE(refusedLogin, login);
    QCOMPARE(asked, login ? 1 : 0);
    // The capabilities are read after the dialogue has ended, so they have to outlast the
    // connection, which is closed by now.
    QVERIFY(smtp.Capabilities().OffersAuth(QStringLiteral("PLAIN")));
    QVERIFY(smtp.Capabilities().Has(QStringLiteral("ENHANCEDSTATUSCODES")));
    QVERIFY(!smtp.Connected());
}

// Runs three dialogues with one client and one sink: a delivery without login, a connection test,
// and a delivery with login that the server's answer turns into a refusal.
void TestSmtpSink::deliversOverIPv6()
{
    {
        // Port 0 asks the system for any free port. The inner block closes the probe before the
        // sink starts.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("this machine has no IPv6 loopback address (::1)");
    }
    SmtpSink sink(QHostAddress(QHostAddress::LocalHostIPv6), {});
    QVERIFY(sink.started());
    // An IPv6 address has colons of its own, so it needs the brackets to set it apart from the
    // port.
    QVERIFY(sink.server().startsWith(QLatin1String("[::1]:")));
    MailMessage mail;
    fillMessage(mail, 2000, false);
    SmtpTestClient smtp;
    smtp.SetServer(sink.server());
    smtp.SetCurrentMessage(&mail);
    smtp.SetTimeOut(10);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("ok"));
    QVERIFY(sink.waitForMessages(1));
    QByteArray dump;
    QTRY_VERIFY((dump = sink.messages().value(0)).endsWith("\n\n"));
    QCOMPARE(SmtpSink::parse(dump).message, capturedFormOf(smtp.written) + "\n");
    // The extended dialogue over IPv6 as well; ::1 is this machine, so a login without TLS is
    // let through to the server (which answers AUTH with 250, see extendedDialogue).
    QCOMPARE(outcomeOf([&] { smtp.TestConnection(); }), QStringLiteral("ok"));
    QVERIFY(smtp.Capabilities().Has(QStringLiteral("PIPELINING")));
    // Set only now, because the first Send above has to run without a login.
    smtp.SetUsername(QStringLiteral("alice"));
    smtp.OnPassword = [](const QString &) { return std::optional<QString>(QStringLiteral("secret")); };
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("socket: 250 2.0.0 Ok"));
}

// The test class is defined in this source file, so its moc output is included below; without it
// the class's meta-object would be missing at link time.
QTEST_GUILESS_MAIN(TestSmtpSink)
#include "test_smtp_sink.moc"
