// One recipient's message as the run, the preview and the test mail build it: personal
// attachments against real files and links, List-Unsubscribe read back by Python's email
// package, and a run through smtp-sink in which one recipient's attachment is missing.
#include "core/run/MailingRun.h"
#include "core/run/RecipientMessage.h"
#include "core/mail/AttachmentFile.h"
#include "core/mail/EMessageError.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/SmtpClient.h"

#include "../mail/MailTestCases.h"
#include "SmtpSink.h"
#include "OutcomeRecorder.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace {

// The time carries its own offset of one hour, so messages and the run's clock do not follow the
// time zone of the machine.
QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 22), QTime(9, 30, 15), Qt::OffsetFromUTC, 3600);
}

// The extra names and values are appended after the three usual columns. Both lists must have the
// same length, because a value is found by the index of its name.
Recipient person(const QString &first, const QString &last, const QString &email, const QStringList &names = {},
               const QStringList &values = {})
{
    Recipient p;
    p.Firstname = first;
    p.Lastname = last;
    p.Email = email;
    p.ColumnNames = QStringList{QStringLiteral("Firstname"), QStringLiteral("Lastname"), QStringLiteral("EMail")} + names;
    p.ColumnValues = QStringList{first, last, email} + values;
    return p;
}

// An attachment's content, from memory or from its open file.
QByteArray contentOf(const Attachment &item)
{
    // An item without an open file has its content in memory.
    if (!item.File())
        return item.Data();
    // Reads the whole file at once from offset 0. The buffer starts uninitialized, so a failed
    // read returns a marker text instead of it, and the comparison in the test then fails with
    // something readable.
    QByteArray bytes(item.File()->Size(), Qt::Uninitialized);
    return item.File()->ReadAt(0, bytes.data(), bytes.size()) ? bytes : QByteArray("(unreadable)");
}

using TestSupport::writeFile;

// The subject writes the column in lower case while the recipients call it "City"; the subjects
// expected below, such as "News for Bonn", hold only if case does not matter there.
MailingJob baseJob()
{
    MailingJob job;
    job.Subject = QStringLiteral("News for %%city%%");
    job.MailText = QStringLiteral("Dear %%FIRSTNAME%% %%NAME%%,\nyour code is %%Code%%.\n");
    job.SenderName = QStringLiteral("Lettrovia Test");
    job.SenderAddress = QStringLiteral("sender@example.net");
    return job;
}

} // namespace

// Drives RecipientMessage against a small tree of real files that initTestCase lays out once. The
// attachment tests look up paths in it, the List-Unsubscribe tests need just the builder, and the
// last test sends through a whole run. The tree is shared, so a test that adds files has to pick
// names the others do not use.
class TestRecipientMessage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Canonical, so that expected paths compare with the resolved ones.
    QString m_base;

    // The attachment folder of the jobs. It depends on m_base and is of use only after
    // initTestCase has set that.
    QString folder() const { return m_base + QStringLiteral("/folder"); }

