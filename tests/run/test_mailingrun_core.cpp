/*
 * Runs complete mailings through MailingRun against small servers on the local machine and
 * compares what the recipients, the log and the receiving side end up with. A test builds a
 * MailingJob and a set of seams, which replace the clock, the Message-IDs and the log, then hooks
 * an OutcomeRecorder onto the run and calls Prepare() and, if that succeeds, Run(). Run() returns
 * when the mailing is over, so the checks can follow it directly. The tests share one SmtpClient,
 * one MailMessage, the captured log and the ID counter; init() resets the log, the counter and
 * some of the client's settings, while a test that installs a callback takes it out itself.
 */
#include "core/run/MailingRun.h"
#include "core/log/ActivityLog.h"
#include "core/log/LogFile.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "../smtp/ScriptedServer.h"
#include "PythonSmtpServer.h"
#include "SmtpSink.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>
#include <optional>

// QTest keeps column values by their meta type, so addColumn<RecipientOutcome::Kind> and the
// matching QFETCH need the enum to be known to it.
Q_DECLARE_METATYPE(RecipientOutcome::Kind)

namespace {

using TestSupport::person;

// A fixed moment with a zone offset of its own, so that the Date header does not depend on the
// machine's zone.
QDateTime fixedNow()
{
    // 3600 seconds east of UTC give the +0100 that outcomes() expects in the Date header. In the
    // letter, %%DATE%% becomes 22.12.2026 and %%TIME%% becomes 09:30, without the seconds.
    return QDateTime(QDate(2026, 12, 22), QTime(9, 30, 15), Qt::OffsetFromUTC, 3600);
}


} // namespace

// The mailing run without any window: outcomes, progress and log lines against real servers.
class TestMailingRunCore : public QObject
{
    Q_OBJECT

    QStringList m_log;
    // Counts the Message-IDs handed out since init(), so that the first recipient of a test always
    // has run-1.
    int m_ids = 0;
    MailMessage m_message;
    SmtpClient m_client;

    // The common job, with placeholders in both subject and text. The tests that need an
    // attachment, security or delivery options set them on the returned copy before the run is
    // built.
    MailingJob job(const QString &server, const QList<Recipient> &recipients)
    {
        MailingJob j;
        j.Recipients = recipients;
        j.Subject = QStringLiteral("Offer for %%NAME%%");
        j.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe offer of %%DATE%% %%TIME%%.\n");
        j.Query = QStringLiteral("select * from mailing");
        j.SenderName = QStringLiteral("Lettrovia Test");
        j.SenderAddress = QStringLiteral("sender@example.net");
        j.Server = server;
        return j;
    }

    // The callbacks refer to this test object: lines land in m_log and IDs come from m_ids. A test
    // may replace single members of the returned set, as goldenRun() does with Log.
    MailingRunSeams seams()
    {
        MailingRunSeams s;
        s.Log = [this](const QString &line) { m_log << line; };
        s.Clock = [] { return fixedNow(); };
        // Returns the whole header line, not just the ID; the outcome later carries the part in
        // angle brackets alone. The counter goes up before it is used, so numbering starts at 1.
        s.MessageId = [this](const QString &) { return QStringLiteral("Message-ID: <run-%1@example.net>").arg(++m_ids); };
        return s;
    }

private slots:
    // QtTest calls this before each test function and again before each data row. Without it the
    // log indexes and the run-1 of a row would depend on the rows before it, and the time-outs
    // that other tests set would stay in the shared client.
    void init()
    {
        m_log.clear();
        m_ids = 0;
        m_client.SetTimeOut(20);
        m_client.SetSecurity(SmtpSecurity::None);
        m_client.SetUsername(QString());
    }

