/*
 * Writes settings to an ini file in a temporary folder and checks both the value read back and the
 * bytes on disk. Mail settings go through writeSettings, while subjects, SQL statements and last
 * used files go through writeHistories, so a whole value needs both calls. Most reads use a new
 * SettingsFile, so that what is compared comes from the file and not from an object's memory. The
 * byte checks guard the layout: which keys appear, in which order, and which lines a write leaves
 * alone.
 */
#include "core/settings/Settings.h"
#include "core/settings/SettingsFile.h"
#include "core/platform/Exceptions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Lets the expected settings be a column of the malformed-file table.
Q_DECLARE_METATYPE(MailSettings)

namespace {

// Opened without the text flag, so "\r\n" and binary bytes reach the disk unchanged on every
// platform. The file is closed when the function returns, before a test reads it. A failed QVERIFY
// leaves only this helper, not the calling test, though the test is still marked as failed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What reading must give when the file supplies nothing. Members not set here keep the initial
// values of MailSettings, so a changed default in the reading code has to be changed here as well.
MailSettings defaults()
{
    MailSettings s;
    s.Server = QStringLiteral("localhost");
    s.Datasource = QStringLiteral("Mailing");
    s.FieldFirstname = QStringLiteral("Firstname");
    s.FieldLastname = QStringLiteral("Lastname");
    s.FieldEmail = QStringLiteral("EMail");
    s.FieldInfo = QStringLiteral("Info");
    return s;
}

// A value with awkward content on purpose: a non-ASCII name, an equals sign inside a subject and
// inside a statement, and a first subject without an attachment. The write-back statement,
// personal attachments and List-Unsubscribe stay at their initial values, which is why the
// expected layout has no lines for them.
Settings everything()
{
    Settings s;
    s.Mail.Server = QStringLiteral("smtp.example.net:587");
    s.Mail.SenderName = QStringLiteral("Zoë Mail Room");
    s.Mail.SenderAddress = QStringLiteral("tester@example.net");
    s.Mail.Datasource = QStringLiteral("TestSQLite");
    s.Mail.FieldFirstname = QStringLiteral("first");
    s.Mail.FieldLastname = QStringLiteral("last");
    s.Mail.FieldEmail = QStringLiteral("mail");
    s.Mail.FieldInfo = QStringLiteral("notes");
    s.Mail.Security = SmtpSecurity::StartTls;
    s.Mail.Username = QStringLiteral("alice");
    s.Subjects = {{QStringLiteral("Winter news"), QStringLiteral("/tmp/winter.rtf"), QString()},
                  {QStringLiteral("Invitation = party"), QStringLiteral("/tmp/invite.txt"), QStringLiteral("/tmp/map.pdf")}};
    s.SqlHistory = {QStringLiteral("SELECT * FROM MAILING"), QStringLiteral("select * from people where info = 'x'")};
    s.LastTextFile = QStringLiteral("/tmp/invite.txt");
    s.LastAttachmentFile = QStringLiteral("/tmp/map.pdf");
    return s;
}

} // namespace

// The settings value and its file: the round trip, malformed and unwritable files, and the
// one place that puts the mail and database settings into the components.
class TestSettingsModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString path() const { return m_dir->filePath(QStringLiteral("Lettrovia.ini")); }

