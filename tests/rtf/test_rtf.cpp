// The RTF reader and writer and the mail-text file helper, against the real fixture files
// and Debian's unrtf as an independent reader.
#include "TestSupport.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "core/rtf/RtfReader.h"
#include "core/rtf/RtfWriter.h"
#include "core/platform/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

namespace {

QString mailtextDir()
{
    return TestSupport::fixturesDir() + QStringLiteral("/mailtext/");
}

// A fixture that cannot be read ends the whole test program through qFatal(), instead of passing
// on empty bytes that would look like an empty letter.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Paragraphs with white space runs collapsed (tab stops and list indents may differ).
QStringList paragraphs(QString text)
{
    // Gives one entry per line. "a \t b\r\n\r\n" becomes the single entry "a b": the run of white
    // space is one blank, and the empty entries at the end are dropped, so a different number of
    // final line ends makes no difference.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        out << line.simplified();
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Calls the RTF reader itself, without the look at the content by which MailTextFile tells RTF
// from plain text, so cut or broken bytes are read as RTF too.
QString plainOf(const QByteArray &rtf)
{
    QTextDocument document;
    RtfReader::read(rtf, document);
    return MailTextFile::plainText(document);
}

// The fragment that holds the text, and its block.
bool findFragment(const QTextDocument &document, const QString &text, QTextFragment *fragment, QTextBlock *block)
{
    // Takes the first fragment that holds the whole text. A text that runs over a change of format
    // is spread over two fragments and is not found, and then the two results stay as they were.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(text)) {
                *fragment = it.fragment();
                *block = b;
                return true;
            }
        }
    }
    return false;
}

QString familyOf(const QTextCharFormat &format)
{
    return format.fontFamilies().toStringList().value(0);
}

// A piece of text of one look, reduced to the formats that are compared after a round trip. Size 0
// means that no size is set, and an empty colour name that no brush is set.
struct Run
{
    QString text;
    QString family;
    double size;
    bool bold, italic, underline, strike;
    QString foreground, background;
    int alignment;
    // The text counts as well, which is why runsOf() gives both runs the same text when it wants
    // to compare only their formats.
    bool operator==(const Run &o) const
    {
        return text == o.text && family == o.family && size == o.size && bold == o.bold && italic == o.italic
            && underline == o.underline && strike == o.strike && foreground == o.foreground
            && background == o.background && alignment == o.alignment;
    }
};

// Every character of the document with the formats the writer keeps, merged into runs.
QList<Run> runsOf(const QTextDocument &document)
{
    QList<Run> runs;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const int alignment = int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // The weight is reduced to bold or not, with DemiBold and up as bold, since RTF's \b
            // knows only on and off.
            Run r{it.fragment().text(), familyOf(f), f.fontPointSize(), f.fontWeight() >= QFont::DemiBold,
                  f.fontItalic(), f.fontUnderline(), f.fontStrikeOut(),
                  f.foreground().style() == Qt::NoBrush ? QString() : f.foreground().color().name(),
                  f.background().style() == Qt::NoBrush ? QString() : f.background().color().name(), alignment};
            if (!runs.isEmpty()) {
                // Fragments next to each other are joined if they look the same, because a
                // document may keep them apart for a property that is not compared. "ab" and "cd",
                // both bold, count as the run "abcd".
                Run last = runs.last();
                last.text = r.text;
                if (last == r) {
                    runs.last().text += r.text;
                    continue;
                }
            }
            runs << r;
        }
        // Stands for the end of the paragraph with its alignment, so that an empty paragraph
        // leaves a trace in the list too.
        runs << Run{QStringLiteral("\n"), {}, 0, false, false, false, false, {}, {}, alignment};
    }
    return runs;
}

// Writes each run as one text, so that a failed QCOMPARE can show where the lists differ. A bold,
// centred fett without family and size gives [fett||0|b|||a4], 4 being the value of
// Qt::AlignHCenter.
QStringList describe(const QList<Run> &runs)
{
    QStringList parts;
    for (const Run &r : runs)
        parts << QStringLiteral("[%1|%2|%3|%4%5%6%7|%8|%9|a%10]")
                     .arg(r.text, r.family)
                     .arg(r.size)
                     .arg(r.bold ? QStringLiteral("b") : QString(), r.italic ? QStringLiteral("i") : QString(),
                          r.underline ? QStringLiteral("u") : QString(), r.strike ? QStringLiteral("s") : QString(),
                          r.foreground, r.background)
                     .arg(r.alignment);
    return parts;
}

// unrtf's reading of an RTF file as plain text (its HTML output decoded by Qt).
QString unrtfPlainText(const QString &rtfPath)
{
    // If unrtf is missing or fails, the answer is a text that says so; the comparison then fails
    // and shows the reason.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        return QStringLiteral("<unrtf is not installed>");
    // unrtf writes the document's pictures into its working folder.
    QTemporaryDir pictures;
    QProcess process;
    process.setWorkingDirectory(pictures.path());
    // The path is made absolute because the process runs in the temporary folder, from which a
    // relative path would lead elsewhere.
    process.start(unrtf, {QStringLiteral("--html"), QFileInfo(rtfPath).absoluteFilePath()});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<unrtf failed>");
    QTextDocument html;
    html.setHtml(QString::fromUtf8(process.readAllStandardOutput()));
    // A picture is no text.
    return html.toPlainText().remove(QChar::ObjectReplacementCharacter);
}

} // namespace

