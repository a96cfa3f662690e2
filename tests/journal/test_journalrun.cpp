/*
 * Runs whole mailings against local SMTP servers and checks that the server, the journal, the log
 * and the summary agree on who got what. The journal tests build a job, open a SendJournal on a
 * scratch file, wrap both in a MailingJournal, pass that to a MailingRun with SetJournal, and call
 * Prepare before Run. The crash test starts a helper program instead, so that it can be killed
 * without taking the test down. The write-back tests set no journal and hand the run a callback
 * through its seams. The fixture's message, client and log are shared by all tests; init() clears
 * the log between them.
 */
#include "core/journal/FailureReport.h"
#include "core/run/MailingJournal.h"
#include "core/run/MailingRun.h"
#include "core/recipients/WriteBack.h"
#include "core/mail/MailMessage.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/smtp/SmtpClient.h"

#include "../smtp/ScriptedServer.h"
#include "PythonSmtpServer.h"
#include "SmtpSink.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QtTest>

#include <optional>

namespace {

using TestSupport::person;


// The helper has to be built into the same folder as this test. The crash test checks that the
// file exists before it starts any process.
QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/journal_run_helper");
}

// The recipient addresses of every message a sink captured, counted.
QHash<QString, int> deliveries(const SmtpSink &sink)
{
    // Keys are lower-case addresses without angle brackets, so they can be compared directly with
    // the journal's addresses. A recipient who was sent two messages counts 2, which is what the
    // duplicate checks look for.
    QHash<QString, int> count;
    for (const QByteArray &dump : sink.messages()) {
        for (const QByteArray &rcpt : SmtpSink::parse(dump).rcptTo)
            ++count[QString::fromLatin1(rcpt).remove(QLatin1Char('<')).remove(QLatin1Char('>')).trimmed().toLower()];
    }
    return count;
}

} // namespace

// The send journal in a mailing run: crash safety against real servers, resume, failure report
// and retry, write-back to real data sources.
class TestJournalRun : public QObject
{
    Q_OBJECT

    MailMessage m_message;
    // Each run gets this client and m_message. The runs are locals of the tests, so both members
    // outlive them.
    SmtpClient m_client;
    // Filled line by line through seams(). Some tests read it by position, so lines left over from
    // another test would shift their indexes.
    QStringList m_log;

    // Sender, subject and text are fixed because they decide which mailing the journal opens.
    // Server and recipients may differ between calls and the same mailing is still found, as the
    // crash test relies on when it passes neither.
    MailingJob job(const QString &server, const QList<Recipient> &recipients)
    {
        MailingJob j;
        j.Recipients = recipients;
        j.Subject = QStringLiteral("Offer");
        j.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nthe offer.\n");
        j.Query = QStringLiteral("select * from mailing");
        j.SenderAddress = QStringLiteral("sender@example.net");
        j.Server = server;
        return j;
    }

    // The lambda captures this, so the fixture has to outlive the run. Tests that need a clock, a
    // wait or a write-back set those on the returned copy.
    MailingRunSeams seams()
    {
        MailingRunSeams s;
        s.Log = [this](const QString &line) { m_log << line; };
        return s;
    }

    // The order matters: the first and third are ordinary recipients, the middle one is the
    // address that the refusing server turns down. Bob's last name holds a comma and quotes so
    // that the CSV report has to quote and double them.
    QList<Recipient> three()
    {
        return {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com")),
                person(QStringLiteral("Bob"), QStringLiteral("Two, \"Jr.\""), QStringLiteral("refused@example.com")),
                person(QStringLiteral("Cy"), QStringLiteral("Three"), QStringLiteral("three@example.com"))};
    }

private slots:
    // Qt Test calls this before each test function and again before each data row.
    void init()
    {
        m_log.clear();
        m_client.SetTimeOut(20);
    }

