/*
 * Runs complete sends by one client against a scripted server and compares the dialogue, the
 * errors and the events with what a row expects. The helpers build scripts out of opening() and
 * transaction(), cut short or extended where a case departs from the normal course.
 * StandardSession joins server, message and client for most tests, while special clients replace
 * the socket channel to shrink its buffer or record its writes. A test sets up script and client
 * first, then sends, and reads the server's records last.
 */
#include "ScriptedServer.h"
#include "SmtpTestClient.h"

#include <QHostInfo>
#include <QElapsedTimer>
#include <QTest>

#include "core/smtp/PosixSocketChannel.h"
#include "core/smtp/SmtpReply.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString Host = QHostInfo::localHostName();

// Greeting and an accepted bare HELO.
QStringList opening()
{
    // The client first tries HELO without a name, and these scripts accept it. Because no
    // extensions are offered, the transaction that follows is lock-step.
    return {"S: 220 peer ready", "C: HELO", "S: 250 peer"};
}

// From MAIL FROM to the reply to QUIT, for the standard message.
QStringList transaction()
{
    // Cut by prefix in transactionUntil and by the position of "D:" in slowReaderIsNoStall, so a
    // changed text here can move where those scripts end.
    return {"C: MAIL FROM:<sender@example.org>", "S: 250 2.1.0 Ok", "C: RCPT TO:<to@example.org>",
            "S: 250 2.1.5 Ok", "C: DATA", "S: 354 End data with <CR><LF>.<CR><LF>", "D:", "S: 250 2.0.0 Ok: queued",
            "C: QUIT", "S: 221 2.0.0 Bye"};
}

// The steps of transaction() up to (not including) the client line that begins with prefix.
QStringList transactionUntil(const QString &prefix)
{
    QStringList steps;
    for (const QString &step : transaction()) {
        // The prefix is compared with the whole step including its marker, so server lines and
        // "D:" work as well as client lines. "C: RCPT" leaves the two MAIL FROM steps, "S: 354"
        // the five steps up to DATA, and a prefix that matches nothing returns the whole
        // transaction.
        if (step.startsWith(prefix))
            break;
        steps << step;
    }
    return steps;
}

QStringList repeated(const QString &step, int count)
{
    QStringList steps;
    for (int i = 0; i < count; ++i)
        steps << step;
    return steps;
}

// Starts from a message that can be sent and varies it by kind: "no recipient" stops before an
// address is added, "four addresses" adds a second To, a CC and a BCC. Any other text, "standard"
// and "none" among them, gives the plain message to one recipient.
void fillMessage(MailMessage &message, const QString &kind)
{
    message.Sender().SetAddress(QStringLiteral("sender@example.org"));
    message.SetSubject(QStringLiteral("Test"));
    message.SetBodyText(QStringLiteral("Hello"));
    if (kind == QLatin1String("no recipient"))
        return;
    message.Recipients().AddAddress(QStringLiteral("to@example.org"), QStringLiteral("To"));
    if (kind == QLatin1String("four addresses")) {
        message.Recipients().AddAddress(QStringLiteral("to2@example.org"), QString());
        message.CC().AddAddress(QStringLiteral("cc@example.org"), QString());
        message.BCC().AddAddress(QStringLiteral("bcc@example.org"), QString());
    }
}

// A temporary file whose reads fail once failAfter bytes have been read.
class FailingTempFile : public TempFileStream
{
public:
    explicit FailingTempFile(qint64 failAfter) : m_left(failAfter) {}

protected:
    // Reads are cut to what is left, so the failure comes after exactly failAfter bytes however
    // large the reads are. The -1 is how a QIODevice reports an error.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_left <= 0)
            return -1;
        const qint64 n = TempFileStream::readData(data, qMin(maxSize, m_left));
        // A failed or empty read of the real file leaves the allowance as it is and is passed on
        // unchanged.
        if (n > 0)
            m_left -= n;
        return n;
    }

private:
    qint64 m_left;
};

// A client whose socket buffers little, so the time-out sees the server's pace and not
// megabytes of system buffering.
class SmallBufferClient : public SmtpTestClient
{
    class Channel : public PosixSocketChannel
    {
    public:
        int Create() override
        {
            // The option needs a socket to be set on, so the base class creates it first. The code
            // returned is the one from that creation; the result of setsockopt does not enter into
            // it.
            const int code = PosixSocketChannel::Create();
            const int size = 32768;
            ::setsockopt(int(Handle()), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            return code;
        }
    };

protected:
    // The client gets its channel from this virtual function, so overriding it swaps the socket's
    // behaviour while the rest of the client stays the one under test.
    std::unique_ptr<SocketChannel> CreateChannel() override { return std::make_unique<Channel>(); }
};

// One reply in the given form: each line with "ccc" replaced by the code.
QStringList replyIn(const QStringList &form, const QString &code)
{
    QStringList steps;
    // Each line is taken by value because replace changes the string in place. With the code 220,
    // "ccc-first" becomes "S: 220-first" and "ccc " becomes "S: 220 " with its blank kept.
    for (QString line : form)
        steps << "S: " + line.replace("ccc", code);
    return steps;
}

// What a call raised, by its type, with the server's reply when it carried one.
struct Refusal
{
    QString kind; // "ok", "login" (ELoginRefusedError), "reply" (ESmtpReplyError), "socket", "other"
    QString message;
    SmtpReply reply;
};

Refusal refusalOf(const std::function<void()> &f)
{
    // Handlers are tried from top to bottom, so the specific types have to stay above the general
    // ones or their kind and reply would be lost. What is not an Exception passes through to the
    // caller.
    try {
        f();
    } catch (const ELoginRefusedError &e) {
        return {"login", e.message(), e.Reply()};
    } catch (const ESmtpReplyError &e) {
        return {"reply", e.message(), e.Reply()};
    } catch (const ESocketError &e) {
        return {"socket", e.message(), {}};
    } catch (const Exception &e) {
        return {"other", e.message(), {}};
    }
    return {"ok", {}, {}};
}

// Greeting and an EHLO reply that offers the login mechanisms (empty: no AUTH line).
QStringList ehloOpening(const QString &mechanisms)
{
    QStringList steps{"S: 220 peer ready", "C: EHLO " + Host, "S: 250-peer"};
    // With "PLAIN LOGIN" this adds "S: 250-AUTH PLAIN LOGIN" before the closing 8BITMIME line.
    // PIPELINING is not offered, so the lock-step transaction() can follow.
    if (!mechanisms.isEmpty())
        steps << "S: 250-AUTH " + mechanisms;
    steps << "S: 250 8BITMIME";
    return steps;
}

// A client that records every write its stream is given, as it is given.
class WriteRecordingClient : public SmtpTestClient
{
public:
    class Channel : public PosixSocketChannel
    {
    public:
        // Keeps a reference and not a copy, so the client's list has to exist for as long as this
        // channel writes.
        explicit Channel(QList<QByteArray> &writes) : m_writes(writes) {}
        qint64 Send(const char *data, qint64 size, int &error) override
        {
            // Copies the bytes before passing them on, as the caller may reuse its buffer. What is
            // recorded is the write as it was offered; if the socket takes only a part, the rest
            // shows up again as a write of its own.
            m_writes << QByteArray(data, size);
            return PosixSocketChannel::Send(data, size, error);
        }
        qint64 SendMore(const char *data, qint64 size, int &error) override
        {
            m_writes << QByteArray(data, size);
            return PosixSocketChannel::SendMore(data, size, error);
        }

