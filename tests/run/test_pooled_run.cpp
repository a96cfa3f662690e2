/*
 * Runs whole mailings through MailingRun and compares the outcomes, the log lines, the journal and
 * what the receiving server got. A typical test fills DeliveryOptions, turns them into a
 * MailingJob, builds a run on the shared client and message, attaches an OutcomeRecorder, then
 * calls Prepare and Run in that order. Functions handed to the run replace its log, Message-IDs,
 * clock and waiting, so limits and retry delays of minutes or an hour pass without real time. The
 * other end is a sink that accepts mail, a Python server with temporary failures, a scripted
 * dialogue or a port where nobody listens.
 */
#include "core/run/MailingJournal.h"
#include "core/run/MailingRun.h"
#include "core/commandline/TerminalProgress.h"
#include "core/journal/SendJournal.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "../smtp/ScriptedServer.h"
#include "SmtpSink.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

Recipient person(int n, const QString &local = QStringLiteral("r"))
{
    Recipient p;
    p.Firstname = QStringLiteral("First%1").arg(n);
    p.Lastname = QStringLiteral("Last%1").arg(n);
    p.Email = QStringLiteral("%1%2@example.com").arg(local).arg(n);
    return p;
}

QList<Recipient> people(int count)
{
    QList<Recipient> list;
    for (int i = 0; i < count; ++i)
        list << person(i);
    return list;
}

// Port 0 lets the system choose a free port. The probe stops listening when it goes out of scope,
// so a connection to the returned number is refused until something else listens there.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The form in which log lines end with a recipient. The opening quote and the full address are
// part of it, so a search for recipient 1 does not also find recipient 11.
QString who(const Recipient &p)
{
    return QStringLiteral("\"%1 %2: %3\"").arg(p.Firstname, p.Lastname, p.Email);
}

// retrying_smtpd.py (aiosmtpd) on a port chosen before it starts, so that a run can meet the
// port closed first and the server later.
class RetryingServer
{
public:
    // The port is fixed here but nothing listens yet: server() can go into a job before start() is
    // called.
    RetryingServer() : m_port(closedPort()) {}
    ~RetryingServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // End of input on the process's standard input is the request to finish. Only a process
        // that still runs after 5 s is killed, and the second wait then collects it before the
        // QProcess is destroyed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Blocks until the script reports itself, for at most 10 s. True only if its first output
    // begins with "ready"; on a timeout the output is empty or incomplete and its error stream
    // goes to the test log.
    bool start()
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {TestSupport::sourceDir() + QStringLiteral("/tests/app/retrying_smtpd.py"), QString::number(m_port)});
        if (!m_process.waitForReadyRead(10000))
            qWarning() << m_process.readAllStandardError();
        // Kept rather than dropped: bytes read here are gone from the process, and delivered()
        // parses the whole collected output.
        m_out = m_process.readAllStandardOutput();
        return m_out.startsWith("ready");
    }
    bool started() const { return m_process.state() == QProcess::Running; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // "delivered <address>" lines so far.
    QStringList delivered()
    {
        // Appends what came since the last call and parses everything again, so the result is
        // cumulative. QProcess takes in new output while events are processed, so poll this with
        // QTRY_COMPARE rather than in a bare loop.
        m_out += m_process.readAllStandardOutput();
        QStringList lines;
        for (const QByteArray &line : m_out.split('\n')) {
            // The prefix with its blank is 10 bytes long, which is what mid(10) cuts off to leave
            // the address.
            if (line.startsWith("delivered "))
                lines << QString::fromUtf8(line.mid(10));
        }
        return lines;
    }

private:
    QProcess m_process;
    quint16 m_port;
    QByteArray m_out;
};

} // namespace

// A run whose delivery is not the classic one: parallel and reused connections through the
// delivery pool, the rate limit on a simulated clock, retries and the pause after failures.
class TestPooledRun : public QObject
{
    Q_OBJECT

    QStringList m_log;
    int m_ids = 0;
    // Milliseconds on the simulated clock. Only the Wait functions move it, so after a run it
    // holds the sum of all waits, which the retry test checks.
    qint64 m_simulated = 0;
    MailMessage m_message;
    // Shared by all the tests of this object. A callback set on it outlives the test that set it
    // unless that test removes it.
    SmtpClient m_client;