// QtTest runs the private slots in the order declared here; a slot named after another with _data
// fills that one's table before it runs. The bodies of the last two stand after QTEST_MAIN.
class TestRtf : public QObject
{
    Q_OBJECT

private slots:
    void fixturePlainText_data();
    void fixturePlainText();
    void fixtureFormatting_data();
    void fixtureFormatting();
    void tableAndPictureOfWord();
    void readerRules_data();
    void readerRules();
    void hostileInput_data();
    void hostileInput();
    void truncatedFixturesLoadWhatTheyCan();
    void regressionInputs();
    void writerRoundTrip();
    void fixturesRoundTrip_data();
    void fixturesRoundTrip();
    void unrtfReadsWriterOutput_data();
    void unrtfReadsWriterOutput();
    void contentDecidesRtf_data();
    void contentDecidesRtf();
    void loadFailureKeepsDocument();
    void saveIsAtomicAndAlwaysRtf();
    void plainTextRoundTrip();
    void htmlLetterPicturesGoIntoTheRtf_data();
    void htmlLetterPicturesGoIntoTheRtf();
};

void TestRtf::fixturePlainText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    for (const char *name : {"letter_writer", "note_pandoc", "richedit_1252", "table_picture_word"}) {
        const QString base = mailtextDir() + QString::fromLatin1(name);
        QTest::newRow(name) << base + QStringLiteral(".rtf")
                            << QString::fromUtf8(readAll(base + QStringLiteral(".expected.txt")));
    }
    QTest::newRow("plain_utf8") << mailtextDir() + QStringLiteral("plain_utf8.txt")
                                << QStringLiteral("Hallo %%FIRSTNAME%% %%NAME%%,\n\nGrüße aus München € 12,50 – "
                                                  "Ελληνικά.\n");
    // Nothing tells load() the encoding: it has to be found from the bytes, for this file and the
    // UTF-8 one above alike.
    QTest::newRow("plain_cp1252") << mailtextDir() + QStringLiteral("plain_cp1252.txt")
                                  << QStringLiteral("Hallo %%FIRSTNAME%% %%NAME%%,\n\nGrüße aus München € 12,50.\n");
    // The content counts and not the name, so \par and the braces stay in the text as they are.
    QTest::newRow("plain_named") << mailtextDir() + QStringLiteral("plain_named.rtf")
                                 << QStringLiteral("This file has an .rtf name but {no} RTF content\\par at all.\n");
}

void TestRtf::fixturePlainText()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTextDocument document;
    MailTextFile::load(file, document);
    const QString plain = MailTextFile::plainText(document);
    QCOMPARE(paragraphs(plain), paragraphs(expected));
    // Paragraphs end with CR LF, and there are no bare line feeds.
    QVERIFY(plain.endsWith(QLatin1String("\r\n")));
    QCOMPARE(plain.count(QLatin1Char('\n')), plain.count(QLatin1String("\r\n")));
}

void TestRtf::fixtureFormatting_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    // A check is a key alone or key=value, taken apart in fixtureFormatting(). An empty value
    // after color= asks for text without a foreground of its own.
    QTest::addColumn<QString>("check");
    const QString letter = QStringLiteral("letter_writer.rtf");
    const QString pandoc = QStringLiteral("note_pandoc.rtf");
    const QString richedit = QStringLiteral("richedit_1252.rtf");
    QTest::newRow("writer bold") << letter << QStringLiteral("neues Angebot") << QStringLiteral("bold");
    QTest::newRow("writer italic") << letter << QStringLiteral("Preise") << QStringLiteral("italic");
    QTest::newRow("writer underline") << letter << QStringLiteral("Zentrierter Hinweis") << QStringLiteral("underline");
    QTest::newRow("writer centred") << letter << QStringLiteral("Zentrierter Hinweis") << QStringLiteral("align=center");
    QTest::newRow("writer default font") << letter << QStringLiteral("Sehr geehrte") << QStringLiteral("family=DejaVu Serif");
    QTest::newRow("writer plain run") << letter << QStringLiteral("wir freuen") << QStringLiteral("normal");
    QTest::newRow("pandoc bold") << pandoc << QStringLiteral("short note") << QStringLiteral("bold");
    QTest::newRow("pandoc code font") << pandoc << QStringLiteral("code span") << QStringLiteral("family=Courier");
    QTest::newRow("pandoc body font") << pandoc << QStringLiteral("Kind regards") << QStringLiteral("family=Helvetica");
    QTest::newRow("richedit bold") << richedit << QStringLiteral("Preisliste") << QStringLiteral("bold");
    QTest::newRow("richedit bold off") << richedit << QStringLiteral(" für ") << QStringLiteral("normal");
    QTest::newRow("richedit colour") << richedit << QStringLiteral("März") << QStringLiteral("color=#ff0000");
    QTest::newRow("richedit colour off") << richedit << QStringLiteral(". Bei Fragen") << QStringLiteral("color=");
    QTest::newRow("richedit size") << richedit << QStringLiteral("Sehr geehrte") << QStringLiteral("size=8");
    QTest::newRow("richedit font switch") << richedit << QStringLiteral("Stand:") << QStringLiteral("family=Arial");
    QTest::newRow("richedit size switch") << richedit << QStringLiteral("Stand:") << QStringLiteral("size=10");
    QTest::newRow("richedit italic") << richedit << QStringLiteral("Mit freundlichen") << QStringLiteral("italic");
}

void TestRtf::fixtureFormatting()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, check);
    QTextDocument document;
    MailTextFile::load(mailtextDir() + file, document);
    QTextFragment fragment;
    QTextBlock block;
    QVERIFY2(findFragment(document, text, &fragment, &block), qPrintable(text));
    const QTextCharFormat f = fragment.charFormat();
    // "family=DejaVu Serif" gives the key family and the value DejaVu Serif; "bold" gives the key
    // bold and an empty value.
    const QString key = check.section(QLatin1Char('='), 0, 0);
    const QString value = check.section(QLatin1Char('='), 1);
    if (key == QLatin1String("bold")) {
        QCOMPARE(f.fontWeight(), int(QFont::Bold));
    } else if (key == QLatin1String("italic")) {
        QVERIFY(f.fontItalic());
    } else if (key == QLatin1String("underline")) {
        QVERIFY(f.fontUnderline());
    } else if (key == QLatin1String("normal")) {
        // Only weight, italic and underline are looked at; a run with a colour or a size of its
        // own still counts as normal.
        QVERIFY(f.fontWeight() < QFont::DemiBold && !f.fontItalic() && !f.fontUnderline());
    } else if (key == QLatin1String("family")) {
        QCOMPARE(familyOf(f), value);
    } else if (key == QLatin1String("size")) {
        QCOMPARE(f.fontPointSize(), value.toDouble());
    } else if (key == QLatin1String("color")) {
        QCOMPARE(f.foreground().style() == Qt::NoBrush ? QString() : f.foreground().color().name(), value);
    } else if (key == QLatin1String("align")) {
        QCOMPARE(int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    } else {
        QFAIL("unknown check");
    }
}