    private:
        QList<QByteArray> &m_writes;
    };
    // Filled by the channel in the order of the calls, with commands and message text in one list.
    QList<QByteArray> writes;

protected:
    std::unique_ptr<SocketChannel> CreateChannel() override { return std::make_unique<Channel>(writes); }
};

} // namespace

// Lets Qt Test carry the type in a data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(SmtpSecurity)

class TestSmtpSession : public QObject
{
    Q_OBJECT
private slots:
    void dialogue_data();
    void dialogue();
    void finalLineForms_data();
    void finalLineForms();
    void refusalsAreTyped_data();
    void refusalsAreTyped();
    void passwordAskedOnlyWhenLoginOffered_data();
    void passwordAskedOnlyWhenLoginOffered();
    void successfulSendFiresEventsInOrder();
    void endOfDataLeavesWithTheLastBlock_data();
    void endOfDataLeavesWithTheLastBlock();
    void silentServerAfterAcceptanceIsNotWaitedFor();
    void progress_data();
    void progress();
    void cancelDuringWait_data();
    void cancelDuringWait();
    void brokenTempFileIsNeverSentAsMail_data();
    void brokenTempFileIsNeverSentAsMail();
    void slowReaderIsNoStall();
    void stalledServerTimesOut();
    void lineBreakInAnAddressIsNeverSent();
    void invalidMailboxCostsNoConnection();
    void longestMailboxTravelsWhole();
    void emptyServerFailsBeforeOnOpen();
    void refusedConnectionFailsAtOnceWithoutQuit();
    void failedSendLeavesNothingToTheNext();
};

// A scripted server playing script and a client set up to send the "standard" message to it.
struct StandardSession
{
    // The script is set before the client learns the address, so it is in place when a connection
    // comes in. The client keeps the time-out it was built with; tests that depend on it set their
    // own.
    explicit StandardSession(const QStringList &script)
    {
        server.setScript(script);
        fillMessage(mail, QStringLiteral("standard"));
        smtp.SetServer(server.address());
        smtp.SetCurrentMessage(&mail);
    }
    // Members are destroyed in reverse order: the client goes first, then the message it was given
    // a pointer to, then the server.
    ScriptedServer server;
    MailMessage mail;
    SmtpTestClient smtp;
};

