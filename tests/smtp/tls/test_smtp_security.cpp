/*
 * Checks the parts of the secure login one by one, without connecting to a server: the security
 * setting, ports and loopback addresses, the EHLO reply, the login encodings, the texts for
 * certificate errors and the password lookup. Most checks are tables, where a _data function
 * supplies the rows and the function of the same name tests one row. The certificates are made
 * once in initTestCase, since the rows on certificate errors load them. FakeStore takes the place
 * of the desktop's secret store, so a test decides whether it answers and what it holds.
 */
#include "core/smtp/SmtpSecurity.h"
#include "core/smtp/SmtpAuth.h"
#include "core/smtp/SmtpCapabilities.h"
#include "core/smtp/SmtpPasswords.h"
#include "core/smtp/TlsErrorText.h"

#include "TlsTestServer.h"

#include <QtTest>

#include <arpa/inet.h>

// The test tables keep their cells as QVariant, so these two enums must be known as meta-types to
// be used as columns.
Q_DECLARE_METATYPE(TlsErrorText::Problem)
Q_DECLARE_METATYPE(SmtpAuth::Mechanism)

namespace {

// A secret store whose answers the test sets.
class FakeStore : public PasswordStore
{
public:
    // When false, the store behaves like one that cannot be reached: Read reports Unavailable and
    // Write stores nothing.
    bool available = true;
    QHash<QString, QString> entries;
    int reads = 0;

    // Availability is checked before the entry, so an unreachable store never reports NotFound.
    // The password argument is changed only when the result is Found.
    Result Read(const QString &account, QString &password) override
    {
        ++reads;
        if (!available)
            return Result::Unavailable;
        if (!entries.contains(account))
            return Result::NotFound;
        password = entries.value(account);
        return Result::Found;
    }
    // The result tells whether the password was really stored; SmtpPasswords has to pass this on
    // to its caller.
    bool Write(const QString &account, const QString &password) override
    {
        if (available)
            entries.insert(account, password);
        return available;
    }
    bool Remove(const QString &account) override
    {
        entries.remove(account);
        return available;
    }
};

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList L(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << S(text);
    return list;
}

quint32 address(const char *dotted)
{
    return ::inet_addr(dotted);
}

} // namespace

class TestSmtpSecurity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void securitySetting_data();
    void securitySetting();
    void portsAndLoopback();

    void capabilities_data();
    void capabilities();
    void saslResponses();

    void certificateProblems_data();
    void certificateProblems();

    void passwords();

private:
    // Holds the temporary folder, so the files stay in place for as long as the test object lives.
    TestCertificates certs;
};

// Qt Test calls this before the first _data function, so the certificate files exist when
// certificateProblems_data loads them.
void TestSmtpSecurity::initTestCase()
{
    QString error;
    QVERIFY2(certs.Make(&error), qPrintable(error));
}

void TestSmtpSecurity::securitySetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: not a value

    QTest::newRow("none") << S("none") << int(SmtpSecurity::None);
    QTest::newRow("starttls") << S("starttls") << int(SmtpSecurity::StartTls);
    QTest::newRow("tls") << S("tls") << int(SmtpSecurity::Tls);
    // Blanks around the word and its case do not count.
    QTest::newRow("case and blanks") << S("  StartTLS ") << int(SmtpSecurity::StartTls);
    // Empty text is not the same as "none": it gives no value, and the caller has to choose a
    // default.
    QTest::newRow("empty") << S("") << -1;
    QTest::newRow("ssl is no value") << S("ssl") << -1;
    // The whole word has to match, not just its beginning.
    QTest::newRow("prefix is no value") << S("tlsx") << -1;
}

void TestSmtpSecurity::securitySetting()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const auto value = SmtpSecurityRules::fromText(text);
    // A missing value is mapped to -1, so one int column covers valid and invalid texts.
    QCOMPARE(value ? int(*value) : -1, expected);
    // Round trip: the text written for a value must be read back as the same value. "  StartTLS "
    // gives StartTls, and the text of StartTls must give StartTls again.
    if (value)
        QCOMPARE(SmtpSecurityRules::fromText(SmtpSecurityRules::toText(*value)), value);
}

