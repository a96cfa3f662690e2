// The same mailing sent once through the main window and once by `lettrovia --run`: one
// settings file, the demo data source through unixODBC's driver manager and the SQLite driver,
// and one aiosmtpd server that keeps what it receives, refuses one address for good and another
// for now. Both front ends must leave the same states in their journals, write the same log
// lines and hand the server the same messages.
#include "core/settings/SettingsFile.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/MessageBox.h"

#include "GuiTestScope.h"
#include "ProgramWindowsInUse.h"
#include "PythonSmtpServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// What a run left behind, with what differs between two runs of one mailing made equal.
struct RunTrace
{
    // "address | state | reason" for each recipient, in the order the journal wrote them.
    QStringList journal;
    QStringList log;
    QList<QByteArray> messages;
};

// Each recipient's entry of the journal file, read with SQLite itself rather than the program's code.
QStringList journalStates(const QString &path)
{
    QStringList entries;
    const QString connection = QStringLiteral("agree-journal");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            entries << QStringLiteral("journal not opened: ") + db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("SELECT m.subject, r.address, r.firstname, r.lastname, r.info, r.state, r.reason "
                                           "FROM recipient r JOIN mailing m ON m.id = r.mailing ORDER BY r.rowid")))
                entries << QStringLiteral("journal not read: ") + query.lastError().text();
            while (query.next()) {
                QStringList values;
                for (int i = 0; i < 7; ++i)
                    values << query.value(i).toString();
                entries << values.join(QStringLiteral(" | "));
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return entries;
}

// The log file's lines; the opening stamp ("###### <date and time> ######") and any time of day
// in a line are the run's own.
QStringList logLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(TestSupport::readFile(path)).split(QStringLiteral("\r\n"));
    static const QRegularExpression stamp(QStringLiteral("^###### .+ ######$"));
    static const QRegularExpression time(QStringLiteral("\\b\\d\\d?:\\d\\d(:\\d\\d)?\\b"));
    for (QString &line : lines) {
        if (stamp.match(line).hasMatch())
            line = QStringLiteral("###### (stamp) ######");
        line.replace(time, QStringLiteral("(time)"));
    }
    return lines;
}

// What the server printed as received since it was last asked, each message with its Date and
// Message-ID made equal, and what else is drawn at random for each run: the boundaries of a
// multipart message and the Content-IDs of the pictures of a formatted letter.
QList<QByteArray> receivedMessages(PythonSmtpServer &server)
{
    QList<QByteArray> messages;
    static const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    static const QRegularExpression contentId(QStringLiteral("^Content-ID: <([^>\r]+)>"), QRegularExpression::MultilineOption);
    static const QRegularExpression stamps(QStringLiteral("^(Date|Message-ID): [^\r]*"), QRegularExpression::MultilineOption);
    for (const QString &line : server.said()) {
        if (!line.startsWith(QLatin1String("message ")))
            continue;
        QByteArray message = QByteArray::fromBase64(line.mid(8).toLatin1());
        int n = 0;
        for (const QRegularExpressionMatch &m : boundary.globalMatch(QString::fromLatin1(message)))
            message.replace(m.captured(1).toLatin1(), "BOUNDARY" + QByteArray::number(++n));
        n = 0;
        for (const QRegularExpressionMatch &m : contentId.globalMatch(QString::fromLatin1(message)))
            message.replace(m.captured(1).toLatin1(), "PICTURE" + QByteArray::number(++n));
        messages << QString::fromLatin1(message).replace(stamps, QStringLiteral("\\1: -")).toLatin1();
    }
    return messages;
}

// The real executable in a folder of its own, where it keeps its settings file, log and journal.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::copy(qEnvironmentVariable("LETTROVIA_EXECUTABLE"), program()));
        QVERIFY(QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner));
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString program() const { return path(QStringLiteral("lettrovia")); }

    // Runs the program as a cron job would, without a display; the exit status, -1 when it hung.
    int run(const QStringList &arguments, QString *err) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *err = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    }

private:
    QTemporaryDir m_dir;
};

const QString Subject = QStringLiteral("Price list for %%FIRSTNAME%%");
const int Recipients = 5;

} // namespace