private slots:
    // QtTest calls this before each test function and each table row, so every one starts with an
    // empty folder. Replacing the pointer destroys the previous QTemporaryDir, which deletes its
    // folder.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void aFreshFileHoldsTheWholeValueInTheKnownLayout()
    {
        const Settings written = everything();
        SettingsFile file(path());
        file.writeSettings(written.Mail);
        file.writeHistories(written);
        QCOMPARE(SettingsFile(path()).read(), written);
        const QByteArray expected =
            "[Settings]\nServer=smtp.example.net:587\nSendername=Zo\xc3\xab Mail Room\nSenderaddress=tester@example.net\n"
            "Datasource=TestSQLite\nFieldFirstname=first\nFieldLastname=last\nFieldEmail=mail\nFieldInfo=notes\n"
            "Security=starttls\nUsername=alice\nLastTextFile=/tmp/invite.txt\nLastAttachmentFile=/tmp/map.pdf\n"
            "[Subjects]\n1=Winter news\n2=Invitation = party\n[Textfiles]\n1=/tmp/winter.rtf\n2=/tmp/invite.txt\n"
            "[Attachments]\n1=\n2=/tmp/map.pdf\n[Sql]\n1=SELECT * FROM MAILING\n2=select * from people where info = 'x'\n";
        QCOMPARE(TestSupport::readFile(path()), expected);

        // Written again unchanged, not a byte moves; an edited value replaces its line in place.
        file.writeSettings(written.Mail);
        // The histories must replace their numbered lines and not append to them, or the second
        // write would make the file grow.
        file.writeHistories(written);
        QCOMPARE(TestSupport::readFile(path()), expected);
        Settings edited = written;
        edited.Mail.Security = SmtpSecurity::Tls;
        edited.Mail.Server = QStringLiteral("mx.example.org");
        file.writeSettings(edited.Mail);
        QCOMPARE(SettingsFile(path()).read(), edited);
        // replace changes the array it is called on, so it works on a copy of the expected bytes.
        // Two edited values must give exactly two changed lines.
        QCOMPARE(TestSupport::readFile(path()),
                 QByteArray(expected).replace("Server=smtp.example.net:587", "Server=mx.example.org")
                     .replace("Security=starttls", "Security=tls"));
    }

    // The write-back statement: its line follows "Username" once set, and clearing it keeps the
    // line, empty; a file that never had one gets none.
    void writeBackKeyOnlyWhereUsed()
    {
        Settings written = everything();
        SettingsFile file(path());
        file.writeSettings(written.Mail);
        QVERIFY(!TestSupport::readFile(path()).contains("WriteBack"));
        written.Mail.WriteBackSql = QStringLiteral("UPDATE mailing SET sent_at = ? WHERE EMail = ?");
        file.writeSettings(written.Mail);
        QCOMPARE(SettingsFile(path()).readSettings(), written.Mail);
        // Both lines are matched as one piece of text, which proves that the new key sits directly
        // below Username.
        QVERIFY(TestSupport::readFile(path()).contains("Username=alice\nWriteBack=UPDATE mailing SET sent_at = ? WHERE EMail = ?\n"));
        written.Mail.WriteBackSql.clear();
        file.writeSettings(written.Mail);
        QCOMPARE(SettingsFile(path()).readSettings(), written.Mail);
        QVERIFY(TestSupport::readFile(path()).contains("Username=alice\nWriteBack=\n"));
    }

    // The keys of personal attachments and List-Unsubscribe join a file once they are used, and
    // stay (empty) once they were there.
    void laterKeysOnlyOnceUsed()
    {
        SettingsFile file(path());
        MailSettings s = defaults();
        file.writeSettings(s);
        const QByteArray plain = TestSupport::readFile(path());
        // Only writeSettings may have run here: writeHistories adds an Attachments section and
        // LastAttachmentFile, and either would match this search.
        QVERIFY(!plain.contains("Attachment") && !plain.contains("ListUnsubscribe"));

        s.FieldAttachment = QStringLiteral("Invoice");
        s.AttachmentFolder = QStringLiteral("/srv/invoices");
        s.ListUnsubscribe = QStringLiteral("mailto:u@example.org, https://example.org/u?m=%%EMAIL%%");
        file.writeSettings(s);
        QCOMPARE(SettingsFile(path()).readSettings(), s);
        // Checks the order of the new lines and that they come last in the file. AttachmentMaxMB
        // is absent because the limit is still at its default.
        QVERIFY(TestSupport::readFile(path()).endsWith(
            "Username=\nFieldAttachment=Invoice\nAttachmentFolder=/srv/invoices\n"
            "ListUnsubscribe=mailto:u@example.org, https://example.org/u?m=%%EMAIL%%\n"));

        // Clearing only the folder leaves the other two keys filled, so the empty line must be
        // kept for this key by itself.
        s.AttachmentFolder.clear();
        file.writeSettings(s);
        QCOMPARE(SettingsFile(path()).readSettings(), s);
        QVERIFY(TestSupport::readFile(path()).contains("\nAttachmentFolder=\n"));

        // The limit of a personal attachment: written once it differs from 25 MB, never below 1.
        s.AttachmentMaxMB = 10;
        file.writeSettings(s);
        QCOMPARE(SettingsFile(path()).readSettings(), s);
        QVERIFY(TestSupport::readFile(path()).contains("\nAttachmentMaxMB=10\n"));
        // Here the value read back differs from the one written: 0 comes back as 1.
        s.AttachmentMaxMB = 0;
        file.writeSettings(s);
        QCOMPARE(SettingsFile(path()).readSettings().AttachmentMaxMB, 1);
    }

    void noFileGivesTheDefaults()
    {
        // Reading must not create the file as a side effect, which the last check confirms.
        const Settings read = SettingsFile(path()).read();
        QCOMPARE(read.Mail, defaults());
        QVERIFY(read.Subjects.isEmpty());
        QVERIFY(read.SqlHistory.isEmpty());
        QVERIFY(!QFile::exists(path()));
    }

    // A damaged file gives what can be read, defaults for the rest, and keeps every line it
    // does not own byte for byte when the settings are written back.
    void aMalformedFileLosesNothing_data()
    {
        // A row holds the raw file, the mail settings that must be read from it, and the lines the
        // write-back test leaves out of its search. Every other line that is not empty has to
        // survive.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<MailSettings>("expected");
        // Lines of keys the program owns whose text writing the value back changes.
        QTest::addColumn<QList<QByteArray>>("rewritten");

        MailSettings garbled = defaults();
        garbled.Server = QStringLiteral("mx.example.org");
        QTest::newRow("binary and lines without '='")
            << QByteArray("\x00\xff\xfe junk\n[Settings]\nServer=mx.example.org\nthis line has no equals sign\n\x01\x02=\x03\n", 45)
                   + "Datasource\n"
            << garbled << QList<QByteArray>{};

        // A header that lacks its closing bracket still opens the section, so the name below it is
        // read.
        MailSettings unclosed = defaults();
        unclosed.SenderName = QStringLiteral("Room");
        QTest::newRow("section header without its bracket") << QByteArray("[Settings\nSendername=Room\n") << unclosed
                                                    << QList<QByteArray>{};

        // Section and key names match without regard to case, so "[settings]" and "SERVER" count,
        // and they come first. The later Server and the second FieldEmail are ignored when reading
        // but must still be in the file after writing. Only the SERVER line is exempt from that.
        MailSettings firstWins = defaults();
        firstWins.Server = QStringLiteral("first.example.org");
        firstWins.FieldEmail = QStringLiteral("mail1");
        QTest::newRow("sections and keys twice: the first counts")
            << QByteArray("[settings]\nSERVER=first.example.org\nFieldEmail=mail1\nFieldEmail=mail2\n"
                          "[Settings]\nServer=second.example.org\n")
            << firstWins << QList<QByteArray>{"SERVER=first.example.org"};

        // An unknown security value gives the default and does not stop the reading: Username on
        // the next line still arrives. The exempt line ends in "\r" because the test splits the
        // content at "\n" only.
        MailSettings badSecurity = defaults();
        badSecurity.Username = QStringLiteral("bob");
        QTest::newRow("unknown security") << QByteArray("[Settings]\r\nSecurity=ssl3\r\nUsername=bob\r\n") << badSecurity
                                          << QList<QByteArray>{"Security=ssl3\r"};

        // The single byte EB before a line end is not valid UTF-8, so the name has to be read as
        // Windows-1252, where it is ë. The address of 400 characters is cut to 255. Both lines are
        // exempt, since the values read no longer match their bytes.
        MailSettings windows1252 = defaults();
        windows1252.SenderName = QStringLiteral("Zoë");
        windows1252.SenderAddress = QString(255, QLatin1Char('a'));
        QTest::newRow("Windows-1252 name, over-long address, no last line end")
            << QByteArray("[Settings]\r\nSendername=Zo\xeb\r\nSenderaddress=") + QByteArray(400, 'a') << windows1252
            << QList<QByteArray>{"Sendername=Zo\xeb\r", "Senderaddress=" + QByteArray(400, 'a')};

        // "HtmlPart=0" switches the part off and its line must stay as it is. "off" is not a
        // number, so it gives the default and is not taken as switched off.
        MailSettings noHtml = defaults();
        noHtml.HtmlPart = false;
        QTest::newRow("HTML part switched off") << QByteArray("[Settings]\nHtmlPart=0\n") << noHtml << QList<QByteArray>{};
        QTest::newRow("HTML part not a number") << QByteArray("[Settings]\nHtmlPart=off\n") << defaults()
                                                << QList<QByteArray>{"HtmlPart=off"};
    }

    // "HtmlPart" goes into the file only once it is switched off, and comes back on.
    void theHtmlPartSwitchIsKept()
    {
        MailSettings s = defaults();
        SettingsFile(path()).writeSettings(s);
        QVERIFY(!TestSupport::readFile(path()).contains("HtmlPart"));
        s.HtmlPart = false;
        SettingsFile(path()).writeSettings(s);
        QVERIFY(TestSupport::readFile(path()).contains("HtmlPart=0"));
        QCOMPARE(SettingsFile(path()).read().Mail.HtmlPart, false);
        s.HtmlPart = true;
        // Going back to true must override the 0 already in the file; leaving the key unwritten
        // because it has its default value would keep the part switched off.
        SettingsFile(path()).writeSettings(s);
        QCOMPARE(SettingsFile(path()).read().Mail.HtmlPart, true);
    }

    // Runs once for each row: read, compare, write the same value back, then compare again and
    // look for the original lines.
    void aMalformedFileLosesNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(MailSettings, expected);
        QFETCH(QList<QByteArray>, rewritten);
        writeBytes(path(), content);

        const Settings read = SettingsFile(path()).read();
        QCOMPARE(read.Mail, expected);
        // Reading alone must not repair or rewrite a damaged file.
        QCOMPARE(TestSupport::readFile(path()), content);

        // Written back as read: the file reads the same, and its lines are all still there.
        SettingsFile(path()).writeSettings(read.Mail);
        QCOMPARE(SettingsFile(path()).read().Mail, expected);
        const QByteArray after = TestSupport::readFile(path());
        qsizetype from = 0;
        // Each search starts where the previous line was found, so the lines must also keep their
        // order. Splitting leaves an empty piece after a final line end, which is skipped along
        // with blank lines.
        for (const QByteArray &line : content.split('\n')) {
            if (line.isEmpty() || rewritten.contains(line))
                continue;
            from = after.indexOf(line, from);
            // A line that is not found gives -1 and ends the test here, so that value is not used
            // as a start position. The line is printed as hex because it may hold unprintable
            // bytes.
            QVERIFY2(from >= 0, line.toHex().constData());
        }
    }

    // A file that cannot be written: a clear error naming it, and the file as it was.
    void anUnwritableFileGivesAClearErrorAndStaysAsItWas()
    {
        const QByteArray content = "[Settings]\nServer=mx.example.org\n";
        writeBytes(path(), content);
        // The owner may still read the file, so the read below works and only writing fails.
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup));
        SettingsFile file(path());
        Settings edited = file.read();
        edited.Mail.Server = QStringLiteral("other.example.org");
        edited.SqlHistory = {QStringLiteral("SELECT 1")};
        const QString message = QStringLiteral("Unable to write to %1").arg(path());
        // Caught by hand because the message is compared too, and it must contain the path. For
        // writeHistories only the exception type is checked.
        try {
            file.writeSettings(edited.Mail);
            QFAIL("written");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY_THROWS_EXCEPTION(EIniFileException, file.writeHistories(edited));
        // Neither failed write may have emptied or shortened the file.
        QCOMPARE(TestSupport::readFile(path()), content);
        // Writable again, because some platforms refuse to delete a read-only file when the
        // temporary folder is removed.
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner));

        // A folder where the file should be: defaults to read, the same error to write.
        const QString folder = m_dir->filePath(QStringLiteral("folder.ini"));
        // The path exists but cannot be opened as a file. Reading treats that like a missing file,
        // while writing has to report it.
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(SettingsFile(folder).read().Mail, defaults());
        QVERIFY_THROWS_EXCEPTION(EIniFileException, SettingsFile(folder).writeSettings(edited.Mail));
    }
};

// The settings code is tested without a graphical application, so this also runs where there is no
// display.
QTEST_GUILESS_MAIN(TestSettingsModel)
#include "test_settings_model.moc"