void TestSmtpSession::dialogue_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("message"); // "standard", "four addresses", "no recipient", "none"
    // In seconds. Rows in which the server hangs up use 60, so that noticing the close and waiting
    // for the time-out are far apart.
    QTest::addColumn<int>("timeOut");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("errors"); // texts of OnError, in order
    QTest::addColumn<bool>("mailSent");      // OnMailSent fired
    QTest::addColumn<bool>("moreErrors");    // a failing QUIT may add errors after those listed

    const QStringList none;
    QTest::newRow("bare HELO accepted") << opening() + transaction() << "standard" << 10 << "ok" << none << true << false;
    // Only the name is added on the second attempt. The 501 to the bare HELO is an expected answer
    // and must not reach OnError.
    QTest::newRow("bare HELO rejected: HELO with host name, no OnError")
        << QStringList{"S: 220 peer ready", "C: HELO", "S: 501 Syntax: HELO hostname", "C: HELO " + Host,
                       "S: 250 peer"} + transaction()
        << "standard" << 10 << "ok" << none << true << false;
    // The time-out closes the socket, yet the client still makes its second attempt. That attempt
    // fails at once, and its error is the one the caller gets, while OnError hears both in order.
    QTest::newRow("bare HELO times out: second HELO on no socket")
        << QStringList{"S: 220 peer ready", "C: HELO"} << "standard" << 2
        << "socket: Socket operation on non-socket (ENOTSOCK)"
        << QStringList{"Operation timed out", "Socket operation on non-socket (ENOTSOCK)"} << false << false;
    QTest::newRow("multi-line replies, several in one segment")
        << QStringList{"S: 220-peer ready", "S: 220-second", "S: 220 third", "C: HELO", "S: 250-peer", "S: 250-PIPELINING",
                       "S: 250 8BITMIME"} + transaction()
        << "standard" << 10 << "ok" << none << true << false;
    // The pieces form "220-peer ready" and "220 second". The cuts fall inside the first code,
    // inside the text and between CR and LF, so a reader that took a segment for a line would
    // fail.
    QTest::newRow("multi-line reply split across segments")
        << QStringList{"S~ 22", "S~ 0-peer rea", "S~ dy\\r", "S~ \\n220 sec", "S~ ond\\r\\n", "C: HELO", "S: 250 peer"} +
               transaction()
        << "standard" << 10 << "ok" << none << true << false;
    QTest::newRow("three-character reply refused by its code")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "S: 550", "C: QUIT", "S: 221 Bye"} << "standard"
        << 10 << "socket: 550" << QStringList{"550"} << false << false;
    QTest::newRow("line without a three-digit code refused")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "S: 2x0 Ok", "C: QUIT", "S: 221 Bye"} << "standard"
        << 10 << "socket: Unexpected reply from the server: 2x0 Ok" << QStringList{"Unexpected reply from the server: 2x0 Ok"}
        << false << false;
    // The codes are deliberately in unusual places: a 354 as the greeting and after the text, a
    // 250 in answer to DATA. The client accepts them at each step and still goes through the whole
    // dialogue.
    QTest::newRow("251 and 354 accepted anywhere")
        << QStringList{"S: 354 greeting", "C: HELO", "S: 251 helo", "C: MAIL FROM:<sender@example.org>", "S: 354 mail",
                       "C: RCPT TO:<to@example.org>", "S: 251 forwarded", "C: DATA", "S: 250 data", "D:", "S: 354 dot",
                       "C: QUIT", "S: 251 quit"}
        << "standard" << 10 << "ok" << none << true << false;
    // Recipients are announced as To, then CC, then BCC, with a reply awaited after each one.
    QTest::newRow("two To, one CC, one BCC: four RCPT TO in order")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "S: 250 Ok", "C: RCPT TO:<to@example.org>",
                                   "S: 250 Ok", "C: RCPT TO:<to2@example.org>", "S: 250 Ok", "C: RCPT TO:<cc@example.org>",
                                   "S: 250 Ok", "C: RCPT TO:<bcc@example.org>", "S: 250 Ok", "C: DATA", "S: 354 go", "D:",
                                   "S: 250 Ok", "C: QUIT", "S: 221 Bye"}
        << "four addresses" << 10 << "ok" << none << true << false;
    QTest::newRow("rejected recipient: server's line, QUIT still sent")
        << opening() + transactionUntil("C: RCPT") +
               QStringList{"C: RCPT TO:<to@example.org>", "S: 550 5.1.1 <to@example.org>: Recipient address rejected",
                           "C: QUIT", "S: 221 Bye"}
        << "standard" << 10 << "socket: 550 5.1.1 <to@example.org>: Recipient address rejected"
        << QStringList{"550 5.1.1 <to@example.org>: Recipient address rejected"} << false << false;
    QTest::newRow("4xx to MAIL FROM")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "S: 451 4.3.0 Try again later", "C: QUIT",
                                   "S: 221 Bye"}
        << "standard" << 10 << "socket: 451 4.3.0 Try again later" << QStringList{"451 4.3.0 Try again later"} << false << false;
    // The script runs through "D:" before the refusal, so the server holds the whole text and
    // still rejects it. OnMailSent must not fire, and QUIT is sent as after any other refusal.
    QTest::newRow("data rejected after transfer")
        << opening() + transactionUntil("S: 250 2.0.0") + QStringList{"S: 554 5.7.1 Spam", "C: QUIT", "S: 221 Bye"}
        << "standard" << 10 << "socket: 554 5.7.1 Spam" << QStringList{"554 5.7.1 Spam"} << false << false;
    QTest::newRow("server closes instead of answering: at once")
        << opening() + transactionUntil("C: RCPT") + QStringList{"C: RCPT TO:<to@example.org>", "X:"} << "standard" << 60
        << "socket: Connection closed by server"
        << QStringList{"Connection closed by server"} << false << true;
    // The failing QUIT may add errors of its own, but the caller must still get the 550 that made
    // the send fail.
    QTest::newRow("first failure reported when QUIT fails too")
        << opening() + transactionUntil("C: RCPT") + QStringList{"C: RCPT TO:<to@example.org>", "S: 550 No such user",
                                                                 "C: QUIT", "X:"}
        << "standard" << 60 << "socket: 550 No such user"
        << QStringList{"550 No such user"} << false << true;
    QTest::newRow("accepted message counts as sent when QUIT fails")
        << opening() + transactionUntil("C: QUIT") + QStringList{"C: QUIT", "S: 421 4.4.2 Closing"} << "standard" << 10
        << "ok" << QStringList{"421 4.4.2 Closing"} << true << false;
    // Depending on timing, the hang-up hits the writing of QUIT or the wait for its reply, so the
    // row lists no errors and allows any. The verdict on the text had arrived, so the send
    // succeeds.
    QTest::newRow("accepted message counts as sent when the server hangs up")
        << opening() + transactionUntil("C: QUIT") + QStringList{"X:"} << "standard" << 60 << "ok"
        << none << true << true;
    // A reply is bounded by its size, not by its number of lines.
    QTest::newRow("a greeting of 1,000 continuation lines is one reply")
        << repeated("S: 220-line of a long greeting", 1000) + QStringList{"S: 220 last", "C: HELO", "S: 250 peer"} + transaction()
        << "standard" << 10 << "ok" << none << true << false;
    // A line is 1000 characters long, four for "220-" and 996 of filler, so 70 of them exceed
    // 65536 bytes. The 1000 short lines of the row before come to under 30000 bytes and pass.
    QTest::newRow("a reply beyond 64 KB fails")
        << repeated("S: 220-" + QString(996, 'x'), 70) + QStringList{"S: 220 last", "C: QUIT", "S: 221 Bye"} << "standard" << 10
        << "socket: Reply longer than 65536 bytes" << QStringList{"Reply longer than 65536 bytes"} << false << false;
    // The missing message is noticed after HELO, so the server still gets a QUIT but no MAIL FROM.
    QTest::newRow("MailMessage not assigned")
        << opening() + QStringList{"C: QUIT", "S: 221 Bye"} << "none" << 10
        << "socket: MailMessage property must be assigned" << QStringList{"MailMessage property must be assigned"}
        << false << false;
    // Refused before connecting: the server never hears of it.
    QTest::newRow("invalid message: no OnError, no connection")
        << QStringList{"S: 220 peer ready"} << "no recipient" << 10
        << "message: At least one Recipient of CC must be entered" << none << false << false;
}