    // The peer column is a label that outcomes() takes apart: a label starting with "sink" starts
    // a sink, "refusing" starts the refusing server, and anything else leaves the run with a port
    // on which no server was started. A reason that ends in a colon is compared as a prefix.
    void outcomes_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<RecipientOutcome::Kind>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("enhanced");
        QTest::addColumn<QString>("reason");
        QTest::newRow("accepted") << "sink" << RecipientOutcome::Kind::Accepted << 0 << QString() << QString();
        QTest::newRow("refused at RCPT")
            << "refusing" << RecipientOutcome::Kind::Refused << 550 << QStringLiteral("5.1.1")
            << QStringLiteral("550 5.1.1 <refused@example.com>: Recipient address rejected");
        // "closed" matches no server in outcomes(), so the run meets the bare free port. The
        // expected reason stops before the port number.
        QTest::newRow("connection refused") << "closed" << RecipientOutcome::Kind::Failed << 0 << QString()
                                            << QStringLiteral("Connection refused (ECONNREFUSED) by 127.0.0.1:");
        // Nothing goes to the server, and the reason says what is wrong with the row.
        QTest::newRow("row without an address") << "sink, no address" << RecipientOutcome::Kind::Failed << 0 << QString()
                                                << QStringLiteral("This recipient's row has no e-mail address");
    }

    // One recipient's outcome, with the reason behind the "Error sending" line of the log.
    void outcomes()
    {
        QFETCH(QString, peer);
        QFETCH(RecipientOutcome::Kind, kind);
        QFETCH(int, code);
        QFETCH(QString, enhanced);
        QFETCH(QString, reason);

        // Optional, so that a row starts just the server it needs, and that server still lives
        // until the function returns.
        std::optional<SmtpSink> sink;
        std::optional<PythonSmtpServer> refusing;
        // The default is a free local port with nothing started on it; the branches below replace
        // it when a server runs.
        QString server = QStringLiteral("127.0.0.1:%1").arg(TestSupport::freePort());
        // "sink, no address" both starts with "sink" and ends with "no address": the sink does
        // run, so that the test can show that nothing reached it.
        const bool noAddress = peer.endsWith(QLatin1String("no address"));
        if (peer.startsWith(QLatin1String("sink"))) {
            sink.emplace();
            QVERIFY(sink->started());
            server = sink->server();
        } else if (peer == QLatin1String("refusing")) {
            refusing.emplace(QStringLiteral("tests/app/refusing_smtpd.py"));
            QVERIFY(refusing->started());
            server = refusing->server();
        }
        const QString address = noAddress ? QString() : QStringLiteral("refused@example.com");
        MailingRun run(job(server, {person(QStringLiteral("Bob"), QStringLiteral("Two"), address)}),
                       m_client, m_message, seams());
        // Attached before Prepare() and Run(), since signals emitted earlier than the connection
        // would be lost.
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();

        QCOMPARE(recorded.outcomes().size(), 1);
        const RecipientOutcome &o = recorded.outcomes().first();
        QCOMPARE(o.Result, kind);
        QCOMPARE(o.ReplyCode, code);
        QCOMPARE(o.EnhancedCode, enhanced);
        // A refused connection names the peer, whose port the test does not fix.
        if (reason.endsWith(QLatin1Char(':')))
            QVERIFY2(o.Reason.startsWith(reason), qPrintable(o.Reason));
        else
            QCOMPARE(o.Reason, reason);
        QCOMPARE(o.When, fixedNow());
        // Expected in each row, also where no server was reached, so the ID belongs to the
        // recipient's attempt and not to a successful delivery.
        QCOMPARE(o.MessageId, QStringLiteral("<run-1@example.net>"));
        const bool accepted = kind == RecipientOutcome::Kind::Accepted;
        QCOMPARE(run.SummaryText(), accepted ? QStringLiteral("1 sent, 0 failed") : QStringLiteral("0 sent, 1 failed"));
        // Without an address the log still has the colon and the blank after the name: "Bob Two:
        // ".
        const QString who = QStringLiteral("\"Bob Two: %1\"").arg(address);
        if (sink) {
            // A count of 0 says little right after the run. The wait gives a message sent by
            // mistake the time to show up in the sink.
            QTest::qWait(200);
            QCOMPARE(int(sink->messages().size()), noAddress ? 0 : 1);
        }
        // What follows the four opening lines of the log. The failure branch takes the reason from
        // the outcome itself, which ties the log line to what recipientDone reported.
        const QStringList expectedTail =
            accepted ? QStringList{QStringLiteral("     Sent to: ") + who, QStringLiteral("  OK - Operation successfull"), QString()}
                     : QStringList{QStringLiteral("     Error sending: ") + who, QStringLiteral("          ") + o.Reason,
                                   QStringLiteral("  ERROR - 1 Errors while sending mail!"), QString()};
        // mid(4) runs to the end of the log, so an additional line anywhere after the opening
        // fails the test too.
        QCOMPARE(m_log.mid(4), expectedTail);
        QCOMPARE(m_log[1], QStringLiteral("  Trying to Execute ..."));
        // The log shows the subject with its placeholder unfilled, since this line stands for the
        // whole mailing and not for one recipient.
        QCOMPARE(m_log[2], QStringLiteral("     Subject: \"Offer for %%NAME%%\""));
        QCOMPARE(m_log[3], QStringLiteral("     SQL: \"select * from mailing\""));
        // The one accepted row is a sink row, so the optional holds a server here.
        if (accepted) {
            QVERIFY(sink->waitForMessages(1));
            const SmtpSink::Captured mail = SmtpSink::parse(sink->messages().first());
            QVERIFY(mail.message.contains("Message-ID: <run-1@example.net>"));
            QVERIFY(mail.message.contains("Date: Tue, 22 Dec 2026 09:30:15 +0100"));
            // Here the placeholders are filled in: Bob and Two from the recipient, date and time
            // from the fixed clock. The line end is a bare LF because the sink stores messages
            // that way.
            QVERIFY(mail.message.contains("Dear Bob Two,\nthe offer of 22.12.2026 09:30."));
        }
    }

    // Progress: recipient n of N before each send, the counts after it, the message's share sent.
    void progressOfARun()
    {
        // The middle one of three recipients is refused, so the test also sees the counts move on
        // after a failure.
        PythonSmtpServer refusing(QStringLiteral("tests/app/refusing_smtpd.py"));
        QVERIFY(refusing.started());
        MailingRun run(job(refusing.server(), {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com")),
                                               person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("refused@example.com")),
                                               person(QStringLiteral("Cy"), QStringLiteral("Three"), QStringLiteral("three@example.com"))}),
                       m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        // Both signals write into one list, so the comparison covers their interleaving: starting,
        // done, starting, done.
        QStringList seen;
        int highestPercent = -1;
        // The counts are those before this recipient is dealt with: the second one starts at
        // "Sent: 1   Failed: 0" and ends at "Sent: 1   Failed: 1".
        connect(&run, &MailingRun::recipientStarting, this, [&](const MailingStanding &s, const Recipient &p) {
            seen << s.RecipientText() + QStringLiteral(" ") + p.Email + QStringLiteral(" / ") + s.CountsText();
        });
        connect(&run, &MailingRun::recipientDone, this, [&](const RecipientOutcome &o, const MailingStanding &s) {
            // The number is the enum's value, 0 for Accepted and 1 for Refused. Reordering
            // RecipientOutcome::Kind changes the expected lines below.
            seen << QString::number(int(o.Result)) + QStringLiteral(" / ") + s.CountsText();
            // Once a recipient is done there must be a figure for the time left, where a fresh
            // MailingStanding still reads "estimating ...". In a lambda a failing QVERIFY leaves
            // just the lambda; the test function runs on but is recorded as failed.
            QVERIFY(s.MsLeft >= 0);
        });
        // The percentage belongs to one message and can fall back when the next one starts, so the
        // test keeps the highest value seen.
        connect(&run, &MailingRun::messageProgress, this, [&](int percent) { highestPercent = qMax(highestPercent, percent); });
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(seen, (QStringList{QStringLiteral("Recipient 1 of 3 one@example.com / Sent: 0   Failed: 0"),
                                    QStringLiteral("0 / Sent: 1   Failed: 0"),
                                    QStringLiteral("Recipient 2 of 3 refused@example.com / Sent: 1   Failed: 0"),
                                    QStringLiteral("1 / Sent: 1   Failed: 1"),
                                    QStringLiteral("Recipient 3 of 3 three@example.com / Sent: 1   Failed: 1"),
                                    QStringLiteral("0 / Sent: 2   Failed: 1")}));
        QCOMPARE(highestPercent, 100);
        QCOMPARE(run.SummaryText(), QStringLiteral("2 sent, 1 failed"));
        // With nobody left to send to, the estimate has to end at zero rather than at the last
        // guess.
        QCOMPARE(run.Standing().TimeLeftText(), QStringLiteral("Time left: 0:00"));
    }

    // Cancel interrupts a stalled send and stops the run; the recipients after it get no outcome.
    void cancelStopsAStalledSend()
    {
        ScriptedServer stalled;
        // After the greeting and the client's first line the script holds no further reply, so the
        // client is left waiting in the middle of the dialogue.
        stalled.setScript({QStringLiteral("S: 220 slow.example ESMTP"), QStringLiteral("C: *"), QStringLiteral("H:")});
        // Replaces the 20 seconds of init(). The outcome must come from Cancel() and read
        // Canceled; a time-out would give Failed, as the "stall" recipient of
        // failureKindsInEveryMode() shows.
        m_client.SetTimeOut(0);
        MailingRun run(job(stalled.address(), {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com")),
                                               person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("two@example.com"))}),
                       m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        // Set up before Run(), which does not return until the run is over. The timer fires from
        // the event loop while the send is waiting, and with the run as its context it cannot fire
        // after the run is gone.
        QTimer::singleShot(300, &run, [&run] { run.Cancel(); });
        QVERIFY(run.Prepare());
        QElapsedTimer t;
        t.start();
        run.Run();
        // Cancel() comes after 300 ms; the wide limit leaves room for a slow machine and still
        // tells a cancelled send from a hanging one.
        QVERIFY2(t.elapsed() < 30000, "the stalled send was not cancelled");
        QVERIFY(run.Canceled());
        QCOMPARE(recorded.outcomes().size(), 1);
        QCOMPARE(recorded.outcomes().first().Result, RecipientOutcome::Kind::Canceled);
        // The canceled recipient counts as an error: the CANCELED line is followed by the usual
        // closing line with a count of 1.
        QCOMPARE(m_log.mid(4), (QStringList{QStringLiteral("     Error sending: \"Ann One: one@example.com\""),
                                            QStringLiteral("          Operation has been canceled"),
                                            QStringLiteral("  CANCELED - Mailing stopped by user"),
                                            QStringLiteral("  ERROR - 1 Errors while sending mail!"), QString()}));
    }

    // The clear texts of secure submission reach the log instead of a bare "Error sending".
    void secureSubmissionReasons_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<SmtpSecurity>("security");
        QTest::addColumn<QString>("reason");
        // The address is from a range reserved for documentation, so no real mail server answers
        // there. The expected text comes from SmtpSecurityRules, so a rewording there does not
        // need a second change here.
        QTest::newRow("login would travel unencrypted")
            << "192.0.2.1:25" << SmtpSecurity::None << SmtpSecurityRules::plainLoginRefusedText(QStringLiteral("192.0.2.1"));
        QTest::newRow("STARTTLS not offered") << "scripted" << SmtpSecurity::StartTls
                                              << "The mail server 127.0.0.1 does not offer STARTTLS; nothing was sent";
    }

    void secureSubmissionReasons()
    {
        QFETCH(QString, server);
        QFETCH(SmtpSecurity, security);
        QFETCH(QString, reason);
        ScriptedServer scripted;
        // The reply to the client's first line is a single 250 without extension keywords, so
        // STARTTLS is not on offer. The next line has to be QUIT: a login or an envelope at this
        // point would be a mismatch.
        scripted.setScript({QStringLiteral("S: 220 mx.example ESMTP"), QStringLiteral("C: *"), QStringLiteral("S: 250 mx.example"),
                            QStringLiteral("C: QUIT"), QStringLiteral("S: 221 bye")});
        MailingJob j = job(server == QLatin1String("scripted") ? scripted.address() : server,
                           {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com"))});
        j.Security = security;
        j.Username = QStringLiteral("mailer");
        MailingRunSeams s = seams();
        // This callback and OnPassword below answer at once, so a job with a user name never waits
        // for somebody at a keyboard.
        s.PasswordAgain = [](const QString &) { return false; };
        m_client.OnPassword = [](const QString &) { return std::optional<QString>(QStringLiteral("pw")); };
        MailingRun run(j, m_client, m_message, s);
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        // init() does not clear this callback and the client is shared with the other tests. It
        // goes before the checks, because a failing QCOMPARE returns from the function.
        m_client.OnPassword = nullptr;
        QCOMPARE(recorded.outcomes().size(), 1);
        QCOMPARE(recorded.outcomes().first().Result, RecipientOutcome::Kind::Failed);
        // Takes just the two lines about the recipient, as the closing lines are covered by
        // outcomes().
        QCOMPARE(m_log.mid(4, 2), (QStringList{QStringLiteral("     Error sending: \"Ann One: one@example.com\""),
                                               QStringLiteral("          ") + reason}));
        // When the row uses the other address nobody talks to the script, and the list has to be
        // empty as well.
        QVERIFY(scripted.mismatches().isEmpty());
    }

    // Prepare() finds the missing file before any recipient is dealt with. It returns false and
    // leaves its reason as the last log line, and the caller then does not go on to Run().
    void missingAttachmentSendsNothing()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        MailingJob j = job(sink.server(), {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com"))});
        j.Attachment = QStringLiteral("/nonexistent/lettrovia/offer.pdf");
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        QVERIFY(!run.Prepare());
        QCOMPARE(m_log.last(), QStringLiteral("     ERROR: Attachmentfile not found!"));
        QVERIFY(recorded.outcomes().isEmpty());
    }

    // A port in the server name is shown as given. Without one the security decides: 465 for Tls,
    // 25 for None. Thousands are grouped, and 1 alone takes the singular, so 0 reads "0
    // recipients".
    void confirmationAndStandingTexts_data()
    {
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QString>("server");
        QTest::addColumn<SmtpSecurity>("security");
        QTest::addColumn<QString>("text");
        QTest::newRow("thousands, port given") << 1234 << "mail.example.org:587" << SmtpSecurity::StartTls
                                               << "Start mailing?\n1,234 recipients through mail.example.org:587";
        QTest::newRow("one, implied port") << 1 << "mx.example.org" << SmtpSecurity::Tls
                                           << "Start mailing?\n1 recipient through mx.example.org:465";
        QTest::newRow("plain SMTP") << 0 << "mx" << SmtpSecurity::None << "Start mailing?\n0 recipients through mx:25";
    }

    void confirmationAndStandingTexts()
    {
        QFETCH(int, recipients);
        QFETCH(QString, server);
        QFETCH(SmtpSecurity, security);
        QFETCH(QString, text);
        QCOMPARE(MailingRun::ConfirmationText(recipients, server, security), text);

        // These checks do not depend on the row. With no estimate set, the text says so instead of
        // showing a time.
        MailingStanding s;
        QCOMPARE(s.TimeLeftText(), QStringLiteral("Time left: estimating ..."));
        // 65,000 ms are 65 seconds, or 1:05; the hours appear only when there are any.
        s.MsLeft = 65'000;
        QCOMPARE(s.TimeLeftText(), QStringLiteral("Time left: 1:05"));
        // 3,661,500 ms are 3661.5 seconds. The half second counts up to 3662, which is 1 hour, 1
        // minute and 2 seconds.
        s.MsLeft = 3'600'000 + 61'500;
        QCOMPARE(s.TimeLeftText(), QStringLiteral("Time left: 1:01:02"));
    }

    // The failed count appears even when it is 0, as in "done, one uncertain". The uncertain count
    // appears in the rows where it is above 0, and "not tried" in those of a stopped run. Exactly
    // 1 gives "message", 0 gives "messages".
    void closingText_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("notTried");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("uncertain");
        QTest::addColumn<QString>("text");
        QTest::newRow("stopped after one") << 1 << 1 << 10 << true << 0 << "Mailing stopped: 1 message sent, 1 failed, 10 not tried.";
        QTest::newRow("stopped before any") << 0 << 1 << 1 << true << 0 << "Mailing stopped: 0 messages sent, 1 failed, 1 not tried.";
        QTest::newRow("done with failures") << 10 << 2 << 0 << false << 0 << "Mailing done: 10 messages sent, 2 failed.";
        QTest::newRow("done, one uncertain") << 10 << 0 << 0 << false << 1 << "Mailing done: 10 messages sent, 0 failed, 1 uncertain.";
        QTest::newRow("stopped, uncertain") << 2 << 1 << 5 << true << 2 << "Mailing stopped: 2 messages sent, 1 failed, 2 uncertain, 5 not tried.";
        QTest::newRow("all accepted") << 3 << 0 << 0 << false << 0 << "";
    }

    // The box at the end of a run, in words for any count.
    void closingText()
    {
        QFETCH(int, sent);
        QFETCH(int, failed);
        QFETCH(int, notTried);
        QFETCH(bool, stopped);
        QFETCH(int, uncertain);
        QFETCH(QString, text);
        QCOMPARE(MailingRun::ClosingText(sent, failed, notTried, stopped, uncertain), text);
    }

    // A whole run with a fixed clock, boundaries and Message-IDs: the bytes of each message as
    // the server received them and the exact log file. LETTROVIA_UPDATE_GOLDEN=1 rewrites them.
    void goldenRun()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        TestSupport::ScratchFolder dir;
        const QString attachment = dir.filePath(QStringLiteral("price list.txt"));
        {
            // The inner scope closes the file, and so flushes it, before the run reads it as its
            // attachment.
            QFile f(attachment);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Item;Price\r\nBook;12.50\r\n");
        }
        int boundaries = 0;
        // The MIME boundaries become =_golden_1, =_golden_2 and so on, in place of values that
        // would differ from run to run.
        m_message.SetBoundaryGenerator([&boundaries] { return QByteArray("=_golden_") + QByteArray::number(++boundaries); });
        // The second recipient's umlauts reach both the subject, through %%NAME%%, and the letter,
        // so the golden files also pin down how non-ASCII text is encoded.
        MailingJob j = job(sink.server(), {person(QStringLiteral("Anna"), QStringLiteral("Schmidt"), QStringLiteral("anna.schmidt@example.com")),
                                           person(QString::fromUtf8("Jürgen"), QString::fromUtf8("Müller"), QStringLiteral("jurgen.muller@example.org")),
                                           person(QStringLiteral("John"), QStringLiteral("Smith"), QStringLiteral("john.smith@example.com"))});
        // A line that starts with a dot travels dot-stuffed.
        j.MailText = QString::fromUtf8("Dear %%FIRSTNAME%% %%NAME%%,\nthe prices of %%DATE%% (%%TIME%%) for you: Größe M.\n.\n.sig\n");
        j.Attachment = attachment;
        const QString logPath = dir.filePath(QStringLiteral("mailing.log"));
        MailingRunSeams s = seams();
        ActivityLog log;
        log.open(logPath);
        // The lines go through a real ActivityLog into a file in this test, so m_log stays empty
        // here.
        s.Log = [&log](const QString &line) { log.add(LogFile::oneLine(line)); };
        MailingRun run(j, m_client, m_message, s);
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        // Closed before the file is read back below, so that the comparison sees the complete log.
        log.closeFile();
        // The generator refers to the local counter, but m_message outlives this function, and
        // init() does not reset it.
        m_message.SetBoundaryGenerator(nullptr);
        QCOMPARE(run.SummaryText(), QStringLiteral("3 sent, 0 failed"));
        QVERIFY(sink.waitForMessages(3));

        QList<QByteArray> actual;
        for (const QByteArray &dump : sink.messages()) {
            // smtp-sink stores LF line ends with the dot-stuffing undone: back to the wire's form.
            QList<QByteArray> lines = SmtpSink::parse(dump).message.split('\n');
            // Splitting at LF leaves an empty piece after the final line end. It is dropped
            // because the join below adds one CRLF itself: "a\nb\n" becomes "a\r\nb\r\n" and not
            // one line more.
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            for (QByteArray &line : lines) {
                // The letter's lines "." and ".sig" become ".." and "..sig" again, as SMTP sends
                // them so that a lone dot cannot end the message early.
                if (line.startsWith('.'))
                    line.prepend('.');
            }
            actual << lines.join("\r\n") + "\r\n";
        }
        // The sink's files may share a time stamp: the messages go in the order of their Message-IDs.
        std::sort(actual.begin(), actual.end(), [](const QByteArray &a, const QByteArray &b) {
            // The 40 bytes cover the header name and the ID. With three messages the single digit
            // in run-1 to run-3 decides; from run-10 on, this comparison of text would no longer
            // follow the numbers.
            auto id = [](const QByteArray &m) { return m.mid(m.indexOf("Message-ID: "), 40); };
            return id(a) < id(b);
        });
        // The log goes last because the loop below pairs contents and file names by index.
        actual << TestSupport::readFile(logPath);
        const QString golden = TestSupport::sourceDir() + QStringLiteral("/tests/app/golden/");
        const QStringList names{QStringLiteral("message1.eml"), QStringLiteral("message2.eml"), QStringLiteral("message3.eml"),
                                QStringLiteral("mailing.log")};
        for (int i = 0; i < names.size(); ++i) {
            // When rewriting, f is closed at the end of this block, so the comparison that follows
            // reads back the bytes just written.
            if (qEnvironmentVariableIsSet("LETTROVIA_UPDATE_GOLDEN")) {
                QFile f(golden + names[i]);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(actual[i]);
            }
            QCOMPARE(actual[i], TestSupport::readFile(golden + names[i]));
        }
    }

    // Every way a delivery can fail ends the same in every delivery mode: one connection per
    // message, one reused connection, parallel connections with one message each and reused,
    // and each of them with retries on: what is tried again never reaches anybody twice.
    void failureKindsInEveryMode_data()
    {
        // 0 messages per connection means no limit, so the connection is reused; 1 opens a new one
        // for each message. Six modes, with retries off and on, make twelve rows. Pipelining is
        // combined with reused connections, since it needs a next message on the same connection.
        QTest::addColumn<int>("messagesPerConnection");
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("retries");
        QTest::addColumn<bool>("pipelining");
        for (const int retries : {0, 1}) {
            const char *tail = retries ? ", retries on" : "";
            QTest::addRow("one connection per message%s", tail) << 1 << 1 << retries << false;
            QTest::addRow("one reused connection%s", tail) << 0 << 1 << retries << false;
            QTest::addRow("parallel connections, one message each%s", tail) << 1 << 3 << retries << false;
            QTest::addRow("parallel reused connections%s", tail) << 0 << 3 << retries << false;
            // Each next envelope goes with the end of data before it, also to a failing recipient.
            QTest::addRow("parallel reused connections, pipelined%s", tail) << 0 << 3 << retries << true;
            QTest::addRow("one reused connection, pipelined%s", tail) << 0 << 1 << retries << true;
        }
    }

    void failureKindsInEveryMode()
    {
        QFETCH(int, messagesPerConnection);
        QFETCH(int, connections);
        QFETCH(int, retries);
        QFETCH(bool, pipelining);
        PythonSmtpServer server(QStringLiteral("tests/app/failing_smtpd.py"),
                                pipelining ? QStringList{QStringLiteral("--pipelining")} : QStringList());
        QVERIFY(server.started());
        struct Expected
        {
            // The part before the @, which also serves as the recipient's first name and so as the
            // key under which the outcome is found again.
            QString local;
            RecipientOutcome::Kind kind;
            int code;
        };
        using K = RecipientOutcome::Kind;
        // A break before the data is Failed, as the server cannot have the message; a break after
        // it is Uncertain, as the message may have arrived and only the reply is lost. The code is
        // 0 where no refusal came from the server. "ok2" stands last to show that the run goes on
        // after the failures.
        const QList<Expected> expected{
            {QStringLiteral("ok"), K::Accepted, 0},           {QStringLiteral("refused-rcpt"), K::Refused, 550},
            {QStringLiteral("temporary"), K::Refused, 451},   {QStringLiteral("rejected-data"), K::Refused, 554},
            {QStringLiteral("break-before"), K::Failed, 0},   {QStringLiteral("break-after"), K::Uncertain, 0},
            {QStringLiteral("stall"), K::Failed, 0},          {QStringLiteral("closing"), K::Refused, 421},
            {QStringLiteral("ok2"), K::Accepted, 0}};
        QList<Recipient> recipients;
        for (const Expected &e : expected)
            recipients << person(e.local, QStringLiteral("Test"), e.local + QStringLiteral("@example.com"));
        MailingJob j = job(server.server(), recipients);
        j.Delivery.MessagesPerConnection = messagesPerConnection;
        j.Delivery.Connections = connections;
        // The temporary failures (451, the break before the data, the time-out, 421) go once more a second later.
        j.Delivery.Retries = retries;
        j.Delivery.RetryDelay = 1;
        // The "stall" recipient ends through this time-out, and with retries on it waits twice, so
        // the short value keeps the twelve rows quick.
        m_client.SetTimeOut(2);
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        // Parallel connections finish in no fixed order, so the outcomes are looked up by first
        // name and not by position.
        QHash<QString, RecipientOutcome> outcomes;
        connect(&run, &MailingRun::recipientDone, this,
                [&outcomes](const RecipientOutcome &o, const MailingStanding &) { outcomes.insert(o.Person.Firstname, o); });
        QVERIFY(run.Prepare());
        run.Run();

        QCOMPARE(outcomes.size(), expected.size());
        for (const Expected &e : expected) {
            const RecipientOutcome o = outcomes.value(e.local);
            QVERIFY2(o.Result == e.kind, qPrintable(e.local + QStringLiteral(": ") + QString::number(int(o.Result)) + QStringLiteral(" ") + o.Reason));
            QCOMPARE(o.ReplyCode, e.code);
        }
        QCOMPARE(run.Standing().Sent, 2);
        QCOMPARE(run.Standing().Uncertain, 1);
        // Failed covers both kinds: four Refused (550, 451, 554, 421) and two Failed (the break
        // before the data and the time-out). With 2 sent and 1 uncertain that makes the nine
        // recipients, each counted once even when it was tried twice.
        QCOMPARE(run.Standing().Failed, 6);
        // What the server kept: the two accepted and the one whose reply was lost, once each.
        QStringList kept = server.said().filter(QStringLiteral("kept "));
        // The order of arrival varies with parallel connections. After sorting, "ok2@" comes
        // before "ok@" because the digit 2 has a lower code than the @ sign.
        kept.sort();
        QCOMPARE(kept, (QStringList{QStringLiteral("kept break-after@example.com"), QStringLiteral("kept ok2@example.com"),
                                    QStringLiteral("kept ok@example.com")}));
        const QStringList uncertainLog = m_log.filter(QStringLiteral("uncertain:"));
        QCOMPARE(uncertainLog.size(), 1);
        // Tried again: the 451, the break before the data, the time-out and the 421.
        QCOMPARE(m_log.filter(QStringLiteral("\u2014 retry 1 of 1 in")).size(), retries ? 4 : 0);
    }
};

// The tests need an event loop for sockets and timers but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestMailingRunCore)
#include "test_mailingrun_core.moc"
