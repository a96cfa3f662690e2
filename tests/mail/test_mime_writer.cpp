/*
 * Checks octet by octet the mail that a MailMessage turns into: header layout, encoding of the
 * text part and attachments, dot stuffing, boundaries, line lengths and address checks. A typical
 * test takes the message from MailTestCases::workedExample(), changes one thing, has written()
 * produce the octets and compares them whole or cut into lines by linesOf(). The slots ending in
 * _data fill a table, and the test of the same name runs once per row. The test class has no
 * fields, so each test builds its own message and none depends on another having run. Refusals are
 * checked through Validate() and failures of the output through FailingDevice.
 */
#include "MailTestCases.h"
#include "TestSupport.h"

#include "core/mail/EMessageError.h"
#include "core/mail/MimeWriter.h"

#include <QBuffer>
#include <QtTest>

using namespace MailTestCases;

namespace {

// Requires that each line ends in CR LF, because one octet is cut from each piece without looking
// at it. "a\r\nb\r\n" splits into "a\r", "b\r" and an empty rest; the rest goes and "a", "b"
// remain. A CR elsewhere in a line survives, which hostileHeaderValues() relies on.
QByteArrayList linesOf(const QByteArray &raw)
{
    QByteArrayList lines = raw.split('\n');
    // Output ending in a line break leaves an empty piece behind the last LF. Kept, it would count
    // as a further line and shift the tests that count from the end.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(1); // the CR
    return lines;
}

// The + 2 keeps the CR LF that ends the last header and drops the empty line, so the result can be
// compared with a list of complete header lines.
QByteArray headerBlock(const QByteArray &raw) { return raw.left(raw.indexOf("\r\n\r\n") + 2); }

// A device that accepts a number of bytes and then fails every write.
class FailingDevice : public QIODevice
{
public:
    // Opened here, so a test can hand the device straight to WriteToStream().
    explicit FailingDevice(qint64 capacity) : m_capacity(capacity) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // A write is taken whole or refused whole. With a capacity of 100 and 90 octets taken, 11
        // more are refused and the count stays at 90; 10 more would just fit.
        if (m_written + size > m_capacity) {
            // QIODevice passes the -1 on to the caller of write(), and the text is what
            // errorString() then returns.
            setErrorString(QStringLiteral("disk full"));
            return -1;
        }
        m_written += size;
        return size;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

} // namespace

// Qt Test calls the private slots in the order of their declaration and pairs each test with its
// _data slot by name alone. Renaming one of a pair without the other leaves the test without its
// rows, and QFETCH then fails.
class TestMimeWriter : public QObject
{
    Q_OBJECT
private slots:
    void workedExample_data();
    void workedExample();
    void goldenLayouts_data();
    void goldenLayouts();
    void textPartForm_data();
    void textPartForm();
    void dotStuffing();
    void bodyCharactersAtEveryPosition_data();
    void bodyCharactersAtEveryPosition();
    void sevenBitContentLines_data();
    void sevenBitContentLines();
    void addressHeaders();
    void headersListAndReservedNames_data();
    void headersListAndReservedNames();
    void base64Sizes_data();
    void base64Sizes();
    void writtenTwiceCarriesWholeAttachment_data();
    void writtenTwiceCarriesWholeAttachment();
    void hostileHeaderValues_data();
    void hostileHeaderValues();
    void noLineBeyond998Octets();
    void boundaries();
    void boundaryDrawnAgain_data();
    void boundaryDrawnAgain();
    void boundaryNeverFound();
    void failingStream();
    void validate_data();
    void validate();
    void mailboxForms_data();
    void mailboxForms();
    void attachmentCharset_data();
    void attachmentCharset();
};

void TestMimeWriter::workedExample_data()
{
    QTest::addColumn<bool>("withAttachment");
    QTest::addColumn<QByteArray>("expected");
    // Shared by both rows. Values of From, To and Subject begin at column 10: "To:" is followed by
    // seven blanks, "Subject:" by two. Mime-Version and the headers after it take a single blank.
    const QByteArray head = "From:     Anna Berg <anna.berg@example.com>\r\n"
                            "To:       Tom Meier <tom.meier@example.org>\r\n"
                            "Subject:  Offer\r\n"
                            "Mime-Version: 1.0\r\n";
    // The empty line before each delimiter belongs to the layout: the part's content has ended
    // with its own CR LF, and a further CR LF precedes the "--".
    QTest::newRow("body and pdf") << true
        << head + "Content-Type: multipart/mixed; boundary=\"40718263\"\r\n"
                  "X-Encoding: MIME\r\n"
                  "\r\n"
                  "This is a multipart message in MIME format\r\n"
                  "\r\n"
                  "--40718263\r\n"
                  "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "Hello Tom,\r\n"
                  "here is our price list.\r\n"
                  "\r\n"
                  "--40718263\r\n"
                  "Content-Type: application/pdf; name=\"prices.pdf\"\r\n"
                  "Content-Transfer-Encoding: Base64\r\n"
                  "Content-Disposition: attachment; filename=\"prices.pdf\"\r\n"
                  "\r\n"
                  "JVBERi0xLjQ=\r\n"
                  "\r\n"
                  "--40718263--\r\n";
    // With nothing attached there is no multipart frame: X-Encoding, the preamble and the
    // delimiters go, and the headers of the text part move up into the message's own header block.
    QTest::newRow("body alone") << false
        << head + "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n"
                  "\r\n"
                  "Hello Tom,\r\n"
                  "here is our price list.\r\n";
}

void TestMimeWriter::workedExample()
{
    QFETCH(bool, withAttachment);
    QFETCH(QByteArray, expected);
    // The namespace has to be named. Inside the class, plain workedExample() finds this slot,
    // which returns nothing, before it finds the function that builds the message.
    auto message = MailTestCases::workedExample();
    if (!withAttachment)
        message->Attachments().Clear();
    // The whole output is compared, so an additional blank or a swapped header is enough to fail.
    QCOMPARE(written(*message), expected);
}

void TestMimeWriter::goldenLayouts_data()
{
    // The row carries only an index, and the test calls layoutCases() again to fetch the case. The
    // list must therefore come out in the same order at each call.
    QTest::addColumn<int>("index");
    const QList<LayoutCase> cases = layoutCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(qPrintable(cases.at(i).name)) << i;
}

// Each layout against tests/mail/data/<name>.eml; LETTROVIA_UPDATE_GOLDEN=1 rewrites them.
void TestMimeWriter::goldenLayouts()
{
    QFETCH(int, index);
    const LayoutCase layout = layoutCases().at(index);
    auto message = layout.build();
    const QByteArray raw = written(*message);
    QFile golden(TestSupport::sourceDir() + QStringLiteral("/tests/mail/data/") + layout.name + QStringLiteral(".eml"));
    // A run with the variable set to anything but an empty value returns before the comparison. It
    // passes whatever the writer produced, so the rewritten files have to be read before they are
    // kept.
    if (!qEnvironmentVariableIsEmpty("LETTROVIA_UPDATE_GOLDEN")) {
        QVERIFY(golden.open(QIODevice::WriteOnly));
        golden.write(raw);
        return;
    }
    // The file name serves as the failure text, so a new layout without its .eml file is reported
    // by path.
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    QCOMPARE(raw, golden.readAll());
}

void TestMimeWriter::textPartForm_data()
{
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<int>("charSet");
    QTest::addColumn<QByteArray>("typeLine");
    QTest::addColumn<QByteArray>("encodingLine");
    QTest::addColumn<QByteArray>("firstBodyLine");
    // 255 is the longest line that still goes out as 7bit. One character more changes the encoding
    // of the whole text part, not just of that line.
    const QString line255(255, u'a');
    const QString line256(256, u'a');
    QTest::newRow("255 chars stay 7bit") << QStringList{line255} << int(csUSASCII)
        << QByteArray("Content-Type: text/plain; charset=\"us-ascii\"") << QByteArray("Content-Transfer-Encoding: 7bit")
        << line255.toLatin1();
    // Quoted-printable breaks the line after 65 characters here and marks the soft break with "=",
    // so the first line on the wire is 66 characters long. The charset stays us-ascii, as only the
    // length was at fault.
    QTest::newRow("256 chars go qp") << QStringList{line256} << int(csUSASCII)
        << QByteArray("Content-Type: text/plain; charset=\"us-ascii\"")
        << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray(65, 'a') + "=";
    // iso-8859-1 goes out as quoted-printable even when the text is pure ASCII. The "=" then needs
    // its own escape, 3D, or a reader would take it for the start of one.
    QTest::newRow("iso8859 ascii") << QStringList{QStringLiteral("a=b")} << int(csISO8859)
        << QByteArray("Content-Type: text/plain; charset=\"iso-8859-1\"")
        << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray("a=3Db");
    QTest::newRow("iso8859 latin letters") << QStringList{QStringLiteral("K\u00f6ln")} << int(csISO8859)
        << QByteArray("Content-Type: text/plain; charset=\"iso-8859-1\"")
        << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray("K=F6ln");
    // The euro sign has no place in iso-8859-1, so the part moves to utf-8 and the sign becomes
    // the three octets E2 82 AC. Keeping the requested charset would lose the character.
    QTest::newRow("iso8859 euro needs utf-8") << QStringList{QStringLiteral("5 \u20ac")} << int(csISO8859)
        << QByteArray("Content-Type: text/plain; charset=\"utf-8\"")
        << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray("5 =E2=82=AC");
    // Text that does not fit us-ascii goes to utf-8, not to iso-8859-1, though that could hold it:
    // the umlaut is written as C3 B6 here and as F6 in the iso-8859-1 row above.
    QTest::newRow("us-ascii with umlaut") << QStringList{QStringLiteral("K\u00f6ln")} << int(csUSASCII)
        << QByteArray("Content-Type: text/plain; charset=\"utf-8\"")
        << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray("K=C3=B6ln");
    // Pure ASCII and short, yet no longer 7bit: the break inside a body entry is reason enough for
    // quoted-printable.
    QTest::newRow("line break inside a line") << QStringList{QStringLiteral("a\r\n.\r\nb")} << int(csUSASCII)
        << QByteArray("Content-Type: text/plain; charset=\"us-ascii\"")
        << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray("a");
    // Control characters from a database value never reach a 7bit body; a tab does no harm.
    const struct
    {
        // The encoded form can be a plain C string because a NUL appears in it only as the three
        // characters "=00".
        const char *name;
        QString line;
        const char *encoded;
    } controls[] = {{"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "a=00b"},
                    {"ESC sequence", QStringLiteral("\x1b[2J\x1b]0;owned\x07 text"), "=1B[2J=1B]0;owned=07 text"},
                    {"DEL", QStringLiteral("a\x7f"), "a=7F"},
                    {"form feed", QStringLiteral("page\x0cnext"), "page=0Cnext"},
                    {"backspace", QStringLiteral("ok\bX"), "ok=08X"}};
    for (const auto &control : controls) {
        QTest::newRow(control.name) << QStringList{control.line} << int(csUSASCII)
            << QByteArray("Content-Type: text/plain; charset=\"us-ascii\"")
            << QByteArray("Content-Transfer-Encoding: quoted-printable") << QByteArray(control.encoded);
    }
    // The counterpart to the control characters above: a tab neither changes the encoding nor gets
    // escaped.
    QTest::newRow("tab stays 7bit") << QStringList{QStringLiteral("a\tb")} << int(csUSASCII)
        << QByteArray("Content-Type: text/plain; charset=\"us-ascii\"")
        << QByteArray("Content-Transfer-Encoding: 7bit") << QByteArray("a\tb");
}

void TestMimeWriter::textPartForm()
{
    QFETCH(QStringList, body);
    QFETCH(int, charSet);
    QFETCH(QByteArray, typeLine);
    QFETCH(QByteArray, encodingLine);
    QFETCH(QByteArray, firstBodyLine);
    auto message = MailTestCases::workedExample();
    message->Attachments().Clear();
    message->SetBody(body);
    // The enum travels through the table as an int and is turned back here.
    message->SetCharSet(BodyCharset(charSet));
    const QByteArrayList lines = linesOf(written(*message));
    QCOMPARE(lines.at(4), typeLine);
    QCOMPARE(lines.at(5), encodingLine);
    QCOMPARE(lines.at(6), QByteArray());
    QCOMPARE(lines.at(7), firstBodyLine);
    // An embedded line break never reaches the output as a bare ".": it is a line of its own, stuffed.
    if (body.first().contains(u'\n'))
        QCOMPARE(lines.mid(7), (QByteArrayList{"a", "..", "b"}));
}

void TestMimeWriter::dotStuffing()
{
    auto message = MailTestCases::workedExample();
    // One case each: a lone dot becomes "..", ".x" becomes "..x", and "a." stays as it is because
    // only a dot at the start of a line is doubled.
    message->SetBody({QStringLiteral("."), QStringLiteral(".x"), QStringLiteral("a.")});
    message->Attachments().Clear();
    // The attachments carry dots through other encodings than the body does. "..y" has to come out
    // as "...y": one dot is added however many are there, since the receiving side takes exactly
    // one away.
    message->Attachments().Add(attachment(QStringLiteral("a.txt"), ".\r\n..y\r\n"));
    message->Attachments().Add(attachment(QStringLiteral("b.bin"), QByteArray(300, '\xF8')));
    message->Attachments().Add(attachment(QStringLiteral("c.eml"), "Subject: s\r\n\r\n.\r\n"));
    // Stuffing covers header lines too, as the transfer makes no difference between header and
    // body.
    message->Headers() << QStringLiteral(".X-Odd: header");
    const QByteArrayList lines = linesOf(written(*message));
    QVERIFY(lines.contains(".."));
    QVERIFY(lines.contains("..x"));
    QVERIFY(lines.contains("a."));
    QVERIFY(lines.contains("...y"));
    QVERIFY(lines.contains("..X-Odd: header"));
    // The checks above show that the doubled lines exist somewhere. This loop goes over the
    // complete output, delimiters and Base64 lines included, and catches a dot that one of the
    // writing paths let through.
    for (const QByteArray &line : lines) {
        QVERIFY2(line != ".", "a lone dot would end the transfer");
        if (line.startsWith('.'))
            QVERIFY2(line.startsWith(".."), line.constData());
    }
}

void TestMimeWriter::bodyCharactersAtEveryPosition_data()
{
    QTest::addColumn<QChar>("odd");
    QTest::addColumn<QByteArray>("encodingLine");
    // A null QChar means that no character is put in. A NUL can therefore not be tested in this
    // table; textPartForm_data() has a row for it.
    QTest::newRow("ascii only") << QChar() << QByteArray("Content-Transfer-Encoding: 7bit");
    QTest::newRow("one umlaut") << QChar(0xE4) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    // The low byte of 0xFF21 is 0x21, a printable "!". A test of the character cut down to eight
    // bits would take it for ASCII, so this row insists on the full 16 bits.
    QTest::newRow("one full-width letter") << QChar(0xFF21) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one CR") << QChar(u'\r') << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one LF") << QChar(u'\n') << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one SOH") << QChar(1) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one ESC") << QChar(0x1B) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one unit separator") << QChar(0x1F) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one DEL") << QChar(0x7F) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one C1 control") << QChar(0x9B) << QByteArray("Content-Transfer-Encoding: quoted-printable");
    QTest::newRow("one tab") << QChar(u'\t') << QByteArray("Content-Transfer-Encoding: 7bit");
    // "~" is 0x7E, the last printable ASCII character, directly before DEL. Together with the DEL
    // and unit separator rows it pins both ends of the range that stays 7bit.
    QTest::newRow("one tilde") << QChar(u'~') << QByteArray("Content-Transfer-Encoding: 7bit");
    QTest::newRow("one blank") << QChar(u' ') << QByteArray("Content-Transfer-Encoding: 7bit");
}

