// A series of messages over one connection (SmtpClient::OpenConnection, SendOnConnection,
// CloseConnection) against the scripted peer: RSET only after a transaction left open, pipelined
// envelopes with their replies matched to the commands, and the typed outcomes the caller
// retries by.

#include "ScriptedServer.h"
#include "SmtpSink.h"
#include "SmtpTestClient.h"

#include "core/smtp/DeliveryOutcome.h"

#include <QBuffer>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTest>

namespace {

// Set before main runs and spliced into the scripts as plain text, so an expected EHLO or HELO
// line matches only if the client greets with this same local host name.
const QString Host = QHostInfo::localHostName();

// Greeting and an EHLO reply with the extensions (empty: none).
QStringList ehloOpening(const QStringList &extensions)
{
    QStringList steps{"S: 220 peer ready", "C: EHLO " + Host};
    if (extensions.isEmpty())
        return steps << "S: 250 peer";
    steps << "S: 250-peer";
    // With {"PIPELINING", "8BITMIME"} the loop adds "S: 250-PIPELINING" and stops, since i + 1 <
    // size leaves out the last entry. The hyphen after the code tells an SMTP client that more
    // lines of the same reply follow.
    for (int i = 0; i + 1 < extensions.size(); ++i)
        steps << "S: 250-" + extensions.at(i);
    // A blank after the code ends a multi-line reply. A list of one extension skips the loop and
    // goes from "250-peer" straight to this line.
    return steps << "S: 250 " + extensions.last();
}

// One message's transaction, lock-step, for the recipient.
QStringList lockStep(const QString &recipient)
{
    // brokenConnectionIsTyped_data cuts this list by position: entries 0 to 5 run from MAIL FROM
    // to the 354, entry 6 is the text and entry 7 the verdict on it. A step added or removed here
    // shifts that cut.
    return {"C: MAIL FROM:<sender@example.org>", "S: 250 2.1.0 Ok", "C: RCPT TO:<" + recipient + ">", "S: 250 2.1.5 Ok",
            "C: DATA", "S: 354 go ahead", "D:", "S: 250 2.0.0 Ok: queued"};
}

SmtpClient::MessageEnvelope envelopeTo(const QStringList &recipients)
{
    // The scripts spell out this sender in their MAIL FROM lines, so a change here has to be made
    // there too.
    return {QStringLiteral("sender@example.org"), recipients};
}

// Sends text on smtp's open connection; "ok" or what it raised.
QString sendText(SmtpClient &smtp, const SmtpClient::MessageEnvelope &envelope, const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    // A QBuffer starts out closed; without this the client could read nothing from it.
    buffer.open(QIODevice::ReadOnly);
    return outcomeOf([&] { smtp.SendOnConnection(envelope, buffer); });
}

// Does the same send as sendText but keeps the typed outcome, for the tests that look at Result,
// Message or IsTemporary and not just at a text.
DeliveryOutcome outcomeOfSend(SmtpClient &smtp, const SmtpClient::MessageEnvelope &envelope, const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    try {
        smtp.SendOnConnection(envelope, buffer);
    } catch (...) {
        // The conversion needs the exception that is being handled, so it has to run inside this
        // handler. LinkLost and EndOfDataSent are read here as well, before another call on the
        // client, because they describe the send that just failed.
        return DeliveryOutcome::FromCurrentException(smtp.LinkLost(), smtp.EndOfDataSent());
    }
    // A default-constructed outcome stands for success: the callers ask it for Accepted(), and the
    // rows that expect "ok" rest on that.
    return {};
}

} // namespace

// Qt Test finds the tests through the private slots and feeds each one the rows of the slot with
// the same name plus "_data". A test that is not declared here does not run. The rows share
// nothing: a test body builds a fresh server and client for the row it is given.
class TestSmtpSeries : public QObject
{
    Q_OBJECT
private slots:
    void messagesShareOneConnection_data();
    void messagesShareOneConnection();
    void pipelinedRepliesMatchTheirCommands_data();
    void pipelinedRepliesMatchTheirCommands();
    void envelopeGoesAheadWithTheEndOfData_data();
    void envelopeGoesAheadWithTheEndOfData();
    void lastMessageCarriesQuit_data();
    void lastMessageCarriesQuit();
    void brokenConnectionIsTyped_data();
    void brokenConnectionIsTyped();
    void seriesAtTheSink_data();
    void seriesAtTheSink();
    void outcomesClassifyForRetry_data();
    void outcomesClassifyForRetry();
};

