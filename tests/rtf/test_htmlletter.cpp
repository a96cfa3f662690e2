/*
 * Makes the HTML part of a letter from documents, built by hand or loaded from RTF, and checks it
 * as a reader outside Qt sees it. The HTML goes through parse() to a Python script that answers
 * with lists of words, tags, styles, cells and the like, and words() and strings() fetch these for
 * comparison with what the document holds. Where a recipient's value matters, sentHtml() first
 * puts the letter through the message building, so the filled-in HTML is checked as well.
 */
#include "core/run/RecipientMessage.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "../editor/fuzz/HtmlShape.h"
#include "core/mail/MailMessage.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

#include <memory>

namespace {

// The plain text of a document whose list items are plain paragraphs: the words of its HTML,
// where a list shows its markers itself.
QString plainWithoutLists(const QTextDocument &document)
{
    // Works on a clone, because taking blocks out of their lists changes the document and the
    // caller's must stay as it is. clone() without a parent hands over ownership.
    std::unique_ptr<QTextDocument> copy(document.clone());
    // Removing a block from its list leaves the paragraph in place, so the walk goes on over the
    // same blocks and the markers drop out of the plain text.
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
        if (QTextList *list = block.textList())
            list->remove(block);
    return MailTextFile::plainText(*copy);
}

// The HTML part a recipient whose column A holds value gets of the letter made from document.
QString sentHtml(const QTextDocument &document, const HtmlLetter &letter, const QString &value)
{
    MailingJob job;
    job.Subject = QStringLiteral("Hi");
    job.MailText = MailTextFile::plainText(document);
    job.MailHtml = letter.Html;
    job.SenderAddress = QStringLiteral("me@example.org");
    Recipient person;
    person.Email = QStringLiteral("ann@example.org");
    // The one column is A, so %%A%% is the placeholder that value replaces.
    person.ColumnNames = QStringList{QStringLiteral("A")};
    person.ColumnValues = QStringList{value};
    MailMessage message;
    RecipientMessage(job).Build(message, person, QDateTime::currentDateTime(), QStringLiteral("Message-ID: <1@example.org>"));
    return message.HtmlBody();
}

} // namespace

// Needs python3 on the path and the html_check.py script under the source folder; without them
// parse() has nothing to read and returns an empty object.
class TestHtmlLetter : public QObject
{
    Q_OBJECT

