/*
 * Checks the message model: its defaults, length limits, the content types derived from body and
 * attachments, copying, and the stored binary form. Each _data method fills a table, and QtTest
 * runs the test method of the same base name once per row, which fetches the values by column
 * name. The storage tests write properties into a byte array, through WriteProperties or by hand
 * with ComponentStream, and load them with ReadProperties. Attachment files are made by writeFile
 * in a temporary folder that lasts as long as its QTemporaryDir object, so that object must
 * outlive the loading.
 */
#include "core/mail/ComponentStream.h"
#include "core/mail/ContentTypeOfFile.h"
#include "core/mail/MailMessage.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

class TestMessageModel : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void shortTextLimits();
    void derivedContentType_data();
    void derivedContentType();
    void addFile_data();
    void addFile();
    void addFileFailureLeavesListUnchanged();
    void typeOfNameWithControlCharacters_data();
    void typeOfNameWithControlCharacters();
    void assignCopiesDeeply();
    void assignFromAnotherClass();
    void storedProperties();
    void storedAttachmentKeepsItsTypeAndEncoding();
    void storedValuesRejected_data();
    void storedValuesRejected();
    void splitTextLines_data();
    void splitTextLines();
};

namespace {

// Creates the file or, as WriteOnly truncates, replaces its content, and returns the full path.
// The bytes are flushed when the local QFile is destroyed on return, so the caller can read the
// file at once. If it cannot be opened, the path returned is empty.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

// A name as QDataStream stores it (UTF-16, big-endian), to look for it in stored bytes.
QByteArray storedName(const char *name)
{
    // "CC" becomes the four bytes 00 43 00 43. The length that QDataStream puts before a string is
    // left out, so a search also hits the tail of a longer name: "CC.Items" is found inside
    // "BCC.Items". Only names in plain ASCII give the right bytes.
    QByteArray bytes;
    for (const char *p = name; *p; ++p)
        bytes.append('\0').append(*p);
    return bytes;
}

} // namespace

void TestMessageModel::defaults()
{
    MailMessage message;
    QCOMPARE(message.ContentType(), QStringLiteral("text/plain"));
    QCOMPARE(message.CharSet(), csUSASCII);
    QCOMPARE(message.Priority(), ptNormal);
    QVERIFY(!message.ReturnReceipt());
    QVERIFY(message.Subject().isEmpty() && message.Sender().Address().isEmpty() && message.Sender().Name().isEmpty());
    // Counts cannot be negative, so a sum of 0 proves that all four lists are empty.
    QCOMPARE(message.Recipients().Count() + message.CC().Count() + message.BCC().Count() + message.Attachments().Count(), 0);
    QVERIFY(message.Body().isEmpty() && message.Headers().isEmpty());
}

void TestMessageModel::shortTextLimits()
{
    MailMessage message;
    // 256 is one over the limit of 255 and 300 is well past it. Both texts are cut to their first
    // 255 characters; they are not refused with an exception.
    message.Recipients().AddAddress(QString(300, u'a'), QString(256, u'n'));
    QCOMPARE(message.Recipients().Item(0).Address(), QString(255, u'a'));
    QCOMPARE(message.Recipients().Item(0).Name(), QString(255, u'n'));
    message.SetSubject(QString(400, u's'));
    QCOMPARE(message.Subject().size(), 255);
    // With one recipient in the list, 1 is the first index past the end. The next check uses a
    // negative index on an empty list.
    QVERIFY_THROWS_EXCEPTION(EListError, message.Recipients().Item(1));
    QVERIFY_THROWS_EXCEPTION(EListError, message.Attachments().Item(-1));
}