void TestSmtpSession::dialogue()
{
    QFETCH(QStringList, script);
    QFETCH(QString, message);
    QFETCH(int, timeOut);
    QFETCH(QString, outcome);
    QFETCH(QStringList, errors);
    QFETCH(bool, mailSent);
    QFETCH(bool, moreErrors);

    ScriptedServer server;
    server.setScript(script);
    MailMessage mail;
    fillMessage(mail, message);
    SmtpTestClient smtp;
    smtp.SetServer(server.address());
    smtp.SetTimeOut(timeOut);
    // For "none" the client is left without a message; the one filled above goes unused.
    if (message != QLatin1String("none"))
        smtp.SetCurrentMessage(&mail);

    QCOMPARE(outcomeOf([&] { smtp.Send(); }), outcome);
    // With moreErrors set only the first errors.size() entries are compared, and whatever a
    // failing QUIT added after them is ignored.
    QCOMPARE(moreErrors ? smtp.errors.mid(0, errors.size()) : smtp.errors, errors);
    QCOMPARE(smtp.events.contains(QStringLiteral("mailsent")), mailSent);
    QVERIFY(!smtp.Connected());
    QVERIFY2(server.mismatches().isEmpty(), qPrintable(server.mismatches().join(QLatin1Char('\n'))));
    // Some scripts stop where the client gives up and are not played to the end. The end is
    // awaited only where the send succeeds or the script closes with a 221.
    if (outcome == QLatin1String("ok") || script.last().startsWith(QLatin1String("S: 221"))) {
        QTRY_VERIFY(server.scriptDone());
    }
    // Compares what arrived with what the client recorded as written. value(0) gives an empty
    // array if no text came, so the test fails there and does not abort.
    if (outcome == QLatin1String("ok"))
        QCOMPARE(server.data().value(0), smtp.written);
}

void TestSmtpSession::finalLineForms_data()
{
    QTest::addColumn<QStringList>("form"); // every reply of the dialogue, "ccc" standing for its code
    QTest::addColumn<bool>("ehlo");        // the extended dialogue (TestConnection) instead of a HELO send
    // The five forms differ in how the last line looks: with text, with a bare blank or with
    // nothing after the code. Crossed with the two dialogues they make ten rows.
    const QList<QPair<QString, QStringList>> forms{
        {"code, blank and text", {"ccc ok"}},
        {"code and blank", {"ccc "}},
        {"code alone", {"ccc"}},
        {"continuation, then code and blank", {"ccc-first", "ccc-SIZE 1000", "ccc "}},
        {"continuation without text, then code alone", {"ccc-", "ccc"}},
    };
    for (const auto &[name, form] : forms) {
        QTest::addRow("HELO, %s", qPrintable(name)) << form << false;
        QTest::addRow("EHLO, %s", qPrintable(name)) << form << true;
    }
}

void TestSmtpSession::finalLineForms()
{
    QFETCH(QStringList, form);
    QFETCH(bool, ehlo);
    // The same form is used for every reply of the dialogue, from the greeting to the answer to
    // QUIT, so a client that misreads it at one step gets stuck there.
    QStringList script = replyIn(form, "220");
    if (ehlo) {
        script << "C: EHLO " + Host << replyIn(form, "250");
    } else {
        script << "C: HELO" << replyIn(form, "250");
        script << "C: MAIL FROM:<sender@example.org>" << replyIn(form, "250") << "C: RCPT TO:<to@example.org>"
               << replyIn(form, "250") << "C: DATA" << replyIn(form, "354") << "D:" << replyIn(form, "250");
    }
    script << "C: QUIT" << replyIn(form, "221");
    StandardSession session(script);
    // Waiting for a line that never comes would end in the time-out.
    session.smtp.SetTimeOut(5);
    QCOMPARE(outcomeOf([&] { ehlo ? session.smtp.TestConnection() : session.smtp.Send(); }), QStringLiteral("ok"));
    QTRY_VERIFY(session.server.scriptDone());
    QVERIFY2(session.server.mismatches().isEmpty(), qPrintable(session.server.mismatches().join('\n')));
    // The client keeps the greeting as received, with codes and trailing blanks; only the script's
    // "S: " marker has to be removed for the comparison.
    QCOMPARE(session.smtp.GreetingLines(), QStringList(replyIn(form, "220")).replaceInStrings("S: ", ""));
    // Of the five forms only the one with a SIZE line has more than two lines. In an EHLO reply
    // the first line names the server, and extensions start with the second.
    if (ehlo && form.size() > 2)
        QVERIFY(session.smtp.Capabilities().Has("SIZE"));
}