void TestMimeWriter::bodyCharactersAtEveryPosition()
{
    // Lines of every length up to 40, some beginning with ".", and one odd character at
    // each position in turn: the text part's form and lines must not depend on where it is.
    QFETCH(QChar, odd);
    QFETCH(QByteArray, encodingLine);
    QStringList body;
    // Line n of the body has exactly n characters, from the empty line to 40, so an index into the
    // list is also a length.
    for (int length = 0; length <= 40; ++length) {
        QString line;
        for (int i = 0; i < length; ++i)
            line += QChar(u'!' + (length * 7 + i) % 94);
        // Hits the lengths 1, 6, 11 and so on up to 36. Length 1 gives the lone dot, and length 0
        // is not hit, so the empty line is never indexed.
        if (length % 5 == 1)
            line[0] = u'.';
        body << line;
    }
    for (int position = 0; position < 40; ++position) {
        auto message = MailTestCases::workedExample();
        message->Attachments().Clear();
        QStringList text = body;
        if (!odd.isNull())
            text[40][position] = odd;
        message->SetBody(text);
        const QByteArrayList lines = linesOf(written(*message));
        QCOMPARE(lines.at(5), encodingLine);
        // Without an odd character each round would write the same message, so one round checks
        // all 41 body lines behind the 7 lines of header and the loop ends.
        if (odd.isNull()) {
            QCOMPARE(lines.size(), 7 + body.size());
            for (int i = 0; i < body.size(); ++i) {
                const QByteArray expected = body.at(i).toLatin1();
                // The expected text is built by stuffing the source line by hand, not by asking
                // the writer.
                QCOMPARE(lines.at(7 + i), expected.startsWith('.') ? "." + expected : expected);
            }
            break;
        }
    }
}