// The Word file's table is a QTextTable with its cells, its picture an image resource holding
// the PNG's own bytes; both survive the writer.
void TestRtf::tableAndPictureOfWord()
{
    const QByteArray png = readAll(mailtextDir() + QStringLiteral("table_picture_word.png"));
    QTextDocument loaded;
    MailTextFile::load(mailtextDir() + QStringLiteral("table_picture_word.rtf"), loaded);
    QTextDocument saved;
    // Writes the document out and reads it back, so the loop makes the same checks on the table as
    // loaded and after a round trip.
    RtfReader::read(RtfWriter::write(loaded), saved);
    for (const QTextDocument *document : {&loaded, &saved}) {
        const QList<QTextFrame *> frames = document->rootFrame()->childFrames();
        QCOMPARE(frames.size(), 1);
        const auto *table = qobject_cast<QTextTable *>(frames.first());
        QVERIFY(table);
        QCOMPARE(table->rows(), 3);
        QCOMPARE(table->columns(), 3);
        const auto cellText = [table](int r, int c) {
            // selectedText() separates paragraphs by U+2029, which is how the cell with two
            // paragraphs shows up below. The selection has to stop at lastPosition() to stay
            // inside the cell.
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
            return cursor.selectedText();
        };
        QCOMPARE(cellText(0, 2), QStringLiteral("Preis"));
        QCOMPARE(cellText(1, 0), QStringLiteral("Kaffee \u201CHochland\u201D"));
        QCOMPARE(cellText(2, 1), QStringLiteral("1\u2029zzgl. Versand"));
        QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(table->cellAt(1, 2).firstCursorPosition().block().begin().fragment().charFormat().foreground().color().name(),
                 QStringLiteral("#c00000"));

        QStringList pictures;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isImageFormat())
                    pictures << it.fragment().charFormat().toImageFormat().name();
            }
        }
        QCOMPARE(pictures.size(), 1);
        // The resource holds the file's bytes and not a decoded image; that they equal the PNG
        // means that nothing encoded it anew on the way.
        QCOMPARE(document->resource(QTextDocument::ImageResource, QUrl(pictures.first())).toByteArray(), png);
        // \picwgoal90 twips: 6 pixels.
        QTextCursor find = document->find(QString(QChar::ObjectReplacementCharacter));
        // find() selects the picture's character, so the cursor stands behind it and charFormat()
        // is the picture's. There are 1440 twips and 96 pixels to the inch: 90 / 1440 * 96 = 6.
        QCOMPARE(qRound(find.charFormat().toImageFormat().width()), 6);
    }
}