// The rows spell out the order of the choice. No attachment gives text/plain, with or without a
// body. A single attachment named _alt.* gives multipart/alternative, even without a body. Another
// single attachment without a body lends the message its own type, and the remaining combinations
// are multipart/mixed.
void TestMessageModel::derivedContentType_data()
{
    QTest::addColumn<bool>("body");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << false << QStringList{} << QStringLiteral("text/plain");
    QTest::newRow("body") << true << QStringList{} << QStringLiteral("text/plain");
    QTest::newRow("body + pdf") << true << QStringList{QStringLiteral("a.pdf")} << QStringLiteral("multipart/mixed");
    QTest::newRow("pdf alone") << false << QStringList{QStringLiteral("price.pdf")} << QStringLiteral("application/pdf");
    QTest::newRow("two alone") << false << QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.txt")} << QStringLiteral("multipart/mixed");
    // Both the backslash and the slash of the next row must count as folder separators on every
    // platform, and the name is compared without regard to case.
    QTest::newRow("_ALT.HTM in a folder") << true << QStringList{QStringLiteral("D:\\Mail\\_ALT.HTM")} << QStringLiteral("multipart/alternative");
    QTest::newRow("_alt on unix path") << false << QStringList{QStringLiteral("/home/a/_alt.htm")} << QStringLiteral("multipart/alternative");
    QTest::newRow("alt + pdf") << true << QStringList{QStringLiteral("_alt.htm"), QStringLiteral("offer.pdf")} << QStringLiteral("multipart/mixed");
    // The prefix includes the dot, so "_alt" alone is an ordinary attachment. The row after it
    // shows that the prefix must stand at the start of the name, not merely somewhere in it.
    QTest::newRow("_alt without dot") << true << QStringList{QStringLiteral("_alt")} << QStringLiteral("multipart/mixed");
    QTest::newRow("x_alt.htm") << true << QStringList{QStringLiteral("x_alt.htm")} << QStringLiteral("multipart/mixed");
}

void TestMessageModel::derivedContentType()
{
    QFETCH(bool, body);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    MailMessage message;
    if (body)
        message.Body() << QStringLiteral("text");
    for (const QString &file : files) {
        // The list receives a raw pointer, and the test neither deletes nor uses it after Add.
        auto *item = new Attachment;
        item->SetFileName(file);
        message.Attachments().Add(item);
    }
    // A type set by hand must not win over the derived one. TEXT/HTML is expected in no row, so a
    // setter that took effect would fail every row.
    message.SetContentType(QStringLiteral("TEXT/HTML"));
    QCOMPARE(message.ContentType(), expected);
}

// The extension decides the type, and the type decides the encoding: quoted-printable for text,
// 7-bit for a mail file, Base64 for the rest. "b.HTM" shows that the case of the extension does
// not matter.
void TestMessageModel::addFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("encoding");
    QTest::newRow("txt") << QStringLiteral("a.txt") << QStringLiteral("text/plain") << int(etQuotedPrintable);
    QTest::newRow("htm") << QStringLiteral("b.HTM") << QStringLiteral("text/html") << int(etQuotedPrintable);
    QTest::newRow("eml") << QStringLiteral("c.eml") << QStringLiteral("message/rfc822") << int(et7Bit);
    QTest::newRow("pdf") << QStringLiteral("d.pdf") << QStringLiteral("application/pdf") << int(etBase64);
    // This row and the next two reach the fallback in three ways: an extension that is not known,
    // none at all, and an empty one after the dot.
    QTest::newRow("unknown extension") << QStringLiteral("e.zzqqx") << QStringLiteral("application/octet-stream") << int(etBase64);
    QTest::newRow("no extension") << QStringLiteral("README") << QStringLiteral("application/octet-stream") << int(etBase64);
    QTest::newRow("trailing dot") << QStringLiteral("f.") << QStringLiteral("application/octet-stream") << int(etBase64);
}

void TestMessageModel::addFile()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(int, encoding);
    QTemporaryDir dir;
    // The length is given because the text holds a NUL: 7 letters, CR LF, FF, 00 and 4 letters
    // make 15 bytes. Without it the array would end after 10, and the comparison could not show
    // that bytes behind a NUL survive.
    const QByteArray content("content\r\n\xFF\x00tail", 15);
    const QString path = writeFile(dir, name, content);
    AttachmentList list;
    list.AddFile(path);
    QCOMPARE(list.Count(), 1);
    const Attachment &item = list.Item(0);
    // The item keeps the path as it was passed in; it is not shortened to the file name.
    QCOMPARE(item.FileName(), path);
    QCOMPARE(item.ContentType(), type);
    QCOMPARE(int(item.Encoding()), encoding);
    QCOMPARE(item.Data(), content);
    // Later changes on disk do not reach the item.
    writeFile(dir, name, "changed");
    QCOMPARE(list.Item(0).Data(), content);
}