void TestMimeWriter::sevenBitContentLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    // No content gives no line at all, not an empty one.
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // A last line without a break gets one, so that whatever follows the content starts on a line
    // of its own.
    QTest::newRow("no final break") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR only") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    // CR LF counts as one break, but LF CR is an LF followed by a lone CR. "a\n\rb" thus has an
    // empty line between "a" and "b".
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n\n") << QByteArray("\r\n\r\n\r\n");
    // The three kinds of line end are mixed with dots: ".", ".x", "x." and a final "." without a
    // break become "..", "..x", "x." and "..", each closed by CR LF.
    QTest::newRow("dots") << QByteArray(".\r\n.x\nx.\n.") << QByteArray("..\r\n..x\r\nx.\r\n..\r\n");
}

void TestMimeWriter::sevenBitContentLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    auto message = MailTestCases::workedExample();
    // With an empty body and a single attachment the message has no multipart frame, which lets
    // the comparison below run to the very end of the output.
    message->SetBody({});
    message->Attachments().Clear();
    message->Attachments().Add(attachment(QStringLiteral("forward.eml"), content));
    const QByteArray raw = written(*message);
    QVERIFY(raw.contains("Content-Transfer-Encoding: 7bit\r\n"));
    // The only attachment is the message: its content follows the first empty line.
    QCOMPARE(raw.mid(raw.indexOf("\r\n\r\n") + 4), expected);
}

