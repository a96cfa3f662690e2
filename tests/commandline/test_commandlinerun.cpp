/*
 * Drives the program from outside: most cases configure a copy of the executable in a temporary
 * folder, start it as a child process and judge it by exit status, both outputs, its log and what
 * a local SMTP server received. ProgramFolder configures and runs, SmtpSink and the Python servers
 * receive, and Python's email package reads the messages back. Status 0 means that all went well,
 * 1 that recipients were left out or the run was interrupted, 2 that it was refused with nothing
 * sent. The last three tests call the program's classes directly. LETTROVIA_EXECUTABLE, python3
 * and the ODBC sources Mailing and TestSQLite have to be there.
 */
#include "DkimCheck.h"
#include "PythonSmtpServer.h"
#include "SmtpSink.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "TestSupport.h"
#include "core/commandline/CommandLineRun.h"
#include "core/run/MailingRun.h"
#include "core/run/MessageFileWriter.h"
#include "core/settings/SettingsFile.h"
#include "core/commandline/TerminalProgress.h"
#include "core/mail/DkimSigner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// The real executable, copied into a folder of its own: a program run from a writable folder
// keeps its settings file and log beside itself, so every test has its own.
class ProgramFolder
{
public:
    // Leaves everything a run needs except the settings, so writeSettings() has to be called
    // before run(). The letter holds two placeholders that the default statement's columns fill;
    // tests that need another letter overwrite this one.
    ProgramFolder()
    {
        QVERIFY(m_dir.isValid());
        // The path comes from the environment. If the variable is not set, the path is empty and
        // the copy fails here and not later in each run.
        QVERIFY(QFile::copy(qEnvironmentVariable("LETTROVIA_EXECUTABLE"), program()));
        // The copy needs its execute bit to be started. The mode is set here so that it does not
        // depend on the mode of the executable that was copied.
        QVERIFY(QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner));
        QFile letter(path(QStringLiteral("letter.txt")));
        QVERIFY(letter.open(QIODevice::WriteOnly));
        letter.write("Dear %%FIRSTNAME%% %%NAME%%,\nthe price list for March.\n");
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString program() const { return path(QStringLiteral("lettrovia")); }
    QString logFile() const { return path(QStringLiteral("lettrovia.log")); }

    // The settings of a window that has mailed "Price list" before.
    void writeSettings(const QString &server, const QString &datasource = QStringLiteral("Mailing"),
                       const QString &attachment = QString(), const QString &username = QString(),
                       const QString &writeBack = QString())
    {
        // Written through the program's own SettingsFile, so the tests need not know the layout of
        // the file. An existing file is updated, which lets a test call this a second time to
        // point the same folder at another server.
        SettingsFile file(path(QStringLiteral("lettrovia.ini")));
        MailSettings mail;
        mail.Server = server;
        mail.SenderName = QStringLiteral("Lettrovia Test");
        mail.SenderAddress = QStringLiteral("sender@example.net");
        mail.Datasource = datasource;
        // These are column names of the query's result. Tests that pass a select of their own
        // therefore name their columns EMail, Firstname and Lastname with "as".
        mail.FieldFirstname = QStringLiteral("Firstname");
        mail.FieldLastname = QStringLiteral("Lastname");
        mail.FieldEmail = QStringLiteral("EMail");
        mail.FieldInfo = QStringLiteral("Info");
        mail.Username = username;
        mail.WriteBackSql = writeBack;
        file.writeSettings(mail);
        // A run finds its letter and its attachment through this entry: --subject has to match the
        // first field.
        file.writeSubjects({{QStringLiteral("Price list"), path(QStringLiteral("letter.txt")), attachment}});
        // A run without --sql takes the statement that sorts last without regard to case. Both are
        // equal up to "Lastname "; there "in" sorts after "=", so the second one is taken and the
        // default run has three recipients.
        file.writeSqlHistory({QStringLiteral("select * from mailing where Lastname = 'Schmidt'"),
                              QStringLiteral("select * from mailing where Lastname in ('Smith', 'Brown', 'Martin')")});
    }

    struct Result
    {
        // Stays at -1 if the program does not start, is ended by a signal or takes too long, so it
        // cannot be confused with one of the statuses 0, 1 and 2.
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the program as a cron job would: no display, no Qt platform, no session bus.
    Result run(const QStringList &arguments, const std::function<void(QProcess &)> &whileRunning = {},
               const QStringList &extraEnvironment = {}, bool onTerminal = false) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first equals sign only, so A=b=c sets A to "b=c". This comes before the
        // removals and the two inserts below, so a test cannot bring a display back by accident.
        for (const QString &setting : extraEnvironment)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        // Home and runtime folder point into the test's folder, so whatever the program looks up
        // through them is apart from the files of the user who runs the tests.
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        QProcess process;
        process.setProcessEnvironment(env);
        // Has to be set before start(): QProcess calls it in the forked child, after the streams
        // are redirected and before the program replaces the child.
        if (m_childSetup)
            process.setChildProcessModifier(m_childSetup);
        if (onTerminal) {
            // script(1) gives the program a terminal of its own; its output comes back on stdout.
            QString command = program();
            // script hands the command to a shell as one string, so each argument is put in single
            // quotes. A quote inside an argument ends the quoted text, is added escaped and opens
            // it again: it's becomes 'it'\''s'.
            for (const QString &argument : arguments)
                command += QStringLiteral(" '") + QString(argument).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                           + QLatin1Char('\'');
            // With -e script passes on the exit status of the program, which the tests compare; -q
            // leaves out its own start and end messages, and the typescript goes to /dev/null.
            process.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        } else {
            process.start(program(), arguments);
        }
        Result result;
        if (!process.waitForStarted(10000))
            return result;
        // Runs in this thread between start and end, so a test can type, read output or send a
        // signal while the program is alive. Output read by the callback is taken out of the
        // QProcess and will be missing from the result.
        if (whileRunning)
            whileRunning(process);
        // A run that takes more than 60 seconds or ends by a signal is reported as not finished,
        // with empty texts. The second wait collects the child, so that the QProcess is not
        // destroyed while it still runs.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        // On a terminal this is no place to look for the program's messages: the terminal joins
        // both outputs, and they arrive in out.
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // Runs in the child before the program starts (e.g. to hand it another standard error).
    void setChildSetup(const std::function<void()> &setup) { m_childSetup = setup; }