void TestSmtpSession::refusalsAreTyped_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<SmtpSecurity>("security");
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    // Empty where the reply holds no enhanced code, as for a bare "451".
    QTest::addColumn<QString>("enhanced");
    QTest::addColumn<QStringList>("lines");
    const QStringList quit{"C: QUIT", "S: 221 Bye"};
    const auto none = SmtpSecurity::None;

    QTest::newRow("greeting refused")
        << QStringList{"S: 554 5.3.2 No service here"} + quit << none << false << "reply" << "554 5.3.2 No service here"
        << 554 << "5.3.2" << QStringList{"554 5.3.2 No service here"};
    // The message is taken from the last line of the reply, while lines keeps both as the server
    // sent them.
    QTest::newRow("recipient refused, two lines")
        << opening() + transactionUntil("C: RCPT") +
               QStringList{"C: RCPT TO:<to@example.org>", "S: 550-5.1.1 No such user", "S: 550 5.1.1 <to@example.org>"} + quit
        << none << false << "reply" << "550 5.1.1 <to@example.org>" << 550 << "5.1.1"
        << QStringList{"550-5.1.1 No such user", "550 5.1.1 <to@example.org>"};
    QTest::newRow("sender refused, code alone")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "S: 451"} + quit << none << false << "reply"
        << "451" << 451 << "" << QStringList{"451"};
    // A login is set up, but the server refuses before it is tried, so the kind is "reply". The
    // message gets a lead-in of the client's own; the lines keep the server's text alone.
    QTest::newRow("STARTTLS refused: a refusal, not a refused login")
        << QStringList{"S: 220 peer", "C: EHLO " + Host, "S: 250-peer", "S: 250 STARTTLS", "C: STARTTLS",
                       "S: 454 4.7.0 TLS not available"} + quit
        << SmtpSecurity::StartTls << true << "reply" << "The mail server refused STARTTLS: 454 4.7.0 TLS not available"
        << 454 << "4.7.0" << QStringList{"454 4.7.0 TLS not available"};
    // "C: *" takes a client line without naming its text, as the credentials travel in it.
    QTest::newRow("AUTH PLAIN refused")
        << ehloOpening("PLAIN LOGIN") + QStringList{"C: *", "S: 535 5.7.8 Authentication credentials invalid"} + quit << none
        << true << "login" << "535 5.7.8 Authentication credentials invalid" << 535 << "5.7.8"
        << QStringList{"535 5.7.8 Authentication credentials invalid"};
    QTest::newRow("AUTH LOGIN refused at the user name")
        << ehloOpening("LOGIN") + QStringList{"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: *",
                                              "S: 454 4.7.0 Temporary authentication failure"} + quit
        << none << true << "login" << "454 4.7.0 Temporary authentication failure" << 454 << "4.7.0"
        << QStringList{"454 4.7.0 Temporary authentication failure"};
    QTest::newRow("AUTH LOGIN not taken")
        << ehloOpening("LOGIN") + QStringList{"C: AUTH LOGIN", "S: 504 5.5.4 Unrecognized authentication type"} + quit
        << none << true << "login" << "504 5.5.4 Unrecognized authentication type" << 504 << "5.5.4"
        << QStringList{"504 5.5.4 Unrecognized authentication type"};
    // A 250 would do at other steps, but a login is confirmed by 235 alone, so this counts as a
    // refused login.
    QTest::newRow("AUTH answered with 250, not 235")
        << ehloOpening("PLAIN") + QStringList{"C: *", "S: 250 2.0.0 Ok"} + quit << none << true << "login"
        << "250 2.0.0 Ok" << 250 << "2.0.0" << QStringList{"250 2.0.0 Ok"};
    // After the 235 the login is over, and a refused sender is an ordinary refusal even though it
    // has to do with the account.
    QTest::newRow("refusal after the login is no refused login")
        << ehloOpening("PLAIN") + QStringList{"C: *", "S: 235 2.7.0 Authentication successful",
                                              "C: MAIL FROM:<sender@example.org>", "S: 553 5.7.1 Sender not owned"} + quit
        << none << true << "reply" << "553 5.7.1 Sender not owned" << 553 << "5.7.1"
        << QStringList{"553 5.7.1 Sender not owned"};
    // A line without a reply code is no server's verdict anybody could read as such.
    QTest::newRow("greeting without a reply code")
        << QStringList{"S: Hello, nice to meet you"} + quit << none << false << "reply"
        << "Unexpected reply from the server: Hello, nice to meet you" << 0 << "" << QStringList{"Hello, nice to meet you"};
    QTest::newRow("reply to MAIL without a code")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "S: OK then"} + quit << none << false << "reply"
        << "Unexpected reply from the server: OK then" << 0 << "" << QStringList{"OK then"};
    // No reply was read, so this is a plain socket error with code 0 and no lines.
    QTest::newRow("server hangs up: a transport error")
        << opening() + QStringList{"C: MAIL FROM:<sender@example.org>", "X:"} << none << false << "socket"
        << "Connection closed by server" << 0 << "" << QStringList{};
}

void TestSmtpSession::refusalsAreTyped()
{
    QFETCH(QStringList, script);
    QFETCH(SmtpSecurity, security);
    QFETCH(bool, login);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(int, code);
    QFETCH(QString, enhanced);
    QFETCH(QStringList, lines);
    StandardSession session(script);
    session.smtp.SetSecurity(security);
    if (login) {
        session.smtp.SetUsername("alice");
        session.smtp.OnPassword = [](const QString &) { return std::optional<QString>("secret"); };
    }
    // Uses refusalOf and not outcomeOf because the type of the exception and the parsed reply are
    // what this test is about.
    const Refusal refusal = refusalOf([&] { session.smtp.Send(); });
    QCOMPARE(refusal.kind, kind);
    QCOMPARE(refusal.message, message);
    // OnError has to hear the same text as the caller, and to hear it before any error from the
    // QUIT that follows.
    QCOMPARE(session.smtp.errors.value(0), message);
    QCOMPARE(refusal.reply.Code, code);
    QCOMPARE(refusal.reply.EnhancedCode, enhanced);
    QCOMPARE(refusal.reply.Lines, lines);
    QVERIFY(!session.smtp.Connected());
    QVERIFY2(session.server.mismatches().isEmpty(), qPrintable(session.server.mismatches().join('\n')));
}

void TestSmtpSession::passwordAskedOnlyWhenLoginOffered_data()
{
    QTest::addColumn<QString>("mechanisms"); // offered in the EHLO reply; empty: no AUTH
    QTest::addColumn<QString>("outcome");
    QTest::newRow("login offered") << "PLAIN LOGIN" << "ok";
    QTest::newRow("no login offered")
        << "" << QStringLiteral("socket: The mail server 127.0.0.1 does not offer a login (AUTH)");
    QTest::newRow("no usable mechanism")
        << "CRAM-MD5" << QStringLiteral("socket: The mail server 127.0.0.1 offers neither AUTH PLAIN nor AUTH LOGIN");
}

void TestSmtpSession::passwordAskedOnlyWhenLoginOffered()
{
    QFETCH(QString, mechanisms);
    QFETCH(QString, outcome);
    // The row's outcome also decides the rest of the script: a login and a whole transaction, or a
    // QUIT right after EHLO.
    const bool offered = outcome == QLatin1String("ok");
    QStringList script = ehloOpening(mechanisms);
    if (offered)
        script << "C: *" << "S: 235 2.7.0 Authentication successful" << transaction();
    else
        script << "C: QUIT" << "S: 221 Bye";
    StandardSession session(script);
    SmtpTestClient &smtp = session.smtp;
    smtp.SetUsername("alice");
    QStringList heardBeforeAsking;
    int asked = 0;
    // Notes what the server has received at the moment of the question. The account is expected as
    // user name and host without the port; for any other one no password is returned and the send
    // would not end as "ok".
    smtp.OnPassword = [&](const QString &account) {
        ++asked;
        heardBeforeAsking = session.server.received();
        return account == "alice@127.0.0.1" ? std::optional<QString>("secret") : std::nullopt;
    };
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), outcome);
    // Exactly one question if a login is possible, and none if it would be in vain.
    QCOMPARE(asked, offered ? 1 : 0);
    // Asked once the server had answered EHLO, not before connecting.
    if (offered)
        QCOMPARE(heardBeforeAsking, QStringList{"EHLO " + Host});
    QTRY_VERIFY(session.server.scriptDone());
    QVERIFY2(session.server.mismatches().isEmpty(), qPrintable(session.server.mismatches().join('\n')));
}