void TestSmtpSeries::messagesShareOneConnection_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("pipelined");
    // An accepted end of data ends its transaction: the next MAIL FROM needs no RSET before it.
    QStringList lockStepScript = ehloOpening({"8BITMIME"}) + lockStep("a@example.org") + lockStep("b@example.org")
                                 + lockStep("c@example.org") + QStringList{"C: QUIT", "S: 221 Bye"};
    // One greeting, three complete transactions and one QUIT. A client that sent RSET or a second
    // EHLO between the messages would differ from the script at that step.
    QTest::newRow("EHLO without PIPELINING: lock-step") << lockStepScript << false;
    // A server that does not know EHLO is greeted with HELO and the host name.
    QStringList heloScript = lockStepScript;
    heloScript.replace(2, "S: 500 5.5.1 unknown command");
    heloScript.insert(3, "C: HELO " + Host);
    heloScript.insert(4, "S: 250 peer");
    QTest::newRow("EHLO refused: HELO") << heloScript << false;
    // The three commands of a group stand before the first of their replies, so a client that
    // waited for the answer to MAIL FROM would get none and time out. The next group starts only
    // after the verdict on the text, because this test names no following envelope when it sends.
    QTest::newRow("PIPELINING: every envelope in one go")
        << ehloOpening({"PIPELINING", "8BITMIME"})
               + QStringList{"C: MAIL FROM:<sender@example.org>", "C: RCPT TO:<a@example.org>", "C: DATA", "S: 250 2.1.0 Ok",
                             "S: 250 2.1.5 Ok", "S: 354 go ahead", "D:", "S: 250 2.0.0 Ok: queued",
                             "C: MAIL FROM:<sender@example.org>", "C: RCPT TO:<b@example.org>", "C: DATA",
                             "S: 250 2.1.0 Ok", "S: 250 2.1.5 Ok", "S: 354 go ahead", "D:", "S: 250 2.0.0 Ok: queued",
                             "C: MAIL FROM:<sender@example.org>", "C: RCPT TO:<c@example.org>", "C: DATA",
                             "S: 250 2.1.0 Ok", "S: 250 2.1.5 Ok", "S: 354 go ahead", "D:", "S: 250 2.0.0 Ok: queued",
                             "C: QUIT", "S: 221 Bye"}
        << true;
}