    // The common letter, without attachment or user name; tests that need these set them on the
    // returned job. The placeholders in subject and text let a test see whether they were filled
    // in.
    MailingJob job(const QString &server, const QList<Recipient> &recipients, const DeliveryOptions &delivery)
    {
        MailingJob j;
        j.Recipients = recipients;
        j.Subject = QStringLiteral("Offer for %%NAME%%");
        j.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe offer.\n");
        j.Query = QStringLiteral("select * from mailing");
        j.SenderName = QStringLiteral("Lettrovia Test");
        j.SenderAddress = QStringLiteral("sender@example.net");
        j.Server = server;
        j.Delivery = delivery;
        return j;
    }

    // Log, fixed Message-IDs and a simulated steady clock that waiting moves on.
    MailingRunSeams seams()
    {
        // The functions capture this test object, so the run that uses them must end before it
        // does. Tests that need another clock, wait or question replace that one member of the
        // returned copy.
        MailingRunSeams s;
        s.Log = [this](const QString &line) { m_log << line; };
        s.MessageId = [this](const QString &) { return QStringLiteral("Message-ID: <pool-%1@example.net>").arg(++m_ids); };
        s.Steady = [this] { return m_simulated; };
        // Returns at once and only moves the clock, which is why a limit of 100 an hour can be
        // tested in seconds. Steady must read the same variable, or a run would wait without its
        // time ever advancing.
        s.Wait = [this](qint64 ms) { m_simulated += ms; };
        return s;
    }

    // The log lines of one recipient, in order.
    QStringList linesOf(const Recipient &p) const
    {
        QStringList lines;
        for (int i = 0; i < m_log.size(); ++i) {
            if (m_log[i].endsWith(who(p))) {
                lines << m_log[i];
                // The reason stands on the line after the error and does not name the recipient,
                // so it can be found only by its position. The bounds check covers an error on the
                // very last line.
                if (m_log[i].startsWith(QStringLiteral("     Error sending: ")) && i + 1 < m_log.size())
                    lines << m_log[i + 1];
            }
        }
        return lines;
    }

private slots:
    // Qt Test calls this before every test function and every data row, all on the same object.
    // Without the reset, log sizes and the simulated time would include those of earlier tests.
    void init()
    {
        m_log.clear();
        m_ids = 0;
        m_simulated = 0;
        m_client.SetTimeOut(20);
    }