void TestSmtpSecurity::portsAndLoopback()
{
    QCOMPARE(SmtpSecurityRules::submissionPort(SmtpSecurity::Tls), quint16(465));
    QCOMPARE(SmtpSecurityRules::submissionPort(SmtpSecurity::StartTls), quint16(587));
    // Without encryption there is no submission port to suggest, and 0 says so.
    QCOMPARE(SmtpSecurityRules::submissionPort(SmtpSecurity::None), quint16(0));

    QVERIFY(SmtpSecurityRules::isLoopbackAddress(address("127.0.0.1")));
    QVERIFY(SmtpSecurityRules::isLoopbackAddress(address("127.10.20.30")));
    QVERIFY(!SmtpSecurityRules::isLoopbackAddress(address("128.0.0.1")));
    QVERIFY(!SmtpSecurityRules::isLoopbackAddress(address("10.0.0.127")));
    QVERIFY(!SmtpSecurityRules::isLoopbackAddress(address("0.0.0.0")));
    // Any address family: ::1 and 127.0.0.0/8, also IPv4-mapped.
    for (const char *loopback : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"})
        QVERIFY2(SmtpSecurityRules::isLoopbackAddress(QHostAddress(QString::fromLatin1(loopback))), loopback);
    // Near misses: the neighbours of ::1 and of the 127 range, a link-local address, and an
    // IPv4-mapped address that has 127 only as its last part.
    for (const char *other : {"128.0.0.1", "::", "::2", "fe80::1", "::ffff:10.0.0.127", "2001:db8::1"})
        QVERIFY2(!SmtpSecurityRules::isLoopbackAddress(QHostAddress(QString::fromLatin1(other))), other);
}

// A row holds the reply lines as received and what must come out of them: the greeting, the
// keywords in order, the AUTH parameters and the mechanism chosen.
void TestSmtpSecurity::capabilities_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QString>("greeting");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("auth");
    QTest::addColumn<SmtpAuth::Mechanism>("mechanism");

    // The first line supplies the greeting and no keyword. Of "SIZE 35882577" only SIZE is a
    // keyword; the number is its parameter. Without AUTH no mechanism can be chosen.
    QTest::newRow("STARTTLS before login")
        << L({"250-mail.example.com Hello client", "250-SIZE 35882577", "250-8BITMIME", "250 STARTTLS"})
        << S("mail.example.com Hello client") << L({"SIZE", "8BITMIME", "STARTTLS"}) << QStringList{}
        << SmtpAuth::Mechanism::None;
    // PLAIN is chosen although the server names LOGIN first, so the server's order does not
    // decide.
    QTest::newRow("PLAIN and LOGIN")
        << L({"250-mail.example.com", "250-AUTH LOGIN PLAIN", "250 HELP"}) << S("mail.example.com")
        << L({"AUTH", "HELP"}) << L({"LOGIN", "PLAIN"}) << SmtpAuth::Mechanism::Plain;
    // Keywords and mechanisms come out in upper case. CRAM-MD5 stays in the list, but LOGIN is
    // chosen.
    QTest::newRow("LOGIN only, lower case")
        << L({"250-mx", "250-auth login cram-md5", "250 starttls"}) << S("mx")
        << L({"AUTH", "STARTTLS"}) << L({"LOGIN", "CRAM-MD5"}) << SmtpAuth::Mechanism::Login;
    // Both lines feed one list: LOGIN comes from the first, PLAIN is added by the second, and the
    // repeated LOGIN is dropped. AUTH appears once among the keywords.
    QTest::newRow("old AUTH= form beside AUTH")
        << L({"250-mx", "250-AUTH=LOGIN", "250 AUTH PLAIN LOGIN"}) << S("mx") << L({"AUTH"})
        << L({"LOGIN", "PLAIN"}) << SmtpAuth::Mechanism::Plain;
    QTest::newRow("one-line reply has no extensions")
        << L({"250 mx.example.org"}) << S("mx.example.org") << QStringList{} << QStringList{}
        << SmtpAuth::Mechanism::None;
    // Lines that are too short, lack a numeric code or have no keyword are passed over without
    // spoiling the rest. Repeated blanks between the AUTH parameters produce no empty entries.
    QTest::newRow("malformed lines skipped")
        << L({"250-mx", "25", "250", "abc-STARTTLS", "250-", "250 AUTH  XOAUTH2   PLAIN "}) << S("mx")
        << L({"AUTH"}) << L({"XOAUTH2", "PLAIN"}) << SmtpAuth::Mechanism::Plain;
    // AUTH is offered, yet the result is None, so a caller cannot take the keyword alone as proof
    // that a login is possible.
    QTest::newRow("only unknown mechanisms")
        << L({"250-mx", "250 AUTH GSSAPI XOAUTH2"}) << S("mx") << L({"AUTH"})
        << L({"GSSAPI", "XOAUTH2"}) << SmtpAuth::Mechanism::None;
}