void TestMimeWriter::addressHeaders()
{
    auto message = MailTestCases::workedExample();
    message->Attachments().Clear();
    // An empty name still leaves the blank that would separate it from the address, so "<" stands
    // at column 11, not 10.
    message->Sender().SetName(QString());
    message->Recipients().Clear();
    message->Recipients().AddAddress(QStringLiteral("a@x.org"), QStringLiteral("A"));
    // Further recipients go on continuation lines indented by 10 blanks to stand under the first.
    // The one without a name shows 11, for the same reason as the sender.
    message->Recipients().AddAddress(QStringLiteral("b@x.org"), QString());
    message->Recipients().AddAddress(QStringLiteral("c@x.org"), QStringLiteral("C"));
    message->BCC().AddAddress(QStringLiteral("secret@x.org"), QStringLiteral("Secret"));
    // An empty subject leaves the whole header out, as the expected block shows: Mime-Version
    // follows directly on the recipients.
    message->SetSubject(QString());
    const QByteArray head = headerBlock(written(*message));
    QCOMPARE(head, QByteArray("From:      <anna.berg@example.com>\r\n"
                              "To:       A <a@x.org>,\r\n"
                              "           <b@x.org>,\r\n"
                              "          C <c@x.org>\r\n"
                              "Mime-Version: 1.0\r\n"
                              "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                              "Content-Transfer-Encoding: 7bit\r\n"));
    // Whoever receives the mail could read a BCC address left in it, so the search covers the
    // whole output and not just the header block.
    QVERIFY(!written(*message).contains("secret"));

    // An over-long name is shortened so that the 255-character line keeps the whole address.
    message->Recipients().Clear();
    message->Recipients().AddAddress(QStringLiteral("long@x.org"), QString(300, u'n'));
    const QByteArrayList lines = linesOf(written(*message));
    QCOMPARE(lines.at(1).size(), 255);
    QVERIFY(lines.at(1).endsWith(" <long@x.org>"));
}

void TestMimeWriter::headersListAndReservedNames_data()
{
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QByteArray>("writtenHeaders");
    QTest::addColumn<QStringList>("headersAfter");
    // Names are compared without regard to case, and a line that starts with a blank belongs to
    // the header above it. " more" has to go with "subject: old", or it would become a
    // continuation of X-Mailer.
    QTest::newRow("subject and continuation removed")
        << QStringList{QStringLiteral("X-Mailer: a"), QStringLiteral("subject: old"), QStringLiteral(" more")}
        << QByteArray("X-Priority: 5\r\nX-Mailer: a\r\nSubject:  Offer\r\n") << QStringList{QStringLiteral("X-Mailer: a")};
    // A removal that reaches the end of the list must stop there. Both a tab and a blank mark a
    // continuation, so two further lines go with "TO: x".
    QTest::newRow("reserved last, continuations to the end")
        << QStringList{QStringLiteral("Date: Mon, 1 Jul 2024 10:00:00 +0200"), QStringLiteral("TO: x"), QStringLiteral("\tmore"), QStringLiteral(" end")}
        << QByteArray("X-Priority: 5\r\nDate: Mon, 1 Jul 2024 10:00:00 +0200\r\nSubject:  Offer\r\n")
        << QStringList{QStringLiteral("Date: Mon, 1 Jul 2024 10:00:00 +0200")};
    // A second line with a reserved name survives and is written beside the real one.
    // Content-Transfer-Encoding does not count as reserved, so it passes through unchanged.
    QTest::newRow("only the first of a name goes; transfer encoding stays")
        << QStringList{QStringLiteral("To: one"), QStringLiteral("To: two"), QStringLiteral("Content-Transfer-Encoding: 8bit")}
        << QByteArray("X-Priority: 5\r\nTo: two\r\nContent-Transfer-Encoding: 8bit\r\nSubject:  Offer\r\n")
        << QStringList{QStringLiteral("To: two"), QStringLiteral("Content-Transfer-Encoding: 8bit")};
}

void TestMimeWriter::headersListAndReservedNames()
{
    QFETCH(QStringList, headers);
    QFETCH(QByteArray, writtenHeaders);
    QFETCH(QStringList, headersAfter);
    auto message = MailTestCases::workedExample();
    // Low priority and the receipt add a line each. The receipt follows the recipients, and
    // X-Priority stands in front of the caller's own headers.
    message->SetPriority(ptLow);
    message->SetReturnReceipt(true);
    message->Headers() = headers;
    const QByteArray head = headerBlock(written(*message));
    // One search over a continuous run checks the order as well as the presence: nothing may stand
    // between To and Mime-Version but the lines listed.
    QVERIFY2(head.contains("To:       Tom Meier <tom.meier@example.org>\r\nReturn-Receipt-To: <anna.berg@example.com>\r\n"
                           + writtenHeaders + "Mime-Version: 1.0\r\n"),
             head.constData());
    // Writing changes the message: the reserved lines are gone from its own Headers() list
    // afterwards, not just from the output.
    QCOMPARE(QStringList(message->Headers()), headersAfter);
}

void TestMimeWriter::base64Sizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lineLengths");
    // 57 octets make a full line, 57 / 3 * 4 = 76 characters. When the size is a multiple of 57,
    // zero included, the content ends with an empty line; 56 octets also fill 76 characters, but
    // through padding, and get none.
    QTest::newRow("0 bytes") << 0 << QList<int>{0};
    QTest::newRow("1 byte") << 1 << QList<int>{4};
    QTest::newRow("56 bytes") << 56 << QList<int>{76};
    QTest::newRow("57 bytes") << 57 << QList<int>{76, 0};
    QTest::newRow("58 bytes") << 58 << QList<int>{76, 4};
    QTest::newRow("114 bytes") << 114 << QList<int>{76, 76, 0};
}

void TestMimeWriter::base64Sizes()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);
    auto message = MailTestCases::workedExample();
    QByteArray data(size, 'q');
    message->Attachments().Item(0).SetData(data);
    const QByteArrayList lines = linesOf(written(*message));
    // Skips the Content-Disposition line itself and the empty line that ends the part's headers.
    const qsizetype start = lines.indexOf("Content-Disposition: attachment; filename=\"prices.pdf\"") + 2;
    QList<int> lengths;
    QByteArray encoded;
    // The last two lines are the empty line before the closing delimiter and the delimiter, so
    // they are left out here and checked on their own. An empty line that belongs to the Base64
    // content is still counted.
    for (qsizetype i = start; i < lines.size() - 2; ++i) {
        lengths << int(lines.at(i).size());
        encoded += lines.at(i);
    }
    QCOMPARE(lengths, lineLengths);
    QCOMPARE(lines.at(lines.size() - 2), QByteArray());
    QCOMPARE(lines.last(), QByteArray("--40718263--"));
    // Line lengths alone would not notice wrong characters, so the joined lines are decoded and
    // compared with the source.
    QCOMPARE(QByteArray::fromBase64(encoded), data);
}

void TestMimeWriter::writtenTwiceCarriesWholeAttachment_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("base64") << QStringLiteral("a.bin");
    QTest::newRow("quoted-printable") << QStringLiteral("a.txt");
    QTest::newRow("7bit") << QStringLiteral("a.eml");
}

void TestMimeWriter::writtenTwiceCarriesWholeAttachment()
{
    QFETCH(QString, fileName);
    auto message = MailTestCases::workedExample();
    message->Attachments().Clear();
    message->Attachments().Add(attachment(fileName, "line one\r\nline two \xE4\r\n"));
    // A constant boundary keeps the two outputs alike, so the changed recipient is the only
    // difference they may show. One value is enough because this message needs one boundary.
    message->SetBoundaryGenerator([] { return QByteArray("11111111"); });
    const QByteArray first = written(*message);
    message->Recipients().Item(0).SetAddress(QStringLiteral("second@example.org"));
    // The second write has to deliver the attachment from its beginning again, as when one message
    // goes to several recipients in turn.
    const QByteArray second = written(*message);
    // replace() works in place, hence the copy: second itself is needed unchanged for the last
    // check.
    QCOMPARE(QByteArray(second).replace("second@example.org", "tom.meier@example.org"), first);
    // A new content after the first write reaches the next message.
    message->Attachments().Item(0).SetData("other\r\n");
    QVERIFY(written(*message) != second);
}