void TestMessageModel::addFileFailureLeavesListUnchanged()
{
    AttachmentList list;
    // One item is there beforehand, so the final count tells both failures apart: 2 would mean a
    // half-made item was added, 0 that the list was cleared.
    list.Add(new Attachment);
    try {
        // A try block is used because the message text is compared too. QFAIL is reached only when
        // AddFile returns normally.
        list.AddFile(QStringLiteral("/nonexistent/folder/x.pdf"));
        QFAIL("no exception");
    } catch (const EFOpenError &error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot open file /nonexistent/folder/x.pdf"));
    }
    QCOMPARE(list.Count(), 1);
}

void TestMessageModel::typeOfNameWithControlCharacters_data()
{
    // Names from a database value: the MIME-type lookup sees them without their control characters.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("encoding");
    const QChar nul(0);
    QTest::newRow("NUL inside") << QStringLiteral("inv") + nul + QStringLiteral("oice.pdf") << QStringLiteral("application/pdf")
                                << int(etBase64);
    QTest::newRow("NUL at the end") << QStringLiteral("invoice.pdf") + nul << QStringLiteral("application/pdf") << int(etBase64);
    // Without its NUL the name reads "notes.txt", so the lookup has to drop the character, not
    // stop at it or replace it with a blank.
    QTest::newRow("NUL in the extension") << QStringLiteral("notes.t") + nul + QStringLiteral("xt")
                                          << QStringLiteral("text/plain") << int(etQuotedPrintable);
    // Once the NULs are dropped nothing is left, and an empty name gets the fallback type.
    QTest::newRow("only NULs") << QString(3, nul) << QStringLiteral("application/octet-stream") << int(etBase64);
    QTest::newRow("NUL after the dot") << QStringLiteral("a.") + nul << QStringLiteral("application/octet-stream") << int(etBase64);
    // Only the control characters go. The name is looked up as "x[0m.htm" after its folder, with
    // the printable rest of the escape sequence still in it, and the extension decides.
    QTest::newRow("ESC and CR LF") << QStringLiteral("D:\\x\x1b[0m\r\n.htm") << QStringLiteral("text/html")
                                   << int(etQuotedPrintable);
    // U+0085 lies outside ASCII, so a filter for codes below 0x20 alone would miss it.
    QTest::newRow("C1 control") << QStringLiteral("a\u0085.pdf") << QStringLiteral("application/pdf") << int(etBase64);
}

void TestMessageModel::typeOfNameWithControlCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(int, encoding);
    Attachment item;
    // No file is opened here: setting the name is enough to give the item its type and encoding.
    item.SetFileName(name);
    // The cleaning serves the lookup alone; the stored name keeps its control characters.
    QCOMPARE(item.FileName(), name);
    QCOMPARE(item.ContentType(), type);
    QCOMPARE(int(item.Encoding()), encoding);
}

void TestMessageModel::assignCopiesDeeply()
{
    MailMessage source;
    source.Recipients().AddAddress(QStringLiteral("a@x"), QStringLiteral("A"));
    auto *item = new Attachment;
    item->SetFileName(QStringLiteral("x.txt"));
    item->SetData("data");
    source.Attachments().Add(item);

    MailMessage target;
    // The old recipient shows that setting a list replaces it. If the copy were appended, the
    // count below would be 2.
    target.Recipients().AddAddress(QStringLiteral("old@x"), QStringLiteral("Old"));
    target.SetRecipients(source.Recipients());
    target.SetAttachments(source.Attachments());
    QCOMPARE(target.Recipients().Count(), 1);
    QCOMPARE(target.Recipients().Item(0).Address(), QStringLiteral("a@x"));
    // Different object addresses prove that the target has its own items and does not share the
    // source's pointers.
    QVERIFY(&target.Recipients().Item(0) != &source.Recipients().Item(0));
    QCOMPARE(target.Attachments().Item(0).Data(), QByteArray("data"));
    QCOMPARE(target.Attachments().Item(0).Encoding(), etQuotedPrintable);
    // The source is changed only after copying. The target must still hold "A" and "data", which a
    // shared item would not.
    source.Recipients().Item(0).SetName(QStringLiteral("changed"));
    source.Attachments().Item(0).SetData("other");
    QCOMPARE(target.Recipients().Item(0).Name(), QStringLiteral("A"));
    QCOMPARE(target.Attachments().Item(0).Data(), QByteArray("data"));
}