void TestSmtpSession::successfulSendFiresEventsInOrder()
{
    StandardSession session(opening() + transaction());
    ScriptedServer &server = session.server;
    SmtpTestClient &smtp = session.smtp;
    smtp.fixedText = messageText(3000);
    smtp.Send();
    // The text goes out as 2047 and 953 bytes, which gives 2047 / 3000 = 68 percent and then 100.
    // Progress returns to 0 before "mailsent" and once more before the connection closes.
    QCOMPARE(smtp.events, QStringList({"open", "prepare", "sending", "progress:68", "progress:100", "progress:0",
                                       "mailsent", "progress:0", "closing", "closed"}));
    QCOMPARE(server.data().value(0), messageText(3000));
}

void TestSmtpSession::endOfDataLeavesWithTheLastBlock_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("lineEnd"); // the text ends with CR LF of its own
    QTest::newRow("one short block") << 100 << true;
    QTest::newRow("one full block: an empty block follows") << 2047 << true;
    QTest::newRow("two blocks") << 3000 << true;
    QTest::newRow("the text's last CR LF split over two blocks") << 2048 << true;
    QTest::newRow("no line end of its own: one is added") << 100 << false;
    QTest::newRow("no line end, an empty block follows") << 2047 << false;
}

void TestSmtpSession::endOfDataLeavesWithTheLastBlock()
{
    QFETCH(int, size);
    QFETCH(bool, lineEnd);
    ScriptedServer server;
    server.setScript(opening() + transaction());
    MailMessage mail;
    fillMessage(mail, QStringLiteral("standard"));
    WriteRecordingClient smtp;
    smtp.SetServer(server.address());
    smtp.SetCurrentMessage(&mail);
    QByteArray text = messageText(size);
    // Overwrites the closing CR LF with two ordinary characters, so the size and with it the
    // division into blocks stay the same.
    if (!lineEnd)
        text.replace(size - 2, 2, "xx");
    smtp.fixedText = text;
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("ok"));
    // The server takes the text as it is, a line end added only where it had none.
    QCOMPARE(server.data().value(0), lineEnd ? text : text + "\r\n");
    // The writes from the first block of data to the end of data, the QUIT line following them.
    const qsizetype quit = smtp.writes.indexOf("QUIT\r\n");
    const qsizetype dataCommand = smtp.writes.indexOf("DATA\r\n");
    QVERIFY(quit > dataCommand && dataCommand >= 0);
    // The bounds are looked up as complete writes, so DATA and QUIT each have to leave in one
    // piece. What lies between them is the text and its end.
    const QList<QByteArray> body = smtp.writes.mid(dataCommand + 1, quit - dataCommand - 1);
    // For 3000 bytes the remainder is 953 and two writes are expected, the second being those 953
    // bytes with the end of data. For 2047 it is 0, so the second write holds the end of data
    // alone. For 2048 it is the text's final LF, followed by the dot line.
    const qsizetype lastBlock = size % SmtpClient::BlockSize;
    QCOMPARE(body.size(), size / SmtpClient::BlockSize + 1);
    QCOMPARE(body.last(), text.right(lastBlock) + (lineEnd ? ".\r\n" : "\r\n.\r\n"));
}

void TestSmtpSession::silentServerAfterAcceptanceIsNotWaitedFor()
{
    // No time-out at all, and a server that never answers QUIT: the mail was accepted, so the
    // reply is waited for QuitReplyTimeOut seconds only. The watchdog only keeps a fault from hanging.
    StandardSession session(opening() + transactionUntil("S: 221"));
    SmtpTestClient &smtp = session.smtp;
    smtp.SetTimeOut(0);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The timer can fire during Send because the client handles events while it waits;
    // cancelDuringWait relies on the same thing.
    QObject::connect(&watchdog, &QTimer::timeout, &smtp, [&] { smtp.Cancel(); });
    watchdog.start((SmtpClient::QuitReplyTimeOut + 20) * 1000);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("ok"));
    // Without this check a send ended by the watchdog would also pass as "ok", since a cancel
    // after acceptance does not fail it.
    QVERIFY(!smtp.events.contains(QStringLiteral("cancel")));
    QVERIFY(smtp.events.contains(QStringLiteral("mailsent")));
    QCOMPARE(smtp.errors, QStringList{"Operation timed out"});
    // The short limit for the reply to QUIT must not replace the time-out that was set by the
    // caller.
    QCOMPARE(smtp.TimeOut(), 0);
}

void TestSmtpSession::progress_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("expected");
    // Blocks of 2047 bytes end at 20.47, 40.94, 61.41, 81.88 and 100 percent, rounded to the
    // nearest whole number. The two zeros come after the transfer.
    QTest::newRow("10,000 bytes: five blocks") << 10000 << QList<int>{20, 41, 61, 82, 100, 0, 0};
    // 4094 is exactly two blocks, so the end of data leaves with an empty third one, which reports
    // 100 a second time.
    QTest::newRow("4094 bytes: an empty block follows") << 4094 << QList<int>{50, 100, 100, 0, 0};
    QTest::newRow("2047 bytes") << 2047 << QList<int>{100, 100, 0, 0};
    // Eight blocks make steps of 12.5 percent. 12.5 and 62.5 go down to 12 and 62, 37.5 and 87.5
    // go up to 38 and 88; rounding halves upwards would give 13 and 63.
    QTest::newRow("halves go to the even percentage") << 2047 * 8 << QList<int>{12, 25, 38, 50, 62, 75, 88, 100, 100, 0, 0};
}

