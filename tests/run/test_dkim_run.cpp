// A signed mailing in every way a message leaves the program (one connection per message,
// a series over one connection, the delivery pool, the dry-run files and the preview's raw
// source): dkimpy verifies what smtp-sink received and what was written.
#include "core/run/MailingRun.h"
#include "core/run/MessageFileWriter.h"
#include "core/run/TestMail.h"
#include "core/mail/DkimSigner.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "DkimCheck.h"
#include "SmtpSink.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// The test table stores these as int and verifiesInEveryMode() casts them back, so the enum needs
// no registration with Qt's meta-type system. OnePerConnection changes nothing in the job and so
// runs with the delivery defaults.
enum class Mode { OnePerConnection, Series, Pool, DryRun, Preview };

Recipient recipient(int n, const QString &file)
{
    Recipient p;
    p.Firstname = QStringLiteral("J\u00f6rg%1").arg(n);
    p.Lastname = QStringLiteral("M\u00fcller");
    p.Email = QStringLiteral("r%1@example.com").arg(n);
    p.ColumnNames = {QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("EMail"), QStringLiteral("File")};
    p.ColumnValues = {p.Firstname, p.Lastname, p.Email, file};
    return p;
}

QByteArray png()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

} // namespace

class TestDkimRun : public QObject
{
    Q_OBJECT

    DkimCheck m_check;
    // Filled by initTestCase() before any job is made; job() copies it into the signing settings.
    QString m_key;
    // Holds the attachments for the whole test object, so they are written once and outlive each
    // run that reads them.
    QTemporaryDir m_files;
    MailMessage m_message;
    SmtpClient m_client;
    // Not reset between rows, so no two messages of this test object share a Message-ID.
    int m_ids = 0;

    // Starts from one plain job and lets the layout name change parts of it. A name without a
    // branch, such as "plain 8-bit", keeps the base job, so a misspelt layout would silently test
    // the plain text again.
    MailingJob job(const QString &layout, const QString &server)
    {
        MailingJob j;
        j.Subject = QStringLiteral("Angebot f\u00fcr %%FIRSTNAME%% %%NAME%%");
        // Runs of blanks, blanks at a line's end and empty lines at the end of the body are the
        // places where DKIM canonicalization matters. If the signer hashed another form than the
        // one that leaves, the body hash would not match.
        j.MailText = QStringLiteral("Hallo %%FIRSTNAME%%,\n\nGr\u00fc\u00dfe aus K\u00f6ln.\n  two  blanks   inside and after  \n\n\n");
        j.SenderName = QStringLiteral("Anna Berg");
        j.SenderAddress = QStringLiteral("anna@example.org");
        j.Server = server;
        j.Dkim = {QStringLiteral("example.org"), QStringLiteral("run"), m_key};
        // The names own0.txt to own2.txt must agree with the files initTestCase() writes.
        for (int i = 0; i < 3; ++i)
            j.Recipients << recipient(i, layout == QLatin1String("personal attachment") ? QStringLiteral("own%1.txt").arg(i) : QString());
        if (layout == QLatin1String("long lines")) {
            // The subject has a word of 120 characters with no blank to fold at, followed by a
            // placeholder and umlauts. The first body line is 150 + 1 + 200 = 351 characters long,
            // and the second starts with a dot, which SMTP doubles in transit although the
            // signature covers the single one.
            j.Subject = QString(30, u'W') + QStringLiteral(" ") + QString(120, u'x') + QStringLiteral(" %%NAME%% \u00e4\u00f6\u00fc");
            j.MailText = QString(150, u'a') + u' ' + QString(200, u'b') + QStringLiteral("\n.leading\n");
        } else if (layout == QLatin1String("html with pictures")) {
            // The cid in the markup must equal the id given to the RelatedPart, or the picture
            // would not belong to the text.
            j.MailHtml = QStringLiteral("<p>Hallo <b>%%FIRSTNAME%%</b> <img src=\"cid:logo@example.org\"></p>");
            j.MailPictures = {RelatedPart(QStringLiteral("logo@example.org"), QStringLiteral("image/png"), png())};
        } else if (layout == QLatin1String("attachment")) {
            j.Attachment = m_files.filePath(QStringLiteral("prices.pdf"));
        } else if (layout == QLatin1String("personal attachment")) {
            // The column supplies a file name per recipient and the folder says where to find it.
            // The unsubscribe link rides along in this layout so that the test can check its
            // headers are signed.
            j.AttachmentColumn = QStringLiteral("File");
            j.AttachmentFolder = m_files.path();
            j.ListUnsubscribe = QStringLiteral("https://example.org/unsubscribe?m=%%EMAIL%%");
        }
        return j;
    }

