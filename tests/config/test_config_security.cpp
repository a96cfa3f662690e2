/*
 * Runs the dialog against real sockets and checks what the user, the settings file and the
 * password store get to see. start() puts a settings file in place, builds the main window with a
 * store that writes into m_stored, and connects the dialog to that window. The tests then fill in
 * fields, click Ok or the connection test, and compare the message boxes, the settings in force
 * and m_stored. Connection tests talk either to a TlsTestServer or to a listener that never
 * answers, and a timer acts on the dialog while the click is still running. init() and cleanup()
 * give each row its own scope, window and dialog.
 */
#include "TlsTestServer.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TestSupport.h"

#include "gui/app/AppWindows.h"
#include "gui/app/MainWindow.h"
#include "gui/config/ConfigDialog.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/MessageBox.h"
#include "core/smtp/SmtpPasswords.h"
#include "gui/app/PasswordPrompt.h"
#include "core/smtp/SmtpClient.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString User = QStringLiteral("alice");
// Serves both as what the dialog is given and as what the test server accepts, so a row that logs
// in needs the two sides to agree. The checks also search the settings file and the message boxes
// for this text.
const QString Password = QStringLiteral("s3cret-Pa55");

// A secret store in memory whose availability the test sets.
class FakeStore : public PasswordStore
{
public:
    // The map is borrowed from the test, which can look into it after the store itself has been
    // handed to the main window.
    explicit FakeStore(bool available, QHash<QString, QString> *entries) : m_available(available), m_entries(entries) {}
    Result Read(const QString &account, QString &password) override
    {
        // Availability comes before the lookup, so a store that does not answer is told apart from
        // one that has no entry. The password is assigned only when the result is Found.
        if (!m_available)
            return Result::Unavailable;
        if (!m_entries->contains(account))
            return Result::NotFound;
        password = m_entries->value(account);
        return Result::Found;
    }
    bool Write(const QString &account, const QString &password) override
    {
        // An unavailable store leaves the map as it was and reports false, which is how the caller
        // learns that the password was not kept. Otherwise an existing entry for the account is
        // replaced.
        if (m_available)
            m_entries->insert(account, password);
        return m_available;
    }
    // The short circuit keeps an unavailable store from touching the map. An account that is not
    // there gives false too.
    bool Remove(const QString &account) override { return m_available && m_entries->remove(account) > 0; }

private:
    bool m_available;
    QHash<QString, QString> *m_entries;
};


} // namespace