void TestSmtpSession::progress()
{
    QFETCH(int, size);
    QFETCH(QList<int>, expected);
    StandardSession session(opening() + transaction());
    ScriptedServer &server = session.server;
    SmtpTestClient &smtp = session.smtp;
    smtp.fixedText = messageText(size);
    smtp.Send();
    QCOMPARE(smtp.progress, expected);
    QCOMPARE(server.data().value(0).size(), size);
}

void TestSmtpSession::cancelDuringWait_data()
{
    QTest::addColumn<QStringList>("script"); // ends where the server falls silent
    QTest::addColumn<int>("textSize");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("greeting") << QStringList{} << 100 << "canceled: Operation has been canceled";
    QTest::newRow("bare HELO") << QStringList{"S: 220 hi", "C: HELO"} << 100 << "canceled: Operation has been canceled";
    QTest::newRow("RCPT TO") << opening() + transactionUntil("S: 250 2.1.5") << 100
                             << "canceled: Operation has been canceled";
    QTest::newRow("DATA") << opening() + transactionUntil("S: 354") << 100 << "canceled: Operation has been canceled";
    // The server stops reading at "H:", and 64 MiB is more than the system's buffers are expected
    // to take, so the cancel meets a client that is stuck in the middle of writing.
    QTest::newRow("body transfer") << opening() + transactionUntil("D:") + QStringList{"H:"} << 64 * 1024 * 1024
                                   << "canceled: Operation has been canceled";
    QTest::newRow("reply to the data") << opening() + transactionUntil("S: 250 2.0.0") << 100
                                       << "canceled: Operation has been canceled";
    // The server has the message: the cancel no longer turns it into a failure.
    QTest::newRow("QUIT after acceptance") << opening() + transactionUntil("S: 221") << 100 << "ok";
}

void TestSmtpSession::cancelDuringWait()
{
    QFETCH(QStringList, script);
    QFETCH(int, textSize);
    QFETCH(QString, outcome);
    StandardSession session(script);
    ScriptedServer &server = session.server;
    SmtpTestClient &smtp = session.smtp;
    smtp.fixedText = messageText(textSize);
    // Fires after 300 ms, when the client is waiting at the step where the script ends. The marker
    // separates what happened before the cancel from what it set off.
    QTimer::singleShot(300, &smtp, [&] {
        smtp.events << QStringLiteral("-- cancel --");
        smtp.Cancel();
    });
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), outcome);
    const QStringList afterCancel = smtp.events.mid(smtp.events.indexOf(QStringLiteral("-- cancel --")) + 1);
    // The same four events follow in every row, also in the one that still ends as "ok". Only the
    // first four are compared, so later ones do not matter.
    QCOMPARE(afterCancel.mid(0, 4), QStringList({"cancel", "closing", "closed", "progress:0"}));
    QVERIFY(!smtp.Connected());
    QVERIFY(server.mismatches().isEmpty());
}

void TestSmtpSession::brokenTempFileIsNeverSentAsMail_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read fails midway") << "read";
    QTest::newRow("file shrinks midway") << "shrink";
}

void TestSmtpSession::brokenTempFileIsNeverSentAsMail()
{
    QFETCH(QString, fault);
    StandardSession session(opening() + transaction());
    ScriptedServer &server = session.server;
    SmtpTestClient &smtp = session.smtp;
    smtp.fixedText = messageText(20000);
    // The faults are the temporary file's: the text goes there from its first byte.
    smtp.SetMessageMemoryLimit(0);
    if (fault == QLatin1String("read")) {
        // The failure comes after 6000 of 20000 bytes, when part of the text may already be on its
        // way to the server.
        smtp.tempStreamFactory = [] { return std::make_unique<FailingTempFile>(6000); };
    } else {
        // The first block gives 2047 / 20000 = 10 percent and the second 20, so the file is cut
        // once. At 5000 bytes it ends beyond the first block but well short of the announced size.
        // A failed QVERIFY in here leaves only this handler.
        smtp.OnProgress = [&](QObject *, int perc) {
            if (perc == 10) // after the first block
                QVERIFY(::truncate(QFile::encodeName(smtp.TempStream()->fileName()).constData(), 5000) == 0);
        };
    }
    // A file that ends too early has to raise the same error as one that cannot be read. Taken for
    // the normal end of the text, it would deliver a mutilated message.
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("io: Stream read error"));
    QVERIFY(!smtp.Connected());
    QTRY_VERIFY(server.clientGone());
    // No end-of-data line reached the server, so no message was taken and no QUIT was sent.
    QVERIFY(server.data().isEmpty());
    // The server is still in the middle of the text, so a QUIT line would be taken as part of the
    // message. The connection can only be dropped.
    QVERIFY(!server.received().contains(QStringLiteral("QUIT")));
    QVERIFY(!smtp.events.contains(QStringLiteral("mailsent")));
}

void TestSmtpSession::slowReaderIsNoStall()
{
    // The server takes 64 KB every 100 ms: the transfer lasts longer than the time-out,
    // but no single stall does.
    ScriptedServer server;
    server.setReceiveBufferSize(16384);
    QStringList script = opening() + transactionUntil("D:");
    // Two MiB are 32 portions of 65536 bytes, about 3.2 seconds at one every 100 ms, against a
    // time-out of 2 seconds. The small buffers on both sides keep the system from swallowing much
    // of that.
    script << "T: 65536/100";
    // Continues with the text, its verdict and the QUIT exchange, which are the last four steps of
    // transaction().
    script += transaction().mid(transaction().indexOf("D:"));
    server.setScript(script);
    MailMessage mail;
    fillMessage(mail, QStringLiteral("standard"));
    SmallBufferClient smtp;
    smtp.SetServer(server.address());
    smtp.SetCurrentMessage(&mail);
    smtp.SetTimeOut(2);
    smtp.fixedText = messageText(2 * 1024 * 1024);
    // Started before Send, so it measures the connection and the whole dialogue along with the
    // transfer.
    QElapsedTimer transfer;
    transfer.start();
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("ok"));
    QCOMPARE(server.data().value(0).size(), 2 * 1024 * 1024);
    // Not a speed check: the case only means something if the transfer outlasted the time-out.
    if (transfer.elapsed() < 2000)
        QSKIP("the transfer was faster than the time-out; the slow reader was not felt");
}