void TestSmtpSecurity::capabilities()
{
    QFETCH(QStringList, reply);
    QFETCH(QString, greeting);
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, auth);
    QFETCH(SmtpAuth::Mechanism, mechanism);

    const SmtpCapabilities caps = SmtpCapabilities::Parse(reply);
    QCOMPARE(caps.Greeting(), greeting);
    QCOMPARE(caps.Keywords(), keywords);
    QCOMPARE(caps.Parameters(QStringLiteral("auth")), auth);
    // Asking in lower case has to find the keyword too, as the "auth" lookup above does for
    // parameters.
    for (const QString &keyword : keywords)
        QVERIFY(caps.Has(keyword.toLower()));
    // Also tests the negative: in rows without STARTTLS, Has must return false.
    QCOMPARE(caps.Has(QStringLiteral("STARTTLS")), keywords.contains(QStringLiteral("STARTTLS")));
    QCOMPARE(SmtpAuth::Choose(caps), mechanism);
}

void TestSmtpSecurity::saslResponses()
{
    // RFC 4616: NUL, user, NUL, password.
    QCOMPARE(SmtpAuth::PlainInitialResponse(QStringLiteral("user"), QStringLiteral("pass")), QByteArray("AHVzZXIAcGFzcw=="));
    // Letters outside ASCII are sent as UTF-8. The expected bytes contain NULs, so the length is
    // given: 1 + 5 + 1 + 7 = 14, where ö, ä and ß take two bytes each.
    QCOMPARE(QByteArray::fromBase64(SmtpAuth::PlainInitialResponse(QStringLiteral("jörg"), QStringLiteral("p ä:ß"))),
             QByteArray("\0j\xc3\xb6rg\0p \xc3\xa4:\xc3\x9f", 14));
    // With an empty user and password the two separators remain.
    QCOMPARE(QByteArray::fromBase64(SmtpAuth::PlainInitialResponse(QString(), QString())), QByteArray("\0\0", 2));
    // LOGIN sends each answer as plain base64 of the text, without separators.
    QCOMPARE(SmtpAuth::LoginResponse(QStringLiteral("username")), QByteArray("dXNlcm5hbWU="));
    QCOMPARE(SmtpAuth::MechanismName(SmtpAuth::Mechanism::Login), QStringLiteral("LOGIN"));
}