// Sends three messages between one OpenConnection and one CloseConnection and checks the client's
// own count after each. That the connection was really shared is settled on the server's side,
// which must have seen a single connection and three texts.
void TestSmtpSeries::messagesShareOneConnection()
{
    QFETCH(QStringList, script);
    QFETCH(bool, pipelined);
    ScriptedServer server;
    server.setScript(script);
    SmtpTestClient smtp;
    smtp.SetServer(server.address());
    smtp.SetTimeOut(5);
    QCOMPARE(outcomeOf([&] { smtp.OpenConnection(); }), QStringLiteral("ok"));
    // Whether commands may be grouped is known as soon as OpenConnection returns, since it depends
    // on the extensions in the EHLO reply.
    QCOMPARE(smtp.PipeliningInUse(), pipelined);
    const QStringList recipients{"a@example.org", "b@example.org", "c@example.org"};
    for (int i = 0; i < recipients.size(); ++i) {
        // The texts are 300, 301 and 302 bytes long, so a text that was repeated, lost or
        // delivered out of order fails the comparison at the end.
        QCOMPARE(sendText(smtp, envelopeTo({recipients.at(i)}), messageText(300 + i)), QStringLiteral("ok"));
        QVERIFY(smtp.ConnectionUsable());
        QCOMPARE(smtp.MessagesOnConnection(), i + 1);
    }
    smtp.CloseConnection();
    QVERIFY(!smtp.Connected());
    // CloseConnection may return before the server has worked through its last steps, so the end
    // of the script is polled for before the server's records are compared.
    QTRY_VERIFY(server.scriptDone());
    QVERIFY2(server.mismatches().isEmpty(), qPrintable(server.mismatches().join('\n')));
    QCOMPARE(server.connections(), 1);
    QCOMPARE(server.data().size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(server.data().at(i), messageText(300 + i));
}

void TestSmtpSeries::pipelinedRepliesMatchTheirCommands_data()
{
    QTest::addColumn<QStringList>("replies"); // to MAIL FROM, the three RCPT TOs and DATA
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("usable"); // the connection takes the next message
    QTest::newRow("all accepted") << QStringList{"250 Ok", "250 Ok", "250 Ok", "250 Ok", "354 go"} << "ok" << true;
    QTest::newRow("second RCPT refused")
        << QStringList{"250 Ok", "250 Ok", "550 5.1.1 <b@example.org>: unknown", "250 Ok", "554 5.5.1 no valid recipients"}
        << "socket: 550 5.1.1 <b@example.org>: unknown" << true;
    // Once MAIL FROM is refused the remaining commands fail as a consequence. The outcome has to
    // carry the 553, the first refusal, and not one of the 503 replies behind it.
    QTest::newRow("MAIL FROM refused")
        << QStringList{"553 5.1.8 sender refused", "503 5.5.1 need MAIL", "503 5.5.1 need MAIL", "503 5.5.1 need MAIL",
                       "503 5.5.1 need RCPT"}
        << "socket: 553 5.1.8 sender refused" << true;
    QTest::newRow("no RCPT accepted, DATA 554")
        << QStringList{"250 Ok", "450 4.2.0 a busy", "550 b unknown", "550 c unknown", "554 5.5.1 no valid recipients"}
        << "socket: 450 4.2.0 a busy" << true;
    // A server that says 354 although a recipient was refused is left without the end of data.
    QTest::newRow("RCPT refused, DATA 354") << QStringList{"250 Ok", "250 Ok", "550 b unknown", "250 Ok", "354 go"}
                                            << "socket: 550 b unknown" << false;
}

// Builds the script from the row: the whole envelope first, then the five replies, then the text
// if the envelope was accepted, and finally the first command of a next message if the connection
// should still take one.
void TestSmtpSeries::pipelinedRepliesMatchTheirCommands()
{
    QFETCH(QStringList, replies);
    QFETCH(QString, outcome);
    QFETCH(bool, usable);
    const QStringList recipients{"a@example.org", "b@example.org", "c@example.org"};
    QStringList script = ehloOpening({"PIPELINING"});
    script << "C: MAIL FROM:<sender@example.org>";
    for (const QString &r : recipients)
        script << "C: RCPT TO:<" + r + ">";
    // DATA also goes out before any reply is read, which is why a row can pair a refused recipient
    // with a 354.
    script << "C: DATA";
    for (const QString &reply : replies)
        script << "S: " + reply;
    if (outcome == "ok")
        script << "D:" << "S: 250 2.0.0 Ok: queued";
    // The next message: after a transaction left open by a refusal RSET clears it first.
    if (usable)
        script << (outcome == "ok" ? "C: MAIL FROM:<sender@example.org>" : "C: RSET");
    ScriptedServer server;
    server.setScript(script);
    SmtpTestClient smtp;
    smtp.SetServer(server.address());
    smtp.SetTimeOut(5);
    QCOMPARE(outcomeOf([&] { smtp.OpenConnection(); }), QStringLiteral("ok"));
    const DeliveryOutcome result = outcomeOfSend(smtp, envelopeTo(recipients), messageText(500));
    // DeliveryOutcome holds the bare server line. The "socket: " in front is added here to fit the
    // outcome column and says nothing about the type, which is checked separately below.
    QCOMPARE(result.Accepted() ? QStringLiteral("ok") : "socket: " + result.Message, outcome);
    if (!result.Accepted())
        QCOMPARE(result.Result, DeliveryOutcome::DeliveryResult::Refused);
    QCOMPARE(smtp.ConnectionUsable(), usable);
    if (usable) {
        // The next message starts on the same connection; here the server falls silent at its
        // first command, so the transaction is cut by closing.
        smtp.SetTimeOut(1);
        // The script ends with the one command the server should read next, MAIL FROM after an
        // accepted message or RSET after a refused one. The send must therefore time out, and a
        // wrong command turns up in the mismatches.
        QVERIFY(sendText(smtp, envelopeTo({"a@example.org"}), messageText(10)).startsWith("timeout"));
    } else {
        // After a 354 an end of data would have the server deliver the text to the accepted
        // recipients only. The client has to drop the connection instead, so the server sees it
        // leave and records no text.
        QTRY_VERIFY(server.clientGone());
        QVERIFY(server.data().isEmpty());
    }
    QVERIFY2(server.mismatches().isEmpty(), qPrintable(server.mismatches().join('\n')));
    QCOMPARE(server.connections(), 1);
}

// The next message's envelope leaves with the end of data of the one before (the server here
// answers the end of data only once it has read that envelope, so a client that waited would
// stall), its replies read behind the verdict; each message keeps its own outcome.
void TestSmtpSeries::envelopeGoesAheadWithTheEndOfData_data()
{
    // Starts with the verdict on the first text; the replies to the second MAIL FROM, RCPT TO and
    // DATA follow in that order.
    QTest::addColumn<QStringList>("afterAhead"); // the script once the second envelope is read
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Counts the texts the server took in, not the ones it accepted. In "first refused, second
    // goes" it is 2, because the first text had arrived in full before the 554.
    QTest::addColumn<int>("delivered");
    const QStringList secondText{"D:", "S: 250 2.0.0 Ok: queued"};
    const QStringList quit{"C: QUIT", "S: 221 Bye"};
    const QStringList aheadAccepted{"S: 250 2.1.0 Ok", "S: 250 2.1.5 Ok", "S: 354 go ahead"};
    QTest::newRow("both accepted") << QStringList{"S: 250 2.0.0 Ok: queued"} + aheadAccepted + secondText + quit << "ok"
                                   << "ok" << 2;
    QTest::newRow("first refused, second goes")
        << QStringList{"S: 554 5.7.1 spam"} + aheadAccepted + secondText + quit << "refused: 554 5.7.1 spam" << "ok" << 2;
    // Here the server refuses DATA as well, so no text is due, the connection stays in step and
    // the script still expects a QUIT.
    QTest::newRow("second's recipient refused")
        << QStringList{"S: 250 2.0.0 Ok: queued", "S: 250 2.1.0 Ok", "S: 550 5.1.1 <b@example.org>: unknown",
                       "S: 554 5.5.1 no valid recipients"}
               + quit
        << "ok" << "refused: 550 5.1.1 <b@example.org>: unknown" << 1;
    // The server would take a text without all its recipients: it is left without one.
    QTest::newRow("second's recipient refused, DATA 354")
        << QStringList{"S: 250 2.0.0 Ok: queued", "S: 250 2.1.0 Ok", "S: 550 5.1.1 <b@example.org>: unknown",
                       "S: 354 go ahead"}
        << "ok" << "refused: 550 5.1.1 <b@example.org>: unknown" << 1;
    // The 421 is an answer to the first message, which is therefore refused. The second has had no
    // answer of its own when the connection ends, so it counts as lost.
    QTest::newRow("first's end of data 421") << QStringList{"S: 421 4.3.2 shutting down", "X:"}
                                             << "refused: 421 4.3.2 shutting down" << "lost" << 1;
    // The verdict came: the first message is delivered, not uncertain.
    QTest::newRow("closed after the first's verdict") << QStringList{"S: 250 2.0.0 Ok: queued", "X:"} << "ok" << "lost" << 1;
}

void TestSmtpSeries::envelopeGoesAheadWithTheEndOfData()
{
    QFETCH(QStringList, afterAhead);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, delivered);
    ScriptedServer server;
    // The second envelope stands between "D:" and the verdict that opens afterAhead. It appears
    // once in the script, so a client that sent it again with the second message would cause a
    // mismatch.
    server.setScript(ehloOpening({"PIPELINING"})
                     + QStringList{"C: MAIL FROM:<sender@example.org>", "C: RCPT TO:<a@example.org>", "C: DATA", "S: 250 2.1.0 Ok",
                                   "S: 250 2.1.5 Ok", "S: 354 go ahead", "D:", "C: MAIL FROM:<sender@example.org>",
                                   "C: RCPT TO:<b@example.org>", "C: DATA"}
                     + afterAhead);
    SmtpTestClient smtp;
    smtp.SetServer(server.address());
    smtp.SetTimeOut(5);
    QCOMPARE(outcomeOf([&] { smtp.OpenConnection(); }), QStringLiteral("ok"));
    // Reduces a send to "ok", "refused: " with the server's line, or "lost". Any other result is
    // spelled out with its number, so that an unexpected one can be read from the failed
    // comparison.
    const auto send = [&smtp](const QString &to, const QByteArray &bytes, const SmtpClient::MessageEnvelope *following) {
        QBuffer text;
        text.setData(bytes);
        text.open(QIODevice::ReadOnly);
        try {
            // The false says that this is not the connection's last message, so no QUIT goes
            // along. A null following means there is no envelope to send ahead.
            smtp.SendOnConnection(envelopeTo({to}), text, false, following);
        } catch (...) {
            const DeliveryOutcome outcome = DeliveryOutcome::FromCurrentException(smtp.LinkLost(), smtp.EndOfDataSent());
            if (outcome.Result == DeliveryOutcome::DeliveryResult::Refused)
                return "refused: " + outcome.Message;
            if (outcome.Result == DeliveryOutcome::DeliveryResult::ConnectionLost)
                return QStringLiteral("lost");
            return QStringLiteral("other: %1 %2").arg(int(outcome.Result)).arg(outcome.Message);
        }
        return QStringLiteral("ok");
    };
    // Has to equal the envelope of the second send, since its commands are already on the wire by
    // then and that send only has their replies left to read.
    const SmtpClient::MessageEnvelope next = envelopeTo({"b@example.org"});
    QCOMPARE(send("a@example.org", messageText(300), &next), first);
    QCOMPARE(send("b@example.org", messageText(400), nullptr), second);
    smtp.CloseConnection();
    QVERIFY(!smtp.Connected());
    QTRY_VERIFY(server.scriptDone() || server.clientGone());
    // CloseConnection ends the connection in the rows that still have one, and in the others it is
    // already gone, so the server must see the client leave in every row. The mismatches are
    // checked before scriptDone because they name the step that went wrong.
    QTRY_VERIFY(server.clientGone());
    QVERIFY2(server.mismatches().isEmpty(), qPrintable(server.mismatches().join('\n')));
    QVERIFY(server.scriptDone());
    QCOMPARE(server.connections(), 1);
    QCOMPARE(server.data().size(), delivered);
    // Whatever happened to the second message, the first text was complete before its verdict and
    // must have arrived unchanged.
    QCOMPARE(server.data().first(), messageText(300));
    if (delivered == 2)
        QCOMPARE(server.data().last(), messageText(400));
}