    // Gives one string per line without its CR LF. Lines are addressed by index in several tests,
    // so blank lines in the log are kept.
    QStringList logLines() const
    {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        // Splitting a text that ends with CR LF leaves an empty string after the last line end.
        // Dropping that one makes n finished lines give n entries, and an empty log none.
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    // The folder and all in it go when this object does, so paths taken from it are valid only as
    // long as the ProgramFolder lives.
    QTemporaryDir m_dir;
    // Empty unless a test sets it. As it runs between fork and exec, it has to keep to plain
    // system calls, such as the dup2() and umask() used below.
    std::function<void()> m_childSetup;
};

// Mails read by Python's email package (tests/app/mail_check.py).
QJsonArray parseMails(const QStringList &files)
{
    // Returns one object per file in the order of the list, so mails[1] belongs to the second
    // file. If the script fails or takes over 30 seconds, its error text goes to the test's output
    // and the array is empty, which the size checks of the callers catch.
    QProcess py;
    py.start(QStringLiteral("python3"), QStringList{TestSupport::sourceDir() + QStringLiteral("/tests/app/mail_check.py")} + files);
    if (!py.waitForFinished(30000) || py.exitCode() != 0) {
        qWarning() << py.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

// A message with the lines that differ between two builds of it made equal: Date, Message-ID
// and the boundaries drawn for it.
QByteArray withoutStamps(QByteArray message)
{
    static const QRegularExpression boundary(QStringLiteral("boundary=\"([^\"]+)\""));
    // The boundaries are collected from a string made before the loop, so the replacements in
    // message do not disturb the search. Each one is replaced throughout, in the header as well as
    // in the separator lines, and the last line of a multipart becomes --BOUNDARY--.
    for (const QRegularExpressionMatch &m : boundary.globalMatch(QString::fromLatin1(message)))
        message.replace(m.captured(1).toLatin1(), "BOUNDARY");
    // With the multiline option ^ matches at the start of each line, and [^\r]* stops before the
    // CR, so the line end survives and only the value is replaced.
    static const QRegularExpression stamps(QStringLiteral("^(Date|Message-ID): [^\r]*"), QRegularExpression::MultilineOption);
    // Latin-1 maps each byte to one character and back, so a body in UTF-8 or any other bytes
    // comes through the conversion unchanged.
    return QString::fromLatin1(message).replace(stamps, QStringLiteral("\\1: -")).toLatin1();
}

// The same text as the second statement of the history in writeSettings(), which a run takes
// without --sql. sendsLikeTheWindow() looks for it in the log, so the two have to be changed
// together.
const QString ThreeRecipients = QStringLiteral("select * from mailing where Lastname in ('Smith', 'Brown', 'Martin')");

} // namespace

// lettrovia --run: the real program, without a display, against smtp-sink and the SQLite data sources.
class TestCommandLineRun : public QObject
{
    Q_OBJECT

private slots:
    // One row for each way a run can end. Where err stops at a colon and a blank, the text that
    // follows comes from the database driver or the server and is left open. An empty err asks
    // nothing of the error output.
    void exitStatus_data()
    {
        QTest::addColumn<QString>("server"); // "sink", "refusing" or a server setting
        QTest::addColumn<QString>("datasource");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString run = QStringLiteral("--run");
        const QString subject = QStringLiteral("--subject");
        const QString priceList = QStringLiteral("Price list");
        const QString mailing = QStringLiteral("Mailing");
        QTest::newRow("all accepted") << "sink" << mailing << QString() << QStringList{run, subject, priceList}
                                      << 0 << QString();
        // The server refuses the second of two recipients. The first has its mail by then, so the
        // run ends with 1 and not with 2, and the error line carries the server's own answer.
        QTest::newRow("some refused")
            << "refusing" << mailing << QString()
            << QStringList{run, subject, priceList, QStringLiteral("--sql"),
                           QStringLiteral("select 'one@example.com' as EMail, 'Ann' as Firstname, 'One' as Lastname "
                                          "union all select 'refused@example.com', 'Bob', 'Two'")}
            << 1 << QStringLiteral("2/2 Error sending: \"Bob Two: refused@example.com\": 550 5.1.1");
        QTest::newRow("bad argument") << "sink" << mailing << QString() << QStringList{run, QStringLiteral("--bogus")}
                                      << 2 << QStringLiteral("lettrovia: Unknown option 'bogus'.\n");
        QTest::newRow("no subject given") << "sink" << mailing << QString() << QStringList{run} << 2
                                          << QStringLiteral("lettrovia: --run needs --subject with a subject of the history.\n");
        QTest::newRow("both answers") << "sink" << mailing << QString()
                                      << QStringList{run, subject, priceList, QStringLiteral("--resume"), QStringLiteral("--all")}
                                      << 2 << QStringLiteral("lettrovia: --resume and --all exclude each other.\n");
        // Differs from the known subject only by its capital L, which is enough: subjects are
        // matched with regard to case.
        QTest::newRow("unknown subject") << "sink" << mailing << QString() << QStringList{run, subject, QStringLiteral("Price List")}
                                         << 2 << QStringLiteral("lettrovia: The subject \"Price List\" is not in the subject history.\n");
        QTest::newRow("no data source") << "sink" << QStringLiteral("NoSuchSource") << QString()
                                        << QStringList{run, subject, priceList} << 2
                                        << QStringLiteral("lettrovia: Could not connect to datasource! ");
        QTest::newRow("bad statement") << "sink" << mailing << QString()
                                       << QStringList{run, subject, priceList, QStringLiteral("--sql"), QStringLiteral("select * from nowhere")}
                                       << 2 << QStringLiteral("lettrovia: The query failed: ");
        // abs() of the smallest 64-bit integer raises an overflow error in SQLite, here for n = 5
        // alone. Rows 1 to 4 can be read, yet nothing may be sent, so the whole result has to be
        // read before the first message goes out.
        QTest::newRow("row fails midway")
            << "sink" << QStringLiteral("TestSQLite") << QString()
            << QStringList{run, subject, priceList, QStringLiteral("--sql"),
                           QStringLiteral("select n || '@example.com' as EMail, case when n = 5 then "
                                          "abs(-9223372036854775807 - 1) else n end as Firstname from numbers")}
            << 2 << QStringLiteral("lettrovia: Reading row 5 of the query failed: ");
        // The query would succeed, so this shows that the attachment is looked for before the
        // first message goes out and not while one is built.
        QTest::newRow("attachment gone") << "sink" << mailing << QStringLiteral("/nonexistent/price-list.pdf")
                                         << QStringList{run, subject, priceList} << 2
                                         << QStringLiteral("lettrovia: Attachmentfile not found! /nonexistent/price-list.pdf\n");
    }

    void exitStatus()
    {
        QFETCH(QString, server);
        QFETCH(QString, datasource);
        QFETCH(QString, attachment);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Started in each row, also where another server is used, so that its messages can be
        // counted at the end.
        SmtpSink sink;
        std::unique_ptr<PythonSmtpServer> refusing;
        QString setting = server;
        // The two keywords stand for servers whose ports are known only once they run. Any other
        // text would go into the settings as it is.
        if (server == QLatin1String("sink")) {
            QVERIFY(sink.started());
            setting = sink.server();
        } else if (server == QLatin1String("refusing")) {
            refusing = std::make_unique<PythonSmtpServer>(QStringLiteral("tests/app/refusing_smtpd.py"));
            QVERIFY(refusing->started());
            setting = refusing->server();
        }
        ProgramFolder folder;
        folder.writeSettings(setting, datasource, attachment);
        const auto result = folder.run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // A set-up error is the first thing on the error output. Only a run that reached the
        // sending, status 1, may print lines of progress before the expected text, so only there
        // it may stand further down.
        QVERIFY2(result.err.startsWith(err) || (exitCode == 1 && result.err.contains(err)), qPrintable(result.err));
        if (exitCode == 2)
            QVERIFY2(sink.messages().isEmpty(), "a setup error sends nothing");
    }

    // A run without a sender never starts; an empty letter goes only when asked for by a flag
    // (there is no one to ask). What the server received is counted.
    void noSenderOrEmptyText_data()
    {
        // The column sent is what the server must have received. Rows with status 2 expect 0
        // there, also when the letter alone would be in order.
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QByteArray>("letter");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("sent");
        const QByteArray text = "Dear %%NAME%%,\n";
        const QString noSender = QStringLiteral("lettrovia: No sender address is set in ");
        const QString empty = QStringLiteral("lettrovia: The mail text of \"Price list\" is empty");
        const QStringList allow{QStringLiteral("--allow-empty-text")};
        QTest::newRow("no sender") << "" << text << QStringList() << 2 << noSender << 0;
        // "review" is a marker: the folder's path is not known while the rows are filled in, so
        // the test replaces it with a full path. A dry run needs a sender just as a real one does.
        QTest::newRow("no sender, dry run") << "" << text << QStringList{QStringLiteral("--dry-run"), QStringLiteral("review")}
                                            << 2 << noSender << 0;
        QTest::newRow("empty text") << "sender@example.net" << QByteArray() << QStringList() << 2 << empty << 0;
        // Blanks, a tab and line ends count as no text at all, just like a file of no bytes.
        QTest::newRow("blank text") << "sender@example.net" << QByteArray(" \r\n\t\n") << QStringList() << 2 << empty << 0;
        // Three messages, because the default statement selects three recipients.
        QTest::newRow("empty text allowed") << "sender@example.net" << QByteArray() << allow << 0 << QString() << 3;
        // Both are wrong here. The flag lifts the check of the text only, so the missing sender
        // still stops the run and is the fault that is named.
        QTest::newRow("no sender, empty text allowed") << "" << QByteArray() << allow << 2 << noSender << 0;
    }
    void noSenderOrEmptyText()
    {
        QFETCH(QString, sender);
        QFETCH(QByteArray, letter);
        QFETCH(QStringList, extra);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        QFETCH(int, sent);
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        {
            // Reads the settings that writeSettings() left and changes the sender alone. The
            // braces end the objects before the program starts, so the letter is flushed to the
            // disk by then.
            SettingsFile settings(folder.path(QStringLiteral("lettrovia.ini")));
            MailSettings mail = settings.readSettings();
            mail.SenderAddress = sender;
            settings.writeSettings(mail);
            QFile file(folder.path(QStringLiteral("letter.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(letter);
        }
        for (QString &argument : extra)
            if (argument == QLatin1String("review"))
                argument = folder.path(argument);
        const auto result = folder.run(QStringList{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")}
                                       + extra);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
        // The sink may still be taking in the last message when the program has ended, so the test
        // waits for the number expected. The exact count after it catches a message too many.
        if (sent > 0)
            QVERIFY(sink.waitForMessages(sent));
        QCOMPARE(sink.messages().size(), sent);
        // A folder that was never made lists no files either, so the check holds for the rows
        // without a dry run too.
        if (exitCode == 2)
            QVERIFY(QDir(folder.path(QStringLiteral("review"))).entryList(QDir::Files).isEmpty());
    }

    // The same log lines as a window run, the messages as the window sends them, and a line per
    // recipient on an error output that is no terminal.
    void sendsLikeTheWindow()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")});
        QCOMPARE(result.exitCode, 0);
        // Standard output carries only the summary, and the line for each recipient goes to
        // standard error, so a script can read the result without filtering.
        QCOMPARE(result.out, QStringLiteral("3 sent, 0 failed\n"));
        QCOMPARE(result.err, QStringLiteral("1/3 Sent to: \"John Smith: john.smith@example.com\"\n"
                                            "2/3 Sent to: \"Emma Brown: emma.brown@example.org\"\n"
                                            "3/3 Sent to: \"Zoé Martin: zoe.martin@example.org\"\n"));

        // Nine lines: the heading, three lines about the job, one for each of the three
        // recipients, the result and a blank line. The heading is checked by its marks alone, as
        // the text between them is not fixed; the other eight are compared word for word.
        const QStringList log = folder.logLines();
        QCOMPARE(log.size(), 9);
        QVERIFY2(log[0].startsWith(QStringLiteral("###### ")) && log[0].endsWith(QStringLiteral(" ######")), qPrintable(log[0]));
        QCOMPARE(log.mid(1), (QStringList{QStringLiteral("  Trying to Execute ..."),
                                          QStringLiteral("     Subject: \"Price list\""),
                                          QStringLiteral("     SQL: \"") + ThreeRecipients + QLatin1Char('"'),
                                          QStringLiteral("     Sent to: \"John Smith: john.smith@example.com\""),
                                          QStringLiteral("     Sent to: \"Emma Brown: emma.brown@example.org\""),
                                          QStringLiteral("     Sent to: \"Zoé Martin: zoe.martin@example.org\""),
                                          QStringLiteral("  OK - Operation successfull"), QString()}));

        QVERIFY(sink.waitForMessages(3));
        // The Python script reads files, so each message the sink holds in memory is first written
        // into the test's folder, which removes the copies afterwards.
        QStringList dumps;
        const QList<QByteArray> messages = sink.messages();
        for (int i = 0; i < messages.size(); ++i) {
            dumps << folder.path(QStringLiteral("dump%1").arg(i));
            QFile dump(dumps.constLast());
            QVERIFY(dump.open(QIODevice::WriteOnly));
            dump.write(messages[i]);
        }
        const QJsonArray mails = parseMails(dumps);
        QCOMPARE(mails.size(), 3);
        QStringList to;
        for (const QJsonValue &mail : mails) {
            QCOMPARE(mail[QStringLiteral("subject")].toString(), QStringLiteral("Price list"));
            QCOMPARE(mail[QStringLiteral("from")].toString(), QStringLiteral("Lettrovia Test <sender@example.net>"));
            QVERIFY(mail[QStringLiteral("defects")].toArray().isEmpty());
            to << mail[QStringLiteral("to")].toString();
        }
        // Both lists are in alphabetical order, so the check does not depend on the order in which
        // the sink hands out its messages.
        to.sort();
        QCOMPARE(to, (QStringList{QStringLiteral("Emma Brown <emma.brown@example.org>"),
                                  QStringLiteral("John Smith <john.smith@example.com>"),
                                  QString::fromUtf8("Zoé Martin <zoe.martin@example.org>")}));
    }

    // The write-back of the settings runs after each accepted recipient, as after a window's run.
    void writesBackLikeTheWindow()
    {
        OdbcConnection db;
        db.SetDataSource(QStringLiteral("Mailing"));
        // The table lives in the shared Mailing database, which outlasts the test. The random
        // number in its name keeps it apart from the table of another run.
        const QString table = QStringLiteral("cli_writeback_%1").arg(QRandomGenerator::global()->bounded(1000000));
        // Used for all four kinds of statement. Only the SELECT has a result of interest: one
        // string per row, with the two columns joined by a vertical bar.
        auto exec = [&db](const QString &sql, const QStringList &values = {}) {
            return TestSupport::firstTwoColumns(db, sql, values);
        };
        exec(QStringLiteral("CREATE TABLE %1 (EMail VARCHAR(255), sent_at VARCHAR(40))").arg(table));
        // The fourth address is not among the recipients of the default statement. Its row has to
        // stay empty, which shows that an update touches only the recipient it belongs to.
        for (const QString &address : {QStringLiteral("john.smith@example.com"), QStringLiteral("emma.brown@example.org"),
                                       QStringLiteral("zoe.martin@example.org"), QStringLiteral("not.sent@example.org")})
            exec(QStringLiteral("INSERT INTO %1 (EMail, sent_at) VALUES (?, '')").arg(table), {address});

        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        // The first parameter receives the time and the second the address, the order in which the
        // write-back statement names them.
        folder.writeSettings(sink.server(), QStringLiteral("Mailing"), QString(), QString(),
                             QStringLiteral("UPDATE %1 SET sent_at = ? WHERE EMail = ?").arg(table));
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")});
        // The table is read and dropped before anything is checked. A failing QCOMPARE returns
        // from the test at once and would leave the table behind in the database.
        const QStringList rows = exec(QStringLiteral("SELECT EMail, sent_at FROM %1 ORDER BY EMail").arg(table));
        exec(QStringLiteral("DROP TABLE %1").arg(table));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(sink.waitForMessages(3));
        QCOMPARE(rows.size(), 4);
        // An address, the bar, and a time of the form year-month-day hour:minute:second. The
        // pattern is anchored at both ends, so a row whose time was never set does not match.
        static const QRegularExpression stamp(QStringLiteral("^[^|]+\\|\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        for (const QString &row : rows) {
            if (row.startsWith(QStringLiteral("not.sent@")))
                QCOMPARE(row, QStringLiteral("not.sent@example.org|"));
            else
                QVERIFY2(stamp.match(row).hasMatch(), qPrintable(row));
        }
        QVERIFY(!folder.logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Write-back failed")));
    }

    // A server that drops every line after reading the end of data: each recipient is named as
    // uncertain on the error output, the summary counts them, the exit status says not all went.
    void uncertainRecipientsOnStandardError()
    {
        PythonSmtpServer server(QStringLiteral("tests/app/dropping_smtpd.py"),
                                {QStringLiteral("any"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")});
        QVERIFY(server.started());
        ProgramFolder folder;
        folder.writeSettings(server.server());
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")});
        // The server had each whole message, but its answer never came. Sending again could give a
        // recipient the mail twice, so these are counted neither as sent nor as failed, and the
        // status is 1.
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QStringLiteral("0 sent, 0 failed, 3 uncertain\n"));
        // Takes the wording from MailingRun, so the same text is expected in the progress lines
        // here and in the log below, whatever it says.
        const QString why = MailingRun::UncertainText(QStringLiteral("Connection closed by server"));
        // Each recipient is named twice: in a line of progress when it happens, and once more in a
        // closing list, which can be read without going through the progress.
        QCOMPARE(result.err, QStringLiteral("1/3 Uncertain: \"John Smith: john.smith@example.com\": ") + why
                                 + QStringLiteral("\n2/3 Uncertain: \"Emma Brown: emma.brown@example.org\": ") + why
                                 + QStringLiteral("\n3/3 Uncertain: \"Zoé Martin: zoe.martin@example.org\": ") + why
                                 + QStringLiteral("\nlettrovia: 3 recipients may have received the mail: the connection broke "
                                                  "before the server's answer, so they are not sent again:\n"
                                                  "\"John Smith: john.smith@example.com\"\n\"Emma Brown: emma.brown@example.org\"\n"
                                                  "\"Zoé Martin: zoe.martin@example.org\"\n"));
        // One line for each of three recipients: the server got every message once, and none was
        // sent again after its connection broke.
        QCOMPARE(server.said().filter(QStringLiteral("kept ")).size(), 3);
        QVERIFY(folder.logLines().contains(QStringLiteral("          ") + why));
    }

    // A second run of the same letter needs an answer: --resume skips who has it, --all sends
    // again; a resume continues the latest run, also one to everybody again that was interrupted.
    void journalAnswersTheResumeQuestion()
    {
        // All runs here share one folder and with it one journal, so their order matters. The
        // sink's total goes from 3 to 6 to 9; the unanswered run, the first resume and the
        // interrupted run add nothing to it.
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        const QStringList run{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")};
        QCOMPARE(folder.run(run).exitCode, 0);
        QVERIFY(sink.waitForMessages(3));

        // Nobody is left: no "other 0", only everybody again.
        const auto unanswered = folder.run(run);
        // A run without a terminal cannot put the question to anybody. It prints the question with
        // the option that answers it and ends with 2, having sent nothing.
        QCOMPARE(unanswered.exitCode, 2);
        // The program writes the date of the earlier run in the short form of the system's locale.
        // The test forms it the same way, so it does not depend on the language of the machine.
        const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        QCOMPARE(unanswered.err, QStringLiteral("lettrovia: Everybody on the list (3 recipients) already has this mailing, sent on %1.\n"
                                                "Send it to all of them again?\n"
                                                "Answer with --all to send it to everybody again.\n")
                                     .arg(today));

        const auto resumed = folder.run(run + QStringList{QStringLiteral("--resume")});
        QCOMPARE(resumed.exitCode, 0);
        QVERIFY(folder.logLines().contains(QStringLiteral("     Skipped, sent before: \"John Smith: john.smith@example.com\"")));
        // There is no message to wait for, so a short pause gives a wrongly sent one the time to
        // arrive before the count is taken.
        QTest::qWait(200);
        QCOMPARE(sink.messages().size(), 3);

        QCOMPARE(folder.run(run + QStringList{QStringLiteral("--all")}).exitCode, 0);
        QVERIFY(sink.waitForMessages(6));

        // Everybody again, interrupted at its first recipient: the resume sends to all three.
        QTcpServer silent; // accepts and never greets
        // Port 0 lets the system choose a free port, which serverPort() then names for the
        // settings.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Changes the server only. The journal in the folder stays, so the next run still knows
        // who has had the mailing.
        folder.writeSettings(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        // Waits for the connection before it sends SIGINT. By then the run has begun and is in the
        // journal; a signal sent earlier could end the program before there was anything to
        // resume.
        const auto interrupted = folder.run(run + QStringList{QStringLiteral("--all")}, [&silent](QProcess &process) {
            QVERIFY(silent.waitForNewConnection(30000));
            ::kill(pid_t(process.processId()), SIGINT);
        });
        QCOMPARE(interrupted.exitCode, 1);
        folder.writeSettings(sink.server());
        const auto continued = folder.run(run + QStringList{QStringLiteral("--resume")});
        QCOMPARE(continued.exitCode, 0);
        // All three have the mailing from the earlier runs, so a resume that went by those would
        // send nothing. It goes by the interrupted run, in which nobody was served, and therefore
        // sends 3.
        QCOMPARE(continued.out, QStringLiteral("3 sent, 0 failed\n"));
        QVERIFY(sink.waitForMessages(9));
    }

    // A journal of a later version is neither read nor written: the run sends nothing and says why.
    void newerJournalSendsNothing()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        const QString journal = folder.path(QStringLiteral("lettrovia.journal"));
        QProcess python;
        // connect() creates the file before the program has ever run. user_version is a number
        // that SQLite keeps in the database for the application, and 2 has to be taken for a later
        // format.
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                 QStringLiteral("import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute('PRAGMA user_version = 2')"),
                                                 journal});
        QVERIFY(python.waitForFinished());
        QCOMPARE(python.exitCode(), 0);
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")});
        // Without its journal the program could not tell who already has a mailing, so it refuses
        // to start instead of going on without one.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.startsWith(QStringLiteral("lettrovia: The send journal %1 was written by a newer version of Lettrovia").arg(journal)),
                 qPrintable(result.err));
        QVERIFY(sink.messages().isEmpty());
    }

    // The suppression list through the command line: imported, honoured by --run together with
    // the database's own opt-out list, exported again.
    void suppressedAddressesAreSkipped()
    {
        // Two sources take one recipient each out of the three: the imported file the first, the
        // database's statement the second. Only the third may receive the mail.
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        SettingsFile settings(folder.path(QStringLiteral("lettrovia.ini")));
        MailSettings mail = settings.readSettings();
        // The statement names people who opted out in the customer's own database. It is run by
        // the program at each mailing and needs no import.
        mail.Audience.Suppression.Statement = QStringLiteral("select EMail from mailing where Lastname = 'Brown'");
        settings.writeSettings(mail);
        QFile list(folder.path(QStringLiteral("optout.csv")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("address,reason\r\nJohn.Smith@Example.COM,added by hand\r\nno address,x\r\n");
        list.close();

        const auto imported = folder.run({QStringLiteral("--suppression-import"), list.fileName()});
        QCOMPARE(imported.exitCode, 1); // one line left out
        QCOMPARE(imported.out, QStringLiteral("1 addresses added to the suppression list, 0 there already\n"));
        QVERIFY2(imported.err.contains(QStringLiteral("line 3: not an address: no address")), qPrintable(imported.err));

        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("1 sent, 0 failed\n"));
        QVERIFY(sink.waitForMessages(1));
        // The wait above returns with the first message, so the pause gives a second one, which
        // would be wrong, time to show up in the count.
        QTest::qWait(200);
        QCOMPARE(sink.messages().size(), 1);
        // Looks at the recipient of the SMTP envelope, which decides where a message goes, and not
        // at its To header.
        QVERIFY(SmtpSink::parse(sink.messages().first()).rcptTo.contains("<zoe.martin@example.org>"));
        const QStringList log = folder.logLines();
        // The log says why each recipient was left out: the reason stored with the list's entry,
        // or the general "opt-out list" for an address that came from the statement.
        QVERIFY(log.contains(QStringLiteral("     Skipped, added by hand: john.smith@example.com")));
        QVERIFY(log.contains(QStringLiteral("     Skipped, opt-out list: emma.brown@example.org")));

        const QString exported = folder.path(QStringLiteral("export.csv"));
        const auto exportedRun = folder.run({QStringLiteral("--suppression-export"), exported});
        QCOMPARE(exportedRun.exitCode, 0);
        // Neither group nor others may read the export, since it holds people's addresses; the
        // mask picks out just those two bits, and none may be left.
        QCOMPARE(QFile::permissions(exported) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        const QByteArray csv = TestSupport::readFile(exported);
        // The address comes out as it was spelled in the import. The comparison stops after the
        // number of soft bounces because the time that follows is that of the import.
        QVERIFY(csv.startsWith("address,reason,soft bounces,time,message,mailing\r\nJohn.Smith@Example.COM,added by hand,0,"));

        // The options stand alone.
        QCOMPARE(folder.run({QStringLiteral("--suppression-export")}).exitCode, 2);
        // An option combined with another mode, or given without its file name as above, is a bad
        // argument and ends with 2 before anything is done.
        QCOMPARE(folder.run({QStringLiteral("--process-mailbox"), QStringLiteral("--run")}).exitCode, 2);
    }

    // On a terminal: one bar, drawn anew in place, with count, rate and time left.
    void barOnATerminal()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        // The last argument asks for a terminal. Both outputs then arrive in out, and the terminal
        // turns each line end into CR LF, which is why the texts below end that way.
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")},
                                       {}, {}, true);
        QCOMPARE(result.exitCode, 0);
        // The carriage return takes the cursor back to the start of the line, so each new bar is
        // drawn over the one before it.
        QVERIFY2(result.out.contains(QStringLiteral("\r[##############################] 3/3  ")), qPrintable(result.out));
        // The sequence ESC [ K clears the rest of the line. Without it, a bar shorter than the
        // last one would leave the end of the old text standing.
        QVERIFY2(result.out.contains(QStringLiteral("/s  Time left: 0:00\x1b[K\r\n")), qPrintable(result.out));
        // The bar takes the place of the lines per recipient that other outputs get; both together
        // would tear the bar apart.
        QVERIFY2(!result.out.contains(QStringLiteral("Sent to:")), qPrintable(result.out));
        QVERIFY2(result.out.endsWith(QStringLiteral("3 sent, 0 failed\r\n")), qPrintable(result.out));
    }

    // The password of a run without a terminal comes from the environment, and a refused one is
    // not tried a second time (nor asked for: standard input is no terminal).
    void passwordFromTheEnvironment_data()
    {
        // The column said holds what the server reports, and it is compared whole: a second
        // attempt with the refused password would add an entry and fail the test.
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("right") << "s3cret" << 0 << QStringList{QStringLiteral("auth ok")};
        QTest::newRow("wrong") << "guess" << 1 << QStringList{QStringLiteral("auth refused")};
    }

    void passwordFromTheEnvironment()
    {
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        PythonSmtpServer server(QStringLiteral("tests/app/auth_smtpd.py"), {QStringLiteral("mailer"), QStringLiteral("s3cret")});
        QVERIFY(server.started());
        ProgramFolder folder;
        // A user name in the settings is what makes the program log in; the other tests leave it
        // empty.
        folder.writeSettings(server.server(), QStringLiteral("Mailing"), QString(), QStringLiteral("mailer"));
        // One recipient is enough, since the login is what counts here, and it keeps the server's
        // record short.
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--sql"), QStringLiteral("select * from mailing where Lastname = 'Smith'")},
                                       {}, {QStringLiteral("LETTROVIA_SMTP_PASSWORD=") + password});
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode != 0)
            QVERIFY2(result.err.contains(QStringLiteral("refused the login")), qPrintable(result.err));
        QCOMPARE(server.said(), said);
    }

    // On a terminal the password is asked without echo; Ctrl+C there stops the run.
    void passwordTypedOnTheTerminal_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        // The byte 7F is what the Backspace key sends: it takes back the x typed by mistake, and
        // the carriage return ends the input. The r after the escape is no hexadecimal digit, so
        // the escape ends where it should.
        QTest::newRow("typed, one mistake erased") << QByteArray("s3cx\x7fret\r") << 0 << QStringList{QStringLiteral("auth ok")};
        // The byte 03 is what Ctrl+C sends. The input is never finished, so the server must not
        // see a login at all and its record stays empty.
        QTest::newRow("Ctrl+C") << QByteArray("s3\x03") << 1 << QStringList{};
    }

    void passwordTypedOnTheTerminal()
    {
        QFETCH(QByteArray, typed);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        PythonSmtpServer server(QStringLiteral("tests/app/auth_smtpd.py"), {QStringLiteral("mailer"), QStringLiteral("s3cret")});
        QVERIFY(server.started());
        ProgramFolder folder;
        folder.writeSettings(server.server(), QStringLiteral("Mailing"), QString(), QStringLiteral("mailer"));
        QByteArray beforeTyping;
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--sql"), QStringLiteral("select * from mailing where Lastname = 'Smith'")},
                                       [&](QProcess &process) {
                                           // Typed once the prompt is there: earlier input is flushed with the echo.
                                           QDeadlineTimer deadline(30000);
                                           // A read may bring only a part of the prompt, so the
                                           // output is collected until the prompt is complete. The
                                           // deadline of 30 seconds ends the wait if it never
                                           // comes, and the check after the run then shows what
                                           // came instead.
                                           while (!beforeTyping.contains("Password for mailer on 127.0.0.1: ") && !deadline.hasExpired()
                                                  && process.waitForReadyRead(int(deadline.remainingTime())))
                                               beforeTyping += process.readAllStandardOutput();
                                           process.write(typed);
                                       },
                                       {}, true);
        // The callback has taken this output away from the process, so the prompt is looked for
        // here and not in result.out.
        QVERIFY2(beforeTyping.contains("Password for mailer on 127.0.0.1: "), beforeTyping.constData());
        QCOMPARE(result.exitCode, exitCode);
        // The input of both rows begins with these two characters, so they would appear in the
        // output if the terminal had echoed what was typed.
        QVERIFY2(!result.out.contains(QStringLiteral("s3")), qPrintable(result.out));
        if (exitCode != 0)
            QVERIFY2(result.out.contains(QStringLiteral("lettrovia: Mailing stopped by user.")), qPrintable(result.out));
        QCOMPARE(server.said(), said);
    }

    // --dry-run: one file per recipient, read by Python's email package; nothing sent, the
    // program's log untouched, the review's log beside the files.
    void dryRunWritesFiles()
    {
        QTcpServer nobody; // the configured server: it must never be called
        QVERIFY(nobody.listen(QHostAddress::LocalHost, 0));
        ProgramFolder folder;
        folder.writeSettings(QStringLiteral("127.0.0.1:%1").arg(nobody.serverPort()));
        // The usual umask, under which a file made with the default mode is world-readable.
        folder.setChildSetup([] { ::umask(022); });
        // Neither of the two folders exists yet; the program has to create them both.
        const QString out = folder.path(QStringLiteral("review/out"));
        // The statement has no condition and selects all 12 recipients. With --quiet neither
        // progress nor summary is printed, so both outputs must be empty.
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--sql"), QStringLiteral("select * from mailing"),
                                        QStringLiteral("--dry-run"), out, QStringLiteral("--quiet")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, QString());
        QVERIFY(!nobody.hasPendingConnections());
        QVERIFY(!QFileInfo::exists(folder.logFile()));

        // The numbers are padded to the width of the total, 01 to 12, so the order by name is also
        // the order of the recipients. The indices used on the mails below rely on that.
        const QStringList names = QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 12);
        QCOMPARE(names.first(), QStringLiteral("01-anna.schmidt@example.com.eml"));
        QCOMPARE(names.last(), QStringLiteral("12-zoe.martin@example.org.eml"));
        QStringList files;
        for (const QString &name : names) {
            files << QDir(out).filePath(name);
            // A recipient's letter is the owner's only.
            struct stat info{};
            QCOMPARE(::stat(QFile::encodeName(files.last()).constData(), &info), 0);
            // Under the umask set above, a file created with the usual mode 0666 would show 0644
            // here.
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
        }
        const QJsonArray mails = parseMails(files);
        QCOMPARE(mails.size(), 12);
        // The second recipient has umlauts in the name. Header and body encode them in different
        // ways, and both have to decode to the same text.
        QCOMPARE(mails[1][QStringLiteral("to")].toString(), QString::fromUtf8("Jürgen Müller <jurgen.muller@example.org>"));
        QCOMPARE(mails[1][QStringLiteral("subject")].toString(), QStringLiteral("Price list"));
        // The letter was written with bare LF line ends and has to come out with CR LF, the line
        // end of mail.
        QCOMPARE(mails[1][QStringLiteral("text")].toString(),
                 QString::fromUtf8("Dear Jürgen Müller,\r\nthe price list for March.\r\n"));
        QVERIFY(mails[1][QStringLiteral("date_ok")].toBool());
        for (const QJsonValue &mail : mails)
            QVERIFY(mail[QStringLiteral("defects")].toArray().isEmpty());
        // On the wire: CR LF line ends throughout.
        const QByteArray bytes = TestSupport::readFile(files.first());
        QVERIFY(!bytes.isEmpty());
        // Each LF has to belong to a CR LF pair; a single bare one would make the first count
        // larger than the second.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

        // A review keeps a log of its own in the output folder, in the same wording as that of a
        // real run, although nothing was sent.
        const QByteArray review = TestSupport::readFile(QDir(out).filePath(QStringLiteral("lettrovia.log")));
        QVERIFY(review.contains("     Sent to: \"Anna Schmidt: anna.schmidt@example.com\"\r\n"));
        QVERIFY(review.contains("  OK - Operation successfull\r\n"));
    }

    // What --dry-run writes is what the server receives, byte for byte (aiosmtpd keeps the bytes
    // as they came), apart from the Date, the Message-ID and the boundaries drawn anew.
    void dryRunBytesAreTheServersBytes()
    {
        PythonSmtpServer server(QStringLiteral("tests/app/keeping_smtpd.py"));
        QVERIFY(server.started());
        ProgramFolder folder;
        {
            QFile letter(folder.path(QStringLiteral("letter.txt")));
            QVERIFY(letter.open(QIODevice::WriteOnly));
            // A line with a single dot ends the message in SMTP, so a sender doubles each dot that
            // begins a line and the server takes one off. The letter has both a lone dot and a
            // line that goes on after it.
            letter.write("Dear %%FIRSTNAME%% %%NAME%%,\n.\nthe price list for March.\n.sig\n");
            QFile attachment(folder.path(QStringLiteral("prices.csv")));
            QVERIFY(attachment.open(QIODevice::WriteOnly));
            attachment.write("Item;Price\r\nBook;12.50\r\n");
        }
        // The attachment makes the message a multipart, so that it has a boundary drawn at random,
        // which withoutStamps() has to make equal.
        folder.writeSettings(server.server(), QStringLiteral("Mailing"), folder.path(QStringLiteral("prices.csv")));
        const QStringList run{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                              QStringLiteral("--quiet")};
        const QString out = folder.path(QStringLiteral("review"));
        // The review comes first and the real run follows without --resume or --all. That it
        // succeeds shows that a dry run does not count as a sending of the letter.
        QCOMPARE(folder.run(run + QStringList{QStringLiteral("--dry-run"), out}).exitCode, 0);
        QCOMPARE(folder.run(run).exitCode, 0);

        QList<QByteArray> written;
        for (const QString &name : QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            written << withoutStamps(TestSupport::readFile(QDir(out).filePath(name)));
        QList<QByteArray> received;
        // The server prints one line per message, the word "message" and a blank followed by the
        // bytes in Base64; mid(8) skips these 8 characters. Other lines of the server are passed
        // over.
        for (const QString &line : server.said()) {
            if (!line.startsWith(QLatin1String("message ")))
                continue;
            // Back to the wire's form: the server took one dot off every line that begins with one.
            QByteArray bytes = QByteArray::fromBase64(line.mid(8).toLatin1()).replace("\r\n.", "\r\n..");
            // The replacement above sees only dots that follow a line end. A dot at the very start
            // of the message has none before it and needs this step of its own.
            if (bytes.startsWith('.'))
                bytes.prepend('.');
            received << withoutStamps(bytes);
        }
        QCOMPARE(written.size(), 3);
        // Shows that there was a boundary and that it was replaced; without one the comparison
        // below would prove less than it seems to.
        QVERIFY(written.first().endsWith("--BOUNDARY--\r\n"));
        // The file holds the message as it goes over the wire, with the leading dot doubled, and
        // not as a mail program would show it.
        QVERIFY(written.first().contains("\r\n..sig\r\n"));
        // Compares number, order and bytes at once: the files are sorted by name, which is the
        // recipients' order, and the messages stand in the order in which they arrived.
        QCOMPARE(received, written);
    }

    // A CSV file as the data source: its table named after the file, one message per matching
    // row, the letter's conditions and fallbacks filled from its columns.
    void csvSourceDryRun()
    {
        ProgramFolder folder;
        // A dry run opens no connection to the server, so the address only has to be there.
        folder.writeSettings(QStringLiteral("127.0.0.1:1"));
        QFile csv(folder.path(QStringLiteral("members.csv")));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Semicolons separate the fields, one quoted value holds a semicolon and another a line
        // break, and the last two rows have no title. The literal is split after the BOM because
        // the E of EMail would be read as part of the escape.
        csv.write("\xEF\xBB\xBF" "EMail;Firstname;Lastname;City;Title\r\n"
                  "ann@example.com;Ann;\"Berg; Jr.\";Oslo;Dr.\r\n"
                  "bob@example.com;Bob;Lund;Bergen;\r\n"
                  "cy@example.com;Cy;\"M\xC3\xBCller\r\nHansen\";Oslo;\r\n");
        csv.close();
        QFile letter(folder.path(QStringLiteral("letter.txt")));
        QVERIFY(letter.open(QIODevice::WriteOnly));
        // The text after the bar stands in for an empty value: "Dr." for the first row, "friend"
        // where Title is empty. The condition ignores case, so the value Oslo meets OSLO, and the
        // line break inside the letter shows that the blocks leave no gaps.
        letter.write("Dear %%Title|friend%% %%NAME%%,\n%%IF City = OSLO%%see you in %%City%%%%ELSE%%far away%%ENDIF%%.\n");
        letter.close();
        const QString out = folder.path(QStringLiteral("review"));
        // --source takes the place of the data source in the settings. The table is called members
        // after members.csv, and the condition leaves two of the three rows, the first and the
        // last.
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--source"), folder.path(QStringLiteral("members.csv")),
                                        QStringLiteral("--sql"), QStringLiteral("select * from members where city = 'Oslo'"),
                                        QStringLiteral("--dry-run"), out, QStringLiteral("--quiet")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QString());
        QStringList files;
        for (const QString &name : QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            files << QDir(out).filePath(name);
        const QJsonArray mails = parseMails(files);
        QCOMPARE(mails.size(), 2);
        // A semicolon has a meaning of its own in an address header, so the name has to stand in
        // quotes there. In the letter's text it appears without them.
        QCOMPARE(mails[0][QStringLiteral("to")].toString(), QStringLiteral("\"Ann Berg; Jr.\" <ann@example.com>"));
        QCOMPARE(mails[0][QStringLiteral("text")].toString(), QStringLiteral("Dear Dr. Berg; Jr.,\r\nsee you in Oslo.\r\n"));
        // The line break inside the quoted CSV field is part of the name and comes through to the
        // text.
        QCOMPARE(mails[1][QStringLiteral("text")].toString(),
                 QString::fromUtf8("Dear friend Müller\r\nHansen,\r\nsee you in Oslo.\r\n"));
    }

    // An HTML letter goes as HTML with a plain-text part made from it, its placeholders filled
    // in both and its values escaped in the HTML.
    void htmlLetter()
    {
        ProgramFolder folder;
        folder.writeSettings(QStringLiteral("127.0.0.1:1"));
        QFile letter(folder.path(QStringLiteral("letter.html")));
        QVERIFY(letter.open(QIODevice::WriteOnly));
        // Holds one of each thing the conversion has to deal with: a placeholder inside markup, a
        // style, a condition with both branches, a script and a list.
        letter.write("<!DOCTYPE html><html><body><p>Dear %%FIRSTNAME%% <b>%%NAME%%</b>,</p>"
                     "<p style=\"text-align:center\">%%IF Info%%about %%Info%%%%ELSE%%hello%%ENDIF%%</p>"
                     "<script>alert(1)</script><ul><li>one</li></ul></body></html>");
        letter.close();
        // Replaces the subject's entry, so the run takes the HTML file. The letter.txt that the
        // constructor wrote stays in the folder unused.
        SettingsFile(folder.path(QStringLiteral("lettrovia.ini")))
            .writeSubjects({{QStringLiteral("Price list"), letter.fileName(), QString()}});
        const QString out = folder.path(QStringLiteral("review"));
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--sql"),
                                        QStringLiteral("select 'o@example.com' as EMail, 'Ann' as Firstname, '<Smith & Co>' as Lastname, "
                                                       "'x' as Info"),
                                        QStringLiteral("--dry-run"), out, QStringLiteral("--quiet")});
        QCOMPARE(result.exitCode, 0);
        const QStringList names = QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files);
        QCOMPARE(names.size(), 1);
        const QJsonArray mails = parseMails({QDir(out).filePath(names.first())});
        // The plain text comes first, because in multipart/alternative the later part is the
        // preferred one: a reader that can show HTML takes it, others fall back to the text.
        QCOMPARE(mails[0][QStringLiteral("structure")].toString(), QStringLiteral("multipart/alternative(text/plain,text/html)"));
        const QString text = mails[0][QStringLiteral("text")].toString();
        // The same value stands here with its angle brackets and ampersand as they are, since
        // plain text knows no markup. The list item becomes a bullet and a tab.
        QVERIFY2(text.contains(QStringLiteral("Dear Ann <Smith & Co>,")) && text.contains(QStringLiteral("about x"))
                     && text.contains(QStringLiteral("\u2022\tone")),
                 qPrintable(text));
        const QString html = mails[0][QStringLiteral("html")].toString();
        // In the HTML the value's special characters are written as entities; otherwise the name
        // would be taken for a tag and vanish from the page.
        QVERIFY2(html.contains(QStringLiteral("<b>&lt;Smith &amp; Co&gt;</b>")), qPrintable(html));
        // The style of the paragraph is kept, and of the condition only the chosen branch is left,
        // without its markers.
        QVERIFY2(html.contains(QStringLiteral("text-align:center\">about x</p>")), qPrintable(html));
        // The element is dropped together with its content: with only the tags removed, the word
        // alert would remain as text.
        QVERIFY2(!html.contains(QStringLiteral("script")) && !html.contains(QStringLiteral("alert")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("<li")), qPrintable(html));
    }