class TestFrontendsAgree : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

    // The mailing run as a user starts it in the window: the statement and the subject as the
    // settings file left them, Enter in the SQL box, Start Mailing and Yes to its question.
    void runThroughWindow(const QByteArray &settings, RunTrace &trace)
    {
        GuiTestScope scope;
        {
            QFile file(AppPaths::settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        sendThroughWindow();
        // The windows are gone: what they kept is in the files.
        trace.journal = journalStates(AppPaths::journalFile());
        trace.log = logLines(AppPaths::logFile());
    }

    void sendThroughWindow()
    {
        ProgramWindowsInUse windows;
        QWidget *window = windows.window(QStringLiteral("frmMain"));
        QVERIFY(window);
        auto *sql = window->findChild<QComboBox *>(QStringLiteral("cbSql"));
        auto *list = window->findChild<QListView *>(QStringLiteral("lbxResult"));
        auto *send = window->findChild<QToolButton *>(QStringLiteral("btnSend"));
        QVERIFY(sql && list && send);
        QTest::keyClick(sql->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(list->model()->rowCount(), Recipients);
        QVERIFY(send->isEnabled());
        MessageBox::queueAnswer(MessageBox::Answer::Yes);
        send->click();
        QTRY_VERIFY(send->isEnabled());
        // "Start mailing?" and the summary of a run with failures, nothing else.
        const QStringList shown = MessageBox::shownTexts();
        QVERIFY2(shown.size() == 2 && shown.constFirst().startsWith(QStringLiteral("Start mailing")),
                 qPrintable(shown.join(QStringLiteral("\n--\n"))));
    }

    void runFromCommandLine(const QByteArray &settings, RunTrace &trace)
    {
        ProgramFolder folder;
        {
            QFile file(folder.path(QStringLiteral("lettrovia.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        QString err;
        QCOMPARE(folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), Subject, QStringLiteral("--quiet")}, &err), 1);
        trace.journal = journalStates(folder.path(QStringLiteral("lettrovia.journal")));
        trace.log = logLines(folder.path(QStringLiteral("lettrovia.log")));
    }

private slots:
    void initTestCase() { QVERIFY(m_files.isValid()); }

    void sameMailingSameOutcome_data()
    {
        QTest::addColumn<QString>("letter");     // a fixture of tests/fixtures/mailtext, or empty for a plain text
        QTest::addColumn<bool>("attachment");
        QTest::addColumn<int>("messagesPerConnection");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("listUnsubscribe");
        QTest::newRow("plain letter, a connection per message") << QString() << false << 1 << 0 << QString();
        QTest::newRow("formatted letter with a picture and an attachment, one reused connection, a retry")
            << QStringLiteral("table_picture_word.rtf") << true << 0 << 1
            << QStringLiteral("<mailto:leave@example.net?subject=%%EMail%%>");
    }

    void sameMailingSameOutcome()
    {
        QFETCH(QString, letter);
        QFETCH(bool, attachment);
        QFETCH(int, messagesPerConnection);
        QFETCH(int, retries);
        QFETCH(QString, listUnsubscribe);
        PythonSmtpServer server(QStringLiteral("tests/app/keeping_smtpd.py"), {QStringLiteral("--refuse")});
        QVERIFY(server.started());

        QString letterPath = m_files.filePath(QStringLiteral("letter.txt"));
        if (letter.isEmpty()) {
            QFile file(letterPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Dear %%FIRSTNAME%% %%NAME%%,\n\nthe price list for March, as asked (%%Info%%).\n.\nRegards\n");
        } else {
            letterPath = TestSupport::fixturesDir() + QStringLiteral("/mailtext/") + letter;
        }
        QString attachmentPath;
        if (attachment) {
            attachmentPath = m_files.filePath(QStringLiteral("prices.csv"));
            QFile file(attachmentPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Item;Price\r\nBook;12.50\r\nPen;1.20\r\n");
        }
        const QString settingsPath = m_files.filePath(QStringLiteral("lettrovia.ini"));
        QFile::remove(settingsPath);
        {
            SettingsFile file(settingsPath);
            MailSettings mail;
            mail.Server = server.server();
            mail.SenderName = QStringLiteral("Lettrovia Test");
            mail.SenderAddress = QStringLiteral("sender@example.net");
            mail.Datasource = QStringLiteral("Mailing");
            mail.FieldFirstname = QStringLiteral("Firstname");
            mail.FieldLastname = QStringLiteral("Lastname");
            mail.FieldEmail = QStringLiteral("EMail");
            mail.FieldInfo = QStringLiteral("Info");
            mail.ListUnsubscribe = listUnsubscribe;
            mail.Delivery.MessagesPerConnection = messagesPerConnection;
            mail.Delivery.Retries = retries;
            mail.Delivery.RetryDelay = 1;
            file.writeSettings(mail);
            file.writeSubjects({{Subject, letterPath, attachmentPath}});
            // Two known people, one refused for good, one for now, and one in the last place.
            file.writeSqlHistory({QStringLiteral(
                "select EMail, Firstname, Lastname, Info from mailing where Lastname in ('Smith', 'Brown', 'Martin') "
                "union all select 'rita.refused@example.com', 'Rita', 'Refused', 'Unknown mailbox' "
                "union all select 'bert.busy@example.org', 'Bert', 'Busy', 'Full mailbox' order by Firstname")});
        }
        const QByteArray settings = TestSupport::readFile(settingsPath);
        QVERIFY(!settings.isEmpty());

        RunTrace window;
        runThroughWindow(settings, window);
        if (QTest::currentTestFailed())
            return;
        window.messages = receivedMessages(server);
        RunTrace commandLine;
        runFromCommandLine(settings, commandLine);
        if (QTest::currentTestFailed())
            return;
        commandLine.messages = receivedMessages(server);

        // The outcomes are the ones the server gave, not merely the same ones twice.
        QCOMPARE(window.journal.size(), Recipients);
        QCOMPARE(window.journal.filter(QStringLiteral(" | accepted | ")).size(), 3);
        QVERIFY2(window.journal.filter(QStringLiteral("rita.refused@example.com")).constFirst().contains(QStringLiteral(" | refused | 550 5.1.1")),
                 qPrintable(window.journal.join(QLatin1Char('\n'))));
        QVERIFY2(window.journal.filter(QStringLiteral("bert.busy@example.org")).constFirst().contains(QStringLiteral(" | refused | 451 4.2.2")),
                 qPrintable(window.journal.join(QLatin1Char('\n'))));
        QCOMPARE(window.messages.size(), 3);
        if (attachment)
            QVERIFY(window.messages.constFirst().contains("prices.csv") && window.messages.constFirst().contains("Content-ID: <PICTURE1>"));
        QVERIFY(window.log.contains(QStringLiteral("     Error sending: \"Rita Refused: rita.refused@example.com\"")));

        QCOMPARE(commandLine.journal, window.journal);
        QCOMPARE(commandLine.log, window.log);
        QCOMPARE(commandLine.messages.size(), window.messages.size());
        for (int i = 0; i < window.messages.size(); ++i)
            QCOMPARE(commandLine.messages[i], window.messages[i]);
    }
};

QTEST_MAIN(TestFrontendsAgree)

#include "test_frontends_agree.moc"