    // The journal of a pooled run: every recipient accepted once; the same letter again skips them all.
    void journalKnowsWhoHasIt()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        QTemporaryDir dir;
        SendJournal journal(dir.filePath(QStringLiteral("pool.journal")));
        DeliveryOptions delivery;
        delivery.Connections = 4;
        delivery.MessagesPerConnection = 10;
        const MailingJob j = job(sink.server(), people(40), delivery);
        {
            // The block ends the first run and its MailingJournal before the second pair is made,
            // so the second one can know the recipients only through the journal.
            MailingJournal mailing(journal, j);
            MailingRun run(j, m_client, m_message, seams());
            OutcomeRecorder recorded(run);
            run.SetJournal(&mailing, true);
            QVERIFY(run.Prepare());
            run.Run();
            QCOMPARE(run.Standing().Sent, 40);
            QCOMPARE(journal.Entries(mailing.Mailing(), {JournalState::Accepted}).size(), 40);
        }
        QVERIFY(sink.waitForMessages(40));
        // Built from the same job, which is what makes it the same mailing. The 40 accepted
        // entries then turn into 40 skipped recipients, already before Prepare.
        MailingJournal again(journal, j);
        MailingRun second(j, m_client, m_message, seams());
        second.SetJournal(&again, true);
        QCOMPARE(second.Skipped().size(), 40);
        QVERIFY(second.Prepare());
        second.Run();
        // Processes events for a moment so that a wrongly repeated message would have time to
        // arrive; comparing at once could miss it.
        QTest::qWait(200);
        QCOMPARE(sink.messages().size(), 40);
    }

    // Sessions build their messages side by side: each recipient gets the common attachment and
    // its own, never another's; one whose address is no mailbox and one whose file is missing
    // fail alone, the others arrive.
    void sessionsBuildEachTheirOwnMessage()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        TestSupport::ScratchFolder dir;
        const QString folder = dir.filePath(QStringLiteral("personal"));
        QVERIFY(QDir().mkpath(folder));
        constexpr int count = 60;
        constexpr int badAddress = 7;
        constexpr int missingFile = 13;
        QList<Recipient> recipients = people(count);
        // Each of the two failures has one cause: recipient 7 has its file but a bad address,
        // recipient 13 a good address but no file. The other 58 have both.
        for (int i = 0; i < count; ++i) {
            Recipient &p = recipients[i];
            p.ColumnNames = QStringList{QStringLiteral("File")};
            p.ColumnValues = QStringList{QStringLiteral("r%1.txt").arg(i)};
            if (i == badAddress)
                p.Email = QStringLiteral("no mailbox@");
            if (i == missingFile)
                continue;
            QFile f(folder + QStringLiteral("/r%1.txt").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("personal file of r" + QByteArray::number(i));
        }
        const QString common = dir.filePath(QStringLiteral("common.txt"));
        {
            QFile f(common);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the common price list");
        }
        DeliveryOptions delivery;
        delivery.Connections = 4;
        // Zero means no limit, so a session carries many messages in a row and anything left over
        // from the previous one would show.
        delivery.MessagesPerConnection = 0;
        MailingJob j = job(sink.server(), recipients, delivery);
        j.Attachment = common;
        j.AttachmentColumn = QStringLiteral("File");
        j.AttachmentFolder = folder;
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(run.Standing().Sent, count - 2);
        QCOMPARE(run.Standing().Failed, 2);
        QVERIFY(m_log.join(QLatin1Char('\n')).contains(QStringLiteral("Personal attachment not found")));
        QVERIFY(sink.waitForMessages(count - 2));
        QTest::qWait(200);
        QCOMPARE(sink.messages().size(), count - 2);
        for (const QByteArray &dump : sink.messages()) {
            const SmtpSink::Captured captured = SmtpSink::parse(dump);
            QCOMPARE(captured.rcptTo.size(), 1);
            const QByteArray to = captured.rcptTo.first();
            const int n = to.mid(2, to.indexOf('@') - 2).toInt();
            QVERIFY(n != badAddress && n != missingFile);
            QCOMPARE(to, "<r" + QByteArray::number(n) + "@example.com>");
            const QByteArray message = captured.message;
            // The personal file is expected in base64. Its fixed text is 18 bytes, which fill 24
            // characters exactly, so the number stands alone in the last group: 1 ends in "MQ==",
            // 12 in "MTI=". The file of r12 therefore cannot pass for that of r1.
            QVERIFY2(message.contains(QByteArray("personal file of r" + QByteArray::number(n)).toBase64()), to.constData());
            QVERIFY(message.contains("the common price list"));
            QCOMPARE(message.count("personal file of r"), 0);
            // Exactly two parts: the common file and one personal file. A third would mean that
            // another recipient's file got in.
            QCOMPARE(message.count("Content-Disposition: attachment"), 2);
        }
    }

    void parallelDeliversEachOnce_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("perConnection");
        // 16 connections of 50 messages carry only 800, so the 1,000 recipients force connections
        // to be closed and opened again during the run. The last row needs a new connection for
        // every message.
        QTest::newRow("16 connections, 50 messages each") << 16 << 50;
        QTest::newRow("16 connections, no limit") << 16 << 0;
        QTest::newRow("4 connections, one message each") << 4 << 1;
    }

    // 1,000 recipients: each reaches the server once, each has one "Sent to" line, the
    // messages are built as the classic run builds them.
    void parallelDeliversEachOnce()
    {
        QFETCH(int, connections);
        QFETCH(int, perConnection);
        SmtpSink sink;
        QVERIFY(sink.started());
        DeliveryOptions delivery;
        delivery.Connections = connections;
        delivery.MessagesPerConnection = perConnection;
        const QList<Recipient> recipients = people(1000);
        MailingRun run(job(sink.server(), recipients, delivery), m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        int done = 0;
        connect(&run, &MailingRun::recipientDone, this, [&done] { ++done; });
        int messagesComplete = 0;
        // The comparison adds 1 for a report of 100 percent and 0 for others, so the total counts
        // finished messages; a message reporting 100 twice would make it too large.
        connect(&run, &MailingRun::messageProgress, this, [&messagesComplete](int percent) { messagesComplete += percent == 100; });
        QVERIFY(run.Prepare());
        run.Run();

        QCOMPARE(done, 1000);
        QCOMPARE(messagesComplete, 1000);
        QCOMPARE(run.Standing().Sent, 1000);
        QCOMPARE(run.Standing().Failed, 0);
        QVERIFY(sink.waitForMessages(1000, 30000));
        QMap<QString, int> atServer;
        for (const QByteArray &dump : sink.messages()) {
            const SmtpSink::Captured mail = SmtpSink::parse(dump);
            QCOMPARE(mail.rcptTo.size(), 1);
            // A missing key starts at 0, so the value is the number of copies received. The angle
            // brackets are removed to make the key equal to Recipient::Email, which is looked up
            // below.
            ++atServer[QString::fromUtf8(mail.rcptTo.first()).remove(QLatin1Char('<')).remove(QLatin1Char('>'))];
            QVERIFY(mail.message.contains("Message-ID: <pool-"));
            QVERIFY(mail.message.contains("\nDate: "));
        }
        QCOMPARE(atServer.size(), 1000);
        for (const Recipient &p : recipients) {
            QCOMPARE(atServer.value(p.Email), 1);
            QCOMPARE(linesOf(p), QStringList{QStringLiteral("     Sent to: ") + who(p)});
        }
        // With parallel connections any recipient may arrive first, so the checks on this message
        // use only text that all of them share.
        const SmtpSink::Captured first = SmtpSink::parse(sink.messages().first());
        // The subject's placeholder is filled as in every run.
        QVERIFY(first.message.contains("\nSubject:  Offer for "));
        QVERIFY(!first.message.contains("%%NAME%%"));
        QVERIFY(first.message.contains("\n\nDear First"));
        QVERIFY(first.message.contains("Dear First"));
        QCOMPARE(m_log.mid(m_log.size() - 2), (QStringList{QStringLiteral("  OK - Operation successfull"), QString()}));
        // Four lines before the first recipient, one for each of the 1,000, and the two closing
        // lines: 1,006 in all. An additional line per connection or session would break this.
        QCOMPARE(m_log.size(), 4 + 1000 + 2);
    }

    // Cancel in the middle of a parallel run: it ends like the classic one, every accepted
    // message is at the server once, nothing is sent after the cancel came back.
    void cancelDuringParallelRun()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        DeliveryOptions delivery;
        delivery.Connections = 16;
        delivery.MessagesPerConnection = 0;
        QTemporaryDir dir;
        SendJournal journal(dir.filePath(QStringLiteral("cancel.journal")));
        const MailingJob j = job(sink.server(), people(1000), delivery);
        MailingJournal mailing(journal, j);
        MailingRun run(j, m_client, m_message, seams());
        run.SetJournal(&mailing, true);
        OutcomeRecorder recorded(run);
        // Cancel is called from inside the run's own signal, while other connections still have
        // messages under way. That is why more than 100 may have been sent by the end.
        connect(&run, &MailingRun::recipientDone, this, [&run](const RecipientOutcome &, const MailingStanding &s) {
            if (s.Sent == 100)
                run.Cancel();
        });
        QVERIFY(run.Prepare());
        run.Run();
        // The messages waiting for a connection, or for their text to go, when Cancel came are
        // pending again, not left "sending": a resume sends them.
        QCOMPARE(journal.Entries(mailing.Mailing(), {JournalState::Sending}).size(), 0);
        // Every recipient is either reported or pending, with no third group: after 112 outcomes,
        // 888 must still be pending.
        QCOMPARE(journal.Entries(mailing.Mailing(), {JournalState::Pending}).size(), 1000 - recorded.outcomes().size());

        QVERIFY(run.Canceled());
        QVERIFY(run.Standing().Sent >= 100);
        QVERIFY(recorded.outcomes().size() < 1000);
        QSet<int> seen;
        for (const RecipientOutcome &o : recorded.outcomes()) {
            QVERIFY(!seen.contains(o.Index));
            seen.insert(o.Index);
            // Canceled after its end of data went out, a message is uncertain.
            QVERIFY(o.Result == RecipientOutcome::Kind::Accepted || o.Result == RecipientOutcome::Kind::Canceled
                    || o.Result == RecipientOutcome::Kind::Uncertain);
        }
        // The sink's copies are read while events run, so the last accepted messages may show up
        // only after Run has returned.
        QTRY_VERIFY(sink.messages().size() >= run.Standing().Sent);
        QTest::qWait(200);
        // A message canceled while the server took it may be there too, never more than one per connection.
        QVERIFY(sink.messages().size() <= run.Standing().Sent + 16);
        QVERIFY(m_log.contains(QStringLiteral("  CANCELED - Mailing stopped by user")));
    }

    void rateLimitHoldsOnTheSimulatedClock_data()
    {
        QTest::addColumn<int>("perMinute");
        QTest::addColumn<int>("perHour");
        QTest::addColumn<int>("recipients");
        // When the last message may go, in ms from the start. With 120 a minute and 150
        // recipients, 120 go at 0 and the other 30 at 60,000; with 100 an hour and 120 recipients,
        // the last 20 go at 3,600,000.
        QTest::addColumn<qint64>("lastGoesAt");
        QTest::addColumn<QString>("firstWait");
        QTest::newRow("120 a minute") << 120 << 0 << 150 << qint64(60000)
                                      << QStringLiteral("Waiting for the rate limit: next message in 60 s");
        QTest::newRow("100 an hour") << 0 << 100 << 120 << qint64(3600000)
                                     << QStringLiteral("Waiting for the rate limit: next message in 3,600 s");
        // Both limits act in turn: 120 go at 0, 30 more at one minute, which makes 150 and fills
        // the hour, and the last 50 at 3,600,000. The first wait is therefore the minute's 60 s
        // although the run lasts an hour.
        QTest::newRow("both") << 120 << 150 << 200 << qint64(3600000)
                              << QStringLiteral("Waiting for the rate limit: next message in 60 s");
    }

    // No window of a minute or an hour holds more messages than the limit; at 30 s into a
    // limit of 120 a minute the first 120 are out and the rest wait, the status counting down.
    // A message's time is when the run handed it to the connections (its outcome's time, on
    // the simulated clock): a session may take it a moment later, when the clock has moved on.
    void rateLimitHoldsOnTheSimulatedClock()
    {
        QFETCH(int, perMinute);
        QFETCH(int, perHour);
        QFETCH(int, recipients);
        QFETCH(qint64, lastGoesAt);
        QFETCH(QString, firstWait);
        SmtpSink sink;
        QVERIFY(sink.started());
        DeliveryOptions delivery;
        delivery.Connections = 4;
        delivery.MessagesPerConnection = 0;
        delivery.PerMinute = perMinute;
        delivery.PerHour = perHour;
        const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(1798761600000, Qt::UTC);
        MailingRunSeams s = seams();
        // Outcome times come from this clock, the fixed start plus the simulated time. Subtracting
        // the start again gives the simulated millisecond at which a message was handed out.
        s.Clock = [this, epoch] { return epoch.addMSecs(m_simulated); };
        MailingRun run(job(sink.server(), people(recipients), delivery), m_client, m_message, s);
        OutcomeRecorder recorded(run);
        int starting = 0;
        QStringList waits;
        connect(&run, &MailingRun::recipientStarting, this, [&] { ++starting; });
        // Each wait as the dialog and the terminal show it: the time left is the limit's, not
        // the pace of the first messages that went at once.
        QList<std::pair<qint64, MailingStanding>> shown;
        connect(&run, &MailingRun::waiting, this, [&](const MailingStanding &st) { shown.append({m_simulated, st}); });
        connect(&run, &MailingRun::waitingForRateLimit, this,
                [&](qint64 ms) { waits << MailingRun::RateLimitWaitText(ms); });
        QVERIFY(run.Prepare());
        run.Run();

        QCOMPARE(run.Standing().Sent, recipients);
        QCOMPARE(starting, recipients);
        QCOMPARE(int(recorded.outcomes().size()), recipients);
        // Filled by recipient index because outcomes may come in order of completion. The -1 marks
        // a recipient without an outcome and must be gone afterwards.
        QList<qint64> handedOut(recipients, -1);
        for (const RecipientOutcome &o : recorded.outcomes())
            handedOut[o.Index] = epoch.msecsTo(o.When);
        QVERIFY(!handedOut.contains(-1));
        for (int i = 0; i < recipients; ++i) {
            if (i > 0)
                QVERIFY2(handedOut[i] >= handedOut[i - 1], qPrintable(QString::number(i)));
            // Compares each message with the one a full quota earlier, which covers every sliding
            // window and not just whole minutes: at 120 a minute, message 120 must go at least
            // 60,000 ms after message 0, message 121 after message 1.
            if (perMinute > 0 && i >= perMinute)
                QVERIFY2(handedOut[i] - handedOut[i - perMinute] >= 60000, qPrintable(QString::number(i)));
            if (perHour > 0 && i >= perHour)
                QVERIFY2(handedOut[i] - handedOut[i - perHour] >= 3600000, qPrintable(QString::number(i)));
        }
        QCOMPARE(handedOut.last(), lastGoesAt);
        QCOMPARE(waits.first(), firstWait);
        QCOMPARE(shown.size(), waits.size());
        for (const auto &[at, standing] : shown) {
            QCOMPARE(standing.Waiting, MailingStanding::Wait::RateLimit);
            // The time left is for the whole run, not for the next message. In the row with both
            // limits it is 3,600,000 at the start, while the text announces the next message in 60
            // s.
            QCOMPARE(standing.MsLeft, lastGoesAt - at);
        }
        QCOMPARE(shown.first().second.WaitText(), firstWait);
        QVERIFY(TerminalProgress::BarText(shown.first().second, 10).endsWith(firstWait));
        // The text for 30 s can appear only if the wait of a minute is split into shorter steps,
        // each reported; one single wait would give just the text for 60 s.
        if (perMinute == 120 && perHour == 0) {
            QCOMPARE(int(std::count_if(handedOut.begin(), handedOut.end(), [](qint64 at) { return at <= 30000; })), 120);
            QVERIFY(waits.contains(QStringLiteral("Waiting for the rate limit: next message in 30 s")));
        }
        QVERIFY(sink.waitForMessages(recipients, 20000));
    }

    // A server down at the first attempt, then 451 once, 451 always, 550 and 250: temporary
    // failures are tried again with a doubling delay, each attempt on its reason line; a 5xx
    // and an exhausted count are final; every message reaches the server once.
    void retriesOfTemporaryFailures()
    {
        RetryingServer server;
        DeliveryOptions delivery;
        delivery.Retries = 3;
        delivery.RetryDelay = 60;
        const Recipient later = person(1, QStringLiteral("later"));
        const Recipient always = person(2, QStringLiteral("always"));
        const Recipient refused = person(3, QStringLiteral("refused"));
        const Recipient fine = person(4, QStringLiteral("fine"));
        MailingRunSeams s = seams();
        bool startTried = false;
        // The first wait comes after all four recipients have met the closed port, so starting the
        // server here gives each of them exactly one refused connection. QVERIFY leaves only this
        // function, not the test; the flag is set before it so that a failed start is not repeated
        // and later waits still move the clock.
        s.Wait = [this, &server, &startTried](qint64 ms) {
            if (!startTried) {
                startTried = true;
                QVERIFY(server.start());
            }
            m_simulated += ms;
        };
        MailingRun run(job(server.server(), {later, always, refused, fine}, delivery), m_client, m_message, std::move(s));
        OutcomeRecorder recorded(run);
        QList<std::pair<qint64, MailingStanding>> shown;
        connect(&run, &MailingRun::waiting, this, [&](const MailingStanding &st) { shown.append({m_simulated, st}); });
        QVERIFY(run.Prepare());
        run.Run();

        // Nothing under way, the run waits for its retries and tells so, the time left counting
        // down to the last retry at the least.
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().second.Waiting, MailingStanding::Wait::Retry);
        QCOMPARE(shown.first().second.WaitText(), QStringLiteral("Waiting to try again: next attempt in 60 s"));
        for (const auto &[at, standing] : shown) {
            QCOMPARE(standing.Waiting, MailingStanding::Wait::Retry);
            // The run cannot be over before its next attempt, so the total time left may not be
            // shorter than the current wait.
            QVERIFY2(standing.MsLeft >= standing.WaitMs, qPrintable(QString::number(at)));
        }
        QCOMPARE(shown.first().second.MsLeft, qint64(60000));

        QCOMPARE(run.Standing().Sent, 2);
        QCOMPARE(run.Standing().Failed, 2);
        const QString error = QStringLiteral("     Error sending: ");
        const QString down = QStringLiteral("          Connection refused (ECONNREFUSED) by %1 \u2014 retry 1 of 3 in 1 min")
                                 .arg(server.server());
        QCOMPARE(linesOf(later), (QStringList{error + who(later), down, error + who(later),
                                              QStringLiteral("          451 4.7.1 Try again later \u2014 retry 2 of 3 in 2 min"),
                                              QStringLiteral("     Sent to: ") + who(later)}));
        // Three retries mean four attempts. The last reason has no retry text because the count is
        // used up, and the recipient becomes one of the two failures.
        QCOMPARE(linesOf(always), (QStringList{error + who(always), down, error + who(always),
                                               QStringLiteral("          451 4.7.1 Try again later \u2014 retry 2 of 3 in 2 min"),
                                               error + who(always),
                                               QStringLiteral("          451 4.7.1 Try again later \u2014 retry 3 of 3 in 4 min"),
                                               error + who(always), QStringLiteral("          451 4.7.1 Try again later")}));
        // The refused connection was temporary and is tried again; the 550 that follows is final
        // although two retries remain.
        QCOMPARE(linesOf(refused), (QStringList{error + who(refused), down, error + who(refused),
                                                QStringLiteral("          550 5.1.1 <refused3@example.com>: Recipient address rejected")}));
        QCOMPARE(linesOf(fine), (QStringList{error + who(fine), down, QStringLiteral("     Sent to: ") + who(fine)}));
        QCOMPARE(m_log.mid(m_log.size() - 2), (QStringList{QStringLiteral("  ERROR - 2 Errors while sending mail!"), QString()}));
        // The delays are 1, 2 and 4 minutes, so the last attempt is at minute 7. Recipients
        // waiting for the same retry share the wait; waiting for each separately would add up to
        // more.
        QCOMPARE(m_simulated, qint64(7 * 60000));

        // Keyed by recipient index, since retries change the order in which recipients finish: 1
        // is the one always answered 451, 2 the one refused with 550.
        QMap<int, RecipientOutcome> outcomes;
        for (const RecipientOutcome &o : recorded.outcomes())
            outcomes.insert(o.Index, o);
        QCOMPARE(outcomes.size(), 4);
        QCOMPARE(outcomes[1].Result, RecipientOutcome::Kind::Refused);
        QCOMPARE(outcomes[1].ReplyCode, 451);
        QCOMPARE(outcomes[2].ReplyCode, 550);
        QCOMPARE(outcomes[2].EnhancedCode, QStringLiteral("5.1.1"));
        QTRY_COMPARE(server.delivered().size(), 2);
        const QStringList delivered = server.delivered();
        // Compared as a set because the order of delivery is not fixed. The count of two above is
        // needed as well, as a set would hide a duplicate.
        QCOMPARE(QSet<QString>(delivered.begin(), delivered.end()), (QSet<QString>{later.Email, fine.Email}));
    }

    void pauseAfterFailuresInARow_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<int>("outcomes");
        QTest::addColumn<QList<int>>("asked");
        // Seven failures ask after the third and the sixth. The second question again says 3, not
        // 6, so the count starts afresh after a yes, and the seventh failure alone asks nothing.
        QTest::newRow("go on") << true << 7 << QList<int>{3, 3};
        QTest::newRow("stop") << false << 3 << QList<int>{3};
    }

    // After 3 failures in a row the run asks; No ends it as Cancel does.
    void pauseAfterFailuresInARow()
    {
        QFETCH(bool, goOn);
        QFETCH(int, outcomes);
        QFETCH(QList<int>, asked);
        DeliveryOptions delivery;
        delivery.PauseAfterFailures = 3;
        MailingRunSeams s = seams();
        QList<int> questions;
        s.GoOnAfterFailures = [&questions, goOn](int failures) {
            questions << failures;
            return goOn;
        };
        // Nobody listens there, so every recipient fails and no success breaks the row.
        const QString server = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        MailingRun run(job(server, people(7), delivery), m_client, m_message, std::move(s));
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();

        QCOMPARE(questions, asked);
        QCOMPARE(int(recorded.outcomes().size()), outcomes);
        QCOMPARE(run.Canceled(), !goOn);
        QCOMPARE(m_log.contains(QStringLiteral("  CANCELED - Mailing stopped by user")), !goOn);
        for (const RecipientOutcome &o : recorded.outcomes())
            QCOMPARE(o.Reason, QStringLiteral("Connection refused (ECONNREFUSED) by ") + server);
    }

    // A refused login stops the pooled run as it stops the classic one: the rest are not sent,
    // and no further login is tried.
    void refusedLoginStopsTheRun()
    {
        ScriptedServer server;
        // One session with a single login, answered with 535. The checks on the connection count
        // and on the password question show that the run opens no second one.
        server.setScript(QString::fromLatin1("S: 220 peer ready|C: *|S: 250-peer|S: 250-AUTH PLAIN|S: 250 8BITMIME|C: *|"
                                             "S: 535 5.7.8 Authentication credentials invalid|C: *|S: 221 Bye")
                             .split(QLatin1Char('|')));
        DeliveryOptions delivery;
        delivery.MessagesPerConnection = 0;
        // Retries are allowed on purpose: a refused login must end the run all the same and not be
        // tried again.
        delivery.Retries = 2;
        MailingJob j = job(server.address(), people(4), delivery);
        j.Username = QStringLiteral("alice");
        int asked = 0;
        m_client.OnPassword = [&asked](const QString &) {
            ++asked;
            return std::optional<QString>(QStringLiteral("secret"));
        };
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        // The function holds a reference to the local counter, while the client lives on into the
        // next tests.
        m_client.OnPassword = nullptr;

        QCOMPARE(asked, 1);
        QCOMPARE(server.connections(), 1);
        QCOMPARE(run.LoginRefusal(), QStringLiteral("535 5.7.8 Authentication credentials invalid"));
        // All four recipients get an outcome, though only the first reached the login: it carries
        // the 535, and the rest follow in list order as not tried.
        QCOMPARE(int(recorded.outcomes().size()), 4);
        QCOMPARE(recorded.outcomes().first().Result, RecipientOutcome::Kind::Refused);
        QCOMPARE(recorded.outcomes().first().ReplyCode, 535);
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(recorded.outcomes()[i].Result, RecipientOutcome::Kind::NotTried);
            QCOMPARE(recorded.outcomes()[i].Index, i);
        }
        QVERIFY(!run.Canceled());
        QVERIFY(m_log.contains(QStringLiteral("  STOPPED - The mail server refused the login: 535 5.7.8 Authentication credentials invalid")));
        QVERIFY(!m_log.contains(QStringLiteral("  CANCELED - Mailing stopped by user")));
    }

    // The retry delay doubles; its text rounds up to seconds, minutes or whole hours.
    void retryText_data()
    {
        QTest::addColumn<int>("retry");
        QTest::addColumn<QString>("text");
        // From a first delay of 30 s the rows give 30 s, 60 s, 240 s, 3,840 s and 7,680 s. The
        // last two are 64 and 128 minutes, no whole number of hours, so the text stays in minutes.
        QTest::newRow("first") << 1 << QStringLiteral("451 x \u2014 retry 1 of 12 in 30 s");
        QTest::newRow("second") << 2 << QStringLiteral("451 x \u2014 retry 2 of 12 in 1 min");
        QTest::newRow("fourth") << 4 << QStringLiteral("451 x \u2014 retry 4 of 12 in 4 min");
        QTest::newRow("eighth") << 8 << QStringLiteral("451 x \u2014 retry 8 of 12 in 64 min");
        QTest::newRow("ninth") << 9 << QStringLiteral("451 x \u2014 retry 9 of 12 in 128 min");
    }
    void retryText()
    {
        QFETCH(int, retry);
        QFETCH(QString, text);
        QCOMPARE(MailingRun::RetryText(QStringLiteral("451 x"), retry, 12, PooledDeliveryDelay(30, retry)), text);
    }

private:
    // Delay in ms before a retry counted from 1: (30, 9) gives 30,000 << 8 = 7,680,000, or 128
    // minutes. The multiplication binds before the shift, and the cast keeps both in 64 bits. A
    // retry of 0 would shift by a negative count, which is undefined.
    static qint64 PooledDeliveryDelay(int first, int retry) { return qint64(first) * 1000 << (retry - 1); }
};

// Supplies main with a QCoreApplication: sockets, processes and timed waits need its event
// handling, but no display is required.
QTEST_GUILESS_MAIN(TestPooledRun)
#include "test_pooled_run.moc"