    // What stops a run before it starts, named with its line.
    void faultsStopTheRun_data()
    {
        // The expected error is compared whole, to the last line end. Each message gives a line,
        // counted from 1, in the data file or in the letter, so that the user can find the place.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("letter");
        QTest::addColumn<QString>("err");
        const QByteArray members("EMail,Lastname,City\nann@example.com,Berg,Oslo\n");
        QTest::newRow("malformed row") << QByteArray("EMail,Lastname,City\nann@example.com,Berg,Oslo\nbob@example.com,Lund\n")
                                       << QByteArray("Hi") << "lettrovia: members.csv, line 3: 2 fields where the first line names 3 columns.\n";
        QTest::newRow("open block") << members << QByteArray("Hi\n\n%%IF City%%x\n")
                                    << "lettrovia: The letter cannot be sent as it stands:\nLine 3: %%IF CITY%% is not closed with %%ENDIF%%.\n";
        QTest::newRow("else without if") << members << QByteArray("Hi\n%%ELSE%%\n")
                                         << "lettrovia: The letter cannot be sent as it stands:\nLine 2: %%ELSE%% without %%IF%%.\n";
        // The data file is in order, but it has no column Town. The letter is checked against the
        // columns of the result, so this can only be found once the query has run.
        QTest::newRow("unknown column") << members << QByteArray("Hi %%Town%%\n")
                                        << "lettrovia: The letter cannot be sent as it stands:\nLine 1: %%TOWN%% names no column of the result.\n";
    }