void TestRtf::readerRules_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    // \par ends a paragraph rather than starting one, so the last one adds nothing after A. A
    // second \par ends an empty paragraph, which then counts.
    QTest::newRow("last \\par makes no empty paragraph") << QByteArray("{\\rtf1 A\\par}") << QStringLiteral("A\r\n");
    QTest::newRow("two \\par make an empty last paragraph") << QByteArray("{\\rtf1 A\\par\\par}") << QStringLiteral("A\r\n\r\n");
    QTest::newRow("no \\par") << QByteArray("{\\rtf1 A}") << QStringLiteral("A\r\n");
    QTest::newRow("empty document") << QByteArray("{\\rtf1}") << QString();
    QTest::newRow("\\line ends a line with CR LF") << QByteArray("{\\rtf1 A\\line B}") << QStringLiteral("A\r\nB\r\n");
    QTest::newRow("\\tab and raw line ends") << QByteArray("{\\rtf1 A\\tab B\r\nC\nD}") << QStringLiteral("A\tBCD\r\n");
    QTest::newRow("backslash newline is \\par") << QByteArray("{\\rtf1 A\\\nB}") << QStringLiteral("A\r\nB\r\n");
    QTest::newRow("escaped specials") << QByteArray("{\\rtf1 \\{x\\} \\\\ a\\~b}") << QStringLiteral("{x} \\ a\u00A0b\r\n");
    // One blank after a control word belongs to the word; the second one is text. So " bold" keeps
    // its blank, and so does " x".
    QTest::newRow("delimiting space eaten") << QByteArray("{\\rtf1 \\b  bold\\b0  x}") << QStringLiteral(" bold x\r\n");
    QTest::newRow("hex escapes Windows-1252") << QByteArray("{\\rtf1\\ansi\\ansicpg1252 \\'fc\\'df\\'80}") << QStringLiteral("üß€\r\n");
    QTest::newRow("hex escapes by \\ansicpg") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}") << QStringLiteral("Аб\r\n");
    // The same byte C0 is a Cyrillic letter in the font with charset 204 and À in the other font:
    // the current font decides how a byte is decoded.
    QTest::newRow("hex escapes by font charset") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'c0\\f0 \\'c0}") << QStringLiteral("АÀ\r\n");
    QTest::newRow("\\u with one fallback") << QByteArray("{\\rtf1 \\u945?\\u946?x}") << QStringLiteral("αβx\r\n");
    QTest::newRow("\\u with hex fallback") << QByteArray("{\\rtf1\\uc1 \\u8364\\'80 \\u252\\'fcr}") << QStringLiteral("€ ür\r\n");
    QTest::newRow("\\uc0") << QByteArray("{\\rtf1\\uc0 \\u945 x}") << QStringLiteral("αx\r\n");
    QTest::newRow("\\uc2") << QByteArray("{\\rtf1\\uc2 \\u945 ??x}") << QStringLiteral("αx\r\n");
    QTest::newRow("negative \\u") << QByteArray("{\\rtf1 \\u-3913?}") << QString(QChar(0xF0B7)) + QStringLiteral("\r\n");
    // The two halves come as separate control words: 65536 - 10179 is D83D and 65536 - 8704 is
    // DE00 in hex, together U+1F600. The ? between them must not part them.
    QTest::newRow("surrogate pair") << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QStringLiteral("\U0001F600\r\n");
    QTest::newRow("group end stops the fallback") << QByteArray("{\\rtf1\\uc3 {\\u945?}bc}") << QStringLiteral("αbc\r\n");
    QTest::newRow("\\bin data skipped") << QByteArray("{\\rtf1 a\\bin3 {}\\c}") << QStringLiteral("ac\r\n");
    QTest::newRow("\\* destination skipped") << QByteArray("{\\rtf1 a{\\*\\foo b{c}}d}") << QStringLiteral("ad\r\n");
    QTest::newRow("tables and info skipped") << QByteArray("{\\rtf1{\\fonttbl{\\f0 A;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}x}") << QStringLiteral("x\r\n");
    QTest::newRow("picture skipped") << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e47}b}") << QStringLiteral("ab\r\n");
    QTest::newRow("field result shown") << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}") << QStringLiteral("link\r\n");
    QTest::newRow("hidden text") << QByteArray("{\\rtf1 a{\\v hidden}b}") << QStringLiteral("ab\r\n");
    QTest::newRow("symbols") << QByteArray("{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}") << QStringLiteral("—–•‘’“”\r\n");
    // In the plain text each cell ends in a tab, the last one too, and the row in CR LF.
    QTest::newRow("table cells") << QByteArray("{\\rtf1 \\trowd a\\cell b\\cell\\row c}") << QStringLiteral("a\tb\t\r\nc\r\n");
    QTest::newRow("table between paragraphs")
        << QByteArray("{\\rtf1 A\\par\\trowd\\cellx100\\cellx200\\pard\\intbl a\\cell b\\cell\\row\\trowd\\cellx100\\cellx200\\pard\\intbl c\\cell d\\cell\\row\\pard B\\par}")
        << QStringLiteral("A\r\na\tb\t\r\nc\td\t\r\nB\r\n");
    QTest::newRow("empty paragraphs around a table")
        << QByteArray("{\\rtf1 \\par\\trowd\\cellx100\\pard\\intbl a\\cell\\row\\pard\\par\\par}") << QStringLiteral("\r\na\t\r\n\r\n\r\n");
    // The second \trowd only repeats the definition for the row that is ending; taken as the start
    // of a new row it would separate a and b from their \row.
    QTest::newRow("row definition repeated before \\row (Word)")
        << QByteArray("{\\rtf1 \\trowd\\cellx100\\cellx200\\pard\\intbl a\\cell b\\cell\\pard\\intbl{\\trowd\\cellx100\\cellx200\\row}\\pard x\\par}")
        << QStringLiteral("a\tb\t\r\nx\r\n");
    // \cell ends a paragraph itself. After c\par the cell has an empty second paragraph, so its
    // tab follows a CR LF.
    QTest::newRow("paragraphs in a cell")
        << QByteArray("{\\rtf1 \\trowd\\cellx100\\cellx200\\pard\\intbl a\\par b\\cell c\\par\\cell\\row}") << QStringLiteral("a\r\nb\tc\r\n\t\r\n");
    QTest::newRow("rows of other widths")
        << QByteArray("{\\rtf1 \\trowd\\cellx1\\cellx2\\intbl a\\cell b\\cell\\row\\trowd\\cellx1\\intbl c\\cell\\row\\trowd\\cellx1\\cellx2\\cellx3\\intbl d\\cell e\\cell f\\cell\\row}")
        << QStringLiteral("a\tb\t\r\nc\t\r\nd\te\tf\t\r\n");
    QTest::newRow("fewer cells than \\cellx") << QByteArray("{\\rtf1 \\trowd\\cellx1\\cellx2\\cellx3\\intbl a\\cell\\row}") << QStringLiteral("a\t\r\n");
    // The cells that occur count and not the \cellx given: the first row has two cells for one
    // \cellx, and the third, with no \trowd of its own, has three.
    QTest::newRow("more cells than \\cellx")
        << QByteArray("{\\rtf1 \\trowd\\cellx1\\intbl a\\cell b\\cell\\row\\trowd\\cellx1\\cellx2\\intbl c\\cell d\\cell\\row\\intbl e\\cell f\\cell g\\cell\\row}")
        << QStringLiteral("a\tb\t\r\nc\td\t\r\ne\tf\tg\t\r\n");
    QTest::newRow("\\row without a table is \\par") << QByteArray("{\\rtf1 a\\row b}") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("PNG picture shows no text") << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a0000}b}") << QStringLiteral("ab\r\n");
    QTest::newRow("metafile picture skipped") << QByteArray("{\\rtf1 a{\\pict\\wmetafile8 0100090000}b}") << QStringLiteral("ab\r\n");
    QTest::newRow("text after the document ignored") << QByteArray("{\\rtf1 a}b{c}") << QStringLiteral("a\r\n");
    QTest::newRow("white space and BOM before") << QByteArray("\xEF\xBB\xBF \r\n{\\rtf1 a}") << QStringLiteral("a\r\n");
}

void TestRtf::readerRules()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    // Compares character for character, unlike the fixtures, whose white space paragraphs() evens
    // out.
    QCOMPARE(plainOf(rtf), expected);
}

