#include "core/mailbox/AudienceCommand.h"
#include "core/journal/SendJournal.h"
#include "core/audience/SuppressionList.h"
#include "gui/app/MainWindow.h"
#include "gui/log/LogWindow.h"
#include "core/platform/AppPaths.h"
#include "core/platform/PasswordStore.h"

#include "BounceMessages.h"
#include "DovecotServer.h"
#include "GuiTestScope.h"
#include "MainWindowControls.h"
#include "TlsTestServer.h"

#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// A secret store that answers for the mailbox only.
class MailboxStore : public PasswordStore
{
public:
    // Accounts that start with "imap:" get the password the test server accepts; any other account
    // is reported as not found, so no other login can pick up this password.
    Result Read(const QString &account, QString &password) override
    {
        if (!account.startsWith(QLatin1String("imap:")))
            return Result::NotFound;
        password = QStringLiteral("secret");
        return Result::Found;
    }
    // Reports success but keeps nothing, so Read() gives the same answers throughout the test.
    bool Write(const QString &, const QString &) override { return true; }
    bool Remove(const QString &) override { return true; }
};

} // namespace

// "Process mailbox" in the main window's tool bar, against a throw-away Dovecot.
class TestProcessMailboxWindow : public QObject
{
    Q_OBJECT

    TestCertificates m_certificates;
    DovecotServer m_dovecot;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_certificates.Make(&error), qPrintable(error));
        QVERIFY2(m_dovecot.Start(m_certificates, &error), qPrintable(error));
    }

    void theToolButtonProcessesTheMailbox()
    {
        GuiTestScope scope;
        MainWindow main;
        LogWindow log;
        // Ownership of the store passes to the window. It has to be in place before the click,
        // because the login needs its password.
        main.SetPasswordStore(std::make_unique<MailboxStore>());
        MailSettings settings = main.settingsInForce();
        settings.Audience.Mailbox.Host = QStringLiteral("127.0.0.1");
        settings.Audience.Mailbox.Port = m_dovecot.Account(SmtpSecurity::None).Port;
        settings.Audience.Mailbox.Security = SmtpSecurity::None; // the test's authority is not the system's
        settings.Audience.Mailbox.Username = QStringLiteral("bounces");
        main.applySettings(settings);
        {
            // The inner block destroys this journal object before the click, so the test no longer
            // holds the file's journal while the window works.
            SendJournal journal(AppPaths::journalFile());
            const qint64 mailing = journal.OpenMailing(
                SendJournal::Identity(QStringLiteral("shop@example.org"), QStringLiteral("News"), QStringLiteral("t"), QString()),
                QStringLiteral("shop@example.org"), QStringLiteral("News"), QStringLiteral("select 1"));
            JournalEntry entry;
            entry.Address = QStringLiteral("gui@example.com");
            journal.MarkPending(mailing, {entry});
            entry.State = JournalState::Accepted;
            journal.Mark(mailing, entry);
        }
        m_dovecot.Deliver(BounceMessages::Postfix(QStringLiteral("bounce@example.org"), QStringLiteral("gui@example.com"),
                                                  QStringLiteral("5.1.1"), QByteArray("Subject: News\r\n")));
        main.show();
        auto *button = main.findChild<QToolButton *>(QStringLiteral("btnAudience"));
        QVERIFY(button);
        QVERIFY(!controls(main).btnSend->isEnabled()); // no query has run
        // While the server answers the window stays alive, and nothing else can start.
        bool heldBack = false;
        QTimer watch;
        // The flag latches: one tick that finds both buttons disabled is enough, and later ticks
        // cannot clear it. With an interval of 0 the timer fires whenever the event loop runs, so
        // it can fire during the click only if the window goes on handling events.
        connect(&watch, &QTimer::timeout, &main, [&] { heldBack = heldBack || (!button->isEnabled() && !controls(main).btnConfig->isEnabled()); });
        watch.start(0);
        // The checks below need the whole run to be over when click() returns: the button must be
        // enabled again and the status bar must hold the final count.
        button->click();
        watch.stop();
        QVERIFY(heldBack);
        QVERIFY(button->isEnabled());
        // Processing the mailbox must not enable sending as a side effect; there is still no query
        // result to send to.
        QVERIFY(!controls(main).btnSend->isEnabled());
        QCOMPARE(controls(main).StatusBar->currentMessage(),
                 QStringLiteral("1 message read: 1 hard bounce, 0 soft bounces, 0 complaints, 0 unsubscribed, 0 left for a person"));
        const std::optional<SuppressionEntry> entry = SuppressionList(AppPaths::suppressionFile()).Find(QStringLiteral("gui@example.com"));
        QVERIFY(entry);
        QCOMPARE(entry->Reason, SuppressionReason::HardBounce);
        QVERIFY(TestSupport::readFile(AppPaths::logFile()).contains("     Suppressed, hard bounce: gui@example.com"));
        // Flagged, not moved: no folder was named.
        QCOMPARE(m_dovecot.Count(QStringLiteral("INBOX")), 1);
        // Nothing may arrive in a folder of this name either, as the test never set a processed
        // folder.
        QCOMPARE(m_dovecot.Count(QStringLiteral("Processed")), 0);
    }
};

QTEST_MAIN(TestProcessMailboxWindow)
#include "test_process_mailbox_window.moc"