void TestMimeWriter::hostileHeaderValues_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("lineBreak");
    // The position in this list is the case number in the switch of the test, so both have to be
    // changed together. Ten fields with four breaks each give 40 rows.
    const QStringList fields = {QStringLiteral("sender name"), QStringLiteral("sender address"), QStringLiteral("to name"),
                                QStringLiteral("to address"), QStringLiteral("cc name"), QStringLiteral("cc address"),
                                QStringLiteral("subject"), QStringLiteral("file name"), QStringLiteral("content type"),
                                QStringLiteral("header line")};
    const QList<QPair<QString, QString>> breaks = {{QStringLiteral("CR LF"), QStringLiteral("\r\n")},
                                                   {QStringLiteral("LF"), QStringLiteral("\n")},
                                                   {QStringLiteral("CR"), QStringLiteral("\r")},
                                                   {QStringLiteral("NUL"), QString(QChar(0))}};
    for (int f = 0; f < fields.size(); ++f) {
        for (const auto &brk : breaks)
            QTest::newRow(qPrintable(fields.at(f) + u' ' + brk.first)) << f << brk.second;
    }
}

void TestMimeWriter::hostileHeaderValues()
{
    QFETCH(int, field);
    QFETCH(QString, lineBreak);
    // The break stands before and after the "Bcc:" text. Passed through raw, it would put that
    // text on a line of its own, as a header that nobody set.
    const QString evil = QStringLiteral("x") + lineBreak + QStringLiteral("Bcc: victim@example.net") + lineBreak;
    auto message = MailTestCases::workedExample();
    message->CC().AddAddress(QStringLiteral("cc@example.org"), QStringLiteral("Cc"));
    Attachment &item = message->Attachments().Item(0);
    switch (field) {
    case 0: message->Sender().SetName(evil); break;
    case 1: message->Sender().SetAddress(evil); break;
    case 2: message->Recipients().Item(0).SetName(evil); break;
    case 3: message->Recipients().Item(0).SetAddress(evil); break;
    case 4: message->CC().Item(0).SetName(evil); break;
    case 5: message->CC().Item(0).SetAddress(evil); break;
    case 6: message->SetSubject(evil); break;
    // The ending keeps the name a .pdf, so the row changes the name and not the kind of
    // attachment.
    case 7: item.SetFileName(evil + QStringLiteral(".pdf")); break;
    case 8: item.SetContentType(QStringLiteral("application/pdf") + lineBreak + QStringLiteral("Bcc: victim@example.net")); break;
    case 9: message->Headers() << QStringLiteral("X-Note: ") + evil; break;
    }
    // Writing does not refuse such values, addresses included. It has to neutralise them in the
    // output, while the refusal is the task of Validate() further down.
    const QByteArray raw = written(*message);
    QVERIFY(!raw.contains('\0'));
    for (const QByteArray &line : linesOf(raw)) {
        // linesOf() cuts at LF, so an LF that got through shows as a line beginning with "Bcc:",
        // and a lone CR shows as one left inside a line.
        QVERIFY2(!line.contains('\r') && !line.contains('\n'), line.constData());
        QVERIFY2(!line.startsWith("Bcc:"), line.constData());
    }
    // Addresses with control characters are refused before anything is sent.
    if (field == 1 || field == 3 || field == 5) {
        try {
            message->Validate();
            QFAIL("Validate accepted a control character in an address");
        } catch (const EMessageError &error) {
            QVERIFY2(error.message().contains(QLatin1String("Bcc: victim@example.net")), qPrintable(error.message()));
        }
    } else {
        // No try block is needed: an exception here leaves the test and makes it fail.
        message->Validate();
    }
}

void TestMimeWriter::noLineBeyond998Octets()
{
    auto message = MailTestCases::workedExample();
    // 998 octets without the CR LF is the limit for a line in the Internet message format. The
    // header has no blank to break at inside its value, so it must be split within the run of
    // letters.
    message->Headers() << QStringLiteral("X-Long: ") + QString(2500, u'z');
    message->Attachments().Add(attachment(QStringLiteral("long.eml"), "Subject: s\r\n\r\n" + QByteArray(3000, 'w') + "\r\n"));
    // In UTF-8 the 250 umlauts are already 500 octets, before any escaping that a header needs.
    message->Attachments().Add(attachment(QString(250, u'\u00e4') + QStringLiteral(".pdf"), "x"));
    const QByteArray raw = written(*message);
    for (const QByteArray &line : linesOf(raw))
        QVERIFY2(line.size() <= 998, line.left(40).constData());
    // A mail file with over-long lines is no 7bit mail: it went as octets in Base64.
    QVERIFY(raw.contains("Content-Type: application/octet-stream; name=\"long.eml\"\r\nContent-Transfer-Encoding: Base64\r\n"));
    // The blank that opens a continuation line counts as well: 1 + 997 = 998. The value starts on
    // the line after "X-Long:", and a following line carries on with the rest.
    QVERIFY(raw.contains("X-Long:\r\n " + QByteArray(997, 'z') + "\r\n z"));
}

void TestMimeWriter::boundaries()
{
    for (int i = 0; i < 50; ++i) {
        // The value is random, so 50 draws are examined. Eight characters from "0" to "8" are
        // allowed; "9" does not occur.
        const QByteArray boundary = MimeWriter::NewBoundary();
        QCOMPARE(boundary.size(), 8);
        for (const char c : boundary)
            QVERIFY(c >= '0' && c <= '8');
    }
    // The inner and the outer boundary of an alternative message are drawn separately.
    auto message = MailTestCases::workedExample();
    // This file name turns the message into a multipart/alternative one with a second multipart
    // inside, and so makes two boundaries necessary.
    message->Attachments().Item(0).SetFileName(QStringLiteral("_alt.htm"));
    QByteArrayList drawn;
    // Records each draw in order. The lambda holds a reference, so drawn has to outlive the
    // writing.
    message->SetBoundaryGenerator([&drawn] {
        drawn << MimeWriter::NewBoundary();
        return drawn.last();
    });
    const QByteArray raw = written(*message);
    QCOMPARE(drawn.size(), 2);
    // The outer boundary is drawn first. The two headers differ in more than the boundary: the
    // inner one has two blanks after the colon, so the searches cannot find each other's line.
    QVERIFY(raw.contains("Content-Type: multipart/alternative; boundary=\"" + drawn.at(0) + "\""));
    QVERIFY(raw.contains("Content-Type:  multipart/alternative; boundary=\"" + drawn.at(1) + "\""));
}

