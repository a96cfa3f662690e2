// The sender checklist: each point with what is wrong and where to set it; only a signature
// that cannot be made stops a run.
#include "core/run/SenderChecklist.h"

#include "DkimCheck.h"
#include "TestSupport.h"

#include <QtTest>

#include <functional>

using JobChange = std::function<void(MailingJob &, const QString &keyFolder)>;
// A table column holds any type known to Qt's metatype system, and this declares the function type
// there, so a row can carry its change to the job as data.
Q_DECLARE_METATYPE(JobChange)

class TestSenderChecklist : public QObject
{
    Q_OBJECT

    DkimCheck m_keys;

    // A job that passes the checks as it stands; a table row then spoils at most the point it is
    // about. The sender is at mail.example.org while example.org signs, so the baseline also
    // covers a subdomain of the signing domain counting as the sender's domain. The key path only
    // works after initTestCase has made key.pem.
    MailingJob signedJob() const
    {
        MailingJob job;
        job.SenderAddress = QStringLiteral("news@mail.example.org");
        job.MailText = QStringLiteral("Dear %%FIRSTNAME%%");
        job.Dkim = {QStringLiteral("example.org"), QStringLiteral("s1"), m_keys.path() + QStringLiteral("/key.pem")};
        job.ListUnsubscribe = QStringLiteral("https://example.org/u?m=%%EMAIL%%");
        job.Recipients << TestSupport::person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("ann@example.com"));
        return job;
    }