void TestRtf::hostileInput_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // Broken input has no single right text, so each row gives only a piece that must be found in
    // the result.
    QTest::addColumn<QString>("mustContain");

    // The groups are not closed. A reader that called itself for each brace would need 100000
    // nested calls and could run out of stack.
    QTest::newRow("100000 open braces") << QByteArray("{\\rtf1 a") + QByteArray(100000, '{') + "deep" << QStringLiteral("adeep");
    QTest::newRow("100000 balanced braces")
        << QByteArray("{\\rtf1 ") + QByteArray(100000, '{') + "\\b deep" + QByteArray(100000, '}') + " after}"
        << QStringLiteral("deep after");
    QTest::newRow("more closing than opening") << QByteArray("{\\rtf1 a}}}}}}}") << QStringLiteral("a");
    // Each {\* opens a group to be skipped and none is closed, so y is lost and x must be kept.
    QTest::newRow("deep skipped destinations") << QByteArray("{\\rtf1 x") + QByteArray("{\\*").repeated(50000) + "y" << QStringLiteral("x");
    QTest::newRow("deep groups with formatting")
        << QByteArray("{\\rtf1 ") + QByteArray("{\\b\\i\\fs30\\cf1 ").repeated(20000) + "z" + QByteArray(20000, '}') + "w}"
        << QStringLiteral("zw");
    // The count is far larger than the bytes left, so only the text before it is asked for; a
    // negative count, as in the next row, has to skip nothing.
    QTest::newRow("huge \\bin count") << QByteArray("{\\rtf1 a\\bin999999999999 bcd}") << QStringLiteral("a");
    QTest::newRow("negative \\bin count") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
    // Numbers outside the 16-bit range give no character, and their ? is skipped all the same: a
    // and b end up next to each other.
    QTest::newRow("\\u out of range") << QByteArray("{\\rtf1 a\\u99999999999?\\u70000?\\u-40000?b}") << QStringLiteral("ab");
    QTest::newRow("\\u of control characters") << QByteArray("{\\rtf1 a\\u10?\\u13?\\u0?\\u8233?\\u64976?\\u65532?b}") << QStringLiteral("a");
    QTest::newRow("\\uc larger than the rest") << QByteArray("{\\rtf1 {a\\uc999999999\\u65 bcdefg}after}") << QStringLiteral("aAafter");
    // -7 has to count as 0, so the b after A is kept.
    QTest::newRow("negative \\uc") << QByteArray("{\\rtf1\\uc-7 \\u65 b}") << QStringLiteral("Ab");
    QTest::newRow("huge font size") << QByteArray("{\\rtf1\\fs999999999 big\\fs-4 small}") << QStringLiteral("bigsmall");
    QTest::newRow("colour index out of table") << QByteArray("{\\rtf1{\\colortbl;\\red999\\green-1\\blue2;}\\cf99999 a\\cf-3 b\\highlight7 c}") << QStringLiteral("abc");
    QTest::newRow("long control word") << QByteArray("{\\rtf1 \\") + QByteArray(100000, 'x') + QByteArray("123456789012345678901234567890 a}") << QStringLiteral("a");
    QTest::newRow("cut hex escape") << QByteArray("{\\rtf1 a\\'f") << QStringLiteral("a");
    // zz is no hex number, so the escape yields nothing and both letters stay as text.
    QTest::newRow("bad hex escape") << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
    QTest::newRow("backslash at the end") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
    QTest::newRow("many fonts") << QByteArray("{\\rtf1{\\fonttbl") + QByteArray("{\\f1 Font name;}").repeated(100000) + "}x}" << QStringLiteral("x");
    QTest::newRow("many colours") << QByteArray("{\\rtf1{\\colortbl") + QByteArray(200000, ';') + "}x}" << QStringLiteral("x");
    // In code page 932 the byte 82 is the first of a two-byte character whose second byte is
    // missing here.
    QTest::newRow("cut multi-byte code page") << QByteArray("{\\rtf1\\ansicpg932 a\\'82}") << QStringLiteral("a");
    QTest::newRow("unknown code page") << QByteArray("{\\rtf1\\ansicpg77777 a\\'e4}") << QStringLiteral("aä");
    QTest::newRow("100000 table rows") << QByteArray("{\\rtf1 ") + QByteArray("\\trowd\\cellx1\\cellx2\\intbl a\\cell b\\cell\\row").repeated(100000) + "\\pard end}" << QStringLiteral("a\tb\t\r\nend");
    QTest::newRow("100000 cells in a row") << QByteArray("{\\rtf1 \\trowd\\intbl x") + QByteArray("\\cell").repeated(100000) + "\\row\\pard end}" << QStringLiteral("end");
    QTest::newRow("2000 tables of changing width")
        << QByteArray("{\\rtf1 ") + QByteArray("\\trowd\\cellx1\\intbl a\\cell\\row\\trowd\\cellx1\\cellx2\\intbl b\\cell c\\cell\\row").repeated(1000) + "\\pard end}"
        << QStringLiteral("a\t\r\nb\tc\t\r\nend");
    QTest::newRow("cut inside a row") << QByteArray("{\\rtf1 \\trowd\\cellx1\\intbl a\\cell b") << QStringLiteral("a\tb");
    QTest::newRow("picture inside the font table") << QByteArray("{\\rtf1{\\fonttbl{\\f0{\\pict\\pngblip 89504e47} Arial;}}x}") << QStringLiteral("x");
    QTest::newRow("picture inside a picture") << QByteArray("{\\rtf1 a{\\pict\\pngblip{\\pict\\jpegblip ffd8ff}89504e47}b}") << QStringLiteral("ab");
    // The count reaches beyond the end of the file, so the b after the picture falls into its data
    // and only a can be expected.
    QTest::newRow("picture with \\bin data") << QByteArray("{\\rtf1 a{\\pict\\pngblip\\bin999999 \x89PNG}b}") << QStringLiteral("a");
    QTest::newRow("picture never closed") << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a") + QByteArray(1 << 20, 'f') << QStringLiteral("a");
    QTest::newRow("picture in a cell, cell in a hidden group")
        << QByteArray("{\\rtf1 \\trowd\\intbl {\\pict\\pngblip 89504e470d0a1a0a}{\\v h\\cell}x\\cell\\row}") << QStringLiteral("x");
    // The length is given because the text contains a NUL, where the constructor would stop
    // counting otherwise. The control bytes vanish, so a and the blank meet.
    QTest::newRow("NUL and control bytes") << QByteArray("{\\rtf1 a\0\1\2\x1b b}", 16) << QStringLiteral("a b");

    // The seed is fixed, so both random rows are the same on each run and a failure can be
    // repeated.
    QRandomGenerator random(4711);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    for (char &c : noise)
        c = char(random.bounded(256));
    QTest::newRow("bytes that are not text") << QByteArray("{\\rtf1 start") + noise << QStringLiteral("start");
    QByteArray tokens;
    const char *pieces[] = {"{", "}", "\\b", "\\'e4", "\\u8364?", "\\uc3", "\\bin2 ", "\\*", "\\par", "x", "\\fonttbl", "\\f1", ";", "\\pict"};
    for (int i = 0; i < 200000; ++i)
        tokens += pieces[random.bounded(int(std::size(pieces)))];
    QTest::newRow("random control words") << QByteArray("{\\rtf1 start") + tokens << QStringLiteral("start");

    // A 50 MB file: ten-word paragraphs with a formatting change in each.
    const QByteArray paragraph("Lorem {\\b ipsum} dolor sit amet, {\\i consectetur} adipiscing elit \\'fc\\u8364?\\par\r\n");
    // Repeats the paragraph as often as it fits whole into 50,000,000 bytes. The expected text is
    // the end of the last paragraph and the final word, so it shows that the reader got through to
    // the end.
    QByteArray big = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}" + paragraph.repeated(int(50'000'000 / paragraph.size())) + "end}";
    QTest::newRow("50 MB") << big << QStringLiteral("elit ü€\r\nend\r\n");
}