    // Silences the log and makes waits return at once. The MessageId function captures this
    // object, so the seams must not outlive it; the first id is dkim-1 because the counter is
    // raised before use.
    MailingRunSeams seams()
    {
        MailingRunSeams s;
        s.Log = [](const QString &) {};
        s.MessageId = [this](const QString &) { return QStringLiteral("Message-ID: <dkim-%1@example.org>").arg(++m_ids); };
        s.Wait = [](qint64) {};
        return s;
    }

private slots:
    void initTestCase()
    {
        m_key = m_check.makeKey(DkimCheck::Key::Rsa2048, QStringLiteral("run.pem"));
        QVERIFY(!m_key.isEmpty());
        // Domain and selector must match those in job(), because a verifier looks the public key
        // up under the DNS name formed from both.
        const std::shared_ptr<DkimSigner> signer = DkimSigner::Load(QStringLiteral("example.org"), QStringLiteral("run"), m_key);
        m_check.publish(signer->DnsName(), signer->DnsRecord());
        // Each file strains the encoding differently: bytes above 0x7F and control characters, a
        // line starting with a dot, one line of 3000 characters without a line end, and plain
        // text.
        const QList<std::pair<QString, QByteArray>> files = {
            {QStringLiteral("prices.pdf"), QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") + QByteArray(5000, '\x01')},
            {QStringLiteral("own0.txt"), QByteArray("Ihre Rechnung f\xc3\xbcr Januar\n.dot\n")},
            {QStringLiteral("own1.txt"), QByteArray(3000, 'z')},
            {QStringLiteral("own2.txt"), QByteArray("plain\n")},
        };
        for (const auto &[name, data] : files) {
            // Declared inside the loop so that its destructor closes the file, and thereby flushes
            // it, before a run reads it.
            QFile file(m_files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        }
    }

    void verifiesInEveryMode_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("mode");
        const QStringList layouts = {QStringLiteral("plain 8-bit"), QStringLiteral("long lines"), QStringLiteral("html with pictures"),
                                     QStringLiteral("attachment"), QStringLiteral("personal attachment")};
        const QList<std::pair<QString, Mode>> modes = {{QStringLiteral("one per connection"), Mode::OnePerConnection},
                                                       {QStringLiteral("series"), Mode::Series},
                                                       {QStringLiteral("pool"), Mode::Pool},
                                                       {QStringLiteral("dry run"), Mode::DryRun},
                                                       {QStringLiteral("preview"), Mode::Preview}};
        // Five layouts times five modes give 25 rows.
        for (const QString &layout : layouts)
            for (const auto &[name, mode] : modes)
                QTest::newRow(qPrintable(layout + QStringLiteral(", ") + name)) << layout << int(mode);
    }
    void verifiesInEveryMode()
    {
        QFETCH(QString, layout);
        QFETCH(int, mode);
        SmtpSink sink;
        QVERIFY(sink.started());
        MailingJob j = job(layout, sink.server());
        QList<QByteArray> received;
        // Tells the verifier which form the collected bytes have: true for the preview and the
        // dry-run files, false for what was taken from the sink's dumps.
        bool wireForm = false;
        if (Mode(mode) == Mode::Preview) {
            // The raw source the preview shows, as the window gets it.
            TestMail preview(j, seams());
            for (const Recipient &p : std::as_const(j.Recipients))
                received << preview.Build(m_message, p);
            wireForm = true;
        } else {
            // Zero stands for the series over one connection here, whereas the pool below limits a
            // connection to two messages and so has to spread three recipients.
            if (Mode(mode) == Mode::Series)
                j.Delivery.MessagesPerConnection = 0;
            if (Mode(mode) == Mode::Pool) {
                j.Delivery.MessagesPerConnection = 2;
                j.Delivery.Connections = 3;
            }
            QTemporaryDir folder;
            // Declared before the run because the Deliver function holds a reference to it; it
            // stays empty in the modes that really send.
            std::optional<MessageFileWriter> files;
            MailingRunSeams s = seams();
            if (Mode(mode) == Mode::DryRun) {
                files.emplace(folder.path(), int(j.Recipients.size()));
                s.Deliver = [&files](MailMessage &mail) { files->Write(mail); };
            }
            MailingRun run(j, m_client, m_message, std::move(s));
            QVERIFY(run.Prepare());
            run.Run();
            QCOMPARE(run.Standing().Sent, int(j.Recipients.size()));
            if (files) {
                // Sorted by name, so the order is the same on each run of the test.
                for (const QString &name : QDir(folder.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
                    received << TestSupport::readFile(QDir(folder.path()).filePath(name));
                // The file holds the message as it goes into DATA.
                wireForm = true;
            } else {
                // The client can be done before the sink has written its dumps, so reading them
                // without waiting could miss some.
                QVERIFY(sink.waitForMessages(int(j.Recipients.size())));
                for (const QByteArray &dump : sink.messages())
                    received << SmtpSink::parse(dump).message;
            }
        }
        // Guards the loop below, which indexes both lists with the same counter.
        QCOMPARE(received.size(), j.Recipients.size());
        const QList<DkimCheck::Verdict> verdicts = m_check.verify(received, wireForm);
        QCOMPARE(verdicts.size(), received.size());
        for (int i = 0; i < verdicts.size(); ++i) {
            QVERIFY2(received[i].startsWith("DKIM-Signature: "), received[i].left(80).constData());
            QVERIFY2(verdicts[i].ok, qPrintable(verdicts[i].reason));
        }
        // The signature's list of signed headers must include both unsubscribe headers, as
        // one-click unsubscribing demands. All three messages of this layout carry the link, so
        // looking at the first is enough.
        if (layout == QLatin1String("personal attachment"))
            QVERIFY(received[0].contains("list-unsubscribe:list-unsubscribe-post:from;"));
    }

    // A key that cannot sign stops the run before anything is sent, with its reason.
    void unusableKeyStopsTheRun()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        MailingJob j = job(QStringLiteral("plain 8-bit"), sink.server());
        // This file exists and can be read, so the refusal comes from its content and not from a
        // missing file.
        j.Dkim.KeyFile = m_files.filePath(QStringLiteral("prices.pdf"));
        QStringList log;
        MailingRunSeams s = seams();
        s.Log = [&log](const QString &line) { log << line; };
        MailingRun run(j, m_client, m_message, std::move(s));
        // Run() is not called, so the reason, the log line and the silent sink below all come from
        // Prepare().
        QVERIFY(!run.Prepare());
        QVERIFY2(run.SigningError().contains(QStringLiteral("no private key")), qPrintable(run.SigningError()));
        QVERIFY(log.last().startsWith(QStringLiteral("     ERROR: The DKIM key file")));
        QCOMPARE(sink.messages().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDkimRun)
#include "test_dkim_run.moc"