    // A run of 400 killed with SIGKILL several times, once while the server holds its reply to
    // the end of data: resumed runs deliver to everyone exactly once, counted at the servers;
    // only the one whose reply never came is left uncertain, and is reported as such. Over
    // parallel connections a kill leaves at most one uncertain recipient per connection.
    void killedRunsResumeWithoutDuplicates_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("recipients"); // enough for the kills to fall inside the runs
        QTest::newRow("one message per connection") << 0 << 400;
        QTest::newRow("4 reused connections") << 4 << 4000;
    }
    // One journal file passes through three stages: a run killed while its server withholds the
    // reply, five runs killed at random moments, and a last run left to finish. Only then are the
    // journal's entries compared with what both servers received.
    void killedRunsResumeWithoutDuplicates()
    {
        QFETCH(int, connections);
        QFETCH(int, recipients);
        QStringList delivery;
        // For 0 the argument is left out, so the helper delivers in its default way.
        if (connections > 0)
            delivery << QString::number(connections);
        TestSupport::ScratchFolder dir;
        const QString journalPath = dir.filePath(QStringLiteral("lettrovia.journal"));
        QVERIFY(QFile::exists(helperPath()));

        // Killed between the end of data and the reply.
        ScriptedServer holding;
        // The script ends after the message data with no reply line, so the helper has sent
        // everything and can only wait. That is the one moment at which nobody can tell whether
        // the message was taken.
        holding.setScript({QStringLiteral("S: 220 hold.example ESMTP"), QStringLiteral("C: *"), QStringLiteral("S: 250 hold.example"),
                           QStringLiteral("C: *"), QStringLiteral("S: 250 ok"), QStringLiteral("C: *"), QStringLiteral("S: 250 ok"),
                           QStringLiteral("C: DATA"), QStringLiteral("S: 354 go ahead"), QStringLiteral("D:")});
        {
            QProcess helper;
            helper.start(helperPath(), {journalPath, holding.address(), QString::number(recipients)});
            QVERIFY(helper.waitForStarted());
            // Killing before the data has arrived would test something else: the first recipient
            // might then never have been sent to, and the checks on r0001 below would have no
            // ground.
            QTRY_VERIFY_WITH_TIMEOUT(holding.data().size() == 1, 20000);
            helper.kill();
            // The process must be gone before the next one opens the same journal, otherwise two
            // of them could work on the file at once.
            QVERIFY(helper.waitForFinished());
        }

        SmtpSink sink;
        QVERIFY(sink.started());
        // Starts at 1 for the helper killed above at the holding server.
        int kills = 1;
        // A run takes about half a second here: the kills fall anywhere in it.
        for (int round = 0; round < 5; ++round) {
            QProcess helper;
            helper.start(helperPath(), QStringList{journalPath, sink.server(), QString::number(recipients)} + delivery);
            QVERIFY(helper.waitForStarted());
            // The upper bound is exclusive, so the pause is 40 to 299 ms.
            QTest::qWait(int(QRandomGenerator::global()->bounded(40, 300)));
            // A helper that finished within the pause is not counted, since it left no message in
            // flight. Counting a kill that came just too late would only loosen the limit checked
            // below.
            if (helper.state() == QProcess::Running) {
                helper.kill();
                ++kills;
                QVERIFY(helper.waitForFinished());
            }
        }
        QProcess last;
        // Same arguments as the killed runs, but left undisturbed for up to two minutes. It has to
        // bring every recipient still open to an end.
        last.start(helperPath(), QStringList{journalPath, sink.server(), QString::number(recipients)} + delivery);
        QVERIFY(last.waitForFinished(120000));
        QCOMPARE(last.exitCode(), 0);
        const QString lastLog = QString::fromUtf8(last.readAllStandardOutput());
        // The first recipient never got a reply, yet is skipped like one who was accepted: an
        // uncertain delivery is not repeated.
        QVERIFY(lastLog.contains(QStringLiteral("     Skipped, sent before: \"R 1: r0001@example.com\"")));

        SendJournal journal(journalPath);
        // The helper must use the same sender, subject and text as job(). Otherwise this would
        // open a different mailing without entries, and the size check below would fail.
        MailingJob j = job(QString(), {});
        j.Query.clear();
        MailingJournal mailing(journal, j);
        const QList<JournalEntry> entries = journal.Entries(mailing.Mailing());
        QCOMPARE(entries.size(), recipients);
        QHash<QString, int> delivered = deliveries(sink);
        // Adds the copy that the holding server received. Had a resumed run sent r0001 again to
        // the sink, the count would be 2 and the check for uncertain entries would fail.
        delivered[QStringLiteral("r0001@example.com")] += int(holding.data().size());
        QStringList uncertain;
        for (const JournalEntry &e : entries) {
            if (e.State == JournalState::Uncertain) {
                uncertain << e.Address;
                // An uncertain recipient may have received the message or not, so 0 and 1 are both
                // right; 2 never is.
                QVERIFY2(delivered.value(e.Address) <= 1, qPrintable(e.Address));
            } else {
                QCOMPARE(e.State, JournalState::Accepted);
                QVERIFY2(delivered.value(e.Address) == 1,
                         qPrintable(QStringLiteral("%1 received %2 copies").arg(e.Address).arg(delivered.value(e.Address))));
            }
        }
        QVERIFY(uncertain.contains(QStringLiteral("r0001@example.com")));
        qInfo("%d kills, %d uncertain", kills, int(uncertain.size()));
        // The first kill hit a single connection and leaves one uncertain. Each later kill can
        // leave one for each connection: with 4 connections and 6 kills the limit is 1 + 5 * 4 =
        // 21. For the row with 0 connections qMax makes the factor 1, so 6 kills allow 6.
        QVERIFY2(uncertain.size() <= 1 + (kills - 1) * qMax(1, connections),
                 qPrintable(QStringLiteral("%1 uncertain after %2 kills").arg(uncertain.size()).arg(kills)));
        // The failure report names them.
        const QList<JournalEntry> failures = mailing.Failures();
        // The loop above has shown that each entry is either accepted or uncertain, so the
        // failures can only be the uncertain ones.
        QCOMPARE(failures.size(), uncertain.size());
        // After a run that ended normally nothing may still wait or be marked as under way.
        QVERIFY(!journal.Entries(mailing.Mailing(), {JournalState::Pending, JournalState::Sending}).size());
    }

    // The journal's view of one run with a refusal: states, replies, resume, retry and the CSV
    // report read back by Python's csv module.
    void runRecordsOutcomesAndResumes()
    {
        PythonSmtpServer refusing(QStringLiteral("tests/app/refusing_smtpd.py"));
        QVERIFY(refusing.started());
        TestSupport::ScratchFolder dir;
        SendJournal journal(dir.filePath(QStringLiteral("lettrovia.journal")));
        const MailingJob j = job(refusing.server(), three());
        {
            MailingJournal mailing(journal, j);
            // The mailing is new to this journal, so there is nothing to ask the user about yet.
            QVERIFY(!mailing.Before(j.Recipients).Any());
            MailingRun run(j, m_client, m_message, seams());
            OutcomeRecorder recorded(run);
            run.SetJournal(&mailing, true);
            QVERIFY(run.Prepare());
            run.Run();
            QCOMPARE(run.SummaryText(), QStringLiteral("2 sent, 1 failed"));
        }
        // A fresh MailingJournal on the same journal, so the checks read what was stored and not
        // what the first object remembered from its run.
        MailingJournal mailing(journal, j);
        const QList<JournalEntry> entries = journal.Entries(mailing.Mailing());
        QCOMPARE(entries.size(), 3);
        // The entries come back in the order of the recipient list. The server's reply is kept as
        // the reason for accepted entries too, not only for refusals.
        QCOMPARE(entries[0].State, JournalState::Accepted);
        QVERIFY2(entries[0].Reason.startsWith(QLatin1String("250")), qPrintable(entries[0].Reason));
        QVERIFY(entries[0].Time.isValid());
        QCOMPARE(entries[1].State, JournalState::Refused);
        QCOMPARE(entries[1].Reason, QStringLiteral("550 5.1.1 <refused@example.com>: Recipient address rejected"));

        const MailingJournal::SentBefore before = mailing.Before(j.Recipients);
        QCOMPARE(before.Accepted, 2);
        QCOMPARE(before.Recipients, 3);
        // Only the start and the end of the question are compared, because the date in between
        // depends on when the test runs. The numbers come from the run above: 2 accepted out of 3
        // leaves 1.
        QVERIFY(MailingJournal::ResumeQuestion(before).startsWith(
            QStringLiteral("2 of 3 recipients already received this mailing on ")));
        QVERIFY(MailingJournal::ResumeQuestion(before).endsWith(QStringLiteral(". Send only to the other 1?")));
        QCOMPARE(mailing.ToRetry(j.Recipients).size(), 1);
        QCOMPARE(mailing.ToRetry(j.Recipients).first().Email, QStringLiteral("refused@example.com"));

        // Resumed: the two who have it are skipped with a line each, the refused one is tried again.
        m_log.clear();
        MailingRun resumed(j, m_client, m_message, seams());
        resumed.SetJournal(&mailing, true);
        // The two accepted recipients are already out of the total before Prepare is called: 3 - 2
        // = 1.
        QCOMPARE(resumed.Standing().Total, 1);
        QVERIFY(resumed.Prepare());
        resumed.Run();
        QCOMPARE(m_log.mid(4, 3), (QStringList{QStringLiteral("     Skipped, sent before: \"Ann One: one@example.com\""),
                                               QStringLiteral("     Skipped, sent before: \"Cy Three: three@example.com\""),
                                               QStringLiteral("     Error sending: \"Bob Two, \"Jr.\": refused@example.com\"")}));

        // Another mail text is another mailing: nobody has had it.
        MailingJob changed = j;
        changed.MailText += QStringLiteral("P.S.\n");
        // The text is part of what identifies a mailing, so the added line opens a new one in the
        // same journal file.
        QVERIFY(!MailingJournal(journal, changed).Before(j.Recipients).Any());
        // A corrected statement is still the same mailing.
        MailingJob corrected = j;
        corrected.Query = QStringLiteral("select * from mailing where 1 = 1");
        // The query is not part of it, so both accepted entries are found again.
        QCOMPARE(MailingJournal(journal, corrected).Before(j.Recipients).Accepted, 2);

        const QString csvPath = dir.filePath(QStringLiteral("failures.csv"));
        {
            // The block closes the file, and so writes out what is buffered, before Python opens
            // it.
            QFile f(csvPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(FailureReport::Csv(mailing.Failures()));
        }
        QProcess py;
        // The report is read by an independent CSV parser, so a mistake in our quoting cannot be
        // hidden by the same mistake in reading. newline='' leaves line breaks inside fields to
        // the csv module.
        py.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv, json, sys\n"
                                                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                                       "    print(json.dumps(list(csv.reader(f))))\n"),
                  csvPath});
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        // The header and one row: accepted recipients do not appear in the report.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toArray().toVariantList(),
                 (QVariantList{"address", "first name", "last name", "info", "state", "reason", "time"}));
        const QVariantList row = rows[1].toArray().toVariantList();
        // Bob's last name has to come back as one field with its comma and single quotes intact.
        // The info field is empty, and the time is checked apart because it varies.
        QCOMPARE(row.mid(0, 6), (QVariantList{"refused@example.com", "Bob", "Two, \"Jr.\"", "", "refused",
                                              "550 5.1.1 <refused@example.com>: Recipient address rejected"}));
        QVERIFY(QDateTime::fromString(row[6].toString(), Qt::ISODate).isValid());
    }

    // The line breaks after the end of data, before the reply: the recipient is uncertain, in
    // the failure report, not sent again by the retry, and skipped by a resumed run.
    void brokenAfterEndOfDataIsUncertain()
    {
        ScriptedServer breaking;
        // Like the script in the crash test, but the X: at the end breaks the connection instead
        // of leaving the client to wait.
        breaking.setScript({QStringLiteral("S: 220 brk.example ESMTP"), QStringLiteral("C: *"), QStringLiteral("S: 250 brk.example"),
                            QStringLiteral("C: *"), QStringLiteral("S: 250 ok"), QStringLiteral("C: *"), QStringLiteral("S: 250 ok"),
                            QStringLiteral("C: DATA"), QStringLiteral("S: 354 go ahead"), QStringLiteral("D:"), QStringLiteral("X:")});
        TestSupport::ScratchFolder dir;
        SendJournal journal(dir.filePath(QStringLiteral("lettrovia.journal")));
        const QList<Recipient> one{three()[0]};
        const MailingJob j = job(breaking.address(), one);
        MailingJournal mailing(journal, j);
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        run.SetJournal(&mailing, true);
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(recorded.outcomes().first().Result, RecipientOutcome::Kind::Uncertain);
        QCOMPARE(run.SummaryText(), QStringLiteral("0 sent, 0 failed, 1 uncertain"));
        // Exactly one message reached the server, so the break was not answered with a second
        // attempt.
        QCOMPARE(breaking.data().size(), 1);
        const QList<JournalEntry> failures = mailing.Failures();
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().State, JournalState::Uncertain);
        QVERIFY(!failures.first().Reason.isEmpty());
        // Failures() and ToRetry() differ here on purpose: the report lists the uncertain
        // recipient for a person to decide on, while the retry takes only those who surely did not
        // get the message.
        QVERIFY(mailing.ToRetry(one).isEmpty());
        const MailingJournal again(journal, j);
        QCOMPARE(again.Before(one).Uncertain.size(), 1);
        // HasHad() counts an uncertain recipient as one who has had the mailing, which is what
        // makes a resumed run skip them.
        QVERIFY(again.HasHad(one.first()));
    }

    // The row names are also handed to the server as its seed, so renaming a row changes which
    // recipients meet a fault. The rows with retries demand that every message not lost after its
    // data arrives; those without accept failures at the points of a fault.
    void lostRepliesAreNeverSentTwice_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<int>("perConnection");
        QTest::addColumn<int>("retries");
        QTest::newRow("one message per connection") << 1 << 1 << 0;
        QTest::newRow("one message per connection, retries on") << 1 << 1 << 3;
        QTest::newRow("one reused connection") << 1 << 0 << 0;
        QTest::newRow("reused connections, retries on") << 1 << 20 << 3;
        QTest::newRow("2 parallel connections") << 2 << 1 << 0;
        QTest::newRow("8 connections of 20 messages, retries on") << 8 << 20 << 3;
    }

    // A server that drops connections at seeded points: after reading a message's end of data
    // (the reply lost), at RCPT TO (before any of the message went out), or answering 451 to the
    // end of data. In every delivery mode each recipient is at the server at most once; each
    // whose reply was lost is uncertain in the outcome, the log's reason line, the summary, the
    // journal and the failure report, and is never sent again; only the others are retried.
    void lostRepliesAreNeverSentTwice()
    {
        QFETCH(int, connections);
        QFETCH(int, perConnection);
        QFETCH(int, retries);
        constexpr int count = 160;
        // The seed is the row's name: every run of a row meets the same faults.
        PythonSmtpServer server(QStringLiteral("tests/app/dropping_smtpd.py"),
                                {QString::fromLatin1(QTest::currentDataTag()), QStringLiteral("0.15"), QStringLiteral("0.1"),
                                 QStringLiteral("0.1")});
        QVERIFY(server.started());
        TestSupport::ScratchFolder dir;
        SendJournal journal(dir.filePath(QStringLiteral("lettrovia.journal")));
        QList<Recipient> recipients;
        for (int i = 0; i < count; ++i)
            recipients << person(QStringLiteral("R"), QString::number(i), QStringLiteral("r%1@example.com").arg(i));
        MailingJob j = job(server.server(), recipients);
        j.Delivery.Connections = connections;
        j.Delivery.MessagesPerConnection = perConnection;
        j.Delivery.Retries = retries;
        MailingRunSeams s = seams();
        // Pauses before a retry only add to this number, so they cost no real time. Steady and
        // Wait must be replaced together: a run that read the real clock would not see its waits
        // pass. The lambdas hold a reference, so the variable is declared before the run.
        qint64 simulated = 0;
        s.Steady = [&simulated] { return simulated; };
        s.Wait = [&simulated](qint64 ms) { simulated += ms; };
        MailingJournal mailing(journal, j);
        MailingRun run(j, m_client, m_message, s);
        OutcomeRecorder recorded(run);
        run.SetJournal(&mailing, true);
        QVERIFY(run.Prepare());
        run.Run();

        // Counts copies, while the three sets below only note that a fault happened to an address.
        QHash<QString, int> kept;
        QSet<QString> droppedAfter, droppedBefore, refused;
        for (const QString &line : server.said()) {
            const QString address = line.section(QLatin1Char(' '), 1);
            if (line.startsWith(QLatin1String("kept ")))
                ++kept[address];
            else if (line.startsWith(QLatin1String("dropped-after ")))
                droppedAfter << address;
            else if (line.startsWith(QLatin1String("dropped-before ")))
                droppedBefore << address;
            else if (line.startsWith(QLatin1String("refused ")))
                refused << address;
        }
        // If one kind of fault had not occurred, the checks below would pass without having tested
        // it.
        QVERIFY(!droppedAfter.isEmpty() && !droppedBefore.isEmpty() && !refused.isEmpty());
        QCOMPARE(recorded.outcomes().size(), count);
        QHash<QString, JournalEntry> entries;
        for (const JournalEntry &e : journal.Entries(mailing.Mailing()))
            entries.insert(e.Address, e);
        // Joined into one text because the check below looks for a name and its reason on two
        // successive lines.
        const QString log = m_log.join(QLatin1Char('\n'));
        int accepted = 0;
        for (const RecipientOutcome &o : recorded.outcomes()) {
            const QString &address = o.Person.Email;
            const QString who = o.Person.Quoted();
            QVERIFY2(kept.value(address) <= 1, qPrintable(QStringLiteral("%1 received %2 copies").arg(address).arg(kept.value(address))));
            // The server read this message to its end but the reply was lost. That has to show the
            // same way in outcome, journal and log, and the checks further down do not apply.
            if (droppedAfter.contains(address)) {
                QVERIFY2(o.Result == RecipientOutcome::Kind::Uncertain, qPrintable(address));
                QCOMPARE(entries.value(address).State, JournalState::Uncertain);
                QVERIFY(log.contains(QStringLiteral("     Error sending: ") + who + QStringLiteral("\n          ")
                                     + MailingRun::UncertainText(QStringLiteral("Connection closed by server"))));
                QVERIFY(!log.contains(QStringLiteral("     Sent to: ") + who));
                continue;
            }
            // Only a break before the end of data or a 451 to it is tried again, and then arrives once.
            QCOMPARE(kept.value(address), o.Result == RecipientOutcome::Kind::Accepted ? 1 : 0);
            // With retries on, nobody outside the lost replies may fail. Without them only a
            // recipient who met a fault may: someone whose neighbour's connection broke must still
            // be served.
            if (retries > 0 || (!droppedBefore.contains(address) && !refused.contains(address)))
                QVERIFY2(o.Result == RecipientOutcome::Kind::Accepted, qPrintable(address + QLatin1Char(' ') + o.Reason));
            // Anything but accepted or refused has to stand as failed. An uncertain outcome for
            // which the server lost no reply would therefore be caught here.
            QCOMPARE(entries.value(address).State,
                     o.Result == RecipientOutcome::Kind::Accepted  ? JournalState::Accepted
                     : o.Result == RecipientOutcome::Kind::Refused ? JournalState::Refused
                                                                   : JournalState::Failed);
            // The comparison adds 1 or 0.
            accepted += o.Result == RecipientOutcome::Kind::Accepted;
        }
        QCOMPARE(run.Standing().Uncertain, int(droppedAfter.size()));
        QCOMPARE(run.Standing().Sent, accepted);
        // The three numbers have to add up to the 160 recipients: with 130 accepted and 24 replies
        // lost, 6 are reported as failed.
        QCOMPARE(run.SummaryText(), QStringLiteral("%1 sent, %2 failed, %3 uncertain")
                                        .arg(accepted)
                                        .arg(count - accepted - droppedAfter.size())
                                        .arg(droppedAfter.size()));
        // "Send again to failed recipients" leaves them out; the failure report names them.
        for (const Recipient &p : mailing.ToRetry(recipients))
            QVERIFY(!droppedAfter.contains(p.Email));
        int reported = 0;
        for (const JournalEntry &e : mailing.Failures())
            reported += e.State == JournalState::Uncertain;
        // The failure report also holds the plain failures, so only its uncertain entries are
        // counted against the server's list.
        QCOMPARE(reported, int(droppedAfter.size()));
    }

    // A journal that cannot be written stops the run before the end of data: nothing is sent
    // that the journal does not know about.
    void journalFailureStopsTheRun()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        TestSupport::ScratchFolder dir;
        const QString path = dir.filePath(QStringLiteral("lettrovia.journal"));
        SendJournal journal(path);
        const MailingJob j = job(sink.server(), three());
        MailingJournal mailing(journal, j);
        MailingRun run(j, m_client, m_message, seams());
        OutcomeRecorder recorded(run);
        run.SetJournal(&mailing, true);
        // Prepare comes before the lock is taken, so the error has to arise in Run, when the
        // journal is written during sending.
        QVERIFY(run.Prepare());
        // Another connection holds the write lock past the busy time-out.
        QProcess locker;
        locker.start(QStringLiteral("sqlite3"), {path});
        QVERIFY(locker.waitForStarted());
        // The SELECT is there for its output. The shell works through its input in order, so once
        // something can be read the BEGIN has been dealt with; without that wait the run could get
        // ahead of the lock.
        locker.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QVERIFY(locker.waitForReadyRead(10000));
        QVERIFY_THROWS_EXCEPTION(EJournalError, run.Run());
        // The end of its input makes the shell exit, which drops the open transaction and its
        // lock.
        locker.closeWriteChannel();
        locker.waitForFinished(10000);
        // Leaves time for a message still on its way to reach the sink, so that the count of 0 is
        // not taken too early.
        QTest::qWait(300);
        QCOMPARE(sink.messages().size(), 0);
    }

    // Both names must be set up as ODBC data sources on the machine that runs the test.
    void writeBackChangesOnlyItsRow_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::newRow("sqlite") << QStringLiteral("TestSQLite");
        QTest::newRow("postgres") << QStringLiteral("TestPostgres");
    }

    // The address is bound, never pasted: quotes and semicolons change only their own row.
    void writeBackChangesOnlyItsRow()
    {
        QFETCH(QString, dataSource);
        OdbcConnection db;
        db.SetDataSource(dataSource);
        // The database can outlive the test, so a random name from 0 to 999999 keeps runs from
        // meeting each other's table.
        const QString table = QStringLiteral("writeback_%1").arg(QRandomGenerator::global()->bounded(1000000));
        // Each row comes back as one string with its two columns joined by a bar, the form that
        // the comparison at the end expects.
        auto exec = [&db](const QString &sql, const QStringList &values = {}) {
            return TestSupport::firstTwoColumns(db, sql, values);
        };
        // A quoted local part may hold quotes' neighbours and semicolons and still be an address.
        const QString hostile = QStringLiteral("\"o'brien; DELETE FROM %1; --\"@example.com").arg(table);
        exec(QStringLiteral("CREATE TABLE %1 (EMail VARCHAR(255), sent_at VARCHAR(40))").arg(table));
        // An ordinary address, the one with a DELETE naming this very table, and the bare
        // beginning of it. If the address were pasted into the statement, its quote would end the
        // string early and these rows would show the damage.
        for (const QString &address : {QStringLiteral("plain@example.com"), hostile, QStringLiteral("o'brien")})
            exec(QStringLiteral("INSERT INTO %1 (EMail, sent_at) VALUES (?, '')").arg(table), {address});

        SmtpSink sink;
        QVERIFY(sink.started());
        // The order of the two placeholders is fixed: first the time, then the address.
        WriteBack writeBack(db, QStringLiteral("UPDATE %1 SET sent_at = ? WHERE EMail = ?").arg(table));
        MailingRunSeams s = seams();
        s.WriteBack = [&writeBack](const QDateTime &when, const QString &address) { writeBack.Record(when, address); };
        const QDateTime when(QDate(2026, 12, 22), QTime(9, 30, 15));
        // A fixed clock makes the stored value predictable, here 2026-12-22 09:30:15.
        s.Clock = [when] { return when; };
        MailingRun run(job(sink.server(), {person(QStringLiteral("O"), QStringLiteral("B"), hostile)}), m_client, m_message, s);
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        QVERIFY2(run.SummaryText() == QStringLiteral("1 sent, 0 failed"), qPrintable(m_log.join(QLatin1Char('\n'))));
        const QStringList rows = exec(QStringLiteral("SELECT EMail, sent_at FROM %1 ORDER BY EMail").arg(table));
        // Dropped before the comparison, because a QCOMPARE that fails returns at once and would
        // leave the table behind.
        exec(QStringLiteral("DROP TABLE %1").arg(table));
        QCOMPARE(rows, (QStringList{hostile + QStringLiteral("|2026-12-22 09:30:15"), QStringLiteral("o'brien|"),
                                    QStringLiteral("plain@example.com|")}));
        QVERIFY(!m_log.join(QLatin1Char('\n')).contains(QStringLiteral("Write-back failed")));
    }

    // A write-back that fails is logged after the "Sent to" line; the run goes on.
    void failingWriteBackStopsNothing()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        OdbcConnection db;
        db.SetDataSource(QStringLiteral("TestSQLite"));
        // The missing table may only matter once an address is recorded, since the object is built
        // here, outside the run.
        WriteBack writeBack(db, QStringLiteral("UPDATE no_such_table SET sent_at = ? WHERE EMail = ?"));
        MailingRunSeams s = seams();
        s.WriteBack = [&writeBack](const QDateTime &when, const QString &address) { writeBack.Record(when, address); };
        MailingRun run(job(sink.server(), {three()[0], three()[2]}), m_client, m_message, s);
        OutcomeRecorder recorded(run);
        QVERIFY(run.Prepare());
        run.Run();
        QCOMPARE(run.SummaryText(), QStringLiteral("2 sent, 0 failed"));
        QCOMPARE(m_log[4], QStringLiteral("     Sent to: \"Ann One: one@example.com\""));
        QVERIFY2(m_log[5].startsWith(QStringLiteral("     Write-back failed: ")) && m_log[5].contains(QStringLiteral("no_such_table")),
                 qPrintable(m_log[5]));
        QCOMPARE(m_log[6], QStringLiteral("     Sent to: \"Cy Three: three@example.com\""));
        QVERIFY(sink.waitForMessages(2));
    }
};

// Creates a QCoreApplication, which the processes, sockets and helperPath() need, but no display.
// The class is defined in a source file, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestJournalRun)
#include "test_journalrun.moc"