void TestRtf::hostileInput()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, mustContain);
    QTextDocument document;
    RtfReader::read(rtf, document);
    const QString plain = MailTextFile::plainText(document);
    QVERIFY2(plain.contains(mustContain), qPrintable(plain.left(200)));
    // The document is usable afterwards: it writes and reads back.
    if (rtf.size() < 5'000'000) {
        // Here the comparison is exact: whatever the reader made of the input must survive writing
        // and reading. The size limit leaves out only the 50 MB row.
        QTextDocument again;
        RtfReader::read(RtfWriter::write(document), again);
        QCOMPARE(MailTextFile::plainText(again), plain);
    }
}

void TestRtf::truncatedFixturesLoadWhatTheyCan()
{
    for (const char *name : {"letter_writer.rtf", "note_pandoc.rtf", "richedit_1252.rtf"}) {
        const QByteArray full = readAll(mailtextDir() + QString::fromLatin1(name));
        const QString complete = plainOf(full);
        // Cuts after 0, 7, 14 bytes and so on, so that a cut can fall inside a control word, an
        // escape or a group.
        for (qsizetype cut = 0; cut < full.size(); cut += 7) {
            // The two texts are compared by length only; the 2 below allows for one more CR LF
            // than the whole text has.
            const QString plain = plainOf(full.left(cut));
            // What a cut file shows is never more than the whole file's text.
            QVERIFY2(plain.size() <= complete.size() + 2, name);
        }
    }
}

void TestRtf::regressionInputs()
{
    // Inputs that once broke the reader (kept from fuzzing) must load without trouble.
    const QDir dir(TestSupport::sourceDir() + QStringLiteral("/tests/editor/data/regressions"));
    const QStringList files = dir.entryList(QDir::Files);
    // An empty or missing folder would otherwise pass without loading anything.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        QTextDocument document;
        MailTextFile::loadBytes(readAll(dir.filePath(file)), document);
        QTextDocument again;
        RtfReader::read(RtfWriter::write(document), again);
        QCOMPARE(MailTextFile::plainText(again), MailTextFile::plainText(document));
    }
}

void TestRtf::writerRoundTrip()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat styled;
    styled.setFontFamilies({QStringLiteral("DejaVu Sans Mono")});
    // RTF gives font sizes in half points, so 14.5 becomes \fs29; this is the finest step that can
    // survive.
    styled.setFontPointSize(14.5);
    styled.setFontItalic(true);
    styled.setFontUnderline(true);
    styled.setFontStrikeOut(true);
    styled.setForeground(QColor(0x12, 0x34, 0x56));
    styled.setBackground(QColor(Qt::yellow));
    QTextCharFormat coloured;
    coloured.setForeground(QColor(Qt::red));
    // Braces and backslashes in a family name have to be escaped in the font table, or they would
    // be read as groups and control words there.
    coloured.setFontFamilies({QStringLiteral("Font {with} \\ specials")});

    cursor.insertText(QStringLiteral("Sehr geehrte(r) %%FIRSTNAME%% %%NAME%%,"), plain);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred);
    cursor.insertText(QStringLiteral("fett"), bold);
    cursor.insertText(QStringLiteral(" {braces} \\back\\slash\ttab"), plain);
    cursor.insertText(QStringLiteral("styled üß€ „quotes“"), styled);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.insertBlock(right);
    cursor.insertText(QStringLiteral("Ελληνικά, Русский, 日本語, \U0001F600."), coloured);
    // A line separator breaks the line without ending the paragraph, so this stays in the
    // right-aligned block.
    cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("second line"), plain);
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    cursor.insertBlock(justified);
    cursor.insertText(QStringLiteral("justified"), plain);
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock(QTextBlockFormat());  // an empty last paragraph stays

    const QByteArray rtf = RtfWriter::write(document);
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    // Greek, Japanese and the emoji have to be written as escapes, so the file does not depend on
    // an encoding.
    for (const char c : rtf)
        QVERIFY2(uchar(c) < 0x80, "the writer writes 7-bit RTF");
    QTextDocument back;
    RtfReader::read(rtf, back);
    QCOMPARE(MailTextFile::plainText(back), MailTextFile::plainText(document));
    // Plain text has CR LF for a line separator and for a paragraph end alike; the count of blocks
    // tells whether one was turned into the other.
    QCOMPARE(back.blockCount(), document.blockCount());

    // Runs without a family of their own come back in the document's default font.
    QList<Run> expected = runsOf(document);
    // The "\n" runs are left out: runsOf() gives them no family in either document.
    for (Run &r : expected)
        if (r.family.isEmpty() && r.text != QLatin1String("\n"))
            r.family = document.defaultFont().family();
    QCOMPARE(describe(runsOf(back)), describe(expected));
}

