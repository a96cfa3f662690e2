/*
 * Runs the real command line program in a temporary folder against a local IMAP server and checks
 * its exit code, its output and what it leaves behind. The setup fills that folder with a copy of
 * the executable, a settings file and a journal holding one accepted recipient, so the test needs
 * the setup to have succeeded. The test delivers one bounce, runs the program with a wrong
 * password and then with the right one, and reads the outcome from the suppression list, the log,
 * the server's folders and a database table.
 */
#include "core/journal/SendJournal.h"
#include "core/settings/SettingsFile.h"
#include "core/audience/SuppressionList.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include "BounceMessages.h"
#include "DovecotServer.h"
#include "TestSupport.h"
#include "TlsTestServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// lettrovia --process-mailbox, the real executable as cron runs it, against a throw-away Dovecot.
class TestProcessMailboxCommand : public QObject
{
    Q_OBJECT

    TestCertificates m_certificates;
    DovecotServer m_dovecot;
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs a statement on the SQLite test data source; the rows' first three columns joined by "|".
    static QStringList exec(const QString &sql)
    {
        OdbcConnection db;
        db.SetDataSource(QStringLiteral("TestSQLite"));
        OdbcStatement s(db);
        s.SetSQL(sql);
        s.Prepare();
        s.Execute();
        QStringList rows;
        // A statement without a result set, such as DROP TABLE, leaves the list empty. The third
        // column is cut to four characters, so a time that starts with the year comes back as the
        // year alone.
        while (s.Fetch())
            rows << s.ColValue(0) + QLatin1Char('|') + s.ColValue(1) + QLatin1Char('|') + s.ColValue(2).left(4);
        return rows;
    }

    struct Result
    {
        // Stays -1 until a finished process supplies its own code, so neither expected value, 0 or
        // 1, can match by default.
        int exitCode = -1;
        QString out;
        QString err;
    };

    Result run(const QString &password)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display and no session bus address the program meets the surroundings of a cron
        // job, even when the test is started from a desktop.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("LETTROVIA_IMAP_PASSWORD"), password);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(path(QStringLiteral("lettrovia")), {QStringLiteral("--process-mailbox")});
        Result result;
        // Also false when the program could not be started. The caller then gets -1 and empty
        // texts, and destroying the QProcess kills a program that is still running after the 60
        // seconds.
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_certificates.Make(&error), qPrintable(error));
        QVERIFY2(m_dovecot.Start(m_certificates, &error), qPrintable(error));
        // A program run from a writable folder keeps its files beside itself.
        QVERIFY(QFile::copy(qEnvironmentVariable("LETTROVIA_EXECUTABLE"), path(QStringLiteral("lettrovia"))));
        QVERIFY(QFile::setPermissions(path(QStringLiteral("lettrovia")), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner));
        SettingsFile settings(path(QStringLiteral("lettrovia.ini")));
        // No settings file has been written yet, so this gives the starting values; only the
        // fields the test depends on are changed before all are written back.
        MailSettings mail = settings.readSettings();
        mail.Audience.Mailbox.Host = QStringLiteral("127.0.0.1");
        mail.Audience.Mailbox.Port = m_dovecot.Account(SmtpSecurity::None).Port;
        // The executable trusts the system's authorities only: plain IMAP, allowed on this machine.
        mail.Audience.Mailbox.Security = SmtpSecurity::None;
        mail.Audience.Mailbox.Username = QStringLiteral("bounces");
        // A folder the server does not have yet, with a name outside ASCII.
        mail.Audience.Mailbox.ProcessedFolder = QString::fromUtf8("Rückläufer");
        // Each event also goes into the user's database, its values bound.
        exec(QStringLiteral("DROP TABLE IF EXISTS suppression_events"));
        exec(QStringLiteral("CREATE TABLE suppression_events (EMail VARCHAR(255), reason VARCHAR(40), at VARCHAR(40))"));
        mail.Datasource = QStringLiteral("TestSQLite");
        mail.Audience.Suppression.WriteBack = QStringLiteral("INSERT INTO suppression_events (EMail, reason, at) VALUES (?, ?, ?)");
        settings.writeSettings(mail);
        // The journal knows one recipient of one mailing.
        SendJournal journal(path(QStringLiteral("lettrovia.journal")));
        const qint64 mailing = journal.OpenMailing(SendJournal::Identity(QStringLiteral("shop@example.org"), QStringLiteral("News"), QStringLiteral("t"), QString()),
                                                   QStringLiteral("shop@example.org"), QStringLiteral("News"), QStringLiteral("select 1"));
        JournalEntry entry;
        entry.Address = QStringLiteral("cli@example.com");
        // The same entry is recorded twice under the id from OpenMailing: first as pending, then
        // as accepted with a time.
        journal.MarkPending(mailing, {entry});
        entry.State = JournalState::Accepted;
        entry.Time = QDateTime::currentDateTime();
        journal.Mark(mailing, entry);
    }

    void processesTheMailboxForCron()
    {
        // The bounce names the address the journal holds as accepted. It is delivered once for
        // both runs, so the refused run must leave it in the mailbox for the second to count.
        m_dovecot.Deliver(BounceMessages::Exim(QStringLiteral("bounce@example.org"), QStringLiteral("cli@example.com"),
                                               QStringLiteral("5.1.1"), QByteArray("Subject: News\r\n\r\nHello\r\n")));
        const Result refused = run(QStringLiteral("wrong"));
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("Login")) || refused.err.contains(QStringLiteral("login")), qPrintable(refused.err));
        QVERIFY(!SuppressionList(path(QStringLiteral("lettrovia.suppression"))).Find(QStringLiteral("cli@example.com")));

        const Result done = run(QStringLiteral("secret"));
        QCOMPARE(done.exitCode, 0);
        QCOMPARE(done.err, QString());
        QCOMPARE(done.out, QStringLiteral("1 message read: 1 hard bounce, 0 soft bounces, 0 complaints, 0 unsubscribed, 0 left for a person\n"));
        const std::optional<SuppressionEntry> entry = SuppressionList(path(QStringLiteral("lettrovia.suppression"))).Find(QStringLiteral("cli@example.com"));
        QVERIFY(entry);
        QCOMPARE(entry->Reason, SuppressionReason::HardBounce);
        QVERIFY(TestSupport::readFile(path(QStringLiteral("lettrovia.log"))).contains("     Suppressed, hard bounce: cli@example.com"));
        // IMAP writes folder names in a modified UTF-7: ü is U+00FC and becomes &APw-, ä is U+00E4
        // and becomes &AOQ-. A count of 1 here and 0 in INBOX means the message was moved, not
        // copied.
        QCOMPARE(m_dovecot.Count(QStringLiteral("R&APw-ckl&AOQ-ufer")), 1);
        QCOMPARE(m_dovecot.Count(QStringLiteral("INBOX")), 0);
        QCOMPARE(exec(QStringLiteral("SELECT EMail, reason, at FROM suppression_events")),
                 QStringList{QStringLiteral("cli@example.com|hard bounce|") + QString::number(QDate::currentDate().year())});
        exec(QStringLiteral("DROP TABLE suppression_events"));
    }
};

QTEST_GUILESS_MAIN(TestProcessMailboxCommand)
#include "test_process_mailbox_command.moc"