private slots:
    // Lays out a folder with files, links and a FIFO, and beside it a file and a second folder
    // that must stay out of reach.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_base = QFileInfo(m_tmp.path()).canonicalFilePath();
        QVERIFY(QDir(m_base).mkpath(QStringLiteral("folder/sub")));
        // Its path begins with the whole path of "folder", which a comparison of mere text
        // beginnings would accept.
        QVERIFY(QDir(m_base).mkpath(QStringLiteral("folder2")));
        // The sizes matter too: a.txt has one byte and b.txt two, and the rows at the limit count
        // on the two.
        QVERIFY(writeFile(folder() + QStringLiteral("/a.txt"), "A"));
        QVERIFY(writeFile(folder() + QStringLiteral("/sub/b.txt"), "BB"));
        QVERIFY(writeFile(m_base + QStringLiteral("/outside.txt"), "secret"));
        QVERIFY(writeFile(m_base + QStringLiteral("/folder2/c.txt"), "C"));
        // One link leads out of the folder, the next two stay inside it. The inner ones have
        // relative targets, which the system resolves from the folder the link is in.
        QVERIFY(QFile::link(m_base + QStringLiteral("/outside.txt"), folder() + QStringLiteral("/link-out")));
        QVERIFY(QFile::link(QStringLiteral("sub/b.txt"), folder() + QStringLiteral("/link-in")));
        QVERIFY(QFile::link(QStringLiteral("sub"), folder() + QStringLiteral("/linkdir")));
        // Opening a FIFO for reading normally waits until someone opens it for writing, so code
        // that opened it without care would hang here. mkfifo returns 0 when it succeeds.
        QCOMPARE(::mkfifo(QFile::encodeName(folder() + QStringLiteral("/pipe")).constData(), 0600), 0);
        // Sparse: three gigabytes that take no room on the disk.
        QFile huge(folder() + QStringLiteral("/huge.bin"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The cast comes before the shift: 3 << 30 is 3221225472 and does not fit a 32-bit int. A
        // size kept in 32 bits would go wrong on this file too.
        QVERIFY(huge.resize(qint64(3) << 30));
    }

    // "{base}" in value, expected and error stands for the test's folder. A personal attachment
    // is a regular file of the folder, no larger than the limit; nothing else is opened for reading.
    void personalAttachment_data()
    {
        // A row has either an expected path or an error. Both empty means that no attachment is
        // wanted and nothing is wrong.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("withFolder");
        // In bytes, unlike the setting, which is in megabytes.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        const QString none;
        // Widened before the multiplication, so that the product is computed in 64 bits. The 25 MB
        // named in an error below are 26214400 bytes.
        const qint64 usual = qint64(MailSettings::DefaultAttachmentMaxMB) * 1024 * 1024;
        // The value is quoted as it was given, so a "{base}" in it stays until the test method
        // replaces it.
        const auto needsFolder = [](const QString &value) {
            return QStringLiteral("Personal attachment \"%1\" refused: personal attachments need an attachment folder "
                                  "(Configuration, page \"Mailing\"; AttachmentFolder in the settings file)").arg(value);
        };
        QTest::newRow("relative to the folder") << "sub/b.txt" << true << usual << "{base}/folder/sub/b.txt" << none;
        QTest::newRow("absolute inside the folder") << "{base}/folder/a.txt" << true << usual << "{base}/folder/a.txt" << none;
        // The blanks are not part of the file name: the path expected has none.
        QTest::newRow("blanks around the value") << "  a.txt " << true << usual << "{base}/folder/a.txt" << none;
        // An empty value is no error. The builder returns a null pointer, which the test turns
        // into an empty path.
        QTest::newRow("empty value: none") << "" << true << usual << "" << none;
        // The path is reported as it was put together, with the dot-dot still in it, though it is
        // judged by where it leads.
        QTest::newRow("dot-dot staying inside") << "sub/../a.txt" << true << usual << "{base}/folder/sub/../a.txt" << none;
        // The file has exactly two bytes, so a file as large as the limit is still taken. The row
        // with a limit of one byte shows the other side.
        QTest::newRow("at the limit") << "sub/b.txt" << true << qint64(2) << "{base}/folder/sub/b.txt" << none;
        // The file exists and can be read, yet without a folder the refusal comes first. The next
        // two rows expect the same for a system path and for a relative one.
        QTest::newRow("absolute, no folder set") << "{base}/outside.txt" << false << usual << "" << needsFolder(QStringLiteral("{base}/outside.txt"));
        QTest::newRow("process environment, no folder set")
            << "/proc/self/environ" << false << usual << "" << needsFolder(QStringLiteral("/proc/self/environ"));
        QTest::newRow("relative without a folder") << "a.txt" << false << usual << "" << needsFolder(QStringLiteral("a.txt"));
        // With a folder set the same path is refused for another reason: it lies outside.
        QTest::newRow("process environment")
            << "/proc/self/environ" << true << usual << "" << "Personal attachment outside the attachment folder: /proc/self/environ";
        QTest::newRow("missing") << "nosuch.pdf" << true << usual << ""
                                 << "Personal attachment not found: {base}/folder/nosuch.pdf";
        QTest::newRow("missing, absolute") << "{base}/folder/gone.pdf" << true << usual << ""
                                           << "Personal attachment not found: {base}/folder/gone.pdf";
        // A name that exists but is a directory gets a reason of its own, apart from the one for a
        // name that is not there.
        QTest::newRow("a folder is no file") << "sub" << true << usual << ""
                                             << "Personal attachment refused, not a regular file: {base}/folder/sub";
        QTest::newRow("a FIFO is no file") << "pipe" << true << usual << ""
                                           << "Personal attachment refused, not a regular file: {base}/folder/pipe";
        // Refused by its size; reading it first would take three gigabytes of memory.
        QTest::newRow("sparse 3 GiB file") << "huge.bin" << true << usual << ""
                                           << "Personal attachment larger than 25 MB (AttachmentMaxMB in the settings file): {base}/folder/huge.bin";
        // Two bytes against a limit of one. This limit is named in bytes, while the usual one is
        // named as 25 MB.
        QTest::newRow("one byte over the limit") << "sub/b.txt" << true << qint64(1) << ""
                                                 << "Personal attachment larger than 1 bytes (AttachmentMaxMB in the settings file): {base}/folder/sub/b.txt";
        // Refused although its target would be allowed by itself: the link is the reason, not
        // where it leads.
        QTest::newRow("link staying inside") << "link-in" << true << usual << ""
                                             << "Personal attachment refused, a symbolic link: {base}/folder/link-in";
        QTest::newRow("link out of the folder") << "link-out" << true << usual << ""
                                                << "Personal attachment refused, a symbolic link: {base}/folder/link-out";
        // The last part of this path is a regular file. The link is a folder on the way, so
        // looking at the last part alone would not find it.
        QTest::newRow("linked folder on the way") << "linkdir/b.txt" << true << usual << ""
                                                  << "Personal attachment refused, a symbolic link: {base}/folder/linkdir/b.txt";
        QTest::newRow("absolute outside the folder")
            << "{base}/outside.txt" << true << usual << "" << "Personal attachment outside the attachment folder: {base}/outside.txt";
        // From folder/sub two steps up lead to the base, where outside.txt does exist, so the
        // reason must be the place and not a file not found.
        QTest::newRow("dot-dot out of the folder")
            << "sub/../../outside.txt" << true << usual << ""
            << "Personal attachment outside the attachment folder: {base}/folder/sub/../../outside.txt";
        // The path begins with that of the attachment folder, but goes on with "2" and not with a
        // slash.
        QTest::newRow("sibling folder sharing the name's start")
            << "{base}/folder2/c.txt" << true << usual << "" << "Personal attachment outside the attachment folder: {base}/folder2/c.txt";
    }

    void personalAttachment()
    {
        QFETCH(QString, value);
        QFETCH(bool, withFolder);
        QFETCH(qint64, limit);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        // Takes its text by value, because replace changes the string it is called on.
        const auto based = [this](QString text) { return text.replace(QStringLiteral("{base}"), m_base); };
        MailingJob job = baseJob();
        // Written unlike the column "File" of the recipient below, so the row also needs the
        // column to be found whatever its case.
        job.AttachmentColumn = QStringLiteral("FILE");
        job.AttachmentFolder = withFolder ? folder() : QString();
        job.AttachmentLimit = limit;
        const RecipientMessage builder(job);
        const Recipient p = person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("ann@example.com"),
                                 {QStringLiteral("File")}, {based(value)});
        try {
            const std::shared_ptr<const AttachmentFile> found = builder.PersonalAttachment(p);
            const QString path = found ? found->Path() : QString();
            // Reached only when nothing was thrown, so a row that expects an error fails here and
            // shows the path that was taken. In the other direction, an exception in a row without
            // an error fails at the comparison in the catch block.
            QVERIFY2(error.isEmpty(), qPrintable(path));
            QCOMPARE(path, based(expected));
        } catch (const ERecipientError &e) {
            QCOMPARE(e.message(), based(error));
        }
    }

    // The attachment is read from the file that was checked, in pieces, byte for byte (read back
    // by Python's email package): renaming another file over its name afterwards changes nothing.
    void personalAttachmentIsTheCheckedFile_data()
    {
        // 57 bytes make 76 base64 characters, one full line, and 4096 such lines are 233472 bytes.
        // The last size needs two whole pieces of that and 133057 bytes more. It also leaves one
        // byte over when divided by three, so the base64 text ends in padding.
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one line") << 57;
        QTest::newRow("one piece") << 57 * 4096;
        QTest::newRow("three pieces") << 600001;
    }

    void personalAttachmentIsTheCheckedFile()
    {
        QFETCH(int, size);
        QByteArray content(size, Qt::Uninitialized);
        // The second term keeps the pattern from repeating every 256 bytes. A piece of 233472
        // bytes is a multiple of 256, so without it pieces written twice or in the wrong order
        // would look the same. The arithmetic is unsigned because the product passes 32 bits for
        // the largest size, and unsigned numbers wrap in a defined way.
        for (int i = 0; i < size; ++i)
            content[i] = char((unsigned(i) * 7919u + unsigned(i) / 251u) & 0xffu);
        // The size in the name gives each row its own file, since the rename below replaces it.
        const QString name = QStringLiteral("report-%1.bin").arg(size);
        QVERIFY(writeFile(folder() + QLatin1Char('/') + name, content));
        MailingJob job = baseJob();
        job.AttachmentColumn = QStringLiteral("File");
        job.AttachmentFolder = folder();
        const RecipientMessage builder(job);
        MailMessage message;
        builder.Prepare(message);
        builder.Build(message, person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("a@example.com"),
                                      {QStringLiteral("File")}, {name}),
                      fixedNow(), QStringLiteral("Message-ID: <1@example.net>"));
        // The content is not in memory after Build, so what is written later has to come from the
        // open file.
        QVERIFY(message.Attachments().Item(0).Data().isEmpty());
        QVERIFY(writeFile(folder() + QStringLiteral("/swap.bin"), "swapped"));
        // The rename takes the name away from the checked file, but an open file stays readable
        // under its old content. Both names are in one folder, so the rename stays within one file
        // system.
        QVERIFY(::rename(QFile::encodeName(folder() + QStringLiteral("/swap.bin")).constData(),
                         QFile::encodeName(folder() + QLatin1Char('/') + name).constData()) == 0);

        QTemporaryDir out;
        const QString dump = out.filePath(QStringLiteral("mail.eml"));
        // The message is written only now, after the swap. Code that opened the name again would
        // send "swapped".
        QVERIFY(writeFile(dump, RecipientMessage::WireBytes(message)));
        QProcess py;
        py.start(QStringLiteral("python3"), {TestSupport::sourceDir() + QStringLiteral("/tests/app/mail_check.py"), dump});
        QVERIFY(py.waitForFinished(30000));
        QCOMPARE(py.exitCode(), 0);
        // The script prints a JSON array, and its first element describes the one mail it was
        // given.
        const QJsonObject mail = QJsonDocument::fromJson(py.readAllStandardOutput()).array().at(0).toObject();
        QCOMPARE(mail.value(QStringLiteral("defects")).toArray(), QJsonArray());
        const QJsonArray attachments = mail.value(QStringLiteral("attachments")).toArray();
        QCOMPARE(attachments.size(), 1);
        QCOMPARE(attachments.at(0)[QStringLiteral("name")].toString(), name);
        QCOMPARE(attachments.at(0)[QStringLiteral("size")].toInt(), size);
        // The hash is taken of the content made above, not of the file on the disk, which by now
        // is another one.
        QCOMPARE(attachments.at(0)[QStringLiteral("sha256")].toString(),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }

    // The personal attachment joins the common one, and leaves with its recipient; a result
    // without the column fails every recipient with a reason that names it.
    void attachmentsFollowTheRecipient()
    {
        // The three messages are built on one MailMessage, as a run does it, so the counts go 2,
        // 1, 2: the personal attachment comes, goes and is replaced, while the common one stays
        // first.
        MailingJob job = baseJob();
        job.Attachment = m_base + QStringLiteral("/folder2/c.txt");
        job.AttachmentColumn = QStringLiteral("File");
        job.AttachmentFolder = folder();
        const RecipientMessage builder(job);
        MailMessage message;
        builder.Prepare(message);
        const QStringList names{QStringLiteral("File")};
        builder.Build(message, person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("a@example.com"), names, {QStringLiteral("sub/b.txt")}),
                      fixedNow(), QStringLiteral("Message-ID: <1@example.net>"));
        QCOMPARE(message.Attachments().Count(), 2);
        // The common attachment has its content in memory, the personal one is read from its file:
        // hence contentOf for the second.
        QCOMPARE(message.Attachments().Item(0).Data(), QByteArray("C"));
        QCOMPARE(contentOf(message.Attachments().Item(1)), QByteArray("BB"));
        // An empty value has to take away the attachment Ann's message left behind.
        builder.Build(message, person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("b@example.com"), names, {QString()}),
                      fixedNow(), QStringLiteral("Message-ID: <2@example.net>"));
        QCOMPARE(message.Attachments().Count(), 1);
        QCOMPARE(message.Attachments().Item(0).Data(), QByteArray("C"));
        builder.Build(message, person(QStringLiteral("Cy"), QStringLiteral("Three"), QStringLiteral("c@example.com"), names, {QStringLiteral("a.txt")}),
                      fixedNow(), QStringLiteral("Message-ID: <3@example.net>"));
        QCOMPARE(message.Attachments().Count(), 2);
        QCOMPARE(contentOf(message.Attachments().Item(1)), QByteArray("A"));

        // The builder above was made before this change, so a new one is made for the new column
        // name.
        job.AttachmentColumn = QStringLiteral("Path");
        try {
            RecipientMessage(job).PersonalAttachment(person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("a@example.com")));
            // QFAIL records the failure and returns without throwing, so the catch block cannot
            // swallow it.
            QFAIL("a missing column was taken");
        } catch (const ERecipientError &e) {
            QCOMPARE(e.message(), QStringLiteral("The result has no column \"Path\" for the personal attachment"));
        }
    }

    // Every form of the setting, read back by Python's email package; values percent-encoded.
    void listUnsubscribeParses()
    {
        // One form of the setting and what the header must say when a mail parser reads it back.
        struct Case
        {
            const char *name;
            QString setting;
            QString header; // empty: none
            // Whether List-Unsubscribe-Post is expected. In the cases below it goes with an https
            // address; mailto alone does not bring it.
            bool oneClick;
        };
        const QString longPath = QStringLiteral("https://lists.example.org/") + QString(90, u'p') + QStringLiteral("?m=%%EMAIL%%");
        // The values are encoded so that they cannot change the address around them: "+" and "@"
        // become %2B and %40, and the slash and question mark of the code become %2F and %3F. The
        // code also holds a line break followed by what looks like a header. As %0D%0A it stays
        // inside the address and starts no line.
        const QList<Case> cases{
            {"none", QString(), QString(), false},
            {"mailto only", QStringLiteral("mailto:unsub@example.org?subject=%%EMAIL%%"),
             QStringLiteral("<mailto:unsub@example.org?subject=a%2Bb%40example.com>"), false},
            {"https only", QStringLiteral("https://example.org/unsub?m=%%EMAIL%%&n=%%NAME%%"),
             QStringLiteral("<https://example.org/unsub?m=a%2Bb%40example.com&n=M%C3%BCller%20%26%20S%C3%B6hne>"), true},
            {"both, in brackets and bare", QStringLiteral("<mailto:u@example.org>, https://example.org/u/%%Code%%"),
             QStringLiteral("<mailto:u@example.org>, <https://example.org/u/7%2F..%3Fx%3D1%0D%0AX-Injected%3A%20yes>"), true},
            {"long, folded", QStringLiteral("mailto:u@example.org ") + longPath,
             QStringLiteral("<mailto:u@example.org>, <https://lists.example.org/") + QString(90, u'p')
                 + QStringLiteral("?m=a%2Bb%40example.com>"),
             true},
        };
        // Collects a mail and its expectation for each case, so that the checker is started just
        // once at the end.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const Case &c : cases) {
            MailingJob job = baseJob();
            job.ListUnsubscribe = c.setting;
            const RecipientMessage builder(job);
            MailMessage message;
            // Fixed boundaries make the files the same from run to run.
            message.SetBoundaryGenerator(MailTestCases::fixedBoundaries());
            builder.Prepare(message);
            builder.Build(message,
                          person(QStringLiteral("Ann"), QString::fromUtf8("Müller & Söhne"), QStringLiteral("a+b@example.com"),
                                 {QStringLiteral("Code"), QStringLiteral("City")},
                                 {QStringLiteral("7/..?x=1\r\nX-Injected: yes"), QStringLiteral("Bonn")}),
                          fixedNow(), QStringLiteral("Message-ID: <1@example.net>"));
            const QByteArray raw = RecipientMessage::WireBytes(message);
            // Folded by the writer's header code: an address that does not fit begins a line of its own.
            if (c.setting.size() > 78)
                QVERIFY(raw.contains("List-Unsubscribe: <mailto:u@example.org>,\r\n <https://lists.example.org/"));
            // Begins with what the message itself says of its parts; the headers this test is
            // about are added by hand. A null value stands for a header that must not be there.
            QJsonObject expectation = MailTestCases::expectationOf(message);
            QCOMPARE(expectation[QStringLiteral("subject")].toString(), QStringLiteral("News for Bonn"));
            expectation[QStringLiteral("headers")] = QJsonObject{
                {QStringLiteral("List-Unsubscribe"), c.header.isEmpty() ? QJsonValue() : QJsonValue(c.header)},
                {QStringLiteral("List-Unsubscribe-Post"),
                 c.oneClick ? QJsonValue(QStringLiteral("List-Unsubscribe=One-Click")) : QJsonValue()}};
            // The name hidden in the code's value. If the line break got through unencoded, a
            // header of this name would appear.
            expectation[QStringLiteral("forbidden_headers")] = QJsonArray{QStringLiteral("X-Injected")};
            // Makes a file name of the case's name: "both, in brackets and bare" becomes
            // both_in_brackets_and_bare. The mail and its expectation share it and differ in the
            // ending.
            const QString name = QString::fromLatin1(c.name).replace(u' ', u'_').remove(u',');
            QVERIFY(writeFile(dir.filePath(name + QStringLiteral(".eml")), MailTestCases::written(message)));
            QVERIFY(writeFile(dir.filePath(name + QStringLiteral(".json")), QJsonDocument(expectation).toJson()));
        }
        QProcess checker;
        // Error output is merged in, so that a Python traceback shows in the failure text below.
        checker.setProcessChannelMode(QProcess::MergedChannels);
        checker.start(QStringLiteral("python3"), {TestSupport::sourceDir() + QStringLiteral("/tests/mail/mime_check.py"), dir.path()});
        QVERIFY(checker.waitForFinished(60000));
        const QByteArray output = checker.readAll();
        QVERIFY2(checker.exitCode() == 0, output.constData());
        // The exit code alone would also be good if the checker found no files. The number has to
        // follow the list of cases.
        QVERIFY2(output.contains("checked 5 messages, 0 failed"), output.constData());
    }

    void listUnsubscribeRefusesOtherForms_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain http") << "http://example.org/u" << "List-Unsubscribe takes mailto: and https: addresses only: http://example.org/u";
        QTest::newRow("other scheme") << "ftp://example.org/u" << "List-Unsubscribe takes mailto: and https: addresses only: ftp://example.org/u";
        // A scheme with nothing after it is not an address, though it begins with an accepted
        // word.
        QTest::newRow("scheme alone") << "mailto:" << "List-Unsubscribe takes mailto: and https: addresses only: mailto:";
        // A blank separates two addresses, as the long case above uses it. So the first half is
        // accepted and the reason names the "b" that is left.
        QTest::newRow("blank inside") << "https://example.org/a b" << "List-Unsubscribe takes mailto: and https: addresses only: b";
        // The scheme is accepted here, so the reason has to be the character and not the form.
        QTest::newRow("outside ASCII") << "https://b\u00fccher.example/u"
                                       << "List-Unsubscribe address with a blank or a character outside ASCII: https://b\u00fccher.example/u";
    }

    // A setting of another form fails the recipient with the reason; nothing half-written goes out.
    void listUnsubscribeRefusesOtherForms()
    {
        QFETCH(QString, setting);
        QFETCH(QString, error);
        MailingJob job = baseJob();
        job.ListUnsubscribe = setting;
        const RecipientMessage builder(job);
        MailMessage message;
        // Outside the try block: the setting may hold placeholders, and its refusal is expected
        // from Build, for the recipient at hand.
        builder.Prepare(message);
        try {
            builder.Build(message, person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("a@example.com")), fixedNow(),
                          QStringLiteral("Message-ID: <1@example.net>"));
            QFAIL("the setting was taken");
        } catch (const EMessageError &e) {
            QCOMPARE(e.message(), error);
        }
    }

    // A missing personal attachment fails that recipient with its reason; the run goes on.
    void runGoesOnPastAMissingAttachment()
    {
        // The sink has to be running before the job takes its address as the server.
        SmtpSink sink;
        QVERIFY(sink.started());
        MailingJob job = baseJob();
        job.Server = sink.server();
        job.AttachmentColumn = QStringLiteral("File");
        job.AttachmentFolder = folder();
        job.ListUnsubscribe = QStringLiteral("https://example.org/unsub?m=%%EMAIL%%");
        const QStringList names{QStringLiteral("File"), QStringLiteral("City")};
        // Bob's file does not exist. He stands between one recipient with an attachment and one
        // without, so the test sees both that the run goes on and that nothing of Ann's message
        // stays with Cy.
        job.Recipients = {person(QStringLiteral("Ann"), QStringLiteral("One"), QStringLiteral("one@example.com"), names,
                                 {QStringLiteral("sub/b.txt"), QStringLiteral("Bonn")}),
                          person(QStringLiteral("Bob"), QStringLiteral("Two"), QStringLiteral("two@example.com"), names,
                                 {QStringLiteral("gone.pdf"), QStringLiteral("Ulm")}),
                          person(QStringLiteral("Cy"), QStringLiteral("Three"), QStringLiteral("three@example.com"), names,
                                 {QString(), QStringLiteral("Kiel")})};
        QStringList log;
        MailingRunSeams seams;
        // The lambda refers to the list above, which therefore has to outlive the run.
        seams.Log = [&log](const QString &line) { log << line; };
        seams.Clock = [] { return fixedNow(); };
        MailMessage message;
        SmtpClient client;
        client.SetTimeOut(20);
        MailingRun run(job, client, message, seams);
        // Attached before Run, so that it sees the outcome of each recipient as it is reported.
        OutcomeRecorder recorded(run);
        // Prepare has to succeed before Run may start; a failure here ends the test without
        // sending.
        QVERIFY(run.Prepare());
        run.Run();

        QCOMPARE(run.SummaryText(), QStringLiteral("2 sent, 1 failed"));
        const QString reason = QStringLiteral("Personal attachment not found: ") + folder() + QStringLiteral("/gone.pdf");
        // Index 1 is Bob: the outcomes are in the order of the recipients.
        QCOMPARE(recorded.outcomes().at(1).Result, RecipientOutcome::Kind::Failed);
        QCOMPARE(recorded.outcomes().at(1).Reason, reason);
        QVERIFY(log.contains(QStringLiteral("     Error sending: \"Bob Two: two@example.com\"")));
        QVERIFY(log.contains(MailingRun::ReasonLine(reason)));
        // The sink writes its files in a process of its own, so the messages may arrive a little
        // after Run has returned.
        QVERIFY(sink.waitForMessages(2));
        // The sink's files may share a time stamp: the two messages in their recipients' order.
        SmtpSink::Captured first = SmtpSink::parse(sink.messages().at(0));
        SmtpSink::Captured third = SmtpSink::parse(sink.messages().at(1));
        // "<one" sorts before "<three", so the larger address in front means that the files came
        // in the other order. value(0) gives an empty array when there is no recipient, where
        // at(0) would stop the test.
        if (first.rcptTo.value(0) > third.rcptTo.value(0))
            std::swap(first, third);
        QCOMPARE(first.rcptTo, QList<QByteArray>{"<one@example.com>"});
        QCOMPARE(third.rcptTo, QList<QByteArray>{"<three@example.com>"});
        QVERIFY(first.message.contains("Subject:  News for Bonn\n"));
        QVERIFY(first.message.contains("Content-Disposition: attachment; filename=\"b.txt\""));
        QVERIFY(first.message.contains("List-Unsubscribe: <https://example.org/unsub?m=one%40example.com>\n"
                                       "List-Unsubscribe-Post: List-Unsubscribe=One-Click\n"));
        // Cy was built on the same message object after Ann, so an attachment here would be hers.
        QVERIFY(!third.message.contains("Content-Disposition: attachment"));
        QVERIFY(third.message.contains("Subject:  News for Kiel\n"));
    }
};

// No window system is needed, as the tests just need an event loop for processes and sockets. The
// moc file after it holds the code for the Q_OBJECT class of this source file.
QTEST_GUILESS_MAIN(TestRecipientMessage)
#include "test_recipientmessage.moc"
