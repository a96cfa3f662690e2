/*
 * Drives the whole way of a mailing and its answers: mail() sends through an SMTP sink and writes
 * the journal, the tests build answers from what the sink received and put them into Dovecot's
 * maildir, and process() reads that mailbox into the suppression list and the journal. The helpers
 * make new objects on each call, so what one step leaves for the next lies in the files of m_dir
 * and in the mailbox. The test functions share both and run in the order they are declared, so
 * later ones start from what earlier ones left and compare with counts taken beforehand.
 */
#include "core/journal/JournalEvents.h"
#include "core/run/MailingJournal.h"
#include "core/report/MailingReport.h"
#include "core/report/MailingReportDocument.h"
#include "core/run/MailingRun.h"
#include "core/audience/RecipientToken.h"
#include "core/journal/SendJournal.h"
#include "core/audience/SuppressionGate.h"
#include "core/audience/SuppressionList.h"
#include "core/mail/MailMessage.h"
#include "core/mailbox/ImapMailbox.h"
#include "core/mailbox/MailboxProcessor.h"
#include "core/platform/PasswordStore.h"
#include "core/smtp/SmtpClient.h"

#include "BounceMessages.h"
#include "DovecotServer.h"
#include "PythonSmtpServer.h"
#include "SmtpSink.h"
#include "TestSupport.h"
#include "TlsTestServer.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// A secret store that keeps its entries in memory.
class MemoryStore : public PasswordStore
{
public:
    // Leaves password as it was when the account has no entry.
    Result Read(const QString &account, QString &password) override
    {
        if (!m_entries.contains(account))
            return Result::NotFound;
        password = m_entries.value(account);
        return Result::Found;
    }
    bool Write(const QString &account, const QString &password) override
    {
        m_entries.insert(account, password);
        return true;
    }
    bool Remove(const QString &account) override { return m_entries.remove(account) > 0; }

private:
    QHash<QString, QString> m_entries;
};

QString address(int n)
{
    return QStringLiteral("r%1@example.com").arg(n, 2, 10, QLatin1Char('0'));
}

// What the SMTP server received for one recipient of a mailing.
struct Received
{
    // Without the angle brackets of the SMTP command, so it can be compared with an address or
    // used as the recipient of a bounce.
    QString MailFrom;
    QByteArray Message;
};

} // namespace

// The bounce mailbox on a real Dovecot over TLS: mailings through smtp-sink with tokens, then
// bounces, complaints and unsubscribe requests in the forms servers send, processed into the
// suppression list and the journal; the next run skips the suppressed.
class TestMailboxProcessing : public QObject
{
    Q_OBJECT

    TestCertificates m_certificates;
    // One server for all tests. Messages a test leaves in the inbox are still there for the next
    // one.
    DovecotServer m_dovecot;
    QTemporaryDir m_dir;
    MemoryStore m_store;
    // Goes into the job and into the mailbox rules alike; with two different secrets no token of a
    // mailing would verify when its answer comes back.
    QByteArray m_secret;
    // Takes the lines of the mailing runs as well as those of the mailbox processing, so a test
    // that counts lines clears it between the two.
    QStringList m_log;

    QString journalPath() const { return m_dir.filePath(QStringLiteral("lettrovia.journal")); }
    QString suppressionPath() const { return m_dir.filePath(QStringLiteral("lettrovia.suppression")); }

    MailingJob job(const QString &subject, const QString &server) const
    {
        MailingJob j;
        for (int n = 1; n <= 20; ++n)
            j.Recipients << TestSupport::person(QStringLiteral("First%1").arg(n), QStringLiteral("Last%1").arg(n), address(n));
        j.Subject = subject;
        j.MailText = QStringLiteral("Dear %%FIRSTNAME%%,\nour offer.\n");
        j.Query = QStringLiteral("select * from mailing");
        j.SenderName = QStringLiteral("Example Shop");
        j.SenderAddress = QStringLiteral("shop@example.org");
        j.Server = server;
        j.ListUnsubscribe = QStringLiteral("mailto:unsubscribe+%%TOKEN%%@example.org");
        j.BounceAddress = QStringLiteral("bounce@example.org");
        j.TokenSecret = m_secret;
        return j;
    }