void TestMimeWriter::boundaryDrawnAgain_data()
{
    // fixedBoundaries hands out 40718263, 40718264, ...: the content decides which are used.
    QTest::addColumn<QStringList>("body");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("boundaries");
    const QByteArray pdf = "%PDF-1.4";
    const QString line = QStringLiteral("--40718263");
    QTest::newRow("no clash") << QStringList{QStringLiteral("Hello")} << "prices.pdf" << pdf << QByteArrayList{"40718263"};
    QTest::newRow("delimiter line in the body") << QStringList{QStringLiteral("Hi"), line} << "prices.pdf" << pdf
                                                << QByteArrayList{"40718264"};
    // "--40718263--tail" is not equal to the delimiter, but starting with it is enough for a
    // clash.
    QTest::newRow("body line beginning with it") << QStringList{line + QStringLiteral("--tail")} << "prices.pdf" << pdf
                                                 << QByteArrayList{"40718264"};
    QTest::newRow("first body line") << QStringList{line} << "prices.pdf" << pdf << QByteArrayList{"40718264"};
    // A delimiter counts only at the very start of a line. One letter or one blank in front makes
    // it plain text, and the first boundary is kept.
    QTest::newRow("inside a line is harmless") << QStringList{QStringLiteral("x") + line, u' ' + line} << "prices.pdf" << pdf
                                               << QByteArrayList{"40718263"};
    QTest::newRow("utf-8 body") << QStringList{QStringLiteral("K\u00f6ln"), line} << "prices.pdf" << pdf
                                << QByteArrayList{"40718264"};
    // The clash appears only after encoding. 260 letters plus the delimiter exceed 255 characters,
    // so the line goes quoted-printable, and the soft breaks after every 65 characters put
    // "--40718263" at the start of the fifth line. Comparing the source lines alone would miss it.
    QTest::newRow("begun by a soft line break") << QStringList{QString(4 * 65, u'a') + line} << "prices.pdf" << pdf
                                                << QByteArrayList{"40718264"};
    // The first two values both occur in the attachment, so the search has to go on until the
    // third.
    QTest::newRow("text attachment, two clashes") << QStringList{QStringLiteral("Hi")} << "notes.txt"
                                                  << QByteArray("--40718263\r\n--40718264\r\n") << QByteArrayList{"40718265"};
    QTest::newRow("7bit attachment") << QStringList{QStringLiteral("Hi")} << "old.eml"
                                     << QByteArray("Subject: s\r\n\r\n--40718263--\r\n") << QByteArrayList{"40718264"};
    // The outer boundary takes 40718263. The inner one draws 40718264, finds it in the body and
    // moves on to 40718265.
    QTest::newRow("alternative, inner clash") << QStringList{QStringLiteral("--40718264")} << "_alt.htm"
                                              << QByteArray("<p>x</p>") << QByteArrayList{"40718263", "40718265"};
    // Here the outer boundary meets the clash and takes 40718264, which leaves 40718265 for the
    // inner one.
    QTest::newRow("alternative, outer clash") << QStringList{QStringLiteral("Hi")} << "_alt.htm"
                                              << QByteArray("--40718263\r\n") << QByteArrayList{"40718264", "40718265"};
}

void TestMimeWriter::boundaryDrawnAgain()
{
    QFETCH(QStringList, body);
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, boundaries);
    auto message = MailTestCases::workedExample();
    message->SetBody(body);
    message->Attachments().Clear();
    message->Attachments().Add(attachment(path, content));
    const QByteArray raw = written(*message);
    const QByteArrayList lines = linesOf(raw);
    QByteArrayList used;
    for (const QByteArray &l : lines) {
        const qsizetype at = l.indexOf("boundary=\"");
        // 10 is the length of boundary=" and the further 1 is the closing quote, which is the last
        // character of the line.
        if (at >= 0)
            used << l.mid(at + 10, l.size() - at - 11);
    }
    QCOMPARE(used, boundaries);
    // Only the writer's own lines begin with a delimiter in use: one opening each, one closing each, one per further part.
    for (const QByteArray &boundary : boundaries) {
        qsizetype opening = 0;
        for (const QByteArray &l : lines)
            opening += l == "--" + boundary ? 1 : 0;
        QVERIFY2(lines.contains("--" + boundary + "--"), boundary.constData());
        // The text and the attachment of a mixed message open with one delimiter each, which makes
        // two. A content line equal to the delimiter would raise the count to three.
        QVERIFY2(opening >= 1 && opening <= 2, boundary.constData());
    }
}

void TestMimeWriter::boundaryNeverFound()
{
    auto message = MailTestCases::workedExample();
    // The generator can only repeat the value that the body holds. The writer has to give up with
    // an exception; drawing until a free one comes would not end.
    message->SetBody({QStringLiteral("--11111111")});
    message->SetBoundaryGenerator([] { return QByteArray("11111111"); });
    QVERIFY_THROWS_EXCEPTION(EMessageError, written(*message));
    // An alternative message needs two boundaries: one that repeats itself will never do.
    message->SetBody({QStringLiteral("Hi")});
    message->Attachments().Item(0).SetFileName(QStringLiteral("_alt.htm"));
    QVERIFY_THROWS_EXCEPTION(EMessageError, written(*message));
}

void TestMimeWriter::failingStream()
{
    auto message = MailTestCases::workedExample();
    // 3 MiB, which Base64 turns into more than 4, so a capacity of 2 MiB runs out in the middle of
    // the attachment.
    message->Attachments().Item(0).SetData(QByteArray(3 << 20, 'x'));
    // 0 refuses the first write, 100 runs out inside the Subject line and 2 MiB inside the Base64
    // text. Each has to surface as an exception and not as a shortened mail.
    for (const qint64 capacity : {qint64(0), qint64(100), qint64(2 << 20)}) {
        FailingDevice device(capacity);
        QVERIFY_THROWS_EXCEPTION(EInOutError, message->WriteToStream(device));
    }
    // The stream is written from position 0 and not shortened.
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The buffer is left positioned at its end and holds more than the message needs. So
    // WriteToStream() has to go back to 0 by itself, and what it does with the old rest can be
    // seen.
    buffer.write(QByteArray(100000, '#'));
    message->Attachments().Item(0).SetData("%PDF-1.4");
    message->WriteToStream(buffer);
    // The position ends directly behind the message. It is the only mark of where the mail stops,
    // as the old "#" characters still follow it up to 100000.
    QCOMPARE(buffer.pos(), qint64(MailTestCases::written(*message).size()));
    QVERIFY(buffer.data().startsWith("From:     Anna Berg"));
    QCOMPARE(buffer.size(), qint64(100000));
}

void TestMimeWriter::validate_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("to");
    QTest::addColumn<QStringList>("cc");
    QTest::addColumn<QStringList>("bcc");
    QTest::addColumn<QString>("error");
    // Both texts are compared whole, so they have to match the ones in the message class to the
    // letter.
    const QString senderRequired = QStringLiteral("The address of sender is required");
    const QString recipientRequired = QStringLiteral("At least one Recipient of CC must be entered");
    // Shortens the rows: l({"b@x"}) gives a list of one address and l({}) an empty one.
    auto l = [](std::initializer_list<const char *> items) {
        QStringList list;
        for (const char *item : items)
            list << QString::fromLatin1(item);
        return list;
    };
    const QString a = QStringLiteral("a@x");
    QTest::newRow("ok") << a << l({"b@x"}) << l({}) << l({}) << QString();
    QTest::newRow("only cc") << a << l({}) << l({"c@x"}) << l({}) << QString();
    // A BCC recipient alone is not enough; To or CC must hold an address.
    QTest::newRow("only bcc") << a << l({}) << l({}) << l({"d@x"}) << recipientRequired;
    // Two rules are broken at once, and the sender's text is expected, which fixes the order of
    // the checks.
    QTest::newRow("no sender, no recipient") << QString() << l({}) << l({}) << l({}) << senderRequired;
    // Entries with an empty address do not count as recipients.
    QTest::newRow("empty recipient addresses") << a << l({"", ""}) << l({}) << l({}) << recipientRequired;
    // The error shows the character in escaped form, "\n" here and "\x00" below, so the text stays
    // on one line and the user can see what is wrong.
    QTest::newRow("control char in bcc") << a << l({"b@x"}) << l({}) << l({"d@x\n"})
                                         << QStringLiteral("The address \"d@x\\n\" holds a control character");
    QTest::newRow("NUL in sender") << a + QChar(0) << l({"b@x"}) << l({}) << l({})
                                   << QStringLiteral("The address \"a@x\\x00\" holds a control character");
}

