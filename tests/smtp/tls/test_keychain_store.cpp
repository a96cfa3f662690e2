#include "core/keychain/KeychainPasswordStore.h"
#include "core/smtp/SmtpPasswords.h"

#include <QtTest>

// With no session bus (the test's environment), the desktop's secret store cannot answer: the
// store says so instead of hanging or writing a plain-text file, and the session falls back to
// asking and keeping the password in memory.
class TestKeychainStore : public QObject
{
    Q_OBJECT

private slots:
    void noSecretStoreAnswers()
    {
        QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("nonexistent")));
        const QString home = qEnvironmentVariable("HOME");
        KeychainPasswordStore store(QStringLiteral("Lettrovia test"));
        QString password = QStringLiteral("untouched");
        QCOMPARE(store.Read(QStringLiteral("alice@127.0.0.1"), password), PasswordStore::Result::Unavailable);
        QCOMPARE(password, QStringLiteral("untouched"));
        QVERIFY(!store.Write(QStringLiteral("alice@127.0.0.1"), QStringLiteral("s3cret")));

        SmtpPasswords passwords(std::make_unique<KeychainPasswordStore>(QStringLiteral("Lettrovia test")));
        int asked = 0;
        passwords.OnAskPassword = [&asked](const QString &) { ++asked; return std::optional<QString>(QStringLiteral("typed")); };
        QCOMPARE(passwords.Password(QStringLiteral("alice@127.0.0.1")), std::optional<QString>(QStringLiteral("typed")));
        QCOMPARE(passwords.Password(QStringLiteral("alice@127.0.0.1")), std::optional<QString>(QStringLiteral("typed")));
        QCOMPARE(asked, 1);
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychain_store.moc"
