// Every message the writer produces here is read back by Python's email package
// (tests/mail/mime_check.py), an independent MIME parser.
#include "MailTestCases.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace MailTestCases;

namespace {

// Collects the cases for one checker run. A case is a pair of files with the same base name: the
// message as written (.eml) and what a reader must find in it (.json). The folder is deleted with
// this object unless the environment variable below is set, so the checker has to run while the
// object lives.
class CaseFolder
{
public:
    // LETTROVIA_KEEP_MAIL_CASES=1 keeps the folder for a closer look.
    CaseFolder() { m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("LETTROVIA_KEEP_MAIL_CASES")); }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    // An expectation passed in is used whole; nothing is merged into it. A caller that wants to
    // change one detail therefore starts from expectationOf(message), as the tests below do.
    void add(const QString &name, MailMessage &message, QJsonObject expectation = {})
    {
        if (expectation.isEmpty())
            expectation = expectationOf(message);
        const QByteArray raw = written(message);
        writeFile(name + QStringLiteral(".eml"), raw);
        writeFile(name + QStringLiteral(".json"), QJsonDocument(expectation).toJson());
        ++m_count;
    }
    // Used twice: checkFolder compares it with the checker's own total, and a test builds distinct
    // case names from it.
    int count() const { return m_count; }

private:
    // QVERIFY and QCOMPARE return from this helper only. After a failed write the test is marked
    // as failed, but add and its caller go on.
    void writeFile(const QString &name, const QByteArray &data)
    {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(data), data.size());
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

// Random test content; the seed is fixed so that a failure can be repeated.
class Generator
{
public:
    // Every value comes from this one generator, so adding, removing or moving a single draw
    // changes all the messages that follow it.
    explicit Generator(quint32 seed) : m_random(seed) {}