void TestMimeWriter::validate()
{
    QFETCH(QString, sender);
    QFETCH(QStringList, to);
    QFETCH(QStringList, cc);
    QFETCH(QStringList, bcc);
    QFETCH(QString, error);
    MailMessage message;
    message.Sender().SetAddress(sender);
    for (const QString &a : to)
        message.Recipients().AddAddress(a, QString());
    for (const QString &a : cc)
        message.CC().AddAddress(a, QString());
    for (const QString &a : bcc)
        message.BCC().AddAddress(a, QString());
    QString raised;
    try {
        message.Validate();
    } catch (const EMessageError &e) {
        raised = e.message();
    }
    // When nothing was thrown, raised is a null string, which compares equal to the empty one in
    // the rows that must pass.
    QCOMPARE(raised, error);
    // Validate() only checks: empty entries are passed over but stay in the list.
    QCOMPARE(message.Recipients().Count(), to.size());
}

void TestMimeWriter::mailboxForms_data()
{
    // Each address is tried as sender, To, CC and BCC; error is the whole text, empty when it must pass.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    // Only the row's name is cut to 60 characters. The expected error holds the complete address,
    // however long it is.
    auto refused = [](const QString &address) {
        QTest::newRow(qPrintable(QStringLiteral("refused: ") + address.left(60)))
            << address << QStringLiteral("The address \"%1\" is not a valid mailbox").arg(address);
    };
    auto passes = [](const QString &address) {
        QTest::newRow(qPrintable(QStringLiteral("passes: ") + address.left(60))) << address << QString();
    };
    // 63 + 1 + 63 + 1 + 61 = 189. With a local part of 64 and the "@" this gives the longest
    // address allowed, 254; the comparison below guards the sum against a later change.
    const QString domain189 = QString(63, u'd') + u'.' + QString(63, u'e') + u'.' + QString(61, u'f');
    const QString exactly254 = QString(64, u'l') + u'@' + domain189;
    QCOMPARE(exactly254.size(), 254);

    // A second recipient, ESMTP parameters, blanks and a second "@" travel no more.
    refused(QStringLiteral("victim@example.org>, \"Boss\" <evil@attacker.example"));
    refused(QStringLiteral("x@example.org> NOTIFY=SUCCESS"));
    refused(QStringLiteral("h 10@example.org"));
    refused(QStringLiteral("a@b@c"));
    refused(QStringLiteral("<tom@example.org>"));
    refused(QStringLiteral(" tom@example.org"));
    // This comes to 255 characters, one too many, and its first domain label has grown to 64.
    refused(QString(64, u'l') + QStringLiteral("@d") + domain189);
    refused(QString(60, u'l') + QStringLiteral("@example.") + QString(64, u'd'));
    // Non-ASCII local parts (for SMTPUTF8) pass; not so the characters no address may hold.
    refused(QStringLiteral("j\u00fcrgen\u2028@example.org"));
    refused(QStringLiteral("j\u00fcrgen\u200e@example.org"));
    refused(QStringLiteral("j\u00fcrgen\u00a0@example.org"));
    refused(QStringLiteral("j\u00fcrgen\u3000@example.org"));
    refused(QStringLiteral("j\u00fcrgen\ue000@example.org"));
    refused(QStringLiteral("j\u00fcrgen") + QChar(0xd800) + QStringLiteral("@example.org"));
    // The full-width sign looks like "@" but is another character, so this address has no "@" at
    // all.
    refused(QStringLiteral("j\u00fcrgen\uff20example.org"));
    refused(QStringLiteral("j\u00fcrgen@b\u00fc cher.example"));
    refused(QStringLiteral("j\u00fcrgen@b\u00fccher.example\u202e"));
    refused(QStringLiteral("\u00fc\u00fc@example.org> NOTIFY=SUCCESS"));
    // 190 characters, but 256 octets of UTF-8.
    refused(QString(64, u'\u00fc') + u'@' + QString(63, u'd') + u'.' + QString(63, u'e'));
    refused(QStringLiteral("tom@example.org\u00a0"));
    refused(QString());
    refused(QStringLiteral("tom"));
    refused(QStringLiteral("@example.org"));
    refused(QStringLiteral("tom@"));
    refused(QStringLiteral(".tom@example.org"));
    refused(QStringLiteral("tom.@example.org"));
    refused(QStringLiteral("a..b@example.org"));
    refused(QStringLiteral("tom@example.org."));
    refused(QStringLiteral("tom@example..org"));
    refused(QStringLiteral("tom@-example.org"));
    refused(QStringLiteral("tom@example-.org"));
    refused(QStringLiteral("tom@exa_mple.org"));
    // Three faults of quoting: a string that is not closed, a quote inside without a backslash,
    // and a backslash that escapes the closing quote so that the string runs on.
    refused(QStringLiteral("\"tom@example.org"));
    refused(QStringLiteral("\"to\"m\"@example.org"));
    refused(QStringLiteral("\"tom\\\"@example.org"));
    // Address literals need four numbers up to 255, both brackets and, for IPv6, the tag. A zone
    // such as "%eth0", a third colon in a row, an IPv4 address under the IPv6 tag and an unknown
    // tag are refused.
    refused(QStringLiteral("tom@[192.0.2.256]"));
    refused(QStringLiteral("tom@[192.0.2]"));
    refused(QStringLiteral("tom@[192.0.2.1"));
    refused(QStringLiteral("tom@[IPv6:2001:db8::1%eth0]"));
    refused(QStringLiteral("tom@[IPv6:2001:db8:::1]"));
    refused(QStringLiteral("tom@[IPv6:192.0.2.1]"));
    refused(QStringLiteral("tom@[2001:db8::1]"));
    refused(QStringLiteral("tom@[x-tag:anything]"));
    // Control characters keep their own text, C1 controls included.
    QTest::newRow("C1 control (NEL)") << QStringLiteral("tom\u0085@example.org")
                                      << QStringLiteral("The address \"tom\\x85@example.org\" holds a control character");
    QTest::newRow("DEL") << QStringLiteral("tom\u007f@example.org")
                         << QStringLiteral("The address \"tom\\x7f@example.org\" holds a control character");

    passes(QStringLiteral("tom.meier@example.org"));
    passes(QStringLiteral("a@x"));
    passes(QStringLiteral("first.last+tag@sub-domain.example.org"));
    passes(QStringLiteral("o'brien@example.ie"));
    passes(QStringLiteral("x!#$%&'*/=?^_`{|}~-@example.org"));
    passes(QStringLiteral("Tom.Meier@Example.ORG"));
    passes(QStringLiteral("user@123.example"));
    passes(QStringLiteral("user@a-b--c.example"));
    // Inside quotes a blank, an "@" and an escaped quote or backslash are allowed, and the string
    // may even be empty. The same characters without quotes are refused above.
    passes(QStringLiteral("\"h 10\"@example.org"));
    passes(QStringLiteral("\"a@b\"@example.org"));
    passes(QStringLiteral("\"quote\\\"d and \\\\\"@example.org"));
    passes(QStringLiteral("\"\"@example.org"));
    passes(QStringLiteral("tom@[192.0.2.1]"));
    passes(QStringLiteral("tom@[IPv6:2001:db8::1]"));
    // The tag is recognised in small letters as well.
    passes(QStringLiteral("tom@[ipv6:::1]"));
    passes(QStringLiteral("tom@[IPv6:::ffff:192.0.2.1]"));
    passes(exactly254);
    passes(QStringLiteral("j\u00fcrgen@example.org"));
    passes(QStringLiteral("\u7528\u6237.\u00e9l\u00e8ve@example.org"));
    // A local part of 100 characters passes, so 64 is no limit for it here. The label of 63 is the
    // longest allowed, one below the refused row above.
    passes(QString(100, u'l') + QStringLiteral("@example.") + QString(63, u'd'));
}