// The secure-submission part of the configuration dialog's "EMail" page, with the real main window.
class TestConfigSecurity : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuiTestScope> m_dir;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<ConfigDialog> m_config;
    // Outlives the stores that point to it because cleanup() destroys the window first. Relying on
    // the member order would not do: this map is declared after m_main and so would be destroyed
    // before it.
    QHash<QString, QString> m_stored;
    TestCertificates m_certs;
    // Counts the calls of the password callback, so that a test can prove that none, or exactly
    // one, was made.
    int m_asked = 0;

    // Sets up the whole scene for one test. The order matters: the file is complete before the
    // window and the dialog exist, and the store and callback are in place before the two are
    // connected. Whatever a test changes on m_main or m_config has to come after this call, since
    // both are created here.
    void start(const QByteArray &settings, bool storeAvailable)
    {
        QFile f(AppPaths::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(settings);
        // Closing flushes the buffered bytes, so the window and the dialog cannot meet a
        // half-written file.
        f.close();
        m_main = std::make_unique<MainWindow>();
        m_main->SetPasswordStore(std::make_unique<FakeStore>(storeAvailable, &m_stored));
        // Answers as a user who gives no password, without opening a prompt that would wait for
        // input. A test that needs an answer replaces this callback after start().
        m_main->Passwords().OnAskPassword = [this](const QString &) -> std::optional<QString> {
            ++m_asked;
            return std::nullopt;
        };
        m_config = std::make_unique<ConfigDialog>();
        AppWindows::Windows windows;
        // The structure takes plain pointers; m_main and m_config remain the owners.
        windows.main = m_main.get();
        windows.configuration = m_config.get();
        AppWindows::connect(windows);
        m_config->show();
    }

private slots:
    // Runs once. The certificates are shared by all rows, and a failure to make them ends the run
    // here, before any test function is called.
    void initTestCase()
    {
        // QStandardPaths now points to its test locations instead of the user's own directories.
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        QVERIFY2(m_certs.Make(&error), qPrintable(error));
        // With the authority trusted, the "server" certificate passes in testConnection() while
        // the "selfsigned" one is still rejected.
        m_certs.TrustAuthority();
    }

    void init()
    {
        m_dir = std::make_unique<GuiTestScope>();
        m_stored.clear();
        m_asked = 0;
    }

    // Runs after each row, failed ones included. The dialog goes before the window it was
    // connected to, and the scope that was set up first goes last.
    void cleanup()
    {
        m_config.reset();
        m_main.reset();
        m_dir.reset();
    }

    void passwordPrompt_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("label");
        QTest::newRow("first send") << "alice@mx.example.org" << false << "Password for alice on mx.example.org:";
        QTest::newRow("address as user name, refused before")
            << "mailer@example.com@127.0.0.1" << true
            << "The mail server refused the password for mailer@example.com on 127.0.0.1.\nPassword:";
    }

    // The prompt of the first send, and the one after a refusal: masked, the typed text handed
    // back, Cancel gives none.
    void passwordPrompt()
    {
        QFETCH(QString, account);
        QFETCH(bool, refused);
        QFETCH(QString, label);
        // Both passes type the password, so the second one proves that Cancel discards text
        // already entered.
        for (const bool accept : {true, false}) {
            // Ask() blocks until the prompt is closed, so the keystrokes have to be queued
            // beforehand. The timer fires in the prompt's own event loop, when the prompt is the
            // active modal widget.
            QTimer::singleShot(0, [accept, label] {
                auto *prompt = qobject_cast<PasswordPrompt *>(QApplication::activeModalWidget());
                QVERIFY(prompt);
                QCOMPARE(prompt->edPassword->echoMode(), QLineEdit::Password);
                QCOMPARE(prompt->lblPassword->text(), label);
                QTest::keyClicks(prompt->edPassword, Password);
                if (accept)
                    QTest::keyClick(prompt->edPassword, Qt::Key_Return);
                else
                    prompt->Buttons->button(QDialogButtonBox::Cancel)->click();
            });
            const std::optional<QString> given = PasswordPrompt::Ask(account, refused);
            QCOMPARE(given, accept ? std::optional<QString>(Password) : std::nullopt);
        }
    }

    void showsTheValuesInForce()
    {
        start("[Settings]\nServer=mx.example.org\nSecurity=tls\nUsername=bob\n", true);
        QCOMPARE(m_config->cbSecurity->currentText(), QStringLiteral("TLS"));
        QCOMPARE(m_config->edUsername->text(), QStringLiteral("bob"));
        QCOMPARE(m_config->edPassword->text(), QString());
        QCOMPARE(m_config->edPassword->echoMode(), QLineEdit::Password);
        // Other tests choose the security by index, so the number and order of the entries matter:
        // 0 is unencrypted, 1 is STARTTLS and 2 is TLS.
        QCOMPARE(m_config->cbSecurity->count(), 3);
        QCOMPARE(m_config->cbSecurity->itemText(1), QStringLiteral("STARTTLS"));
    }

    // "Ok" writes Security and Username after the eight keys; the password goes to the secret
    // store, or, when none answers, into memory for this session with a word to the user.
    void okWritesSecurityAndKeepsThePasswordOutOfTheFile_data()
    {
        QTest::addColumn<bool>("storeAvailable");
        QTest::newRow("secret store") << true;
        QTest::newRow("no secret store") << false;
    }

    void okWritesSecurityAndKeepsThePasswordOutOfTheFile()
    {
        QFETCH(bool, storeAvailable);
        start("[Settings]\nServer=mx.example.org\nDatasource=Mailing\n", storeAvailable);
        m_config->edServer->setText(QStringLiteral("Smtp.Example.com:587"));
        m_config->cbSecurity->setCurrentIndex(1);
        m_config->edUsername->setText(User);
        m_config->edPassword->setText(Password);
        m_config->btnOk->click();
        QVERIFY(!m_config->isVisible());

        QCOMPARE(m_main->settingsInForce().Security, SmtpSecurity::StartTls);
        QCOMPARE(m_main->settingsInForce().Username, User);
        // Carriage returns are dropped so that the comparison of whole lines holds with either
        // kind of line ending.
        const QString settings = QString::fromUtf8(TestSupport::readFile(AppPaths::settingsFile())).remove(QLatin1Char('\r'));
        // Matching the three lines as one piece checks their order and that nothing stands between
        // them.
        QVERIFY2(settings.contains(QStringLiteral("FieldInfo=Info\nSecurity=starttls\nUsername=alice\n")), qPrintable(settings));
        QVERIFY(!settings.contains(Password));
        const QString account = QStringLiteral("alice@smtp.example.com");
        // Without a store the map has no such account, and value() gives an empty string for a
        // missing key.
        QCOMPARE(m_stored.value(account), storeAvailable ? Password : QString());
        // The password is known in both rows, whether it went to the store or is held in memory
        // only.
        QCOMPARE(m_main->Passwords().KnownPassword(account), std::optional<QString>(Password));
        QCOMPARE(MessageBox::shownTexts().size(), storeAvailable ? 0 : 1);
        QCOMPARE(m_config->edPassword->text(), QString());
    }

    void testConnection_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("certificate");
        // The index to select in cbSecurity, which has to suit the server's mode.
        QTest::addColumn<int>("security");
        // Empty stands for no login at all: testConnection() then gives neither the server nor the
        // dialog a user name.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // A failure is shown with a warning icon.
        QTest::addColumn<bool>("warned");

        QTest::newRow("STARTTLS and login")
            << "starttls" << "server" << 1 << Password
            << QStringList{"Greeting: 220 lettrovia-test", "Capabilities: SIZE 33554432, 8BITMIME, AUTH LOGIN PLAIN, HELP",
                           "Connection: encrypted (TLS)", "Outcome: Logged in as alice (AUTH PLAIN). No mail was sent."}
            << false;
        // The server is set up with the right password and the dialog with another, so encryption
        // succeeds and the login gets the 535 reply.
        QTest::newRow("implicit TLS, wrong password")
            << "tls" << "server" << 2 << "wrong"
            << QStringList{"Greeting: 220 lettrovia-test", "Connection: encrypted (TLS)",
                           "Outcome: Failed: 535 5.7.8 Authentication credentials invalid"}
            << true;
        // With implicit TLS the handshake comes before any SMTP text, so a rejected certificate
        // leaves no greeting and no capabilities to report.
        QTest::newRow("untrusted certificate")
            << "tls" << "selfsigned" << 2 << Password
            << QStringList{"Greeting: none received", "Capabilities: none announced", "Connection: not encrypted",
                           "Outcome: Failed: The certificate of the mail server localhost is not trusted"}
            << true;
        QTest::newRow("plain, no login asked for: EHLO only")
            << "plain" << "server" << 0 << QString()
            << QStringList{"Capabilities: SIZE 33554432, 8BITMIME, AUTH LOGIN PLAIN, HELP", "Connection: not encrypted",
                           "Outcome: The server accepts connections; no login was tried."}
            << false;
    }

    void testConnection()
    {
        QFETCH(QString, mode);
        QFETCH(QString, certificate);
        QFETCH(int, security);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QFETCH(bool, warned);

        TlsTestServer server;
        TlsTestServer::Options options;
        options.Mode = mode;
        options.Certificate = certificate;
        if (!typed.isEmpty()) {
            options.User = User;
            options.Password = Password;
        }
        QString error;
        // The server has to be listening before its port can be put into the dialog below.
        QVERIFY2(server.Start(m_certs, options, &error), qPrintable(error));

        start("[Settings]\nServer=mx.example.org\n", true);
        m_config->edServer->setText(QStringLiteral("localhost:%1").arg(server.Port()));
        m_config->cbSecurity->setCurrentIndex(security);
        m_config->edUsername->setText(typed.isEmpty() ? QString() : User);
        m_config->edPassword->setText(typed);
        // The checks below do not wait, so they rely on click() returning only when the connection
        // test is over and its box has been recorded.
        m_config->btnTestConnection->click();

        QCOMPARE(MessageBox::shownTexts().size(), 1);
        const QString shown = MessageBox::shownTexts().first();
        for (const QString &part : expected)
            QVERIFY2(shown.contains(part), qPrintable(shown));
        QCOMPARE(MessageBox::shownKinds(), QList<MessageBox::Kind>{warned ? MessageBox::Kind::Warning : MessageBox::Kind::Information});
        // Neither a right nor a wrong password may appear in the box. The condition is needed
        // because every string contains the empty one.
        if (!typed.isEmpty())
            QVERIFY(!shown.contains(typed));
        // The server got no mail, and since the password was typed there was no reason to ask for
        // one.
        QVERIFY(server.Messages().isEmpty());
        QCOMPARE(m_asked, 0);
        // Testing changes nothing in force.
        QCOMPARE(m_main->settingsInForce().Server, QStringLiteral("mx.example.org"));
        QVERIFY(m_stored.isEmpty());
        QVERIFY(m_config->isVisible());
    }

    // Nothing listens on the port: the box says so in words, and keeps the number.
    void aRefusedConnectionIsPutIntoWords()
    {
        quint16 port = 0;
        {
            // Port 0 lets the system pick a free port. The listener is closed at the end of the
            // block, so the number is known but a connection to it is refused.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            port = gone.serverPort();
        }
        start("[Settings]\nServer=mx.example.org\n", true);
        m_config->edServer->setText(QStringLiteral("localhost:%1").arg(port));
        m_config->btnTestConnection->click();

        QCOMPARE(MessageBox::shownKinds(), QList<MessageBox::Kind>{MessageBox::Kind::Warning});
        const QString shown = MessageBox::shownTexts().first();
        const QString outcome = QStringLiteral("Outcome: Failed: Connection refused by 127.0.0.1:%1 — is the server running? "
                                               "(Connection refused (ECONNREFUSED) by 127.0.0.1:%1)").arg(port);
        QVERIFY2(shown.contains(outcome), qPrintable(shown));
        QVERIFY(m_config->btnTestConnection->isEnabled());
    }

    // A server that takes the connection and never greets: while the test waits, the button
    // is disabled and a second click starts nothing; one box at the end, and the button back.
    void oneTestAtATime()
    {
        // The system completes the connection for a listening socket even though the test sends
        // nothing on it, so the client is left waiting for a greeting.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        start("[Settings]\nServer=mx.example.org\n", true);
        m_main->setSmtpTuning(SmtpTuning{25, 1, QString()});
        m_config->edServer->setText(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));

        // Starts as true so that the check below fails if the timer never gets to look at the
        // button.
        bool enabledWhileRunning = true;
        int clicksDuringTheTest = 0;
        QTimer during;
        during.setInterval(50);
        connect(&during, &QTimer::timeout, this, [&] {
            // A pending connection is the sign that the test is under way; until then each tick
            // does nothing.
            if (!silent.hasPendingConnections())
                return;
            // Stopped before clicking, so that an event loop started by a click could not run this
            // block again. The count therefore ends at exactly 1.
            during.stop();
            enabledWhileRunning = m_config->btnTestConnection->isEnabled();
            // Tries both ways in, a mouse event and a direct click(). Qt ignores either on a
            // disabled button.
            QTest::mouseClick(m_config->btnTestConnection, Qt::LeftButton);
            m_config->btnTestConnection->click();
            ++clicksDuringTheTest;
        });
        // Has to start before the click, since the ticks are delivered while that click is still
        // being handled.
        during.start();
        m_config->btnTestConnection->click();

        QCOMPARE(clicksDuringTheTest, 1);
        QVERIFY(!enabledWhileRunning);
        // The list holds exactly one box; a second test started by the extra clicks would have
        // added another.
        QCOMPARE(MessageBox::shownKinds(), QList<MessageBox::Kind>{MessageBox::Kind::Warning});
        const QString shown = MessageBox::shownTexts().first();
        QVERIFY2(shown.contains(QStringLiteral("Outcome: Failed: 127.0.0.1:%1 did not answer in time")
                                    .arg(silent.serverPort())), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("(Operation timed out)")), qPrintable(shown));
        QVERIFY(m_config->btnTestConnection->isEnabled());
    }

    // A server that takes the connection and never greets holds the test: the dialog keeps
    // answering (its timer fires, the key or click is taken), and Escape, Cancel or the close
    // button stop the test at once, long before the time-out, with no box; the server sees the
    // connection closed, the dialog stays with its edits, and once more closes it.
    void stoppingAHeldTest_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("close button") << "close";
    }

    void stoppingAHeldTest()
    {
        QFETCH(QString, how);
        // Used twice in the same way: the first call ends the running test, the second, with no
        // test running, closes the dialog.
        const auto stop = [this, how] {
            if (how == QLatin1String("escape"))
                QTest::keyClick(m_config->findChild<QLineEdit *>(QStringLiteral("edServer")), Qt::Key_Escape);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(m_config->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
            else
                m_config->close();
        };
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        start("[Settings]\nServer=mx.example.org\n", true);
        m_main->setSmtpTuning(SmtpTuning{25, 1, QString()});
        auto *server = m_config->findChild<QLineEdit *>(QStringLiteral("edServer"));
        auto *test = m_config->findChild<QPushButton *>(QStringLiteral("btnTestConnection"));
        auto *ok = m_config->findChild<QPushButton *>(QStringLiteral("btnOk"));
        QVERIFY(server && test && ok);
        const QString typed = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        server->setText(typed);

        // Ticks of a timer in the dialog's thread while the server holds the test.
        int ticksWhileHeld = 0;
        bool held = false;
        bool okEnabledWhileHeld = true;
        QTimer ticking;
        ticking.setInterval(10);
        connect(&ticking, &QTimer::timeout, this, [&] {
            // Ticks before the connection arrives do not count. Once it has been seen, held stays
            // set, the tenth counted tick stops the timer and the test is interrupted, about 100
            // ms in.
            if (!held && !silent.hasPendingConnections())
                return;
            held = true;
            if (++ticksWhileHeld < 10)
                return;
            ticking.stop();
            // Read before stop(), because Ok is enabled again once the test has ended.
            okEnabledWhileHeld = ok->isEnabled();
            stop();
        });
        ticking.start();
        test->click();

        // Fewer than ten would mean that the dialog's event loop stood still or that the test
        // ended by itself.
        QCOMPARE(ticksWhileHeld, 10);
        QVERIFY(!okEnabledWhileHeld);
        QVERIFY2(MessageBox::shownTexts().isEmpty(), qPrintable(MessageBox::shownTexts().join(QLatin1Char('\n'))));
        QVERIFY(m_config->isVisible());
        QCOMPARE(server->text(), typed);
        QVERIFY(test->isEnabled());
        QVERIFY(ok->isEnabled());
        // The server is the parent of this socket, but the pointer is declared later and so
        // deletes the socket first, which takes it off the parent's list of children.
        std::unique_ptr<QTcpSocket> peer(silent.nextPendingConnection());
        QVERIFY(peer);
        // The disconnect reaches the socket through the event loop, so the state is polled instead
        // of read once.
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);

        stop();
        QTRY_VERIFY(!m_config->isVisible());
        // Closing this way drops the typed address; the one from the file stays in force.
        QCOMPARE(m_main->settingsInForce().Server, QStringLiteral("mx.example.org"));
    }

    // A password neither typed nor stored is asked for in the dialog's thread, while the
    // connection itself waits in another.
    void thePasswordIsAskedInTheDialogsThread()
    {
        TlsTestServer server;
        TlsTestServer::Options options;
        options.Mode = QStringLiteral("starttls");
        options.User = User;
        options.Password = Password;
        QString error;
        QVERIFY2(server.Start(m_certs, options, &error), qPrintable(error));

        start("[Settings]\nServer=mx.example.org\n", true);
        QThread *askedIn = nullptr;
        // Replaces the refusing callback that start() installed, and notes the thread it is called
        // in.
        m_main->Passwords().OnAskPassword = [&](const QString &) -> std::optional<QString> {
            ++m_asked;
            askedIn = QThread::currentThread();
            return Password;
        };
        m_config->edServer->setText(QStringLiteral("localhost:%1").arg(server.Port()));
        m_config->cbSecurity->setCurrentIndex(1);
        m_config->edUsername->setText(User);
        // With the field empty and nothing in m_stored, the callback is the only source left for
        // the password.
        m_config->edPassword->clear();
        m_config->btnTestConnection->click();

        QCOMPARE(m_asked, 1);
        QCOMPARE(askedIn, m_config->thread());
        QCOMPARE(MessageBox::shownKinds(), QList<MessageBox::Kind>{MessageBox::Kind::Information});
        const QString shown = MessageBox::shownTexts().first();
        QVERIFY2(shown.contains(QStringLiteral("Outcome: Logged in as alice (AUTH PLAIN). No mail was sent.")), qPrintable(shown));
        QVERIFY(!shown.contains(Password));
        QVERIFY(server.Messages().isEmpty());
    }
};

// Widgets need the QApplication that this macro creates. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestConfigSecurity)
#include "test_config_security.moc"