// The connection's last message: with PIPELINING, QUIT leaves with its end of data (the server
// here answers the data only once it has read QUIT, so a client that waited would stall); the
// outcomes are those of any other message.
void TestSmtpSeries::lastMessageCarriesQuit_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("dialogue"); // after the greeting and EHLO
    QTest::addColumn<QString>("outcome");
    const QStringList group{"C: MAIL FROM:<sender@example.org>", "C: RCPT TO:<a@example.org>", "C: DATA"};
    // QUIT is expected between the text and its verdict, and the client then reads two replies in
    // order: the 250 for the text and the 221 for QUIT.
    QTest::newRow("pipelined: QUIT with the end of data")
        << QStringList{"PIPELINING"}
        << group + QStringList{"S: 250 Ok", "S: 250 Ok", "S: 354 go", "D:", "C: QUIT", "S: 250 2.0.0 Ok: queued", "S: 221 Bye"}
        << "ok";
    QTest::newRow("without PIPELINING: lock-step, QUIT after the reply")
        << QStringList{"8BITMIME"} << lockStep("a@example.org") + QStringList{"C: QUIT", "S: 221 Bye"} << "ok";
    QTest::newRow("pipelined: end of data refused")
        << QStringList{"PIPELINING"}
        << group + QStringList{"S: 250 Ok", "S: 250 Ok", "S: 354 go", "D:", "C: QUIT", "S: 554 5.7.1 spam", "S: 221 Bye"}
        << "socket: 554 5.7.1 spam";
    // Without a 354 there is no end of data for QUIT to travel with. The connection stays open
    // after the failed send, and the QUIT in the script comes from CloseConnection.
    QTest::newRow("pipelined: RCPT refused, no data, QUIT alone")
        << QStringList{"PIPELINING"}
        << group + QStringList{"S: 250 Ok", "S: 550 5.1.1 <a@example.org>: unknown", "S: 554 5.5.1 no valid recipients",
                               "C: QUIT", "S: 221 Bye"}
        << "socket: 550 5.1.1 <a@example.org>: unknown";
    QTest::newRow("pipelined: 4xx to MAIL, QUIT alone")
        << QStringList{"PIPELINING"}
        << group + QStringList{"S: 451 4.3.0 try later", "S: 503 5.5.1 need MAIL", "S: 503 5.5.1 need RCPT", "C: QUIT", "S: 221 Bye"}
        << "socket: 451 4.3.0 try later";
}