void TestSmtpSession::stalledServerTimesOut()
{
    StandardSession session(opening() + transactionUntil("D:") + QStringList{"H:"});
    SmtpTestClient &smtp = session.smtp;
    smtp.SetTimeOut(2);
    // The text has to be larger than what the system accepts on its own; otherwise the write would
    // finish and the client would be waiting for the verdict instead.
    smtp.fixedText = messageText(64 * 1024 * 1024);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("timeout: Operation timed out"));
    QVERIFY(!smtp.Connected());
    QVERIFY(!smtp.events.contains(QStringLiteral("mailsent")));
}

void TestSmtpSession::lineBreakInAnAddressIsNeverSent()
{
    // Validate refuses such an address; a handler that changes it afterwards meets SendLine.
    StandardSession session(opening() + transactionUntil("C: RCPT") + QStringList{"C: QUIT", "S: 221 Bye"});
    ScriptedServer &server = session.server;
    MailMessage &mail = session.mail;
    SmtpTestClient &smtp = session.smtp;
    // Runs after the message was validated and before its recipients are announced. Sent as it
    // stands, the changed address would make two RCPT TO lines out of one.
    smtp.OnSending = [&](QObject *) {
        mail.Recipients().Item(0).SetAddress(QStringLiteral("to@example.org>\r\nRCPT TO:<victim@example.org"));
    };
    QCOMPARE(outcomeOf([&] { smtp.Send(); }),
             QStringLiteral("socket: Command line holds a CR or LF character and was not sent"));
    // After MAIL FROM the script expects QUIT, so any part of the broken command that reached the
    // server would be a mismatch.
    QTRY_VERIFY(server.scriptDone());
    QVERIFY2(server.mismatches().isEmpty(), qPrintable(server.mismatches().join(QLatin1Char('\n'))));
}

void TestSmtpSession::invalidMailboxCostsNoConnection()
{
    StandardSession session(opening() + transaction());
    session.mail.Recipients().Item(0).SetAddress(QStringLiteral("victim@example.org>, \"Boss\" <evil@attacker.example"));
    QCOMPARE(outcomeOf([&] { session.smtp.Send(); }),
             QStringLiteral("message: The address \"victim@example.org>, \"Boss\" <evil@attacker.example\" is not a valid mailbox"));
    // Gives a connection that might be pending the chance to be counted; without it, zero could
    // merely mean that the server had not looked yet.
    QCoreApplication::processEvents();
    QCOMPARE(session.server.connections(), 0);
    QVERIFY(!session.smtp.events.contains(QStringLiteral("open")));
}

void TestSmtpSession::longestMailboxTravelsWhole()
{
    // 64 + 1 + 189 = 254 octets: the most a mailbox may have.
    const QString address = QString(64, QLatin1Char('l')) + QLatin1Char('@') + QString(63, QLatin1Char('a'))
                            + QLatin1Char('.') + QString(63, QLatin1Char('b')) + QLatin1Char('.')
                            + QString(57, QLatin1Char('c')) + QStringLiteral(".org");
    // Guards the sum above: 63 + 1 + 63 + 1 + 57 + 4 = 189 for the domain, plus 64 and the at
    // sign. A slip there would test some other length.
    QCOMPARE(address.size(), 254);
    QStringList script = opening() + transaction();
    script.replaceInStrings(QStringLiteral("C: RCPT TO:<to@example.org>"), QStringLiteral("C: RCPT TO:<") + address + QLatin1Char('>'));
    StandardSession session(script);
    session.mail.Recipients().Item(0).SetAddress(address);
    QCOMPARE(outcomeOf([&] { session.smtp.Send(); }), QStringLiteral("ok"));
    QVERIFY2(session.server.mismatches().isEmpty(), qPrintable(session.server.mismatches().join(QLatin1Char('\n'))));
}

void TestSmtpSession::emptyServerFailsBeforeOnOpen()
{
    MailMessage mail;
    fillMessage(mail, QStringLiteral("standard"));
    SmtpTestClient smtp;
    smtp.SetCurrentMessage(&mail);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("socket: Server property is required"));
    // The missing server is reported before "open", and since nothing was opened no "closing" or
    // "closed" follows.
    QCOMPARE(smtp.events, QStringList({"error:Server property is required"}));
}

void TestSmtpSession::refusedConnectionFailsAtOnceWithoutQuit()
{
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free port. The probe is closed at the end of this block,
        // so nothing is listening there when the client connects.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    MailMessage mail;
    fillMessage(mail, QStringLiteral("standard"));
    SmtpTestClient smtp;
    smtp.SetServer(QStringLiteral("127.0.0.1:%1").arg(port));
    smtp.SetCurrentMessage(&mail);
    smtp.SetTimeOut(0); // waiting for a time-out would never end
    const QString refused = QStringLiteral("Connection refused (ECONNREFUSED) by 127.0.0.1:%1").arg(port);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("socket: ") + refused);
    // After the failure the connection is closed straight away. Unlike the empty server name, this
    // error comes after "open", so "closing" and "closed" belong to the sequence.
    QCOMPARE(smtp.events, QStringList({"open", "error:" + refused, "closing", "closed"}));
}

void TestSmtpSession::failedSendLeavesNothingToTheNext()
{
    // A time-out, then a normal send on the same component over a new connection.
    StandardSession session({"S: 220 hi", "C: HELO", "S: 250 hi", "C: MAIL FROM:<sender@example.org>"});
    ScriptedServer &server = session.server;
    SmtpTestClient &smtp = session.smtp;
    smtp.SetTimeOut(2);
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("timeout: Operation timed out"));
    // The server stays the same and plays this script to the next connection. Leftovers from the
    // failed send, such as unread input or a half-finished transaction, would put the client out
    // of step with it.
    server.setScript(opening() + transaction());
    QCOMPARE(outcomeOf([&] { smtp.Send(); }), QStringLiteral("ok"));
    // The second send must have connected anew, as the first connection was given up at the
    // time-out.
    QCOMPARE(server.connections(), 2);
    QVERIFY(server.mismatches().isEmpty());
}

// Provides a QCoreApplication without any GUI, which is enough for the sockets and timers used
// here.
QTEST_GUILESS_MAIN(TestSmtpSession)
#include "test_smtp_session.moc"