    void faultsStopTheRun()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, letter);
        QFETCH(QString, err);
        ProgramFolder folder;
        // The data source setting names the file.
        folder.writeSettings(QStringLiteral("127.0.0.1:1"), folder.path(QStringLiteral("members.csv")));
        // The base name of the file is also the name of the table that the statement below selects
        // from.
        QFile file(folder.path(QStringLiteral("members.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
        file.close();
        QFile text(folder.path(QStringLiteral("letter.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(letter);
        text.close();
        const QString out = folder.path(QStringLiteral("review"));
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--sql"), QStringLiteral("select * from members"),
                                        QStringLiteral("--dry-run"), out});
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.err, err);
        // The faults are found before the first message is written, so not even the recipients
        // before the bad place get a file.
        QVERIFY(QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files).isEmpty());
    }

    // A signed review: every file verifies with dkimpy. A key others can read, or one too weak,
    // stops the run before anything is written.
    void dryRunSignsWithItsKey_data()
    {
        // The expected error is a part of the message only, and it is empty in the row that
        // succeeds. The key's kind travels as a number and is turned back into the enumeration by
        // the test.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("exposed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("Ed25519, owner only") << int(DkimCheck::Key::Ed25519) << false << 0 << QString();
        QTest::newRow("readable by others") << int(DkimCheck::Key::Ed25519) << true << 2 << QStringLiteral("can be read by other users");
        QTest::newRow("RSA of 1024 bits") << int(DkimCheck::Key::Rsa1024) << false << 2 << QStringLiteral("1024 bits");
    }
    void dryRunSignsWithItsKey()
    {
        QFETCH(int, key);
        QFETCH(bool, exposed);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        DkimCheck check;
        const QString keyFile = check.makeKey(DkimCheck::Key(key), QStringLiteral("dkim.pem"));
        QVERIFY(!keyFile.isEmpty());
        // Adds the two read bits to the rights the key already has, so this row differs from the
        // first in nothing but the key's exposure.
        if (exposed)
            QVERIFY(QFile::setPermissions(keyFile, QFile::permissions(keyFile) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        ProgramFolder folder;
        folder.writeSettings(QStringLiteral("127.0.0.1:1"));
        SettingsFile file(folder.path(QStringLiteral("lettrovia.ini")));
        MailSettings mail = file.readSettings();
        // Domain, selector and key file, in this order. The domain is that of the sender address
        // which writeSettings() sets.
        mail.Dkim = {QStringLiteral("example.net"), QStringLiteral("cron"), keyFile};
        file.writeSettings(mail);
        const QString out = folder.path(QStringLiteral("review"));
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                        QStringLiteral("--sql"), QStringLiteral("select * from mailing"),
                                        QStringLiteral("--dry-run"), out, QStringLiteral("--quiet")});
        QCOMPARE(result.exitCode, exitCode);
        const QStringList names = QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
        if (exitCode != 0) {
            QVERIFY2(result.err.contains(error), qPrintable(result.err));
            QVERIFY(names.isEmpty());
            // The rows with a key that was turned down end here, as there are no messages to
            // verify.
            return;
        }
        QCOMPARE(names.size(), 12);
        // Loads the same key in the test to learn the name and the record a receiver would look up
        // in DNS, and hands both to the checker. The signatures are then verified against the
        // public half only.
        const std::shared_ptr<DkimSigner> signer = DkimSigner::Load(mail.Dkim.Domain, mail.Dkim.Selector, keyFile);
        check.publish(signer->DnsName(), signer->DnsRecord());
        QList<QByteArray> messages;
        for (const QString &name : names)
            messages << TestSupport::readFile(QDir(out).filePath(name));
        const QList<DkimCheck::Verdict> verdicts = check.verify(messages, true);
        QCOMPARE(verdicts.size(), 12);
        for (const DkimCheck::Verdict &verdict : verdicts)
            QVERIFY2(verdict.ok, qPrintable(verdict.reason));
    }

    // A message that fails its check keeps its number free; a second review does not mix with the first.
    void dryRunKeepsNumbersAndFolders()
    {
        ProgramFolder folder;
        folder.writeSettings(QStringLiteral("127.0.0.1:1"));
        const QString out = folder.path(QStringLiteral("review"));
        // The first of the two addresses has no domain and fails its check, while the second is in
        // order.
        const QStringList arguments{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list"),
                                    QStringLiteral("--sql"),
                                    QStringLiteral("select 'nobody' as EMail, 'No' as Firstname, 'Body' as Lastname "
                                                   "union all select 'ann@example.com', 'Ann', 'One'"),
                                    QStringLiteral("--dry-run"), out};
        const auto first = folder.run(arguments);
        QCOMPARE(first.exitCode, 1);
        QVERIFY2(first.err.startsWith(QStringLiteral("1/2 Error sending: \"No Body: nobody\": ")), qPrintable(first.err));
        QCOMPARE(first.out, QStringLiteral("1 written to %1, 1 failed\n").arg(out));
        // The file is number 2, the recipient's place in the list, although it is the first one
        // written. The gap at 1 tells which recipient is missing.
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.eml")}, QDir::Files), QStringList{QStringLiteral("2-ann@example.com.eml")});

        const auto second = folder.run(arguments);
        // The same command again finds a message in the folder and refuses to start, with status
        // 2, rather than leave files of two reviews side by side.
        QCOMPARE(second.exitCode, 2);
        QCOMPARE(second.err, QStringLiteral("lettrovia: The folder %1 holds messages already; choose an empty one for --dry-run.\n").arg(out));
    }

    // Ctrl+C in a stalled send: the run stops cleanly, says so in the log and ends with 1.
    void interruptCancels()
    {
        QTcpServer silent; // accepts and never greets
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ProgramFolder folder;
        folder.writeSettings(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")},
                                       [&silent](QProcess &process) {
                                           // Once the connection is there the program waits for a
                                           // greeting that never comes, so the signal meets it in
                                           // the middle of a send and not while it is starting.
                                           QVERIFY(silent.waitForNewConnection(30000));
                                           ::kill(pid_t(process.processId()), SIGINT);
                                       });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("lettrovia: Mailing stopped by user.\n")), qPrintable(result.err));
        const QStringList log = folder.logLines();
        QVERIFY2(log.contains(QStringLiteral("  CANCELED - Mailing stopped by user")), qPrintable(log.join(QLatin1Char('\n'))));
        // A cancelled run closes its log with the line above, and the line of success must not
        // appear as well.
        QVERIFY(!log.contains(QStringLiteral("  OK - Operation successfull")));
    }

    // Names and subjects come from the data: their control characters reach standard error as
    // blanks, so that none can set the terminal's title, clear the screen or begin a line.
    void noControlsFromTheData_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        const QString run = QStringLiteral("--run");
        const QString subject = QStringLiteral("--subject");
        // Each control character becomes one blank: ESC gives one after the A, BEL and ESC give
        // two, CR and LF two more. The printable rest of the sequences stays, and without ESC it
        // is plain text.
        QTest::newRow("recipient's name")
            << QStringList{run, subject, QStringLiteral("Price list"), QStringLiteral("--sql"),
                           QStringLiteral("select 'x@example.com' as EMail, 'A' || char(27) || ']0;owned' || char(7) "
                                          "|| char(27) || '[2J' || char(13) || char(10) || 'B' as Firstname, 'C' as Lastname")}
            << 0 << QStringLiteral("1/1 Sent to: \"A ]0;owned  [2J  B C: x@example.com\"\n");
        // The subject comes from the command line and is quoted in the error, so it goes through
        // the same replacement: ESC and CR become one blank each.
        QTest::newRow("subject in an error")
            << QStringList{run, subject, QStringLiteral("Price\x1b[2J\rlist")} << 2
            << QStringLiteral("lettrovia: The subject \"Price [2J list\" is not in the subject history.\n");
    }

    void noControlsFromTheData()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        const auto result = folder.run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        // The whole output is compared, so a control character anywhere in it, and not only in the
        // name, would fail the test.
        QCOMPARE(result.err, err);
    }

    // Standard error a pipe that nobody reads any more: the run goes on without its progress,
    // sends every message and ends as usual, instead of dying of SIGPIPE midway.
    void progressToAClosedPipe()
    {
        SmtpSink sink;
        QVERIFY(sink.started());
        ProgramFolder folder;
        folder.writeSettings(sink.server());
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        ::close(fds[0]);
        // The read end is closed before the run starts, so a write to this end fails with EPIPE
        // and raises SIGPIPE, whose default action ends the process.
        const int writeEnd = fds[1];
        // Puts the pipe in place of the standard error that QProcess had prepared for the child.
        // The number is copied into the lambda, as it is used only when run() starts the child.
        folder.setChildSetup([writeEnd] { ::dup2(writeEnd, STDERR_FILENO); });
        const auto result = folder.run({QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("Price list")});
        ::close(writeEnd);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("3 sent, 0 failed\n"));
        QVERIFY(sink.waitForMessages(3));
        QCOMPARE(sink.messages().size(), 3);
        // Index 7 follows the heading, three lines about the job and three recipients. value()
        // gives an empty string for a log that is shorter, so the test fails by comparison and not
        // by a bad index.
        QCOMPARE(folder.logLines().value(7), QStringLiteral("  OK - Operation successfull"));
    }

    void fileNames_data()
    {
        // A name is the recipient's number, a hyphen, the address and .eml. The number is padded
        // to as many digits as the total has: 7 of 12 gives 07, 2 of 100 gives 002.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << 7 << 12 << "ada@example.com" << "07-ada@example.com.eml";
        QTest::newRow("one digit") << 3 << 9 << "a+b@x.org" << "3-a+b@x.org.eml";
        // Each slash becomes an underscore, and so does a dot at the start, so the address cannot
        // lead out of the folder or make a hidden file.
        QTest::newRow("path parts") << 1 << 1 << "../../etc/passwd" << "1-_._.._etc_passwd.eml";
        QTest::newRow("blanks and quotes") << 2 << 100 << "\"a b\"@x.org" << "002-_a_b_@x.org.eml";
        // One underscore for each character, not for each byte of its UTF-8 form, of which ü has
        // two.
        QTest::newRow("non-ASCII") << 1 << 1 << QString::fromUtf8("jürgen@bücher.de") << "1-j_rgen@b_cher.de.eml";
        // Without an address the number still makes the name unique.
        QTest::newRow("no address") << 4 << 10 << "" << "04-.eml";
    }

    void fileNames()
    {
        QFETCH(int, number);
        QFETCH(int, total);
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(MessageFileWriter::FileName(number, total, address), name);
    }

    // The window starts with the last statement of its case-blind sorted history.
    void lastStatement_data()
    {
        // The rows are lists as the history might hold them, with the statement that sorts last.
        // An empty history gives an empty string.
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("last");
        QTest::newRow("empty") << QStringList{} << QString();
        QTest::newRow("sorted, not newest") << QStringList{QStringLiteral("select b"), QStringLiteral("select c"), QStringLiteral("select a")} << "select c";
        // By character code "select a" would come last, since small letters follow capitals;
        // without regard to case Z follows a.
        QTest::newRow("case-blind") << QStringList{QStringLiteral("SELECT Z"), QStringLiteral("select a")} << "SELECT Z";
    }

    void lastStatement()
    {
        QFETCH(QStringList, history);
        QFETCH(QString, last);
        QCOMPARE(CommandLineRun::lastStatement(history), last);
    }

    void progressTexts()
    {
        MailingStanding standing;
        standing.Total = 12;
        standing.Sent = 2;
        standing.Failed = 1;
        standing.MsLeft = 9000;
        // Sent and failed together make 3 of 12, which is 7.5 of the bar's 30 cells and is drawn
        // as 7. The rate counts both too: 3 in 1500 ms are 2.0 a second. 9000 ms left are 0:09.
        QCOMPARE(TerminalProgress::BarText(standing, 1500),
                 QStringLiteral("[#######-----------------------] 3/12  2.0/s  Time left: 0:09  Failed: 1"));
        standing.Sent = 12;
        standing.Failed = 0;
        standing.MsLeft = 0;
        // 12 messages in 4000 ms are 3.0 a second, and all 30 cells are filled. With no failures
        // the bar leaves the word Failed out.
        QCOMPARE(TerminalProgress::BarText(standing, 4000),
                 QStringLiteral("[##############################] 12/12  3.0/s  Time left: 0:00"));
        // A wait of the rate limit: the bar says so, with the time the limit still needs.
        standing.Sent = 1;
        // 300000 ms are shown as 5:00. The wait of 11500 ms is shown as 12 s and not cut down to
        // 11. One of 12 fills 2.5 cells, drawn as 2.
        standing.MsLeft = 300000;
        standing.Waiting = MailingStanding::Wait::RateLimit;
        standing.WaitMs = 11500;
        QCOMPARE(TerminalProgress::BarText(standing, 1000),
                 QStringLiteral("[##----------------------------] 1/12  1.0/s  Time left: 5:00  "
                                "Waiting for the rate limit: next message in 12 s"));
        // The same object is used again for the line texts, so the wait is taken back first.
        standing.Waiting = MailingStanding::Wait::None;
        standing.Sent = 12;
        standing.MsLeft = 0;
        RecipientOutcome refused;
        // Index counts from 0, while the line counts from 1: 4 is printed as 5, followed by the
        // total of the standing.
        refused.Index = 4;
        refused.Person.Firstname = QStringLiteral("Bob");
        refused.Person.Lastname = QStringLiteral("Two");
        refused.Person.Email = QStringLiteral("bob@example.com");
        refused.Result = RecipientOutcome::Kind::Refused;
        refused.Reason = QStringLiteral("550 5.1.1 no such user");
        QCOMPARE(TerminalProgress::LineText(refused, standing),
                 QStringLiteral("5/12 Error sending: \"Bob Two: bob@example.com\": 550 5.1.1 no such user"));
        // The third argument turns the line into that of a dry run, "Written" in place of "Sent
        // to". The reason is still set from before, and an accepted recipient's line leaves it
        // out.
        refused.Result = RecipientOutcome::Kind::Accepted;
        QCOMPARE(TerminalProgress::LineText(refused, standing, true), QStringLiteral("5/12 Written: \"Bob Two: bob@example.com\""));
    }
};

// The processes and sockets of these tests need an application object but no display, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCommandLineRun)
#include "test_commandlinerun.moc"