void TestSmtpSeries::lastMessageCarriesQuit()
{
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, dialogue);
    QFETCH(QString, outcome);
    ScriptedServer server;
    server.setScript(ehloOpening(extensions) + dialogue);
    SmtpTestClient smtp;
    smtp.SetServer(server.address());
    smtp.SetTimeOut(5);
    QCOMPARE(outcomeOf([&] { smtp.OpenConnection(); }), QStringLiteral("ok"));
    QBuffer text;
    text.setData(messageText(400));
    text.open(QIODevice::ReadOnly);
    DeliveryOutcome result;
    try {
        // The true marks the message as the connection's last, which lets the client add QUIT to
        // the end of data if the server offers PIPELINING.
        smtp.SendOnConnection(envelopeTo({"a@example.org"}), text, true);
    } catch (...) {
        result = DeliveryOutcome::FromCurrentException(smtp.LinkLost(), smtp.EndOfDataSent());
    }
    QCOMPARE(result.Accepted() ? QStringLiteral("ok") : "socket: " + result.Message, outcome);
    if (!result.Accepted())
        QCOMPARE(result.Result, DeliveryOutcome::DeliveryResult::Refused);
    // Nothing more goes on a connection that said goodbye; one that did not yet quits on closing.
    const bool quitWithData = dialogue.indexOf("D:") >= 0 && dialogue.indexOf("C: QUIT") == dialogue.indexOf("D:") + 1;
    QCOMPARE(smtp.ConnectionUsable(), !quitWithData);
    // Sends QUIT where the client has not done so yet. Each script holds a single QUIT, so a
    // second one after QUIT left with the data would not fit it.
    smtp.CloseConnection();
    QVERIFY(!smtp.Connected());
    QTRY_VERIFY(server.scriptDone());
    QVERIFY2(server.mismatches().isEmpty(), qPrintable(server.mismatches().join('\n')));
    QCOMPARE(server.connections(), 1);
}