private slots:
    // Runs once before the other tests, which share this key file. If the key cannot be made,
    // QtTest runs none of them.
    void initTestCase() { QVERIFY(!m_keys.makeKey(DkimCheck::Key::Ed25519, QStringLiteral("key.pem")).isEmpty()); }

    // A row gives a change to the signed job, the message size, the bounce address, text the
    // checklist must contain, and whether the run is stopped. Rows that are not about size pass
    // -1, the value sampleSize returns when there is no recipient to build a message for.
    void points_data()
    {
        QTest::addColumn<JobChange>("change");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("bounce");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("blocks");
        const JobChange none = [](MailingJob &, const QString &) {};
        // The one row that spells out the whole list, so it also fixes the order of the five
        // points. 2048 bytes / 1024 gives the 2.0 kB shown.
        QTest::newRow("all well") << none << qint64(2048) << QStringLiteral("bounces@example.org")
                                  << QStringLiteral("\u2713 Signed for example.org, the sender's domain\n"
                                                    "\u2713 One-click unsubscribe (List-Unsubscribe)\n"
                                                    "\u2713 Plain text\n"
                                                    "\u2713 Message size 2.0 kB\n"
                                                    "\u2713 Bounces go to bounces@example.org")
                                  << false;
        QTest::newRow("not signed") << JobChange([](MailingJob &j, const QString &) { j.Dkim = {}; }) << qint64(-1) << QStringLiteral("b@example.org")
                                    << QStringLiteral("\u26a0 The messages are not signed (DKIM) (Configuration, Signing page)") << false;
        QTest::newRow("another domain signs") << JobChange([](MailingJob &j, const QString &) { j.SenderAddress = QStringLiteral("news@example.com"); })
                                              << qint64(-1) << QStringLiteral("b@example.org")
                                              << QStringLiteral("\u26a0 Signed for example.org, but the sender's domain is example.com") << false;
        // The sender writes the domain with its umlaut and the signature uses the ASCII (Punycode)
        // form. The two must compare as the same domain.
        QTest::newRow("international sender domain aligns")
            << JobChange([](MailingJob &j, const QString &) {
                   j.SenderAddress = QStringLiteral("news@b\u00fccher.example");
                   j.Dkim.Domain = QStringLiteral("xn--bcher-kva.example");
               })
            << qint64(-1) << QStringLiteral("b@example.org") << QStringLiteral("\u2713 Signed for xn--bcher-kva.example, the sender's domain") << false;
        // No none.pem exists in the key folder, so no signature can be made. This is the only row
        // that expects the run to be blocked.
        QTest::newRow("key cannot sign") << JobChange([](MailingJob &j, const QString &folder) { j.Dkim.KeyFile = folder + QStringLiteral("/none.pem"); })
                                         << qint64(-1) << QStringLiteral("b@example.org")
                                         << QStringLiteral("\u2717 The DKIM key file") << true;
        QTest::newRow("large mailing without one-click")
            << JobChange([](MailingJob &j, const QString &) {
                   // A mailto address alone does not count as one-click, which needs a web
                   // address.
                   j.ListUnsubscribe = QStringLiteral("mailto:unsubscribe@example.org");
                   // The job already has one recipient, so adding BulkRecipients copies of it
                   // gives 1 + 5,000 = 5,001, the number in the expected text.
                   for (int i = 0; i < SenderChecklist::BulkRecipients; ++i)
                       j.Recipients << j.Recipients.first();
               })
            << qint64(-1) << QStringLiteral("b@example.org")
            << QStringLiteral("\u26a0 5,001 recipients, but no one-click unsubscribe") << false;
        // With a single recipient the missing header is still reported as fine, with the threshold
        // named, and not as a warning.
        QTest::newRow("small mailing without List-Unsubscribe") << JobChange([](MailingJob &j, const QString &) { j.ListUnsubscribe.clear(); })
                                                                << qint64(-1) << QStringLiteral("b@example.org")
                                                                << QStringLiteral("\u2713 No List-Unsubscribe (expected from 5,000 recipients on)") << false;
        // Text made only of white space counts as no text.
        QTest::newRow("no plain text") << JobChange([](MailingJob &j, const QString &) { j.MailText = QStringLiteral("  \n"); }) << qint64(-1)
                                       << QStringLiteral("b@example.org") << QStringLiteral("\u26a0 The message has no plain text (the mail text)") << false;
        // 12 * 1024 * 1024 bytes is shown as 12.0 MB, above the 10.0 MB limit, yet it only warns.
        QTest::newRow("too large") << none << qint64(12 * 1024 * 1024) << QStringLiteral("b@example.org")
                                   << QStringLiteral("\u26a0 A message is 12.0 MB: many servers refuse messages over 10.0 MB (the attachment)") << false;
        QTest::newRow("no bounce address") << none << qint64(-1) << QString()
                                           << QStringLiteral("\u26a0 No bounce address: bounces come back to the sender address news@mail.example.org") << false;
    }
    void points()
    {
        QFETCH(JobChange, change);
        QFETCH(qint64, size);
        QFETCH(QString, bounce);
        QFETCH(QString, expected);
        QFETCH(bool, blocks);
        // Each row starts from a fresh job, so no change carries over to the next one.
        MailingJob job = signedJob();
        change(job, m_keys.path());
        const QList<SenderCheck> checks = SenderChecklist::check(job, size, bounce);
        const QString text = SenderChecklist::text(checks);
        // A substring match, so a row needs to state only its own point; on failure the complete
        // checklist is printed.
        QVERIFY2(text.contains(expected), qPrintable(text));
        QCOMPARE(SenderChecklist::blocks(checks), blocks);
        // Checked for every point of the list, not just the row's own: a point that is not Ok must
        // say where to set it, and an Ok point must leave that empty.
        for (const SenderCheck &c : checks)
            QCOMPARE(c.Where.isEmpty(), c.Result == SenderCheck::State::Ok);
    }

    // The size is that of the message as it goes out, signature included.
    void sampleSizeIsTheWireSize()
    {
        // The same job is measured signed, then unsigned, so the difference is the signature
        // header alone. Without recipients there is no message to measure and the result is -1.
        MailingJob job = signedJob();
        const qint64 signedSize = SenderChecklist::sampleSize(job);
        job.Dkim = {};
        const qint64 unsignedSize = SenderChecklist::sampleSize(job);
        // Lower bounds instead of exact sizes. An Ed25519 signature is 64 bytes, 88 characters in
        // Base64, and the header's other tags bring it past 150.
        QVERIFY2(unsignedSize > 300 && signedSize > unsignedSize + 150, qPrintable(QStringLiteral("%1 %2").arg(signedSize).arg(unsignedSize)));
        job.Recipients.clear();
        QCOMPARE(SenderChecklist::sampleSize(job), qint64(-1));
    }
};

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSenderChecklist)
#include "test_sender_checklist.moc"