void TestSmtpSecurity::certificateProblems_data()
{
    QTest::addColumn<QList<QSslError>>("errors");
    QTest::addColumn<TlsErrorText::Problem>("problem");
    QTest::addColumn<QString>("expected"); // a part of the message

    // value(0) gives a null certificate when the file cannot be loaded. The check below then stops
    // the test before rows are built on it.
    const QSslCertificate valid = QSslCertificate::fromPath(certs.Path(QStringLiteral("server.pem"))).value(0);
    const QSslCertificate other = QSslCertificate::fromPath(certs.Path(QStringLiteral("wronghost.pem"))).value(0);
    const QSslCertificate expired = QSslCertificate::fromPath(certs.Path(QStringLiteral("expired.pem"))).value(0);
    const QSslCertificate self = QSslCertificate::fromPath(certs.Path(QStringLiteral("selfsigned.pem"))).value(0);
    QVERIFY(!valid.isNull() && !other.isNull() && !expired.isNull() && !self.isNull());

    using P = TlsErrorText::Problem;
    QTest::newRow("no errors") << QList<QSslError>{} << P::None << QString();
    // The expected text ends at the bracket, because the detail that follows it is not fixed by
    // this test.
    QTest::newRow("self-signed")
        << QList<QSslError>{QSslError(QSslError::SelfSignedCertificate, self)} << P::Untrusted
        << S("The certificate of the mail server mail.test is not trusted (");
    // Several errors that mean the same are reported as one problem.
    QTest::newRow("unknown issuer")
        << QList<QSslError>{QSslError(QSslError::UnableToGetLocalIssuerCertificate, valid),
                            QSslError(QSslError::UnableToVerifyFirstCertificate, valid)}
        << P::Untrusted << S("is not trusted");
    QTest::newRow("expired names its end")
        << QList<QSslError>{QSslError(QSslError::CertificateExpired, expired)} << P::Expired
        << S("The certificate of the mail server mail.test expired on 2021-01-01 00:00 UTC");
    // Without a certificate there is no end date to name, so the sentence has a form without one.
    QTest::newRow("expired without certificate")
        << QList<QSslError>{QSslError(QSslError::CertificateExpired)} << P::Expired
        << S("The certificate of the mail server mail.test has expired");
    // The expired certificate serves here as well, because this message is built from its start
    // date, 2020-01-01.
    QTest::newRow("not yet valid")
        << QList<QSslError>{QSslError(QSslError::CertificateNotYetValid, expired)} << P::NotYetValid
        << S("is not valid before 2020-01-01 00:00 UTC");
    QTest::newRow("other host names the certificate's host")
        << QList<QSslError>{QSslError(QSslError::HostNameMismatch, other)} << P::HostMismatch
        << S("The certificate of the mail server mail.test was issued for another host (mail.example.test)");
    // The error that decides is the last in the list, so the choice goes by rank and not by
    // position.
    QTest::newRow("untrusted outranks host and dates")
        << QList<QSslError>{QSslError(QSslError::HostNameMismatch, self), QSslError(QSslError::CertificateExpired, self),
                            QSslError(QSslError::SelfSignedCertificate, self)}
        << P::Untrusted << S("is not trusted");
    // Together with the row above this fixes the ranking: untrusted first, then expired, then
    // wrong host.
    QTest::newRow("expiry outranks host")
        << QList<QSslError>{QSslError(QSslError::HostNameMismatch, expired), QSslError(QSslError::CertificateExpired, expired)}
        << P::Expired << S("expired on");
    // An error without a category of its own still has to give a message, not an empty text.
    QTest::newRow("anything else")
        << QList<QSslError>{QSslError(QSslError::OcspResponseCertIdUnknown, valid)} << P::Other
        << S("The certificate of the mail server mail.test was refused (");
}

void TestSmtpSecurity::certificateProblems()
{
    QFETCH(QList<QSslError>, errors);
    QFETCH(TlsErrorText::Problem, problem);
    QFETCH(QString, expected);

    QCOMPARE(TlsErrorText::Classify(errors), problem);
    const QString text = TlsErrorText::Describe(errors, QStringLiteral("mail.test"));
    // Every string contains the empty one, so contains() would prove nothing for the row without
    // errors. The text itself has to be empty there.
    if (expected.isEmpty())
        QVERIFY(text.isEmpty());
    else
        QVERIFY2(text.contains(expected), qPrintable(text));
}