void TestSmtpSeries::brokenConnectionIsTyped_data()
{
    QTest::addColumn<QStringList>("afterFirst"); // the script once the first message is accepted
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message"); // empty: a close or a reset, as the timing has it
    QTest::newRow("closed at MAIL FROM") << QStringList{"C: MAIL FROM:<sender@example.org>", "X:"}
                                         << int(DeliveryOutcome::DeliveryResult::ConnectionLost) << "";
    // Keeps the steps up to the 354 and then closes, so the connection breaks after the server
    // asked for the text and before an end of data could be answered.
    QTest::newRow("closed during the data") << lockStep("a@example.org").mid(0, 6) + QStringList{"X:"}
                                            << int(DeliveryOutcome::DeliveryResult::ConnectionLost) << "";
    // The server's line was read before the close, so the result is a refusal with that line and
    // not a lost connection.
    QTest::newRow("421 at MAIL FROM") << QStringList{"C: MAIL FROM:<sender@example.org>", "S: 421 4.3.2 shutting down", "X:"}
                                      << int(DeliveryOutcome::DeliveryResult::Refused) << "421 4.3.2 shutting down";
}

void TestSmtpSeries::brokenConnectionIsTyped()
{
    QFETCH(QStringList, afterFirst);
    QFETCH(int, result);
    QFETCH(QString, message);
    ScriptedServer server;
    server.setScript(ehloOpening({"8BITMIME"}) + lockStep("a@example.org") + afterFirst);
    SmtpTestClient smtp;
    smtp.SetServer(server.address());
    smtp.SetTimeOut(5);
    QCOMPARE(outcomeOf([&] { smtp.OpenConnection(); }), QStringLiteral("ok"));
    QCOMPARE(sendText(smtp, envelopeTo({"a@example.org"}), messageText(100)), QStringLiteral("ok"));
    // At 65536 bytes the second text is far larger than the first, which leaves the client with
    // much still to send when the server closes at the 354.
    const DeliveryOutcome second = outcomeOfSend(smtp, envelopeTo({"a@example.org"}), messageText(64 * 1024));
    QCOMPARE(int(second.Result), result);
    if (!message.isEmpty())
        QCOMPARE(second.Message, message);
    // Holds for all three rows: a lost connection and a 421 may both be tried again later.
    QVERIFY(second.IsTemporary());
    QVERIFY(!smtp.ConnectionUsable());
    // The client has closed its side by itself; CloseConnection has not been called yet.
    QVERIFY(!smtp.Connected());
    // A further message on the ended connection is a lost connection too, before any byte.
    QCOMPARE(outcomeOfSend(smtp, envelopeTo({"a@example.org"}), messageText(10)).Result,
             DeliveryOutcome::DeliveryResult::ConnectionLost);
    smtp.CloseConnection();
    QCOMPARE(server.data().size(), 1);
}