    // Sends a mailing of subject to the 20 recipients, suppressed ones skipped; what the server got, by address.
    QHash<QString, Received> mail(const QString &subject, qint64 *mailingNumber = nullptr)
    {
        SmtpSink sink;
        // qFatal and not QVERIFY, as the macro leaves the function with a plain return, which a
        // function with a result does not allow.
        if (!sink.started())
            qFatal("smtp-sink did not start");
        SmtpClient client;
        MailMessage message;
        MailingRunSeams seams;
        seams.Log = [this](const QString &line) { m_log << line; };
        SendJournal journal(journalPath());
        const MailingJob j = job(subject, sink.server());
        MailingJournal mailing(journal, j);
        // The number ties tokens, events and reports to this mailing; a caller that needs none of
        // them passes no pointer.
        if (mailingNumber)
            *mailingNumber = mailing.Mailing();
        MailingRun run(j, client, message, seams);
        run.SetJournal(&mailing, false);
        // Read from the file at each call, so addresses that process() has added since the last
        // mailing are skipped in this one. Set before Prepare and Run, which work with it.
        run.SetSuppressed(SuppressionGate::Reasons(suppressionPath(), nullptr, QString()));
        if (!run.Prepare())
            qFatal("the run did not start");
        run.Run();
        // The sink may still be writing when the run returns; reading the messages without this
        // wait could miss the last ones.
        if (!sink.waitForMessages(run.Standing().Total))
            qFatal("smtp-sink did not get every message");
        QHash<QString, Received> received;
        for (const QByteArray &dump : sink.messages()) {
            const SmtpSink::Captured c = SmtpSink::parse(dump);
            const auto bare = [](const QByteArray &path) { return QString::fromLatin1(path).remove(QLatin1Char('<')).remove(QLatin1Char('>')); };
            // Keyed by recipient: a second message to the same address would replace the first, so
            // a size of 20 means 20 different addresses.
            for (const QByteArray &rcpt : c.rcptTo)
                received.insert(bare(rcpt), {bare(c.mailFrom), c.message});
        }
        return received;
    }

    // One pass over the inbox with everything opened afresh. What a later pass knows of an earlier
    // one must therefore come from the files or the mailbox, not from memory.
    MailboxProcessor::Totals process(qint64 maxBytes = 10 * 1024 * 1024)
    {
        ImapMailbox mailbox(m_dovecot.Account());
        SuppressionList suppression(suppressionPath());
        JournalEvents events(journalPath());
        SendJournal journal(journalPath());
        MailboxRules rules;
        // The bases are the parts of the addresses before the "+" and the token, and must match
        // those in job().
        rules.UnsubscribeBase = QStringLiteral("unsubscribe");
        rules.BounceBase = QStringLiteral("bounce");
        rules.TokenSecret = m_secret;
        rules.ProcessedFolder = QStringLiteral("Processed");
        rules.MaxMessageBytes = maxBytes;
        MailboxSeams seams;
        seams.Log = [this](const QString &line) { m_log << line; };
        MailboxProcessor processor(mailbox, suppression, events, journal, rules, seams);
        return processor.Run();
    }

    QHash<QString, QString> suppressed() const
    {
        QHash<QString, QString> reasons;
        for (const SuppressionEntry &e : SuppressionList(suppressionPath()).Entries())
            reasons.insert(e.Address, suppressionReasonText(e));
        return reasons;
    }

