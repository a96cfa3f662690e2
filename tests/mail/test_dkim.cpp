// DKIM signatures of the message writer, verified by dkimpy (an independent implementation)
// with the public key handed over through its DNS hook.
#include "core/mail/DkimSigner.h"
#include "core/mail/MailMessage.h"

#include "DkimCheck.h"
#include "MailTestCases.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace MailTestCases;

namespace {

// The value of tag name in the message's DKIM-Signature, unfolded.
QString tagOf(const QByteArray &message, const QString &name)
{
    const qsizetype end = message.indexOf("\r\n\r\n");
    QString header = QString::fromLatin1(message.left(end)).replace(QStringLiteral("\r\n\t"), QStringLiteral(" "));
    header = header.section(QStringLiteral("\r\n"), 0, 0);
    const QRegularExpression tag(QStringLiteral("[; :]%1=([^;]*)").arg(QRegularExpression::escape(name)));
    return tag.match(header).captured(1).remove(QRegularExpression(QStringLiteral("\\s")));
}

// message with one byte of its body changed (the last letter or digit before the final line end).
QByteArray bodyByteChanged(QByteArray message)
{
    const qsizetype bodyStart = message.indexOf("\r\n\r\n") + 4;
    for (qsizetype i = message.size() - 1; i >= bodyStart; --i) {
        const char c = message.at(i);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            message[i] = c == 'x' ? 'y' : 'x';
            return message;
        }
    }
    return message;
}

} // namespace

class TestDkim : public QObject
{
    Q_OBJECT

    DkimCheck m_check;
    QMap<QString, QString> m_keys;

    std::shared_ptr<DkimSigner> signer(const QString &key, const QString &domain = QStringLiteral("example.org"))
    {
        std::shared_ptr<DkimSigner> s = DkimSigner::Load(domain, QStringLiteral("mail2026"), m_keys.value(key));
        m_check.publish(s->DnsName(), s->DnsRecord());
        return s;
    }

private slots:
    void initTestCase()
    {
        m_keys.insert(QStringLiteral("rsa"), m_check.makeKey(DkimCheck::Key::Rsa2048, QStringLiteral("rsa.pem")));
        m_keys.insert(QStringLiteral("ed25519"), m_check.makeKey(DkimCheck::Key::Ed25519, QStringLiteral("ed.pem")));
        m_keys.insert(QStringLiteral("rsa1024"), m_check.makeKey(DkimCheck::Key::Rsa1024, QStringLiteral("weak.pem")));
        for (const QString &file : std::as_const(m_keys))
            QVERIFY(!file.isEmpty());
    }