void TestSmtpSeries::seriesAtTheSink_data()
{
    QTest::addColumn<bool>("pipelining");
    // In bytes: 4 MiB holds these texts in memory, while 0 sends a text to a temporary file from
    // its first byte.
    QTest::addColumn<qint64>("memoryLimit");
    QTest::newRow("pipelined") << true << qint64(4 * 1024 * 1024);
    QTest::newRow("lock-step") << false << qint64(4 * 1024 * 1024);
    QTest::newRow("pipelined, texts in temporary files") << true << qint64(0);
}

void TestSmtpSeries::seriesAtTheSink()
{
    QFETCH(bool, pipelining);
    QFETCH(qint64, memoryLimit);
    SmtpSink sink;
    QVERIFY(sink.started());
    SmtpTestClient smtp;
    smtp.SetServer(sink.server());
    smtp.SetTimeOut(10);
    // Set before OpenConnection, which settles whether pipelining is in use. The sink offers
    // PIPELINING in every row, so the lock-step row shows that the client's own setting can turn
    // it off.
    smtp.SetPipelining(pipelining);
    smtp.SetMessageMemoryLimit(memoryLimit);
    QCOMPARE(outcomeOf([&] { smtp.OpenConnection(); }), QStringLiteral("ok"));
    QVERIFY(smtp.Capabilities().Has(QStringLiteral("PIPELINING")));
    QCOMPARE(smtp.PipeliningInUse(), pipelining);
    QList<QByteArray> written;
    for (int i = 0; i < 12; ++i) {
        MailMessage mail;
        mail.Sender().SetAddress(QStringLiteral("sender@example.org"));
        mail.Recipients().AddAddress(QStringLiteral("to%1@example.org").arg(i), QString());
        // True for messages 1, 5 and 9, which then have two envelope recipients where the others
        // have one.
        if (i % 4 == 1)
            mail.BCC().AddAddress(QStringLiteral("bcc%1@example.org").arg(i), QString());
        mail.SetSubject(QStringLiteral("Series message %1").arg(i));
        // A dot at the start of a line: the stuffing survives the buffer.
        QStringList body{QStringLiteral("Hello %1").arg(i), QStringLiteral(".a dotted line")};
        // Message i gets i * 20 lines, from none for message 0 to 220 for message 11, so the texts
        // on this one connection differ widely in length.
        for (int line = 0; line < i * 20; ++line)
            body << QStringLiteral("Line %1 of message %2, some text to fill the buffer with.").arg(line).arg(i);
        mail.SetBody(body);
        smtp.SetCurrentMessage(&mail);
        smtp.events.clear();
        QCOMPARE(outcomeOf([&] { smtp.SendMailMessageOnConnection(); }), QStringLiteral("ok"));
        // The anchored pattern drops the remaining events, such as the progress ones, whose number
        // depends on the size of the text. The list was cleared before the send, so it covers this
        // message alone.
        QCOMPARE(smtp.events.filter(QRegularExpression("^(prepare|sending|mailsent)$")),
                 QStringList({"prepare", "sending", "mailsent"}));
        written << smtp.written;
    }
    QCOMPARE(smtp.MessagesOnConnection(), 12);
    smtp.CloseConnection();
    QVERIFY(sink.waitForMessages(12));
    QList<QByteArray> dumps;
    // The assignment inside the condition fetches the dumps anew at each poll. The count alone is
    // not enough, as the last dump may still be being written; its two closing line feeds show
    // that it is complete.
    QTRY_VERIFY((dumps = sink.messages()).size() == 12 && dumps.last().endsWith("\n\n"));
    int found = 0;
    for (const QByteArray &dump : std::as_const(dumps)) {
        const SmtpSink::Captured captured = SmtpSink::parse(dump);
        for (int i = 0; i < written.size(); ++i) {
            // The line feed in the pattern keeps message 1 from matching the subjects of messages
            // 10 and 11. Matching by subject also makes the order of the dumps irrelevant.
            if (!captured.message.contains("Series message " + QByteArray::number(i) + "\n"))
                continue;
            ++found;
            QCOMPARE(captured.rcptTo.size(), i % 4 == 1 ? 2 : 1);
            // The client doubles a dot at the start of a line and the receiver takes it off again.
            // Two dots here would mean it was doubled once too often, and a missing line that it
            // was not doubled at all.
            QVERIFY(captured.message.contains(".a dotted line") && !captured.message.contains("..a dotted line"));
            if (i > 0)
                QVERIFY(captured.message.contains(QStringLiteral("Line %1 of message %2,").arg(i * 20 - 1).arg(i).toLatin1()));
        }
    }
    // The loop passes over dumps that match no subject, so without this count a missing or damaged
    // message would go unnoticed.
    QCOMPARE(found, 12);
}

