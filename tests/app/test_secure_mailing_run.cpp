#include "TlsTestServer.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"

#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/app/ProgressDialog.h"
#include "gui/log/LogWindow.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/MessageBox.h"
#include "core/smtp/SmtpAuth.h"
#include "core/smtp/SmtpPasswords.h"
#include "core/smtp/SmtpClient.h"

#include <QLineEdit>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString User = QStringLiteral("mailer");
const QString Password = QStringLiteral("c0rrect-h0rse");

// A secret store that never answers, as on a desktop without one; or one that holds a
// password for every account.
class FixedSecretStore : public PasswordStore
{
public:
    explicit FixedSecretStore(std::optional<QString> password = std::nullopt) : m_password(std::move(password)) {}
    Result Read(const QString &, QString &password) override
    {
        if (!m_password)
            return Result::Unavailable;
        password = *m_password;
        return Result::Found;
    }
    bool Write(const QString &, const QString &) override { return false; }
    bool Remove(const QString &) override { return false; }

private:
    std::optional<QString> m_password;
};

} // namespace

// The secure settings and a mailing run with a login, through the real main window.
class TestSecureMailingRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<LogWindow> m_log;
    std::unique_ptr<ProgressDialog> m_progress;
    TestCertificates m_certs;
    QStringList m_asked;

    void writeSettings(const QByteArray &content)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void createWindows()
    {
        m_main = std::make_unique<MainWindow>();
        m_log = std::make_unique<LogWindow>();
        m_progress = std::make_unique<ProgressDialog>();
        AppWindows::Windows windows;
        windows.main = m_main.get();
        windows.log = m_log.get();
        windows.progress = m_progress.get();
        AppWindows::connect(windows);
        m_main->SetPasswordStore(std::make_unique<FixedSecretStore>(m_stored));
        m_main->Passwords().OnAskPassword = [this](const QString &account) -> std::optional<QString> {
            m_asked << account;
            return m_typed.isEmpty() ? std::nullopt : m_typed.takeFirst();
        };
    }

    // What the user types at each prompt, in order (nullopt: declines).
    QList<std::optional<QString>> m_typed;
    // The password in the secret store; nullopt: the store does not answer.
    std::optional<QString> m_stored;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_certs.Make(&error), qPrintable(error));
        m_certs.TrustAuthority();
    }

    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
        m_asked.clear();
        m_typed = {Password};
        m_stored.reset();
    }

    void cleanup()
    {
        m_progress.reset();
        m_log.reset();
        m_main.reset();
        m_dir.reset();
    }

    void settingsAreReadAtStartUp_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<SmtpSecurity>("security");
        QTest::addColumn<QString>("user");

        QTest::newRow("missing") << QByteArray("[Settings]\nServer=mx\n") << SmtpSecurity::None << QString();
        QTest::newRow("starttls")
            << QByteArray("[Settings]\nSecurity=starttls\nUsername=alice@example.org\n") << SmtpSecurity::StartTls
            << QStringLiteral("alice@example.org");
        QTest::newRow("TLS, any case") << QByteArray("[settings]\nsecurity= TLS \n") << SmtpSecurity::Tls << QString();
        QTest::newRow("unknown value is none") << QByteArray("[Settings]\nSecurity=ssl\n") << SmtpSecurity::None << QString();
    }

    void settingsAreReadAtStartUp()
    {
        QFETCH(QByteArray, settings);
        QFETCH(SmtpSecurity, security);
        QFETCH(QString, user);
        writeSettings(settings);
        createWindows();
        QCOMPARE(m_main->settingsInForce().Security, security);
        QCOMPARE(m_main->settingsInForce().Username, user);
    }

    // A run with a login over STARTTLS, with passwords typed at the prompt or taken from the secret
    // store. A refused login is tried once more only with a password typed anew; then the run
    // stops and logs the recipients not tried, so that the server sees one or two refused logins
    // however long the run. Neither the trace nor the log holds a password or a login's argument.
    void runWithLogin_data()
    {
        using Typed = QList<std::optional<QString>>;
        QTest::addColumn<Typed>("typed");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("refusedLogins");
        QTest::addColumn<int>("delivered");
        // One reused connection: the next message already waits for its connection when a login is refused.
        QTest::addColumn<bool>("reused");
        const QString wrong = QStringLiteral("guess-0ne");
        const QString wrongAgain = QStringLiteral("guess-tw0");
        QTest::newRow("right password") << Typed{Password} << std::optional<QString>() << 1 << 0 << 3 << false;
        QTest::newRow("wrong, asked again, wrong again")
            << Typed{wrong, wrongAgain} << std::optional<QString>() << 2 << 2 << 0 << false;
        QTest::newRow("wrong, then right") << Typed{wrong, Password} << std::optional<QString>() << 2 << 1 << 3 << false;
        QTest::newRow("wrong, then declined") << Typed{wrong, std::nullopt} << std::optional<QString>() << 2 << 1 << 0 << false;
        QTest::newRow("stored password refused: not asked") << Typed{} << std::optional<QString>(wrong) << 0 << 1 << 0 << false;
        QTest::newRow("reused connection: wrong, asked again, wrong again")
            << Typed{wrong, wrongAgain} << std::optional<QString>() << 2 << 2 << 0 << true;
        QTest::newRow("reused connection: wrong, then right")
            << Typed{wrong, Password} << std::optional<QString>() << 2 << 1 << 3 << true;
    }

    void runWithLogin()
    {
        using Typed = QList<std::optional<QString>>;
        QFETCH(Typed, typed);
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, asked);
        QFETCH(int, refusedLogins);
        QFETCH(int, delivered);
        QFETCH(bool, reused);
        constexpr int Recipients = 3;

        TlsTestServer server;
        TlsTestServer::Options options;
        options.User = User;
        options.Password = Password;
        QString error;
        QVERIFY2(server.Start(m_certs, options, &error), qPrintable(error));

        writeSettings(QStringLiteral("[Settings]\nServer=localhost:%1\nSendername=Test\nSenderaddress=sender@example.net\n"
                                     "Security=starttls\nUsername=%2\n%3")
                          .arg(server.Port())
                          .arg(User)
                          .arg(reused ? QStringLiteral("[Delivery]\nMessagesPerConnection=0\n") : QString())
                          .toUtf8());
        m_typed = typed;
        m_stored = stored;
        createWindows();
        const QString tracePath = m_dir->filePath(QStringLiteral("smtp-trace.txt"));
        m_main->setSmtpTuning(SmtpTuning{25, 20, tracePath});
        controls(*m_main).cbSubject->setEditText(QStringLiteral("Hello"));
        controls(*m_main).memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        controls(*m_main).cbSql->lineEdit()->setText(
            QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
                           "union all select 'two@example.com', 'Bob', 'Two', '' "
                           "union all select 'three@example.com', 'Cy', 'Three', ''"));
        QTest::keyClick(controls(*m_main).cbSql->lineEdit(), Qt::Key_Return);
        QCOMPARE(m_main->recipients().Count(), Recipients);

        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        controls(*m_main).btnSend->setEnabled(true);
        controls(*m_main).btnSend->click();
        QTRY_VERIFY(m_main->isEnabled());

        // No secret store answers: asked at the first send, then kept for the session.
        QCOMPARE(m_asked, QStringList(asked, User + QStringLiteral("@localhost")));
        QCOMPARE(server.Messages().size(), delivered);
        const QList<QJsonObject> logins = server.AuthAttempts();
        // One connection logs in for all of them when it is reused.
        const int granted = reused ? std::min(delivered, 1) : delivered;
        QCOMPARE(logins.size(), refusedLogins + granted);
        int refusedAtServer = 0;
        for (const QJsonObject &login : logins) {
            QVERIFY(login.value(QLatin1String("tls")).toBool());
            refusedAtServer += login.value(QLatin1String("success")).toBool() ? 0 : 1;
        }
        QCOMPARE(refusedAtServer, refusedLogins);

        const QString refusal = QStringLiteral("535 5.7.8 Authentication credentials invalid");
        const QStringList logLines = QString::fromUtf8(TestSupport::readFile(AppPaths::logFile())).split(QStringLiteral("\r\n"));
        if (delivered == Recipients) {
            QCOMPARE(logLines.filter(QStringLiteral("Sent to: ")).size(), Recipients);
            QCOMPARE(logLines.filter(QStringLiteral("Error sending: ")).size(), 0);
        } else {
            // One recipient failed with the server's reason: the one whose turn it was when the
            // last login was refused (with a queue ahead of the sessions, the next recipient may
            // have its turn when a new password is tried). Nobody else was tried.
            const QStringList errors = logLines.filter(QStringLiteral("Error sending: "));
            QCOMPARE(errors.size(), 1);
            QCOMPARE(logLines.value(logLines.indexOf(errors.first()) + 1), QStringLiteral("          ") + refusal);
            QCOMPARE(logLines.filter(QStringLiteral("Not sent: ")).size(), Recipients - 1);
            QVERIFY(logLines.contains(QStringLiteral("  STOPPED - The mail server refused the login: ") + refusal));
            QVERIFY(logLines.contains(QStringLiteral("  ERROR - 3 Errors while sending mail!")));
            QCOMPARE(MessageBox::shownTexts().last(),
                     QStringLiteral("The mail server refused the login (%1).\n"
                                    "Mailing stopped: 0 messages sent, 1 failed, 2 not tried.")
                         .arg(refusal));
        }
        const QByteArray log = TestSupport::readFile(AppPaths::logFile());
        // The run's session wrote it as the run ended.
        const QByteArray trace = TestSupport::readFile(tracePath);
        m_progress.reset();
        m_log.reset();
        m_main.reset();
        QVERIFY(trace.contains("STARTTLS\n"));
        QCOMPARE(trace.count("AUTH PLAIN (credentials not traced)\n"), refusedLogins + granted);
        QCOMPARE(trace.count(refusal.toUtf8() + "\n"), refusedLogins);
        const QByteArray settings = TestSupport::readFile(AppPaths::settingsFile());
        QStringList secrets{Password};
        for (const std::optional<QString> &t : typed) {
            if (t)
                secrets << *t;
        }
        for (const QByteArray &file : {log, trace, settings}) {
            for (const QString &secret : std::as_const(secrets)) {
                QVERIFY(!file.contains(secret.toUtf8()));
                QVERIFY(!file.contains(secret.toUtf8().toBase64(QByteArray::OmitTrailingEquals)));
                QVERIFY(!file.contains(SmtpAuth::PlainInitialResponse(User, secret)));
            }
        }
        for (const QString &text : MessageBox::shownTexts()) {
            for (const QString &secret : std::as_const(secrets))
                QVERIFY(!text.contains(secret));
        }
    }
};

QTEST_MAIN(TestSecureMailingRun)
#include "test_secure_mailing_run.moc"