void TestRtf::fixturesRoundTrip_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name : {"letter_writer.rtf", "note_pandoc.rtf", "richedit_1252.rtf", "table_picture_word.rtf", "plain_cp1252.txt"})
        QTest::newRow(name) << mailtextDir() + QString::fromLatin1(name);
}

void TestRtf::fixturesRoundTrip()
{
    QFETCH(QString, file);
    QTextDocument first;
    MailTextFile::load(file, first);
    QTextDocument second;
    RtfReader::read(RtfWriter::write(first), second);
    QCOMPARE(MailTextFile::plainText(second), MailTextFile::plainText(first));
    // plain_cp1252.txt is no RTF; for it the text alone is compared.
    if (MailTextFile::isRtf(readAll(file)))
        QCOMPARE(describe(runsOf(second)), describe(runsOf(first)));
}

void TestRtf::unrtfReadsWriterOutput_data()
{
    // Sets up the column and the shared rows first; only then can another row be added.
    fixturesRoundTrip_data();
    QTest::newRow("plain_utf8.txt") << mailtextDir() + QStringLiteral("plain_utf8.txt");
}

void TestRtf::unrtfReadsWriterOutput()
{
    QFETCH(QString, file);
    QTextDocument document;
    MailTextFile::load(file, document);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.rtf"));
    MailTextFile::save(document, saved);
    // unrtf's HTML puts centred paragraphs into blocks of their own, so empty lines are left out.
    const auto nonEmpty = [](QStringList list) {
        list.removeAll(QString());
        return list;
    };
    QString plain = MailTextFile::plainText(document);
    // unrtf's table cells come out as lines of their own.
    if (!document.rootFrame()->childFrames().isEmpty())
        plain.replace(QLatin1Char('\t'), QLatin1Char('\n'));
    QCOMPARE(nonEmpty(paragraphs(unrtfPlainText(saved))), nonEmpty(paragraphs(plain)));
}

void TestRtf::contentDecidesRtf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("rtf") << QByteArray("{\\rtf1 x}") << true;
    QTest::newRow("white space first") << QByteArray(" \t\r\n{\\rtf1 x}") << true;
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF{\\rtf1 x}") << true;
    QTest::newRow("text first") << QByteArray("x{\\rtf1 x}") << false;
    // Control words are case-sensitive, so \RTF1 does not make a file RTF; neither does a start
    // cut off before \rtf is complete.
    QTest::newRow("upper case") << QByteArray("{\\RTF1 x}") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut") << QByteArray("{\\rt") << false;
}

void TestRtf::contentDecidesRtf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, rtf);
    QCOMPARE(MailTextFile::isRtf(bytes), rtf);
}

void TestRtf::loadFailureKeepsDocument()
{
    QTemporaryDir dir;
    QTextDocument document;
    MailTextFile::setPlainText(document, QStringLiteral("previous text"));
    // A missing file, a folder and an empty name: three ways in which opening fails, each with the
    // same error and the name as it was given.
    const QStringList names{dir.filePath(QStringLiteral("missing.rtf")), dir.path(), QString()};
    for (const QString &name : names) {
        try {
            MailTextFile::load(name, document);
            QFAIL("no error");
        } catch (const EFOpenError &error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot open file %1").arg(name));
        }
        // The old text must still be there, so load() may not empty the document before the file
        // has been opened.
        QCOMPARE(MailTextFile::plainText(document), QStringLiteral("previous text\r\n"));
    }
}