    // Gives 0 to n - 1, so n must be at least 1. With it, chance(30) is true for the 30 values 0
    // to 29 out of 100.
    int below(int n) { return int(m_random.bounded(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QString word()
    {
        // The words mix characters from Latin-1, from beyond it and from outside the 16-bit range,
        // where one character takes two UTF-16 units. "=" and "%" and the tab test the encoders.
        static const QStringList words = {
            QStringLiteral("price"), QStringLiteral("offer"), QStringLiteral("Gr\u00fc\u00dfe"), QStringLiteral("K\u00f6ln"),
            QStringLiteral("\u20ac"), QStringLiteral("\u65e5\u672c"), QStringLiteral("\U0001F600"), QStringLiteral("na\u00efve"),
            QStringLiteral("a=b"), QStringLiteral("tab\there"), QStringLiteral("x"), QStringLiteral("Hello"),
            QStringLiteral("\u0161\u010d\u0159"), QStringLiteral("\u00e9t\u00e9"), QStringLiteral("100%"), QStringLiteral("end.")};
        static const QStringList ascii = {QStringLiteral("price"), QStringLiteral("offer"), QStringLiteral("list"),
                                          QStringLiteral("Hello"), QStringLiteral("a=b"), QStringLiteral("x"),
                                          QStringLiteral("100%"), QStringLiteral("end.")};
        // The size comes from the list itself, so words can be added without touching this line. A
        // message that is not limited to ASCII may still draw ASCII words only.
        return m_asciiOnly ? ascii.at(below(int(ascii.size()))) : words.at(below(int(words.size())));
    }

    QString words(int count)
    {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << word();
        return parts.join(u' ');
    }

    // Cases 0 to 5 come up once in eight draws each, and the default takes the other two. The dot
    // cases matter because SMTP ends a message at a line holding a single dot, and blanks at a
    // line end need care in quoted-printable.
    QString bodyLine()
    {
        switch (below(8)) {
        case 0: return QString();
        case 1: return QStringLiteral(".");
        case 2: return u'.' + words(1 + below(5));
        case 3: return words(40 + below(60));                      // long line
        case 4: return QString(60 + below(300), u'x');              // long line without blanks
        case 5: return words(1 + below(8)) + QStringLiteral("  ");  // trailing blanks
        default: return words(1 + below(12));
        }
    }

    // The comma and the quotes have a meaning of their own in an address header, so a writer that
    // does not quote such names would split or garble them.
    QString name()
    {
        switch (below(5)) {
        case 0: return QString();
        case 1: return QStringLiteral("Meier, Tom");
        case 2: return QStringLiteral("Dr. Eva \"Evi\" Berg");
        default: return words(1 + below(4));
        }
    }

    // Both numbers consist of digits only, so the first one put in cannot be mistaken for the
    // second placeholder.
    QString address() { return QStringLiteral("user%1@example%2.org").arg(below(100000)).arg(below(10)); }

    // Draws from all 256 byte values, including NUL, CR and LF, so the content survives only if it
    // is carried as binary data. A size of 0 gives an empty array.
    QByteArray bytes(int size)
    {
        QByteArray data(size, '\0');
        for (char &c : data)
            c = char(below(256));
        return data;
    }

    // Gives 0 to 29 lines in UTF-8, each ended by CR LF. With 0 lines the attachment is empty.
    QByteArray text()
    {
        QByteArray data;
        const int lines = below(30);
        for (int i = 0; i < lines; ++i)
            data += bodyLine().toUtf8() + "\r\n";
        return data;
    }

    // Acts on word and on whatever is built from it, but not on bytes. It stays set until the next
    // call, which is why randomMessage sets it anew for each message.
    void setAsciiOnly(bool on) { m_asciiOnly = on; }

private:
    QRandomGenerator m_random;
    bool m_asciiOnly = false;
};

// Draws one message in which nearly every part may be missing: recipients, copies, subject, body
// and attachments. The sender's address is always set, while the sender's name may be empty.
std::unique_ptr<MailMessage> randomMessage(Generator &g)
{
    auto m = std::make_unique<MailMessage>();
    g.setAsciiOnly(g.chance(40));
    m->Sender().SetName(g.name());
    m->Sender().SetAddress(g.address());
    const int recipients = g.below(4);
    for (int i = 0; i < recipients; ++i)
        m->Recipients().AddAddress(g.address(), g.name());
    for (int i = g.below(3); i > 0; --i)
        m->CC().AddAddress(g.address(), g.name());
    if (g.chance(30))
        m->BCC().AddAddress(g.address(), g.name());
    // One subject in five may run to 60 words, long enough to need folding; the others have at
    // most 8.
    if (g.chance(90))
        m->SetSubject(g.words(1 + g.below(g.chance(20) ? 60 : 8)));
    m->SetCharSet(g.chance(30) ? csISO8859 : csUSASCII);
    // The cast relies on 0, 1 and 2 being valid priorities.
    m->SetPriority(MessagePriority(g.below(3)));
    m->SetReturnReceipt(g.chance(20));
    if (g.chance(30))
        m->Headers() << QStringLiteral("X-Mailer: Lettrovia") << QStringLiteral("Date: Mon, 1 Jul 2024 10:00:00 +0200");
    if (g.chance(85)) {
        for (int i = 1 + g.below(10); i > 0; --i)
            m->Body() << g.bodyLine();
    }
    // Base64 turns 57 bytes into a full line of 76 characters. The sizes sit on 1, 2 and 20 such
    // lines (57, 114, 1140) and one byte to either side, while 0 to 3 cover the empty file and the
    // padding. Both below(13) calls must follow the length of this table.
    static const int sizes[] = {0, 1, 2, 3, 56, 57, 58, 113, 114, 115, 1139, 1140, 1141};
    for (int i = g.below(4); i > 0; --i) {
        switch (g.below(5)) {
        case 0:
            m->Attachments().Add(attachment(QStringLiteral("_alt.htm"), "<p>" + g.text() + "</p>\r\n"));
            break;
        case 1:
            m->Attachments().Add(attachment(QStringLiteral("notes %1.txt").arg(g.word()), g.text()));
            break;
        case 2:
            m->Attachments().Add(attachment(QStringLiteral("D:\\Daten\\%1.pdf").arg(g.words(1 + g.below(6))),
                                            g.bytes(sizes[g.below(13)])));
            break;
        default:
            // Adding whole lines keeps the remainder: 58 + 57 * 2 = 172 bytes are three full lines
            // and one byte over.
            m->Attachments().Add(attachment(QStringLiteral("data%1.bin").arg(i), g.bytes(sizes[g.below(13)] + 57 * g.below(40))));
            break;
        }
    }
    // The start lies between 10000000 and 89999999, so it has eight digits. As it is drawn from
    // the same generator, boundaries repeat along with the rest of the message.
    m->SetBoundaryGenerator(fixedBoundaries(10000000 + quint32(g.below(80000000))));
    return m;
}

// Runs mime_check.py over the folder; every message must pass.
void checkFolder(const CaseFolder &folder)
{
    const QString python = qEnvironmentVariable("LETTROVIA_PYTHON3", QStringLiteral("python3"));
    const QString checker = TestSupport::sourceDir() + QStringLiteral("/tests/mail/mime_check.py");
    QProcess process;
    // Merged channels put a Python traceback from stderr into the output that is shown on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python, {checker, folder.path()});
    // The limit is four minutes. The call also returns false when the interpreter could not be
    // started, so this message covers that case too.
    QVERIFY2(process.waitForFinished(240000), "the checker did not finish");
    const QByteArray output = process.readAll();
    // An exit code means something only after a normal exit, so the status is tested first.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
    // Exit code 0 alone would also pass if the checker had found no cases, so its total is
    // compared with the number added.
    QVERIFY(output.contains(QByteArray::number(folder.count()) + " messages, 0 failed"));
}

// Needs an expectation with at least one attachment; for an empty list it gives an empty object.
QJsonObject firstAttachment(const QJsonObject &expectation)
{
    return expectation.value(QStringLiteral("attachments")).toArray().at(0).toObject();
}

QJsonObject withFirstAttachment(QJsonObject expectation, const QJsonObject &attachment)
{
    // JSON values are copies, so the changed array has to be put back into the expectation;
    // changing it here would otherwise have no effect on the result.
    QJsonArray attachments = expectation.value(QStringLiteral("attachments")).toArray();
    attachments[0] = attachment;
    expectation[QStringLiteral("attachments")] = attachments;
    return expectation;
}

} // namespace

// Both tests fill a CaseFolder first and run the checker once at the end, so a failure there is
// reported for the whole set.
class TestMimePython : public QObject
{
    Q_OBJECT
private slots:
    void everyMessageParses();
    void hostileValuesParse();
};

void TestMimePython::everyMessageParses()
{
    CaseFolder folder;
    QVERIFY(folder.isValid());
    qInfo("cases in %s", qPrintable(folder.path()));

    for (const LayoutCase &layout : layoutCases()) {
        auto message = layout.build();
        folder.add(QStringLiteral("layout_") + layout.name, *message);
    }

    // Hostile header values: no line break inside them may start a header line.
    const QStringList breaks = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0))};
    // Numbers the cases from 0 to 23, four kinds of break times six fields. In a case name the
    // second number is the field, so hostile_6_0 is the sender's name with the second kind of
    // break.
    int hostile = 0;
    for (const QString &brk : breaks) {
        // The single break tries to start a header line, and the double one tries to end the
        // headers so that "body" would begin the text.
        const QString evil = QStringLiteral("x") + brk + QStringLiteral("X-Injected: yes") + brk + brk + QStringLiteral("body");
        for (int field = 0; field < 6; ++field) {
            auto m = workedExample();
            // Gives case 2 a copy recipient to rename.
            m->CC().AddAddress(QStringLiteral("cc@example.org"), QStringLiteral("Cc Person"));
            switch (field) {
            case 0: m->Sender().SetName(evil); break;
            case 1: m->Recipients().Item(0).SetName(evil); break;
            case 2: m->CC().Item(0).SetName(evil); break;
            case 3: m->SetSubject(evil); break;
            case 4: m->Attachments().Item(0).SetFileName(QStringLiteral("D:\\") + evil + QStringLiteral(".pdf")); break;
            case 5: m->Headers() << QStringLiteral("X-Note: ") + evil; break;
            }
            // Taken after the field has been changed, so the checker also compares the changed
            // value and not just the absence of the extra header.
            QJsonObject expectation = expectationOf(*m);
            expectation[QStringLiteral("forbidden_headers")] = QJsonArray{QStringLiteral("X-Injected")};
            folder.add(QStringLiteral("hostile_%1_%2").arg(hostile++).arg(field), *m, expectation);
        }
    }