    // Every layout of the writer (plain, 8-bit and quoted-printable bodies, attachments, HTML with
    // pictures, long header lines, leading dots) verifies; the same message with one byte of its
    // body changed, or with a second From added, does not.
    void everyLayoutVerifies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("algorithm");
        QTest::newRow("rsa-sha256") << QStringLiteral("rsa") << QStringLiteral("rsa-sha256");
        QTest::newRow("ed25519-sha256") << QStringLiteral("ed25519") << QStringLiteral("ed25519-sha256");
    }
    void everyLayoutVerifies()
    {
        QFETCH(QString, key);
        QFETCH(QString, algorithm);
        const std::shared_ptr<DkimSigner> sign = signer(key);
        QStringList names;
        QList<QByteArray> signedMessages;
        QList<QByteArray> changed;
        for (const LayoutCase &layout : layoutCases()) {
            std::unique_ptr<MailMessage> message = layout.build();
            message->SetBoundaryGenerator(fixedBoundaries());
            const QByteArray unsignedText = written(*message);
            message->SetSigner(sign);
            message->SetBoundaryGenerator(fixedBoundaries());
            const QByteArray text = written(*message);
            // The signature goes in front of the message it signs, which stays as it was.
            QVERIFY2(text.startsWith("DKIM-Signature: v=1;") && text.endsWith(unsignedText), qPrintable(layout.name));
            QCOMPARE(tagOf(text, QStringLiteral("a")), algorithm);
            names << layout.name;
            signedMessages << text;
            changed << bodyByteChanged(text);
            changed << text.left(text.indexOf("\r\n\r\n")) + "\r\nFrom: Mallory <m@example.net>" + text.mid(text.indexOf("\r\n\r\n"));
        }
        const QList<DkimCheck::Verdict> verdicts = m_check.verify(signedMessages, true);
        QCOMPARE(verdicts.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(verdicts[i].ok, qPrintable(names[i] + QStringLiteral(": ") + verdicts[i].reason));
        const QList<DkimCheck::Verdict> refused = m_check.verify(changed, true);
        QCOMPARE(refused.size(), changed.size());
        for (int i = 0; i < changed.size(); ++i)
            QVERIFY2(!refused[i].ok, qPrintable(names[i / 2] + (i % 2 ? QStringLiteral(": second From") : QStringLiteral(": body byte"))));
    }

    // The fields a receiver judges the mailing by, From once more; List-Unsubscribe only when present.
    void signedFields_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("fields");
        QTest::newRow("plain") << QStringList() << QStringLiteral("from:to:subject:date:message-id:mime-version:content-type:from");
        QTest::newRow("list-unsubscribe")
            << QStringList{QStringLiteral("List-Unsubscribe: <https://example.org/u?m=1>"), QStringLiteral("List-Unsubscribe-Post: List-Unsubscribe=One-Click")}
            << QStringLiteral("from:to:subject:date:message-id:mime-version:content-type:list-unsubscribe:list-unsubscribe-post:from");
    }
    void signedFields()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, fields);
        std::unique_ptr<MailMessage> message = workedExample();
        message->Headers() << QStringLiteral("Date: Fri, 25 Dec 2026 21:00:00 +0000")
                           << QStringLiteral("Message-ID: <1@example.org>") << extra;
        message->SetSigner(signer(QStringLiteral("rsa"), QStringLiteral("B\u00fccher.example")));
        const QByteArray text = written(*message);
        QCOMPARE(tagOf(text, QStringLiteral("h")), fields);
        QCOMPARE(tagOf(text, QStringLiteral("c")), QStringLiteral("relaxed/relaxed"));
        // The domain in its ASCII form.
        QCOMPARE(tagOf(text, QStringLiteral("d")), QStringLiteral("xn--bcher-kva.example"));
        QCOMPARE(tagOf(text, QStringLiteral("s")), QStringLiteral("mail2026"));
        const QByteArray head = text.left(text.indexOf("\r\n\r\n") + 2);
        for (const QByteArray &line : head.split('\n'))
            QVERIFY2(line.size() <= 79, line.constData());
        const QList<DkimCheck::Verdict> verdicts = m_check.verify({text}, true);
        QVERIFY(!verdicts.isEmpty());
        QVERIFY2(verdicts[0].ok, qPrintable(verdicts[0].reason));
    }

    void dnsRecord()
    {
        const QString rsa = signer(QStringLiteral("rsa"))->DnsRecord();
        QVERIFY2(rsa.startsWith(QStringLiteral("v=DKIM1; k=rsa; p=MIIBIjAN")), qPrintable(rsa));
        const QString ed = signer(QStringLiteral("ed25519"))->DnsRecord();
        QVERIFY2(ed.startsWith(QStringLiteral("v=DKIM1; k=ed25519; p=")), qPrintable(ed));
        // RFC 8463: the bare 32-byte key.
        QCOMPARE(QByteArray::fromBase64(ed.section(QStringLiteral("p="), 1).toLatin1()).size(), 32);
        QCOMPARE(signer(QStringLiteral("rsa"))->DnsName(), QStringLiteral("mail2026._domainkey.example.org"));
    }

    // A signature that cannot be made is an error with its reason, never an unsigned message.
    void refusesWhatCannotSign_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no key file") << "example.org" << "s1" << "missing.pem" << "cannot be read";
        QTest::newRow("no key in the file") << "example.org" << "s1" << "garbage.pem" << "no private key";
        QTest::newRow("RSA of 1024 bits") << "example.org" << "s1" << "weak.pem" << "1024 bits";
        QTest::newRow("EC key") << "example.org" << "s1" << "ec.pem" << "neither RSA nor Ed25519";
        QTest::newRow("no domain") << "" << "s1" << "rsa.pem" << "needs a domain";
        QTest::newRow("domain with a blank") << "exa mple.org" << "s1" << "rsa.pem" << "not a domain name";
        QTest::newRow("selector with a semicolon") << "example.org" << "s1; d=evil.example" << "rsa.pem" << "not a DNS label";
    }
    void refusesWhatCannotSign()
    {
        QFETCH(QString, domain);
        QFETCH(QString, selector);
        QFETCH(QString, key);
        QFETCH(QString, reason);
        const QString folder = m_check.path();
        QFile garbage(folder + QStringLiteral("/garbage.pem"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n");
        garbage.close();
        if (!QFile::exists(folder + QStringLiteral("/ec.pem"))) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"), {QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                                                      QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                                                      QStringLiteral("-out"), folder + QStringLiteral("/ec.pem")});
            QVERIFY(openssl.waitForFinished(30000) && openssl.exitCode() == 0);
        }
        try {
            DkimSigner::Load(domain, selector, folder + QLatin1Char('/') + key);
            QFAIL("no error");
        } catch (const EDkimError &e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }

    void keyFileReadableByOthers()
    {
        const QString key = m_keys.value(QStringLiteral("ed25519"));
        QCOMPARE(DkimSigner::KeyFileExposure(key), QString());
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QString warning = DkimSigner::KeyFileExposure(key);
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY2(warning.contains(QStringLiteral("other users")) && warning.contains(QStringLiteral("0644")), qPrintable(warning));
    }
};

QTEST_GUILESS_MAIN(TestDkim)
#include "test_dkim.moc"