void TestMimeWriter::mailboxForms()
{
    QFETCH(QString, address);
    QFETCH(QString, error);
    // The other addresses are valid in each round, so only the one under test can cause an error,
    // and no role may be left out of the check.
    for (int role = 0; role < 4; ++role) {
        MailMessage message;
        message.Sender().SetAddress(role == 0 ? address : QStringLiteral("anna@example.com"));
        message.Recipients().AddAddress(role == 1 ? address : QStringLiteral("tom@example.org"), QStringLiteral("Tom"));
        if (role == 2)
            message.CC().AddAddress(address, QString());
        if (role == 3)
            message.BCC().AddAddress(address, QString());
        QString raised;
        try {
            message.Validate();
        } catch (const EMessageError &e) {
            raised = e.message();
        }
        // An empty sender, or an empty only recipient, has a check of its own, made first.
        QString expected = error;
        // As CC or BCC an empty address has no such check and gets the ordinary mailbox text from
        // the table.
        if (address.isEmpty() && role == 0)
            expected = QStringLiteral("The address of sender is required");
        else if (address.isEmpty() && role == 1)
            expected = QStringLiteral("At least one Recipient of CC must be entered");
        // All four roles share one row, so the failure text has to say which of them it was.
        QVERIFY2(raised == expected, qPrintable(QStringLiteral("role %1: %2").arg(role).arg(raised)));
    }
}

void TestMimeWriter::attachmentCharset_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("typeLine");
    // The charset is named when the content is valid UTF-8 and goes beyond ASCII. The rows below
    // take away one of these conditions at a time.
    const QByteArray utf8 = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln\r\n").toUtf8();
    QTest::newRow("utf-8 text") << "notes.txt" << QString() << utf8
                                << QByteArray("Content-Type: text/plain; charset=\"utf-8\"; name=\"notes.txt\"");
    QTest::newRow("ascii text as before") << "notes.txt" << QString() << QByteArray("plain words\r\n")
                                          << QByteArray("Content-Type: text/plain; name=\"notes.txt\"");
    QTest::newRow("empty text") << "notes.txt" << QString() << QByteArray()
                                << QByteArray("Content-Type: text/plain; name=\"notes.txt\"");
    // The literal is split because "\xDFe" would be read as a single, longer hex escape.
    QTest::newRow("latin-1 bytes are no utf-8") << "notes.txt" << QString() << QByteArray("Gr\xFC\xDF" "e\r\n")
                                                << QByteArray("Content-Type: text/plain; name=\"notes.txt\"");
    // The first three octets are "G", "r" and C3, the first half of the two-octet umlaut. An
    // incomplete sequence does not count as UTF-8.
    QTest::newRow("cut utf-8 sequence") << "notes.txt" << QString() << utf8.left(3)
                                        << QByteArray("Content-Type: text/plain; name=\"notes.txt\"");
    QTest::newRow("html") << "page.htm" << QString() << "<p>" + utf8 + "</p>"
                          << QByteArray("Content-Type: text/html; charset=\"utf-8\"; name=\"page.htm\"");
    QTest::newRow("not text") << "prices.pdf" << QString() << utf8
                              << QByteArray("Content-Type: application/pdf; name=\"prices.pdf\"");
    // A charset set by the caller is kept, even though the content is valid UTF-8, and no second
    // one is added.
    QTest::newRow("charset already named") << "notes.txt" << QStringLiteral("text/plain; charset=windows-1252") << utf8
                                           << QByteArray("Content-Type: text/plain; charset=windows-1252; name=\"notes.txt\"");
    // The line ends at the semicolon: a name outside ASCII does not stand on the same line as the
    // type.
    QTest::newRow("name outside ascii") << QStringLiteral("Gr\u00fc\u00dfe.txt") << QString() << utf8
                                        << QByteArray("Content-Type: text/plain; charset=\"utf-8\";");
    QTest::newRow("alternative part") << "_alt.htm" << QString() << "<p>" + utf8 + "</p>"
                                      << QByteArray("Content-Type: text/html; charset=\"utf-8\"");
}

void TestMimeWriter::attachmentCharset()
{
    QFETCH(QString, path);
    QFETCH(QString, contentType);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, typeLine);
    auto message = MailTestCases::workedExample();
    message->Attachments().Clear();
    message->Attachments().Add(attachment(path, content));
    // An empty entry in the table means that the type is left to be found from the file name.
    if (!contentType.isEmpty())
        message->Attachments().Item(0).SetContentType(contentType);
    const QByteArrayList lines = linesOf(written(*message));
    // On failure the whole message is shown, since a missing line alone would not tell what was
    // written instead.
    QVERIFY2(lines.contains(typeLine), lines.join("\n").constData());
    // The answer follows the content when it changes.
    message->Attachments().Item(0).SetData("ascii again");
    QVERIFY(!linesOf(written(*message)).join("\n").contains("charset=\"utf-8\"; name"));
}

// Supplies a main() without a GUI, which nothing here needs. The .moc file follows because a
// Q_OBJECT class declared in a .cpp file needs its generated code included after the class.
QTEST_GUILESS_MAIN(TestMimeWriter)
#include "test_mime_writer.moc"
