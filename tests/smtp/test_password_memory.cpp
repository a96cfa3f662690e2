/*
 * Drives SmtpPasswords from outside and checks what it leaves behind: the process's dumpable flag,
 * the contents of a QString handed out earlier, and the number of prompts. Passwords come from
 * SetPassword, a PasswordStore or the OnAskPassword callback, whichever a test needs. The dumpable
 * flag belongs to the whole process, so nested scopes fix when each holder goes away and the flag
 * is read between them.
 */
#include "core/platform/CoreDumpShield.h"
#include "core/smtp/SmtpPasswords.h"

#include <QtTest>

#include <sys/prctl.h>

namespace {

const QString Account = QStringLiteral("mailer@mx.example.org");

class OneEntryStore : public PasswordStore
{
public:
    Result Read(const QString &, QString &password) override
    {
        password = QStringLiteral("from-the-store");
        return Result::Found;
    }
    bool Write(const QString &, const QString &) override { return false; }
    bool Remove(const QString &) override { return false; }
};

// Asks the kernel: 1 allows a core dump, 0 forbids it; a failed call gives -1, which matches
// neither expected value.
int dumpable()
{
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace

// Passwords in memory: no core file while one is held, overwritten when dropped, asked again
// only where the user typed them.
class TestPasswordMemory : public QObject
{
    Q_OBJECT

private slots:
    void notDumpableWhileHeld()
    {
        // The baseline: the later returns to 1 mean something only if the process starts out
        // dumpable.
        QCOMPARE(dumpable(), 1);
        {
            SmtpPasswords first;
            QCOMPARE(dumpable(), 1); // nothing held yet
            first.SetPassword(Account, QStringLiteral("one"));
            QCOMPARE(dumpable(), 0);
            {
                SmtpPasswords second(std::make_unique<OneEntryStore>());
                // The store's password counts as held from here on, so the flag outlasts the first
                // object's Forget.
                QVERIFY(second.KnownPassword(Account));
                first.Forget(Account);
                QCOMPARE(dumpable(), 0); // the second still holds one
            }
            // The first object still lives but holds nothing, so the end of the second alone lifts
            // the shield.
            QCOMPARE(dumpable(), 1);
            first.SetPassword(Account, QStringLiteral("again"));
            QVERIFY(CoreDumpShield::Active());
        }
        QCOMPARE(dumpable(), 1);
    }

    // Copies handed out share the kept buffer: forgetting, or the end of the session, overwrites it.
    void droppedPasswordIsOverwritten()
    {
        // The last two bytes are one character, so the overwritten copy is expected as 8 null
        // characters, not 9.
        const QString typed = QString::fromUtf8("s3cret-\xC3\xBC");
        QString handedOut;
        {
            SmtpPasswords passwords;
            passwords.OnAskPassword = [&typed](const QString &) { return std::optional<QString>(typed); };
            handedOut = *passwords.Password(Account);
            QCOMPARE(handedOut, typed);
            passwords.Forget(Account);
            QCOMPARE(handedOut, QString(typed.size(), QChar(0)));
            QVERIFY(!passwords.KnownPassword(Account));
            QCOMPARE(typed, QString::fromUtf8("s3cret-\xC3\xBC")); // the caller's own string is its own

            // Forgotten, so it is prompted for again; this time the destructor has to do the
            // overwriting.
            handedOut = *passwords.Password(Account);
        }
        QCOMPARE(handedOut, QString(typed.size(), QChar(0)));
    }

    void askedAgainOnlyWhereTyped_data()
    {
        QTest::addColumn<bool>("fromStore");
        QTest::addColumn<QList<std::optional<QString>>>("typed");
        QTest::addColumn<bool>("given");
        QTest::addColumn<int>("asked");
        QTest::newRow("typed, typed anew") << false << QList<std::optional<QString>>{QStringLiteral("a"), QStringLiteral("b")}
                                           << true << 2;
        QTest::newRow("typed, declined") << false << QList<std::optional<QString>>{QStringLiteral("a"), std::nullopt} << false
                                         << 2;
        // The answer "a" must stay unused: AskAgain returns false without a prompt.
        QTest::newRow("from the store") << true << QList<std::optional<QString>>{QStringLiteral("a")} << false << 0;
    }

    void askedAgainOnlyWhereTyped()
    {
        QFETCH(bool, fromStore);
        QFETCH(QList<std::optional<QString>>, typed);
        QFETCH(bool, given);
        QFETCH(int, asked);
        SmtpPasswords passwords(fromStore ? std::make_unique<OneEntryStore>() : nullptr);
        int prompts = 0;
        QList<bool> again;
        passwords.OnAskPassword = [&](const QString &) {
            again << passwords.AskingAgain();
            // Past the end of the list value() gives nullopt, so a surplus prompt reads as a
            // decline and shows in the count.
            return typed.value(prompts++);
        };
        QVERIFY(passwords.Password(Account));
        QCOMPARE(passwords.AskAgain(Account), given);
        QCOMPARE(prompts, asked);
        // The second prompt knows that the server refused the first password.
        QCOMPARE(again.value(0), false);
        // With no second prompt the default, false, matches; with two expected, the count above
        // has already proved the entry exists.
        QCOMPARE(again.value(1, asked > 1), asked > 1);
        QVERIFY(!passwords.AskingAgain());
        if (given)
            QCOMPARE(*passwords.Password(Account), *typed.last());
        // A decline is remembered: the rest of the session asks no more.
        if (!fromStore && !given) {
            QVERIFY(!passwords.Password(Account));
            QCOMPARE(prompts, asked);
        }
    }
};

QTEST_GUILESS_MAIN(TestPasswordMemory)
#include "test_password_memory.moc"