    Generator generator(20240701);
    for (int i = 0; i < 300; ++i) {
        // The generator runs on from message to message. To get random_150 again, the 150 before
        // it must be drawn too.
        auto message = randomMessage(generator);
        folder.add(QStringLiteral("random_%1").arg(i, 3, 10, QLatin1Char('0')), *message);
    }

    checkFolder(folder);
}

// The cases share one pattern: take the expected entry of the first attachment, overwrite the
// details this case is about, and put it back into the full expectation.
void TestMimePython::hostileValuesParse()
{
    // Values a database row can carry, each message with what a reader must find in it.
    CaseFolder folder;
    QVERIFY(folder.isValid());
    qInfo("cases in %s", qPrintable(folder.path()));
    const QByteArray utf8Text = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln\r\nzweite Zeile\r\n").toUtf8();
    const QString shownText = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln\nzweite Zeile");

    for (const bool withBody : {true, false}) {
        // Text attachments in UTF-8 name their charset, so that "\u00e4" does not show as "\u00c3\u00a4".
        auto m = workedExample();
        // Without a body the text file is the only content, so its charset has to be named in the
        // header of the message itself and not in that of a part.
        if (!withBody)
            m->SetBody({});
        m->Attachments().Clear();
        m->Attachments().Add(attachment(QStringLiteral("notes.txt"), utf8Text));
        QJsonObject entry = firstAttachment(expectationOf(*m));
        entry[QStringLiteral("charset")] = QStringLiteral("utf-8");
        // The expected text has plain LF between the lines and none at the end, although the
        // attachment holds CR LF after both.
        entry[QStringLiteral("text_content")] = shownText;
        folder.add(withBody ? QStringLiteral("utf8_text_attachment") : QStringLiteral("utf8_text_only"), *m,
                   withFirstAttachment(expectationOf(*m), entry));
    }
    {
        auto m = workedExample();
        m->Attachments().Clear();
        m->Attachments().Add(attachment(QStringLiteral("notes.txt"), "plain words\r\n"));
        QJsonObject entry = firstAttachment(expectationOf(*m));
        // For pure ASCII text the charset is expected as null, in contrast to the UTF-8 cases
        // above.
        entry[QStringLiteral("charset")] = QJsonValue::Null;
        entry[QStringLiteral("text_content")] = QStringLiteral("plain words");
        folder.add(QStringLiteral("ascii_text_attachment"), *m, withFirstAttachment(expectationOf(*m), entry));
    }
    {
        // A control character in a name: no crash, the name shown cleaned, the type from its extension.
        auto m = workedExample();
        m->Attachments().Item(0).SetFileName(QStringLiteral("D:\\inv") + QChar(0) + QStringLiteral("oice\x1b[31m.pdf"));
        QJsonObject entry = firstAttachment(expectationOf(*m));
        entry[QStringLiteral("content_type")] = QStringLiteral("application/pdf");
        // The folder is gone, and the NUL and the ESC have each become one blank. The printable
        // "[31m" stays.
        entry[QStringLiteral("filename")] = QStringLiteral("inv oice [31m.pdf");
        folder.add(QStringLiteral("control_in_file_name"), *m, withFirstAttachment(expectationOf(*m), entry));
    }
    for (const QString &name : {QStringLiteral("=?utf-8?B?aW52b2ljZS5leGU=?= .pdf"), QStringLiteral("invoice.exe =?x?= .pdf"),
                                QStringLiteral("a=?b.pdf")}) {
        // Read back as written, not decoded as an encoded word.
        auto m = workedExample();
        m->Attachments().Item(0).SetFileName(name);
        QJsonObject entry = firstAttachment(expectationOf(*m));
        entry[QStringLiteral("filename")] = name;
        // The count grows with every add, so the three names end in 4, 5 and 6 and do not
        // overwrite each other.
        folder.add(QStringLiteral("encoded_word_name_%1").arg(folder.count()), *m,
                   withFirstAttachment(expectationOf(*m), entry));
    }
    {
        // A value that holds the first boundary the generator will offer, as a whole forged part.
        auto m = workedExample();
        // The number occurs in the middle of a line, as a delimiter line and as a closing line.
        // The body must come back whole, so the writer has to pick a boundary that does not occur
        // in it.
        m->SetBody({QStringLiteral("Dear --40718263"), QStringLiteral("--40718263"), QStringLiteral("Content-Type: text/html"),
                    QString(), QStringLiteral("<b>forged</b>"), QStringLiteral("--40718263--"), QStringLiteral("end")});
        folder.add(QStringLiteral("boundary_line_in_body"), *m);
        auto alternative = workedExample();
        // One number is in the body and the other in the HTML part, so a search through only one
        // of them would miss a clash. The new file name makes the message multipart/alternative.
        alternative->SetBody({QStringLiteral("--40718264"), QStringLiteral("Content-Type: text/plain"), QString(), QStringLiteral("x")});
        alternative->Attachments().Item(0).SetFileName(QStringLiteral("_alt.htm"));
        alternative->Attachments().Item(0).SetData("<p>--40718263</p>\r\n--40718263\r\n");
        folder.add(QStringLiteral("boundary_lines_in_alternative"), *alternative);
    }
    {
        // A mail file that is no 7-bit mail (NUL, 8-bit bytes) goes as octets in Base64, byte for
        // byte; one that is stays a message/rfc822 part.
        const QByteArray raw("From: x@example.com\r\nSubject: caf\xc3\xa9\r\n\r\nnul \0 and \xff\xfe here\r\n", 58);
        // Both files have the same name, so the content alone must decide between the two forms.
        // The length 58 given for raw counts its NUL, which would otherwise cut the text short.
        for (const bool sevenBit : {false, true}) {
            auto m = workedExample();
            m->Attachments().Clear();
            m->Attachments().Add(attachment(QStringLiteral("forward.eml"), sevenBit ? QByteArray("Subject: old\r\n\r\nold text\r\n") : raw));
            QJsonObject entry = firstAttachment(expectationOf(*m));
            entry[QStringLiteral("content_type")] = sevenBit ? QStringLiteral("message/rfc822") : QStringLiteral("application/octet-stream");
            entry[QStringLiteral("encoding")] = sevenBit ? QStringLiteral("7bit") : QStringLiteral("base64");
            // Python's parser turns a message/rfc822 part into a nested message, so there is no
            // plain content to compare.
            if (sevenBit)
                entry[QStringLiteral("skip_content")] = true;
            folder.add(sevenBit ? QStringLiteral("seven_bit_mail_file") : QStringLiteral("eight_bit_mail_file"), *m,
                       withFirstAttachment(expectationOf(*m), entry));
        }
    }
    {
        // NUL and terminal escape sequences never travel as 7bit.
        auto m = workedExample();
        // All of these characters are below 0x80, so a test for 8-bit bytes alone would let the
        // body go as 7bit. The lines cover ESC, BEL, NUL and DEL.
        m->SetBody({QStringLiteral("clear \x1b[2J\x1b]0;title\x07 screen"), QStringLiteral("nul ") + QChar(0) + QStringLiteral(" here"),
                    QStringLiteral("del \x7f")});
        QJsonObject expectation = expectationOf(*m);
        expectation[QStringLiteral("body_encoding")] = QStringLiteral("quoted-printable");
        folder.add(QStringLiteral("controls_in_body"), *m, expectation);
    }
    checkFolder(folder);
}

QTEST_GUILESS_MAIN(TestMimePython)
#include "test_mime_python.moc"