    // What Python's html.parser reads in the HTML.
    static QJsonObject parse(const QString &html)
    {
        QProcess python;
        python.start(QStringLiteral("python3"), {TestSupport::sourceDir() + QStringLiteral("/tests/editor/html_check.py")});
        if (!python.waitForStarted())
            return {};
        python.write(html.toUtf8());
        // Ends the script's standard input; a script that reads to the end of its input would
        // otherwise wait until waitForFinished() gives up.
        python.closeWriteChannel();
        python.waitForFinished();
        // A failing script only leaves a warning here. If its output is no JSON object the result
        // is empty, which a caller notices by isEmpty() or by missing words.
        if (python.exitCode() != 0)
            qWarning() << python.readAllStandardError();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    static QStringList words(const QJsonObject &parsed)
    {
        QStringList out;
        for (const QJsonValue &v : parsed.value(QStringLiteral("words")).toArray())
            out << v.toString();
        return out;
    }

    // A missing key gives an empty list, the same as a key without entries, so an empty "problems"
    // says something only when the whole answer is not empty.
    static QStringList strings(const QJsonObject &parsed, const char *key)
    {
        QStringList out;
        for (const QJsonValue &v : parsed.value(QLatin1String(key)).toArray())
            out << v.toString();
        return out;
    }

private slots:
    void fixturesKeepTheirWordsAndMarkup_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("tags");
        // The tags listed must occur; others may occur too. With an empty list the words and the
        // placeholder are still checked.
        QTest::newRow("writer") << "letter_writer.rtf"
                                << QStringList{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("ul"), QStringLiteral("li")};
        QTest::newRow("pandoc") << "note_pandoc.rtf" << QStringList{};
        QTest::newRow("richedit") << "richedit_1252.rtf" << QStringList{QStringLiteral("b"), QStringLiteral("i")};
        QTest::newRow("word table and picture") << "table_picture_word.rtf"
                                                << QStringList{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("table"), QStringLiteral("td"), QStringLiteral("img")};
    }
    void fixturesKeepTheirWordsAndMarkup()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, tags);
        QTextDocument document;
        MailTextFile::load(TestSupport::fixturesDir() + QStringLiteral("/mailtext/") + file, document);
        const HtmlLetter letter = HtmlLetter::FromDocument(document, QStringLiteral("example.org"));
        const QJsonObject parsed = parse(letter.Html);
        QVERIFY(!parsed.isEmpty());
        QCOMPARE(strings(parsed, "problems"), QStringList());
        // The HTML says what the plain-text part says, word for word.
        QCOMPARE(words(parsed), plainWithoutLists(document)
                                    .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
        const QStringList seen = strings(parsed, "tags");
        for (const QString &tag : tags)
            QVERIFY2(seen.contains(tag), qPrintable(tag));
        // Looks for the placeholder in one piece in the raw HTML: a tag between its letters would
        // keep it from being filled in.
        QVERIFY(letter.Html.contains(QStringLiteral("%%NAME%%")));
    }

    void colourSurvives()
    {
        QTextDocument document;
        MailTextFile::load(TestSupport::fixturesDir() + QStringLiteral("/mailtext/richedit_1252.rtf"), document);
        const QJsonObject parsed = parse(HtmlLetter::FromDocument(document, QStringLiteral("example.org")).Html);
        QVERIFY(!strings(parsed, "colours").isEmpty());
    }

    void tableCellsAndPicture()
    {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("Prices <&> \"quotes\""));
        QTextTable *table = cursor.insertTable(2, 2);
        const QStringList texts{QStringLiteral("Item"), QStringLiteral("Price"), QStringLiteral("Tea"), QStringLiteral("3 €")};
        for (int i = 0; i < 4; ++i)
            table->cellAt(i / 2, i % 2).firstCursorPosition().insertText(texts[i]);
        // insertTable() leaves the cursor in the first cell, so without this step the picture
        // would go into the table.
        cursor.movePosition(QTextCursor::End);
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic1")), image);
        cursor.insertImage(QStringLiteral("pic1"));

        const HtmlLetter letter = HtmlLetter::FromDocument(document, QStringLiteral("example.org"));
        const QJsonObject parsed = parse(letter.Html);
        QCOMPARE(strings(parsed, "problems"), QStringList());
        QCOMPARE(strings(parsed, "cells"), texts);
        QVERIFY(strings(parsed, "tags").contains(QStringLiteral("table")));
        QCOMPARE(words(parsed).mid(0, 3), (QStringList{QStringLiteral("Prices"), QStringLiteral("<&>"), QStringLiteral("\"quotes\"")}));
        QCOMPARE(letter.Pictures.size(), 1);
        // An image in a mail refers to a part of the message by cid: and that part's Content-ID,
        // so the tag and the picture have to name the same ID.
        QCOMPARE(strings(parsed, "images"), QStringList{QStringLiteral("cid:") + letter.Pictures[0].ContentId});
        QVERIFY(letter.Pictures[0].ContentId.endsWith(QStringLiteral("@example.org")));
        QCOMPARE(letter.Pictures[0].MimeType, QStringLiteral("image/png"));
        QImage back;
        // PNG loses nothing, so the picture read back has the size and the exact colour it was
        // filled with.
        QVERIFY(back.loadFromData(letter.Pictures[0].Data, "PNG"));
        QCOMPARE(back.size(), image.size());
        QCOMPARE(back.pixelColor(1, 1), QColor(Qt::red));
    }

    // A long paragraph of many formats stays one paragraph, in lines the mail can carry.
    // Nested lists of an RTF letter, in the two forms word processors write them, reach the
    // HTML part nested as they are indented, and their items keep their numbers.
    void nestedListsAsReaderSeesThem_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QStringList>("items");
        // Each item is the path of lists around it and then its words: ol/ul green is a bullet
        // item inside a numbered list. Coffee has the path ol again, so it belongs to the
        // outermost list.
        const QStringList nested{QStringLiteral("ol Tea"), QStringLiteral("ol/ul green"), QStringLiteral("ol/ul black"),
                                 QStringLiteral("ol/ul/ol strong"), QStringLiteral("ol Coffee %%NAME%%")};
        // Here the level stands in \ilvl and the indent grows with it, 720, 1440 and 2160 twips;
        // the marker's text comes in a \listtext group.
        QTest::newRow("listtext") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\r\n"
                                                "{\\listtext 1.\\tab}\\pard\\ls1\\li720\\fi-360 Tea\\par\r\n"
                                                "{\\listtext\\f1 \\'b7\\tab}\\pard\\ls2\\ilvl1\\li1440\\fi-360 green\\par\r\n"
                                                "{\\listtext\\f1 \\'b7\\tab}\\pard\\ls2\\ilvl1\\li1440\\fi-360 black\\par\r\n"
                                                "{\\listtext 1.\\tab}\\pard\\ls1\\ilvl2\\li2160\\fi-360 strong\\par\r\n"
                                                "{\\listtext 2.\\tab}\\pard\\ls1\\li720\\fi-360 Coffee %%NAME%%\\par\r\n"
                                                "\\pard After\\par}")
                                  << nested;
        // This form has no level number, only the indent. The paragraph black has no \pard, so it
        // keeps the settings of green, and strong shows its kind of list by the marker text 1.
        // alone.
        QTest::newRow("pntext") << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Symbol;}}\r\n"
                                              "{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta.}}\\pard\\li720\\fi-360 Tea\\par\r\n"
                                              "{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\pard\\li1440\\fi-360 green\\par\r\n"
                                              "{\\pntext\\f1\\'b7\\tab}\\li1440 black\\par\r\n"
                                              "{\\pntext\\f0 1.\\tab}\\pard\\li2160\\fi-360 strong\\par\r\n"
                                              "{\\pntext\\f0 2.\\tab}\\pard\\li720\\fi-360 Coffee %%NAME%%\\par\r\n"
                                              "\\pard After\\par}")
                                << nested;
    }
    void nestedListsAsReaderSeesThem()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QStringList, items);
        QTextDocument document;
        MailTextFile::loadBytes(rtf, document);
        const QString html = HtmlLetter::FromDocument(document, QStringLiteral("example.org")).Html;
        const QJsonObject parsed = parse(html);
        QCOMPARE(strings(parsed, "problems"), QStringList());
        QCOMPARE(strings(parsed, "items"), items);
        QVERIFY2(html.contains(QStringLiteral("<p style=\"margin:0;white-space:pre-wrap\">After</p>")), qPrintable(html));
        // The outer list goes on after the nested ones: its second item is number 2.
        QVERIFY2(MailTextFile::plainText(document).contains(QStringLiteral("\r\n2.\tCoffee")), qPrintable(MailTextFile::plainText(document)));
    }

    void longParagraphInShortLines()
    {
        QByteArray rtf("{\\rtf1 ");
        for (int i = 0; i < 4000; ++i)
            rtf += (i % 2 ? "{\\b bold} " : "{\\i word} ");
        rtf += "}";
        QTextDocument document;
        MailTextFile::loadBytes(rtf, document);
        const QString html = HtmlLetter::FromDocument(document, QStringLiteral("example.org")).Html;
        // Line breaks may go only where they change nothing for the reader: the words below must
        // still match, and a break inside a word would make two of it.
        for (const QString &line : html.split(QLatin1Char('\n')))
            QVERIFY2(line.size() < 5000, qPrintable(QString::number(line.size())));
        const QJsonObject parsed = parse(html);
        QCOMPARE(words(parsed), plainWithoutLists(document)
                                    .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
        QCOMPARE(html.count(QStringLiteral("<p")), 1);
    }

    // A placeholder whose letters change format stays one piece of text, so that it is filled in.
    void placeholdersAcrossFormatsStayWhole()
    {
        QTextDocument document;
        // %%FIRST and NAME%% lie in two formats, and so do %% and NAME%%; both placeholders take
        // the format in which they begin. The bold text between the last two %% keeps its own
        // format.
        MailTextFile::loadBytes("{\\rtf1 Dear %%FIRST{\\b NAME%% and} {\\i %%}{\\b NAME%%}, 100%% {\\b sure}%%}", document);
        const QString html = HtmlLetter::FromDocument(document, QStringLiteral("example.org")).Html;
        QVERIFY2(html.contains(QStringLiteral("Dear %%FIRSTNAME%%<b> and</b>")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("<i>%%NAME%%</i>")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("100%% <b>sure</b>%%")), qPrintable(html));
        QCOMPARE(words(parse(html)), MailTextFile::plainText(document).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
    }

    // Font names and database values stay inside their strings: as a reader decodes the attribute,
    // no style holds a declaration, a URL or markup that the document did not hold as formatting.
    void hostileFontNamesAndValues_data()
    {
        QTest::addColumn<QByteArray>("font");
        QTest::addColumn<QString>("value");
        // &#39 and &#59 stand for ' and ; and an HTML reader decodes them even without a closing
        // semicolon. With the decoded characters the font's string would end and a new declaration
        // begin.
        QTest::newRow("character references") << QByteArray("x&#39&#59background-image:url(https://evil.example/t)&#59x")
                                              << QStringLiteral("Ann");
        // The font name is itself the placeholder: filling in the value there would put it into a
        // style attribute, so the styles are checked again once the value is in.
        QTest::newRow("placeholder as the font") << QByteArray("%%A%%") << QStringLiteral("a';background:red");
        QTest::newRow("quote and markup") << QByteArray("Evil'\"><img src=https://evil.example/t>") << QStringLiteral("Ann");
        QTest::newRow("backslash and semicolon") << QByteArray("a\\5c'\\3b color:red") << QStringLiteral("Ann");
    }

    void hostileFontNamesAndValues()
    {
        QFETCH(QByteArray, font);
        QFETCH(QString, value);
        // Once on a span of its own, once as the font of most of the text (the body's).
        for (const bool bodyFont : {false, true}) {
            // With bodyFont false the name is used for the word styled alone and Arial for the
            // rest; with true they change places.
            const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 " + font + ";}}\\f" + (bodyFont ? "1" : "0")
                                   + " Dear %%A%%, the words of the letter in the body font. {\\f" + (bodyFont ? "0" : "1")
                                   + " styled}}";
            QTextDocument document;
            MailTextFile::loadBytes(rtf, document);
            const HtmlLetter letter = HtmlLetter::FromDocument(document, QStringLiteral("example.org"));
            // problem() answers with an empty text when it has nothing to report. The letter is
            // checked before and after the value is filled in, since either step could bring in
            // markup.
            QCOMPARE(HtmlShape::problem(letter.Html, QStringLiteral("example.org")), QString());

            const QString html = sentHtml(document, letter, value);
            QCOMPARE(HtmlShape::problem(html, QStringLiteral("example.org")), QString());

            const QJsonObject parsed = parse(html);
            QVERIFY(!parsed.isEmpty());
            QCOMPARE(strings(parsed, "problems"), QStringList());
            QCOMPARE(strings(parsed, "images"), QStringList());
            // Each style as the reader decoded it: the writer's declarations and nothing else.
            const QStringList styles = strings(parsed, "styles");
            // Without a style the loop below would pass without checking anything.
            QVERIFY(!styles.isEmpty());
            for (const QString &style : styles)
                QCOMPARE(HtmlShape::styleProblem(style), QString());
            // The value arrives as text.
            QVERIFY2(words(parsed).join(QLatin1Char(' ')).contains(QStringLiteral("Dear ") + value + QLatin1Char(',')),
                     qPrintable(words(parsed).join(QLatin1Char(' '))));
        }
    }

    // A link of the document with a placeholder in its address: the address is the document's,
    // fully encoded, and a recipient's value never reaches the tag.
    void placeholderInALinkStaysOutOfTheTag()
    {
        const QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 Dear %%A%%, see "
                               "{\\field{\\*\\fldinst HYPERLINK \"https://x.example/?u=%%A%%&t=1\"}{\\fldrslt our page}}.}";
        QTextDocument document;
        MailTextFile::loadBytes(rtf, document);
        const HtmlLetter letter = HtmlLetter::FromDocument(document, QStringLiteral("example.org"));
        QCOMPARE(HtmlShape::problem(letter.Html, QStringLiteral("example.org")), QString());
        // In the address %% becomes %25%25, so the filling-in finds no placeholder there, and &
        // becomes &amp; as an attribute needs.
        QVERIFY2(letter.Html.contains(QStringLiteral("<a href=\"https://x.example/?u=%25%25A%25%25&amp;t=1\">")), qPrintable(letter.Html));

        // The value would close the attribute and start an img tag if it were put into the link as
        // it is; it belongs only in the text after Dear.
        const QString html = sentHtml(document, letter, QStringLiteral("x\"><img src=https://evil.example/t>"));
        QCOMPARE(HtmlShape::problem(html, QStringLiteral("example.org")), QString());
        QCOMPARE(strings(parse(html), "images"), QStringList());
    }

    void escape()
    {
        // Both kinds of quotes are escaped, so the result fits into an attribute in either kind as
        // well as between tags.
        QCOMPARE(HtmlLetter::Escape(QStringLiteral("<b>Tom & \"Jerry\" 'x'</b>")),
                 QStringLiteral("&lt;b&gt;Tom &amp; &quot;Jerry&quot; &#39;x&#39;&lt;/b&gt;"));
    }
};

// QTextDocument belongs to Qt Gui, and a document's fonts need the application object that this
// macro creates.
QTEST_MAIN(TestHtmlLetter)
#include "test_htmlletter.moc"