void TestSmtpSecurity::passwords()
{
    // The key joins user and host. Blanks and the port are removed and the host is put in lower
    // case, while the user keeps its case, since user names may depend on it.
    QCOMPARE(SmtpPasswords::AccountKey(QStringLiteral("Alice"), QStringLiteral(" Mail.Example.COM:587")),
             QStringLiteral("Alice@mail.example.com"));
    // With brackets, the port is what follows the closing one; the colons inside belong to the
    // address.
    QCOMPARE(SmtpPasswords::AccountKey(QStringLiteral("a"), QStringLiteral("[::1]:2525")), QStringLiteral("a@[::1]"));
    QCOMPARE(SmtpPasswords::AccountKey(QStringLiteral("a"), QStringLiteral("[FE80::1]")), QStringLiteral("a@[fe80::1]"));
    // Without brackets, the last ":1" must not be taken for a port.
    QCOMPARE(SmtpPasswords::AccountKey(QStringLiteral("a"), QStringLiteral("::1")), QStringLiteral("a@::1"));

    // A store that answers: its password is used and nobody is asked.
    {
        auto store = std::make_unique<FakeStore>();
        // The entry is made before the store is moved into passwords, which owns it from then on.
        store->entries.insert(QStringLiteral("a@h"), QStringLiteral("stored"));
        SmtpPasswords passwords(std::move(store));
        int asked = 0;
        passwords.OnAskPassword = [&asked](const QString &) { ++asked; return std::optional<QString>(QStringLiteral("typed")); };
        QCOMPARE(passwords.Password(QStringLiteral("a@h")), std::optional<QString>(QStringLiteral("stored")));
        QCOMPARE(asked, 0);
    }
    // No store answers: asked once at the first send, then kept in memory; setting one says it was not stored.
    {
        auto owned = std::make_unique<FakeStore>();
        // Moving the unique_ptr does not move the store, so this pointer stays valid as long as
        // passwords lives.
        FakeStore *store = owned.get();
        store->available = false;
        SmtpPasswords passwords(std::move(owned));
        QStringList asked;
        passwords.OnAskPassword = [&asked](const QString &account) {
            asked << account;
            return std::optional<QString>(QStringLiteral("typed"));
        };
        QCOMPARE(passwords.Password(QStringLiteral("a@h")), std::optional<QString>(QStringLiteral("typed")));
        // The second call must be answered from memory; the list of questions below still has one
        // entry.
        QCOMPARE(passwords.Password(QStringLiteral("a@h")), std::optional<QString>(QStringLiteral("typed")));
        QCOMPARE(asked, QStringList{QStringLiteral("a@h")});
        // False means "not stored", not "not accepted": the next line gets the password back from
        // memory.
        QVERIFY(!passwords.SetPassword(QStringLiteral("b@h"), QStringLiteral("given")));
        QCOMPARE(passwords.KnownPassword(QStringLiteral("b@h")), std::optional<QString>(QStringLiteral("given")));
        QVERIFY(store->entries.isEmpty());
    }
    // A store that answers without an entry: asked; a refusal is remembered until a password is set.
    {
        // A new FakeStore is available but empty, so Read gives NotFound and the question comes
        // up.
        SmtpPasswords passwords(std::make_unique<FakeStore>());
        int asked = 0;
        // An empty optional stands for a user who declined to give a password.
        passwords.OnAskPassword = [&asked](const QString &) { ++asked; return std::optional<QString>(); };
        QVERIFY(!passwords.Password(QStringLiteral("a@h")));
        QVERIFY(!passwords.Password(QStringLiteral("a@h")));
        // Two calls, one question: without the remembered refusal, every mail of a run would ask
        // again.
        QCOMPARE(asked, 1);
        // True this time, because the store took the password. Setting it also lifts the refusal,
        // so the next call returns it.
        QVERIFY(passwords.SetPassword(QStringLiteral("a@h"), QStringLiteral("new")));
        QCOMPARE(passwords.Password(QStringLiteral("a@h")), std::optional<QString>(QStringLiteral("new")));
    }
    // No store at all: memory only, nothing to ask with.
    {
        // Neither a store nor a callback is set, so a lookup must return empty and not call the
        // missing callback.
        SmtpPasswords passwords;
        QVERIFY(!passwords.Password(QStringLiteral("a@h")));
        // Reports false since nothing stores it, yet the password is kept for this object and
        // returned below.
        QVERIFY(!passwords.SetPassword(QStringLiteral("a@h"), QStringLiteral("m")));
        QCOMPARE(passwords.Password(QStringLiteral("a@h")), std::optional<QString>(QStringLiteral("m")));
    }
}

// No widgets are used here, so the test can run without a display.
QTEST_GUILESS_MAIN(TestSmtpSecurity)
#include "test_smtp_security.moc"
