/*
 * Drives the real main window through its security settings and a complete mailing run with login
 * against a local STARTTLS server. A test writes the settings file first and creates the windows
 * afterwards, because the settings are read at start-up. The password question is answered from
 * m_typed and each question is noted in m_asked, so a test sets the answer and later counts the
 * questions. The run is judged by the server's records and by the log, trace and settings files,
 * which are also searched for the password in several encodings.
 */
#include "TlsTestServer.h"
#include "TestSupport.h"

#include "app/TfrmMain.h"
#include "app/TfrmProgress.h"
#include "log/TfrmLog.h"
#include "platform/AppPaths.h"
#include "platform/MessageBox.h"
#include "smtp/TSmtpAuth.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TmsSMTP.h"

#include <QLineEdit>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Used on both sides: the server accepts this login, and init makes the password the default
// answer to the question.
const QString User = QStringLiteral("mailer");
const QString Password = QStringLiteral("c0rrect-h0rse");

// A secret store that never answers, as on a desktop without one.
class NoSecretStore : public TPasswordStore
{
public:
    // Unavailable, not NotFound: the window has to go on without a store and ask for the password.
    Result Read(const QString &, QString &) override { return Result::Unavailable; }
    bool Write(const QString &, const QString &) override { return false; }
    bool Remove(const QString &) override { return false; }
};


} // namespace

// The secure settings and a mailing run with a login, through the real main window.
class TestSecureMailingRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::ScratchFolder> m_dir;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<TfrmLog> m_log;
    std::unique_ptr<TfrmProgress> m_progress;
    // Made once in initTestCase and shared by the tests; the windows are new for each row.
    TestCertificates m_certs;
    QStringList m_asked;

    // Replaces the whole file. It is closed when f goes out of scope, so the content is complete
    // before a window reads it.
    void writeSettings(const QByteArray &content)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Call this after writeSettings, or the main window starts without the test's settings.
    void createWindows()
    {
        m_main = std::make_unique<TfrmMain>();
        m_log = std::make_unique<TfrmLog>();
        m_progress = std::make_unique<TfrmProgress>();
        m_main->SetPasswordStore(std::make_unique<NoSecretStore>());
        // m_typed is read when the question comes up, not when the callback is set, so a test can
        // still change the answer after the windows exist.
        m_main->Passwords().OnAskPassword = [this](const QString &account) -> std::optional<QString> {
            m_asked << account;
            return m_typed;
        };
    }

    std::optional<QString> m_typed;