void TestRtf::saveIsAtomicAndAlwaysRtf()
{
    QTemporaryDir dir;
    QTextDocument document;
    MailTextFile::setPlainText(document, QStringLiteral("new text"));

    // A name ending in .txt still gets RTF.
    const QString txt = dir.filePath(QStringLiteral("letter with blank.txt"));
    MailTextFile::save(document, txt);
    QVERIFY(MailTextFile::isRtf(readAll(txt)));
    QTextDocument back;
    MailTextFile::load(txt, back);
    QCOMPARE(MailTextFile::plainText(back), QStringLiteral("new text\r\n"));

    // A folder that cannot be written: the error names the file, and the old file stays.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(locked));
    const QString old = locked + QStringLiteral("/old.rtf");
    {
        // The inner block closes the file, so its content is written before the folder is locked.
        QFile f(old);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    // Takes the write permission from the folder but not from old.rtf. Writing straight into the
    // file would still work, so the error expected below shows that the new content first goes
    // into another file in this folder.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool canStillWrite = QFileInfo(locked).isWritable();  // root ignores permissions
    // These fail whatever the permissions: an empty name, a folder that does not exist, and a
    // folder in the file's place.
    const QStringList failing{QString(), dir.filePath(QStringLiteral("no/such/folder/x.rtf")), dir.path()};
    for (const QString &name : failing) {
        try {
            MailTextFile::save(document, name);
            QFAIL("no error");
        } catch (const EFCreateError &error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot create file %1").arg(name));
        }
    }
    if (!canStillWrite) {
        QVERIFY_THROWS_EXCEPTION(EFCreateError, MailTextFile::save(document, old));
        QCOMPARE(readAll(old), QByteArray("old content"));
    }
    // Gives the permission back, since the temporary folder could not be removed while a locked
    // folder in it holds a file.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No helper file may be left behind by the failed save.
    QCOMPARE(QDir(locked).entryList(QDir::Files), QStringList{QStringLiteral("old.rtf")});
}

void TestRtf::plainTextRoundTrip()
{
    const QStringList texts{
        QStringLiteral("one\r\ntwo\r\n"), QStringLiteral("one\r\n\r\n"), QStringLiteral("a\tb\r\n"), QString(),
    };
    // The texts already end in CR LF or are empty, so they have to come back unchanged, the empty
    // second paragraph included.
    for (const QString &text : texts) {
        QTextDocument document;
        MailTextFile::setPlainText(document, text);
        QCOMPARE(MailTextFile::plainText(document), text);
    }
    QTextDocument document;
    // LF and CR alone each end a line as CR LF does, and the last line gets the line end it lacks.
    MailTextFile::setPlainText(document, QStringLiteral("lf\nonly\ncr\rend"));
    QCOMPARE(MailTextFile::plainText(document), QStringLiteral("lf\r\nonly\r\ncr\r\nend\r\n"));
}

// The two functions below are members declared in the class above, so the test program runs them
// as well.
QTEST_MAIN(TestRtf)
// The pictures an HTML letter takes from beside it or from a data: URI are saved in its RTF
// with their own bytes, and come back from it.
void TestRtf::htmlLetterPicturesGoIntoTheRtf_data()
{
    // An @ in src is replaced in the test, by the picture's Base64 text in a data: URI and
    // otherwise by the file's full path. The file column names what is written to disk, empty for
    // nothing; blip is the RTF control word expected, empty when no picture may be saved.
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("blip");
    QTest::newRow("PNG beside the letter") << "dot.png" << "dot.png" << QByteArray("\\pngblip");
    // The address has %20 where the file name has a blank, so it must be decoded before the file
    // is looked for.
    QTest::newRow("JPEG in a subfolder") << "img/photo%20one.jpg" << "img/photo one.jpg" << QByteArray("\\jpegblip");
    QTest::newRow("PNG as data URI") << "data:image/png;base64,@" << "" << QByteArray("\\pngblip");
    QTest::newRow("absolute file URL") << "file://@" << "abs.png" << QByteArray("\\pngblip");
    // Nothing is fetched from the network; the letter keeps its text.
    QTest::newRow("on the web") << "http://127.0.0.1:9/dot.png" << "" << QByteArray();
    // The name says PNG but the content is words, so the content has to be looked at.
    QTest::newRow("not a picture") << "notes.png" << "notes.png" << QByteArray();
}

void TestRtf::htmlLetterPicturesGoIntoTheRtf()
{
    QFETCH(QString, src);
    QFETCH(QString, file);
    QFETCH(QByteArray, blip);
    QTemporaryDir dir;
    QByteArray picture = readAll(mailtextDir() + QStringLiteral("table_picture_word.png"));
    if (file.endsWith(QLatin1String(".jpg"))) {
        // JPEG loses detail when it is encoded anew, so equal bytes at the end show that the
        // picture was passed on as it was.
        QImage image(5, 4, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPG"));
        picture = jpeg;
    } else if (file == QLatin1String("notes.png")) {
        picture = "just some words";
    }
    if (!file.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
        QFile out(dir.filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(picture) == picture.size());
    }
    src.replace(QLatin1Char('@'), src.startsWith(QLatin1String("data:")) ? QString::fromLatin1(picture.toBase64()) : dir.filePath(file));
    const QString letter = dir.filePath(QStringLiteral("letter.html"));
    {
        QFile out(letter);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The size is set to 6 by 5 pixels whatever the picture's own is; at 15 twips to the pixel
        // this gives the 90 and 75 looked for in the RTF.
        out.write("<html><body><p>Dear %%NAME%%,</p><p><img src=\"" + src.toUtf8() + "\" width=\"6\" height=\"5\"> here</p></body></html>");
    }
    QTextDocument document;
    QVERIFY(MailTextFile::load(letter, document));
    const QString rtfPath = dir.filePath(QStringLiteral("letter.rtf"));
    MailTextFile::save(document, rtfPath);
    const QByteArray rtf = readAll(rtfPath);
    QTextDocument back;
    MailTextFile::load(rtfPath, back);
    QCOMPARE(MailTextFile::plainText(back), QStringLiteral("Dear %%NAME%%,\r\n here\r\n"));
    const HtmlLetter html = HtmlLetter::FromDocument(back, QStringLiteral("example.org"));
    if (blip.isEmpty()) {
        // An image that could not be had leaves no empty \pict group behind, and the letter's text
        // above is complete all the same.
        QVERIFY2(!rtf.contains("\\pict"), rtf.constData());
        QVERIFY(html.Pictures.isEmpty());
        return;
    }
    QVERIFY2(rtf.contains("{\\pict" + blip + "\\picwgoal90\\pichgoal75"), rtf.constData());
    // The HTML part of the letter read back from its RTF carries the same bytes.
    QCOMPARE(html.Pictures.size(), 1);
    QCOMPARE(html.Pictures.first().Data, picture);
    // unrtf, another reader, finds a picture of that kind in the file (the bytes it writes out
    // for a picture are empty in the version at hand, so they are not compared).
    QTemporaryDir unrtfDir;
    QProcess unrtf;
    unrtf.setWorkingDirectory(unrtfDir.path());
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), rtfPath});
    QVERIFY(unrtf.waitForFinished(30000) && unrtf.exitCode() == 0);
    const QByteArray unrtfHtml = unrtf.readAllStandardOutput();
    // unrtf names the pictures it finds by number and kind, so the ending tells whether it read
    // the same kind.
    const QByteArray shown = blip == "\\pngblip" ? "<img src=\"pict001.png\">" : "<img src=\"pict001.jpg\">";
    QVERIFY2(unrtfHtml.contains(shown), unrtfHtml.constData());
}

#include "test_rtf.moc"