void TestMessageModel::assignFromAnotherClass()
{
    AddressList list;
    MailAddress address;
    try {
        list.Assign(address);
        QFAIL("no exception");
    } catch (const EConvertError &error) {
        // The text carries class names with a Tms prefix, which differ from the C++ names
        // MailAddress and AddressList, so it cannot be built from the latter unchanged.
        QCOMPARE(error.message(), QStringLiteral("Cannot assign a TmsMailAddress to a TmsAddressList"));
    }
    Attachment item;
    QVERIFY_THROWS_EXCEPTION(EConvertError, item.Assign(list));
}

void TestMessageModel::storedProperties()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("offer.pdf"), "%PDF-1.4");
    MailMessage source;
    source.Sender().SetName(QStringLiteral("Anna"));
    source.Sender().SetAddress(QStringLiteral("anna@x"));
    source.Recipients().AddAddress(QStringLiteral("tom@x"), QStringLiteral("Tom"));
    source.BCC().AddAddress(QStringLiteral("b@x"), QString());
    source.SetSubject(QStringLiteral("Offer"));
    source.SetPriority(ptHigh);
    source.SetCharSet(csISO8859);
    source.SetReturnReceipt(true);
    source.Headers() << QStringLiteral("X-Mailer: a");
    // The empty last line must survive the round trip; the bodies are compared as whole lists
    // below.
    source.Body() << QStringLiteral("line 1") << QString();
    source.Attachments().AddFile(path);

    QByteArray stored;
    {
        QDataStream out(&stored, QIODevice::WriteOnly);
        source.WriteProperties(out);
    }
    QVERIFY(stored.contains(storedName("BCC.Items")));
    QCOMPARE(stored.count(storedName("CC.Items")), 1); // the one inside "BCC.Items": an empty CC stores nothing

    MailMessage target;
    // Loading must replace what the message already holds, so this recipient has to be gone and
    // the count has to be 1 afterwards.
    target.Recipients().AddAddress(QStringLiteral("stale@x"), QString());
    QDataStream in(stored);
    target.ReadProperties(in);
    QCOMPARE(target.Sender().Name(), QStringLiteral("Anna"));
    QCOMPARE(target.Recipients().Count(), 1);
    QCOMPARE(target.Recipients().Item(0).Name(), QStringLiteral("Tom"));
    QCOMPARE(target.BCC().Item(0).Address(), QStringLiteral("b@x"));
    QCOMPARE(target.CC().Count(), 0);
    QCOMPARE(target.Subject(), QStringLiteral("Offer"));
    QCOMPARE(target.Priority(), ptHigh);
    QCOMPARE(target.CharSet(), csISO8859);
    QVERIFY(target.ReturnReceipt());
    QCOMPARE(QStringList(target.Headers()), QStringList{QStringLiteral("X-Mailer: a")});
    QCOMPARE(target.Body(), source.Body());
    QCOMPARE(target.Attachments().Item(0).Data(), QByteArray("%PDF-1.4")); // Loaded read the file

    // An empty address list stores no "Items"; a missing attachment file ends the loading.
    MailMessage empty;
    QByteArray bare;
    {
        QDataStream out(&bare, QIODevice::WriteOnly);
        empty.WriteProperties(out);
    }
    // The bare ending occurs in every list name, such as "Recipients.Items" and
    // "Attachments.Items", so this one search covers all the lists.
    QVERIFY(!bare.contains(storedName("Items")));
    QFile::remove(path);
    MailMessage again;
    // A second stream is needed because the first has already been read through. The stored bytes
    // are the same; only the file on disk is gone.
    QDataStream in2(stored);
    QVERIFY_THROWS_EXCEPTION(EFOpenError, again.ReadProperties(in2));
}