private slots:
    // The servers' certificates come from the authority made here. It joins the default TLS
    // configuration before any connection is made, since later changes do not reach connections
    // that already exist.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_certs.Make(&error), qPrintable(error));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(m_certs.Authority());
        QSslConfiguration::setDefaultConfiguration(config);
    }

    // Runs before every data row, so accounts, shown texts and the typed password never carry over
    // from one row to the next.
    void init()
    {
        m_dir = std::make_unique<TestSupport::ScratchFolder>();
        MessageBox::setTestMode(true);
        MessageBox::clearShownTexts();
        m_asked.clear();
        m_typed = Password;
    }

    // The windows are destroyed in the reverse order of their creation. The data folder override
    // is cleared last, so a window that writes while closing does not do so in the default folder.
    void cleanup()
    {
        m_progress.reset();
        m_log.reset();
        m_main.reset();
        AppPaths::setDataDirectoryOverride(QString());
    }

    void settingsAreReadAtStartUp_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<SmtpSecurity>("security");
        QTest::addColumn<QString>("user");

        // A missing Security entry means no encryption, and a missing user name means an empty
        // one.
        QTest::newRow("missing") << QByteArray("[Settings]\nServer=mx\n") << SmtpSecurity::None << QString();
        QTest::newRow("starttls")
            << QByteArray("[Settings]\nSecurity=starttls\nUsername=alice@example.org\n") << SmtpSecurity::StartTls
            << QStringLiteral("alice@example.org");
        // Group, key and value are written in another case here, and the value has blanks around
        // it; it still has to be read as TLS.
        QTest::newRow("TLS, any case") << QByteArray("[settings]\nsecurity= TLS \n") << SmtpSecurity::Tls << QString();
        // An unknown word must not stop the program from starting; the setting falls back to None.
        QTest::newRow("unknown value is none") << QByteArray("[Settings]\nSecurity=ssl\n") << SmtpSecurity::None << QString();
    }

    void settingsAreReadAtStartUp()
    {
        QFETCH(QByteArray, settings);
        QFETCH(SmtpSecurity, security);
        QFETCH(QString, user);
        writeSettings(settings);
        createWindows();
        QCOMPARE(m_main->msSMTP->Security(), security);
        QCOMPARE(m_main->msSMTP->Username(), user);
    }

    // A run with a login over STARTTLS; then the same with a wrong password, where every
    // recipient fails with the server's 535 and the run goes on. Neither the trace nor the log
    // holds the password or the login's argument.
    void runWithLogin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("delivered");
        QTest::newRow("right password") << Password << 2;
        QTest::newRow("wrong password") << QStringLiteral("guess-0ne") << 0;
    }

    // The order matters: the server is started first because its port goes into the settings, and
    // the settings are written before the windows are created.
    void runWithLogin()
    {
        QFETCH(QString, typed);
        QFETCH(int, delivered);

        TlsTestServer server;
        TlsTestServer::Options options;
        options.User = User;
        options.Password = Password;
        QString error;
        QVERIFY2(server.Start(m_certs, options, &error), qPrintable(error));

        // The server is addressed as localhost, a name its certificate covers, so the host check
        // passes.
        writeSettings(QStringLiteral("[Settings]\nServer=localhost:%1\nSendername=Test\nSenderaddress=sender@example.net\n"
                                     "Security=starttls\nUsername=%2\n")
                          .arg(server.Port())
                          .arg(User)
                          .toUtf8());
        createWindows();
        // Has to follow init, which sets the right password again for every row.
        m_typed = typed;
        const QString tracePath = m_dir->filePath(QStringLiteral("smtp-trace.txt"));
        m_main->msSMTP->SetTraceFile(tracePath);
        m_main->msSMTP->SetTimeOut(20);
        m_main->cbSubject->setEditText(QStringLiteral("Hello"));
        m_main->memMail->setPlainText(QStringLiteral("Dear %%FIRSTNAME%%"));
        // The query needs no table: it makes up two recipients. The Return key below runs it, and
        // the count of 2 confirms that both arrived.
        m_main->cbSql->lineEdit()->setText(
            QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname, '' as Info "
                           "union all select 'two@example.com', 'Bob', 'Two', ''"));
        QTest::keyClick(m_main->cbSql->lineEdit(), Qt::Key_Return);
        QCOMPARE(m_main->EmailListe.Count(), 2);

        // The answer is queued before the click, because the question comes up while the click is
        // being handled.
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        // click() does nothing on a disabled button, so the button is enabled by hand first.
        m_main->btnSend->setEnabled(true);
        m_main->btnSend->click();
        // The window accepts input again when the run is over; nothing below may be checked
        // earlier.
        QTRY_VERIFY(m_main->isEnabled());

        // No secret store answers: asked once, at the first send, then kept for the session.
        QCOMPARE(m_asked, QStringList{User + QStringLiteral("@localhost")});
        QCOMPARE(server.Messages().size(), delivered);
        const QList<QJsonObject> logins = server.AuthAttempts();
        // One login per recipient, also with the wrong password: the refusal of the first does not
        // end the run, and the second uses the kept password without a new question.
        QCOMPARE(logins.size(), 2);
        for (const QJsonObject &login : logins)
            QVERIFY(login.value(QLatin1String("tls")).toBool());

        const QByteArray log = TestSupport::readFile(AppPaths::logFile());
        // The two counts add up to the two recipients: 2 sent and 0 errors with the right
        // password, 0 and 2 with the wrong one.
        QCOMPARE(log.count("Sent to: "), delivered);
        QCOMPARE(log.count("Error sending: "), 2 - delivered);
        // The windows have to be gone before the trace can be read. cleanup resets the same
        // pointers again, which does nothing once they are empty.
        m_progress.reset();
        m_log.reset();
        m_main.reset(); // writes the trace
        const QByteArray trace = TestSupport::readFile(tracePath);
        QVERIFY(trace.contains("STARTTLS\n"));
        // The trace shows that a login took place but has a fixed note where the credentials would
        // stand.
        QCOMPARE(trace.count("AUTH PLAIN (credentials not traced)\n"), 2);
        if (delivered == 0)
            QCOMPARE(trace.count("535 5.7.8 Authentication credentials invalid\n"), 2);
        const QByteArray settings = TestSupport::readFile(AppPaths::settingsFile());
        // Three files are searched for both passwords, each as plain text, in base64 and as the
        // complete AUTH PLAIN argument. In the first row both passwords are the same.
        for (const QByteArray &file : {log, trace, settings}) {
            for (const QString &secret : {Password, typed}) {
                QVERIFY(!file.contains(secret.toUtf8()));
                // Without the trailing "=" the search text matches padded and unpadded base64
                // alike.
                QVERIFY(!file.contains(secret.toUtf8().toBase64(QByteArray::OmitTrailingEquals)));
                QVERIFY(!file.contains(TSmtpAuth::PlainInitialResponse(User, secret)));
            }
        }
        for (const QString &text : MessageBox::shownTexts())
            QVERIFY(!text.contains(typed));
    }
};

// The test creates widgets, so it needs the main function with a full application object, not the
// one without a GUI.
QTEST_MAIN(TestSecureMailingRun)
#include "test_secure_mailing_run.moc"