    // The lines are compared from their first character, so start has to include the five spaces
    // that indent a message's line.
    QStringList logged(const QString &start) const
    {
        QStringList found;
        for (const QString &line : m_log)
            if (line.startsWith(start))
                found << line;
        return found;
    }

private slots:
    // The order matters: the server needs the certificates to start, and the secret has to exist
    // before the first mailing puts tokens into its addresses.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_certificates.Make(&error), qPrintable(error));
        QVERIFY2(m_dovecot.Start(m_certificates, &error), qPrintable(error));
        QVERIFY(m_dir.isValid());
        m_secret = RecipientToken::Secret(m_store);
        QCOMPARE(RecipientToken::Secret(m_store), m_secret); // made once, then kept
    }

    // Qt Test calls this before each test function and before each row of a table, so the counted
    // log lines belong to one row alone.
    void init() { m_log.clear(); }

    // Eleven messages for recipients 1 to 6, a forged request and a personal mail, then four
    // things that follow from them: the totals and files after one pass, a second pass that
    // changes nothing, a mailing that skips the six, and the reports.
    void bouncesComplaintsAndRequestsSuppress()
    {
        qint64 first = 0;
        const QHash<QString, Received> a = mail(QStringLiteral("Offer A"), &first);
        const QHash<QString, Received> b = mail(QStringLiteral("Offer B"));
        const QHash<QString, Received> c = mail(QStringLiteral("Offer C"));
        QCOMPARE(a.size(), 20);
        QCOMPARE(c.size(), 20);
        // The envelope sender and the unsubscribe address carry the recipient's token.
        const QString token = RecipientToken(m_secret, first).Of(address(6));
        // The token is computed here from the secret, the mailing number and the address, apart
        // from the run, and must equal what the server received.
        QCOMPARE(a.value(address(6)).MailFrom, QStringLiteral("bounce+%1@example.org").arg(token));
        QVERIFY(a.value(address(6)).Message.contains(QStringLiteral("<mailto:unsubscribe+%1@example.org>").arg(token).toLatin1()));

        using namespace BounceMessages;
        // Three hard bounces: Postfix and Exim to the tagged envelope sender, a provider's to the
        // plain bounce address (its token only in the quoted headers).
        m_dovecot.Deliver(Postfix(a.value(address(1)).MailFrom, address(1), QStringLiteral("5.1.1"), HeadersOf(a.value(address(1)).Message)));
        // Sent from mailing B, not A, so that the events and the report of A can be checked to
        // leave this bounce out.
        m_dovecot.Deliver(Exim(b.value(address(2)).MailFrom, address(2), QStringLiteral("5.0.0"), b.value(address(2)).Message));
        m_dovecot.Deliver(Provider(QStringLiteral("bounce@example.org"), address(3), QStringLiteral("5.1.1"), HeadersOf(c.value(address(3)).Message)));
        // Four delays for one address over three mailings.
        QByteArray lastDelay;
        // Mailing C stands twice: its two delays are built by separate calls and both count.
        // lastDelay keeps the bytes of the last one, to be delivered again further down.
        for (const QHash<QString, Received> *mailing : {&a, &b, &c, &c}) {
            lastDelay = Postfix(mailing->value(address(4)).MailFrom, address(4), QStringLiteral("4.2.2"),
                                HeadersOf(mailing->value(address(4)).Message));
            m_dovecot.Deliver(lastDelay);
        }
        m_dovecot.Deliver(Complaint(QStringLiteral("fbl@example.org"), a.value(address(5)).Message));
        m_dovecot.Deliver(Unsubscribe(address(6), QStringLiteral("unsubscribe+%1@example.org").arg(token)));
        // A forged request for r07: a token of the right form whose hash is made up.
        m_dovecot.Deliver(Unsubscribe(QStringLiteral("prankster@evil.example"),
                                      QStringLiteral("unsubscribe+%1x0123456789abcdef0123@example.org").arg(first)));
        m_dovecot.Deliver(Personal(address(8), QStringLiteral("shop@example.org"), QStringLiteral("Question about the offer")));

        const MailboxProcessor::Totals totals = process();
        QVERIFY2(totals.Stopped.isEmpty(), qPrintable(totals.Stopped));
        // The 3 hard bounces, 4 delays, 1 complaint and 1 request make 9 handled messages; the
        // forged request and the personal mail make 11.
        QCOMPARE(totals.Read, 11);
        QCOMPARE(totals.HardBounces, 3);
        QCOMPARE(totals.SoftBounces, 4);
        QCOMPARE(totals.Complaints, 1);
        QCOMPARE(totals.Unsubscribes, 1);
        // Only the personal mail; the forged request is logged as ignored and not counted here.
        QCOMPARE(totals.LeftForPerson, 1);

        const QHash<QString, QString> expected{{address(1), QStringLiteral("hard bounce")},
                                               {address(2), QStringLiteral("hard bounce")},
                                               {address(3), QStringLiteral("hard bounce")},
                                               {address(4), QStringLiteral("3 soft bounces")},
                                               {address(5), QStringLiteral("complaint")},
                                               {address(6), QStringLiteral("unsubscribed")}};
        QCOMPARE(suppressed(), expected);
        // The count goes on to 4 although the reason above names 3 soft bounces, so a delay after
        // the suppression is still counted.
        QCOMPARE(SuppressionList(suppressionPath()).SoftBounceCount(address(4)), 4);
        QCOMPARE(logged(QStringLiteral("     Ignored, the token does not verify")).size(), 1);

        // Handled messages moved, the forged request and the personal mail left unread.
        QCOMPARE(m_dovecot.Count(QStringLiteral("Processed")), 9);
        QCOMPARE(m_dovecot.Count(QStringLiteral("INBOX")), 2);
        // Reading must not mark a message as seen, or a person would overlook the ones left for
        // them.
        QCOMPARE(m_dovecot.SeenCount(QStringLiteral("INBOX")), 0);

        // The journal has the events beside the deliveries of their mailings.
        QHash<QString, QString> events;
        for (const JournalEvents::Entry &e : JournalEvents(journalPath()).Entries(first))
            events.insert(e.Address + QLatin1Char(' ') + JournalEvents::Name(e.What), e.Detail);
        QVERIFY(events.contains(address(1) + QStringLiteral(" bounced")));
        QVERIFY(events.value(address(1) + QStringLiteral(" bounced")).startsWith(QStringLiteral("5.1.1")));
        QVERIFY(events.contains(address(4) + QStringLiteral(" soft bounce")));
        QVERIFY(events.contains(address(5) + QStringLiteral(" complained")));
        QVERIFY(events.contains(address(6) + QStringLiteral(" unsubscribed")));
        QVERIFY(!events.contains(address(2) + QStringLiteral(" bounced"))); // that one bounced from mailing B

        // A second pass counts nothing again, not even a copy of a message handled before.
        m_log.clear();
        // The inbox now holds this copy beside the two messages left before. None of the three may
        // be read as new, which is why Read is 0 below.
        m_dovecot.Deliver(lastDelay);
        const MailboxProcessor::Totals again = process();
        QCOMPARE(again.Read, 0);
        QCOMPARE(again.HardBounces + again.SoftBounces + again.Complaints + again.Unsubscribes, 0);
        QCOMPARE(SuppressionList(suppressionPath()).SoftBounceCount(address(4)), 4);
        QCOMPARE(suppressed(), expected);

        // The next run skips the six, each with its line, and the server gets the other 14.
        m_log.clear();
        // 20 recipients less the 6 suppressed leave 14 messages.
        const QHash<QString, Received> d = mail(QStringLiteral("Offer D"));
        QCOMPARE(d.size(), 14);
        for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
            QVERIFY(!d.contains(e.key()));
            QVERIFY2(m_log.contains(QStringLiteral("     Skipped, %1: %2").arg(e.value(), e.key())), qPrintable(e.key()));
        }
        QVERIFY(d.contains(address(7)));

        // The reports: mailing A with its bounce, complaint and unsubscribe, the last one with its skips;
        // the PDF holds the counts as text pdftotext reads.
        SendJournal journal(journalPath());
        JournalEvents journalEvents(journalPath());
        const MailingReport ofA = MailingReport::Of(journal, journalEvents, first);
        QCOMPARE(ofA.Subject, QStringLiteral("Offer A"));
        // Accepted stays at 20 although one of them bounced later: it counts what the SMTP server
        // took, not what arrived in the end.
        QCOMPARE(ofA.Counts[MailingReport::Accepted], 20);
        // Only r01. The bounces of r02 and r03 belong to mailings B and C, and the delay of r04 is
        // a soft bounce.
        QCOMPARE(ofA.Counts[MailingReport::Bounced], 1);
        QCOMPARE(ofA.Counts[MailingReport::Complained], 1);
        QCOMPARE(ofA.Counts[MailingReport::Unsubscribed], 1);
        // value(0) gives an empty pair when the list has no entries, so a missing bounce fails the
        // comparison instead of reading past the end.
        QCOMPARE(ofA.ByCode.value(0), qMakePair(QStringLiteral("5.1.1"), 1));
        // The domain has 1 and not 20: bounces are counted by domain here, not recipients.
        QCOMPARE(ofA.ByDomain.value(0), qMakePair(QStringLiteral("example.com"), 1));
        int delivered = 0;
        // The deliveries are grouped by time. How many groups there are depends on the speed of
        // the run, so only their sum is compared.
        for (const auto &[when, count] : ofA.Deliveries)
            delivered += count;
        QCOMPARE(delivered, 20);
        // The list begins with the newest mailing, which is D; its subject is checked next.
        const MailingReport ofD = MailingReport::Of(journal, journalEvents, journalEvents.Mailings().first().Number);
        QCOMPARE(ofD.Subject, QStringLiteral("Offer D"));
        QCOMPARE(ofD.Counts[MailingReport::Accepted], 14);
        QCOMPARE(ofD.Counts[MailingReport::Skipped], 6);

        const QString pdf = m_dir.filePath(QStringLiteral("report.pdf"));
        MailingReportDocument::WritePdf(ofD, pdf);
        QProcess pdftotext;
        // With -layout a name and its count stay on one line, as the patterns below need; the last
        // "-" sends the text to standard output.
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        // The PDF's font writes "ff" as one ligature.
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).replace(QChar(0xFB00), QStringLiteral("ff"));
        QVERIFY2(text.contains(QStringLiteral("Mailing \"Offer D\"")), qPrintable(text));
        // The word boundary at the end keeps 14 from matching the start of a longer number such as
        // 140.
        QVERIFY2(QRegularExpression(QStringLiteral("accepted\\s+14\\b")).match(text).hasMatch(), qPrintable(text));
        QVERIFY2(QRegularExpression(QStringLiteral("skipped\\s+6\\b")).match(text).hasMatch(), qPrintable(text));
        // Kept for a person to look at, where the build asks for it.
        if (qEnvironmentVariableIsSet("LETTROVIA_ARTIFACT_DIR")) {
            QDir().mkpath(qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR"));
            // QFile::copy does not replace an existing file, so a report from an earlier run has
            // to go first.
            QFile::remove(qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR") + QStringLiteral("/report.pdf"));
            QFile::copy(pdf, qEnvironmentVariable("LETTROVIA_ARTIFACT_DIR") + QStringLiteral("/report.pdf"));
        }
        const QString html = m_dir.filePath(QStringLiteral("report.html"));
        MailingReportDocument::WriteHtml(ofA, html);
        const QByteArray page = TestSupport::readFile(html);
        // The picture is embedded in the page as base64, so the HTML file needs no second file
        // beside it.
        QVERIFY(page.contains("<img src=\"data:image/png;base64,"));
        QVERIFY(page.contains("<td>unsubscribed</td><td align=\"right\">1</td>"));
    }

    // Each row is one message that must stay unread in the inbox, with the size limit for its pass
    // and the start of the one log line it must cause.
    void badInputChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QString>("logStart");
        using namespace BounceMessages;
        QByteArray malformed = Postfix(QStringLiteral("bounce@example.org"), address(9), QStringLiteral("5.1.1"), QByteArray());
        // Renames the fields that name the recipient and its status. What is left is still a
        // delivery report, but about nobody; r09 was mailed before, so only the missing fields can
        // be the cause.
        malformed.replace("Final-Recipient", "X-Final").replace("Original-Recipient", "X-Original").replace("Status: 5.1.1", "X-Status: none");
        QTest::newRow("report without recipients") << malformed << qint64(1 << 20)
                                                   << QStringLiteral("     Not read, a delivery report without a recipient");
        QTest::newRow("address never mailed")
            << Exim(QStringLiteral("bounce@example.org"), QStringLiteral("stranger@example.net"), QStringLiteral("5.1.1"), QByteArray("Subject: x\r\n\r\nx\r\n"))
            << qint64(1 << 20) << QStringLiteral("     Ignored, a bounce for an address never mailed: stranger@example.net");
        // A plain mail and not a report: the token in the address it was sent to is enough to have
        // it checked.
        QTest::newRow("token that does not verify")
            << Personal(QStringLiteral("mailer-daemon@example.net"), QStringLiteral("bounce+1x00000000000000000000@example.org"), QStringLiteral("failure"))
            << qint64(1 << 20) << QStringLiteral("     Ignored, the token does not verify");
        QByteArray huge = Personal(address(10), QStringLiteral("unsubscribe@example.org"), QStringLiteral("big"));
        // 200 * 1024 is 204800 bytes, well over the 65536 this row allows, while the other rows
        // allow 1 MiB.
        huge += QByteArray(200 * 1024, 'x') + "\r\n";
        QTest::newRow("huge message") << huge << qint64(64 * 1024) << QStringLiteral("     Left as it is, larger than 65536 bytes");
    }

    void badInputChangesNothing()
    {
        QFETCH(QByteArray, message);
        QFETCH(qint64, maxBytes);
        QFETCH(QString, logStart);
        // Taken before the delivery, because the messages of earlier tests and rows are still in
        // the mailbox: each row adds one to the inbox.
        const QHash<QString, QString> before = suppressed();
        const int inbox = m_dovecot.Count(QStringLiteral("INBOX"));
        const int processed = m_dovecot.Count(QStringLiteral("Processed"));
        m_dovecot.Deliver(message);
        const MailboxProcessor::Totals totals = process(maxBytes);
        QVERIFY2(totals.Stopped.isEmpty(), qPrintable(totals.Stopped));
        QCOMPARE(logged(logStart).size(), 1);
        // Exactly one, so the messages left by the rows before are not counted as problems again.
        QCOMPARE(totals.Problems, 1);
        QCOMPARE(suppressed(), before);
        QCOMPARE(m_dovecot.Count(QStringLiteral("INBOX")), inbox + 1);
        QCOMPARE(m_dovecot.Count(QStringLiteral("Processed")), processed);
        QCOMPARE(m_dovecot.SeenCount(QStringLiteral("INBOX")), 0);
    }

    void droppedConnectionChangesNothing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("logStart");
        QTest::addColumn<bool>("stopped");
        // libcurl's words for the cut: "transfer closed with 4063 bytes remaining to read".
        QTest::newRow("dropped in the middle of a fetch") << QStringLiteral("drop") << QStringLiteral("     ERROR: 127.0.0.1: transfer closed") << true;
        QTest::newRow("larger than the size it named") << QStringLiteral("lying-size")
                                                       << QStringLiteral("     Left as it is, larger than 1000 bytes: message 1") << false;
    }

    // A server that drops the connection in the middle of a fetch, or sends more than it said:
    // a log line, nothing else.
    void droppedConnectionChangesNothing()
    {
        QFETCH(QString, mode);
        QFETCH(QString, logStart);
        QFETCH(bool, stopped);
        PythonSmtpServer dropping(QStringLiteral("tests/mailbox/dropping_imapd.py"), {mode});
        QVERIFY(dropping.started());
        const QHash<QString, QString> before = suppressed();
        ImapAccount account;
        account.Host = QStringLiteral("127.0.0.1");
        // The script's address has the form host:port; section with -1 takes the part after the
        // last colon.
        account.Port = dropping.server().section(QLatin1Char(':'), -1).toInt();
        account.Security = SmtpSecurity::None; // a login without TLS only to this machine
        account.Username = QStringLiteral("bounces");
        account.Password = QStringLiteral("secret");
        ImapMailbox mailbox(account);
        SuppressionList suppression(suppressionPath());
        JournalEvents events(journalPath());
        SendJournal journal(journalPath());
        MailboxSeams seams;
        seams.Log = [this](const QString &line) { m_log << line; };
        MailboxRules rules;
        // The named size of 100 passes a limit of 1000, so the message can only be refused by the
        // bytes that really arrive. The row with the dropped connection keeps the default limit,
        // so that the cut and not the size ends its fetch.
        if (!stopped)
            rules.MaxMessageBytes = 1000; // above the 100 bytes the server names
        const MailboxProcessor::Totals totals = MailboxProcessor(mailbox, suppression, events, journal, rules, seams).Run();
        // A lost connection ends the pass with a reason in Stopped; a message that is too large is
        // passed over and the pass ends normally.
        QCOMPARE(!totals.Stopped.isEmpty(), stopped);
        QCOMPARE(totals.Read, 0);
        QCOMPARE(logged(logStart).size(), 1);
        QCOMPARE(suppressed(), before);

        // Without TLS, a server elsewhere never gets the password.
        account.Host = QStringLiteral("imap.example.org");
        // Security is still None here. The expression only builds the object, so the refusal has
        // to come from the constructor, before any login.
        QVERIFY_THROWS_EXCEPTION(EMailboxError, ImapMailbox{account});
    }

    void refusedLoginAndUntrustedCertificateStop_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("trustAuthority");
        // Each row has one thing wrong and the other right, so the exception can be put down to
        // the password or to the certificate alone.
        QTest::newRow("wrong password") << QStringLiteral("wrong") << true;
        QTest::newRow("certificate of an unknown authority") << QStringLiteral("secret") << false;
    }

    void refusedLoginAndUntrustedCertificateStop()
    {
        QFETCH(QString, password);
        QFETCH(bool, trustAuthority);
        ImapAccount account = m_dovecot.Account();
        account.Password = password;
        if (!trustAuthority)
            account.CaFile = m_certificates.Path(QStringLiteral("selfsigned.pem")); // another certificate, no authority
        // Built outside the macro: the account itself is acceptable, and the error is expected
        // only from Messages(), which needs the server.
        ImapMailbox mailbox(account);
        QVERIFY_THROWS_EXCEPTION(EMailboxError, mailbox.Messages());
    }

    void startTlsReadsTheSameFolder()
    {
        ImapMailbox overStartTls(m_dovecot.Account(SmtpSecurity::StartTls));
        ImapMailbox overTls(m_dovecot.Account(SmtpSecurity::Tls));
        // Compared with each other and not with a fixed number, since the inbox holds whatever the
        // tests before have left in it.
        QCOMPARE(overStartTls.Messages().size(), overTls.Messages().size());
    }
};

// Unlike QTEST_GUILESS_MAIN this creates a GUI application object where Qt Gui is linked, which Qt
// needs for fonts and for drawing text.
QTEST_MAIN(TestMailboxProcessing)
#include "test_mailbox_processing.moc"