void TestMessageModel::storedAttachmentKeepsItsTypeAndEncoding()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.txt"), "text");
    QByteArray stored;
    {
        QDataStream out(&stored, QIODevice::WriteOnly);
        // The stored form is written by hand in the order the reader expects: property name, list
        // begin, then path, type and encoding for the item, list end. An empty property name ends
        // the properties.
        ComponentStream::writePropertyName(out, QStringLiteral("Attachments.Items"));
        ComponentStream::writeListBegin(out);
        ComponentStream::writeString(out, path);
        ComponentStream::writeString(out, QStringLiteral("application/x-custom"));
        ComponentStream::writeInt(out, 1);
        ComponentStream::writeListEnd(out);
        ComponentStream::writePropertyName(out, QString());
    }
    MailMessage message;
    QDataStream in(stored);
    message.ReadProperties(in);
    QCOMPARE(message.Attachments().Count(), 1);
    // The name a.txt alone would give text/plain and quoted-printable. The stored values differ
    // from both, so they pass only if loading does not derive them again. The stored 1 is
    // etBase64.
    QCOMPARE(message.Attachments().Item(0).ContentType(), QStringLiteral("application/x-custom"));
    QCOMPARE(message.Attachments().Item(0).Encoding(), etBase64);
    QCOMPARE(message.Attachments().Item(0).Data(), QByteArray("text"));
}

void TestMessageModel::storedValuesRejected_data()
{
    QTest::addColumn<QByteArray>("stored");
    // Builds a stream that is complete except for the one fault asked for. The truncated row uses
    // the valid encoding 1, so the missing 12 bytes at the end are its only fault.
    auto build = [](int encoding, bool truncate) {
        QByteArray stored;
        QDataStream out(&stored, QIODevice::WriteOnly);
        ComponentStream::writePropertyName(out, QStringLiteral("Attachments.Items"));
        ComponentStream::writeListBegin(out);
        ComponentStream::writeString(out, QStringLiteral("a.txt"));
        ComponentStream::writeString(out, QStringLiteral("text/plain"));
        ComponentStream::writeInt(out, encoding);
        ComponentStream::writeListEnd(out);
        ComponentStream::writePropertyName(out, QString());
        return truncate ? stored.left(stored.size() - 12) : stored;
    };
    // A number outside the enum must be refused, not simply cast to an encoding.
    QTest::newRow("encoding 3") << build(3, false);
    QTest::newRow("encoding -1") << build(-1, false);
    QTest::newRow("truncated") << build(1, true);
    QByteArray unknown;
    {
        QDataStream out(&unknown, QIODevice::WriteOnly);
        ComponentStream::writePropertyName(out, QStringLiteral("Colour"));
        ComponentStream::writeInt(out, 1);
    }
    QTest::newRow("unknown property") << unknown;
}

void TestMessageModel::storedValuesRejected()
{
    QFETCH(QByteArray, stored);
    MailMessage message;
    QDataStream in(stored);
    // The base class Exception is expected because the rows fail for different reasons.
    QVERIFY_THROWS_EXCEPTION(Exception, message.ReadProperties(in));
    // An item whose reading breaks off must not stay behind in the list.
    QCOMPARE(message.Attachments().Count(), 0);
}

void TestMessageModel::splitTextLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // CR LF counts as one break, and a break at the very end adds no empty line: two breaks give
    // two lines here. A lone CR or LF also ends a line, and adjacent breaks keep the empty lines
    // between them.
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("mixed") << QStringLiteral("a\rb\nc") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("empty lines") << QStringLiteral("a\n\n\nb") << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("b")};
    // An empty text gives no lines at all, not a single empty one.
    QTest::newRow("empty") << QString() << QStringList{};
}

void TestMessageModel::splitTextLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(MailMessage::SplitTextLines(text), lines);
}

// Starts only a QCoreApplication, so the test runs on a machine without a display.
QTEST_GUILESS_MAIN(TestMessageModel)
#include "test_message_model.moc"