void TestSmtpSeries::outcomesClassifyForRetry_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("retry");
    using R = DeliveryOutcome::DeliveryResult;
    using C = DeliveryOutcome::RetryKind;
    QTest::newRow("accepted") << int(R::Accepted) << 250 << int(C::None);
    QTest::newRow("421") << int(R::Refused) << 421 << int(C::Temporary);
    QTest::newRow("450 mailbox busy") << int(R::Refused) << 450 << int(C::Temporary);
    QTest::newRow("550 unknown user") << int(R::Refused) << 550 << int(C::Final);
    QTest::newRow("554 transaction failed") << int(R::Refused) << 554 << int(C::Final);
    QTest::newRow("connection refused") << int(R::ConnectionFailed) << 0 << int(C::Temporary);
    QTest::newRow("connection dropped") << int(R::ConnectionLost) << 0 << int(C::Temporary);
    QTest::newRow("time-out") << int(R::TimedOut) << 0 << int(C::Temporary);
    QTest::newRow("canceled") << int(R::Canceled) << 0 << int(C::Final);
    QTest::newRow("bad message") << int(R::Failed) << 0 << int(C::Final);
    // Final although the cause is a broken connection: the server may have accepted the message,
    // and sending it again could deliver it twice.
    QTest::newRow("reply to the end of data lost") << int(R::Uncertain) << 0 << int(C::Final);
}

void TestSmtpSeries::outcomesClassifyForRetry()
{
    QFETCH(int, result);
    QFETCH(int, code);
    QFETCH(int, retry);
    DeliveryOutcome outcome;
    outcome.Result = DeliveryOutcome::DeliveryResult(result);
    // Builds a reply such as "421 text". For rows with code 0 the line is "0 text", which has no
    // three-digit code, so Retry() has to decide by Result there.
    outcome.Reply = SmtpReply::FromLines({QString::number(code) + " text"});
    QCOMPARE(int(outcome.Retry()), retry);
}

QTEST_GUILESS_MAIN(TestSmtpSeries)
#include "test_smtp_series.moc"
