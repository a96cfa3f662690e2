// The editor's formatting tool bar through its real widgets (offscreen): each format applied
// to a word of its own, then the letter as it is saved (RTF, read back) and as its HTML part.
#include "gui/editor/FormatToolBar.h"
#include "core/rtf/HtmlLetter.h"
#include "core/rtf/MailTextFile.h"
#include "core/rtf/RtfWriter.h"
#include "gui/editor/MailTextEditor.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QFontComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace {

// The HTML part with its pictures' content IDs made comparable.
QString htmlOf(const QTextDocument &document)
{
    // The pattern runs up to the closing quote, so src="cid:abc" and src="cid:def" both become
    // src="cid:x" and two conversions of one letter can be compared as plain strings.
    QString html = HtmlLetter::FromDocument(document, QStringLiteral("example.net")).Html;
    html.replace(QRegularExpression(QStringLiteral("cid:[^\"]+")), QStringLiteral("cid:x"));
    // The body's own font is the default font wherever it was named.
    html.replace(QRegularExpression(QStringLiteral("<body[^>]*>")), QStringLiteral("<body>"));
    return html;
}

} // namespace

// Qt Test calls init and cleanup around every test function and around every data row, so each
// starts with a new editor holding the same three unformatted paragraphs. Tests change the
// document through widgets or actions and judge it by the HTML made from it, often a second time
// after a trip through RTF.
class TestFormatToolBar : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailTextEditor> m_editor;
    // Belongs to the test object, not to one test, so files written here stay until the whole run
    // ends; tests that share it need file names of their own.
    QTemporaryDir m_dir;

    // Looks the action up by its object name anywhere below the editor and gives null when there
    // is none, which formatWord checks before it clicks.
    QAction *action(const QString &name) const { return m_editor->findChild<QAction *>(name); }

    // Selects the word in the editor and clicks the tool bar's button of the action; "first..last"
    // selects the paragraphs from the one holding the first word to the one holding the last.
    void formatWord(const QString &word, const QString &actionName)
    {
        // "centred..picture" gives two entries and "centred" gives one; the size of the list later
        // decides between a range of paragraphs and a single word.
        const QStringList words = word.split(QStringLiteral(".."));
        // The search starts at the top of the document and returns the first match as a selection,
        // so a word used in a step has to be unique in the text that init loads.
        QTextCursor cursor = m_editor->memMail->document()->find(words.first());
        QVERIFY2(!cursor.isNull(), qPrintable(word));
        if (words.size() == 2) {
            const QTextBlock last = m_editor->memMail->document()->find(words.last()).block();
            QVERIFY2(last.isValid(), qPrintable(word));
            // Moves position and anchor together to the start of the paragraph, which drops the
            // selection of the first word before the range is drawn.
            cursor.setPosition(cursor.block().position());
            // A block's length counts its paragraph separator: "picture here" has 12 characters
            // and length 13, so taking 1 off ends the selection behind the last letter, still
            // inside that paragraph.
            cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        }
        // Must come before the click, as the tool bar's actions work on the editor's own cursor
        // and not on this local copy.
        m_editor->memMail->setTextCursor(cursor);
        auto *bar = m_editor->findChild<QToolBar *>(QStringLiteral("tbFormat"));
        QVERIFY(bar);
        QAction *a = action(actionName);
        QVERIFY2(a, qPrintable(actionName));
        // Gives null for an action that is not on this bar, so the test also fails when an action
        // exists but has no button.
        QWidget *button = bar->widgetForAction(a);
        QVERIFY2(button, qPrintable(actionName));
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init()
    {
        MessageBox::setTestMode(true);
        m_editor = std::make_unique<MailTextEditor>();
        // One callback serves both colour buttons and the title tells them apart: "Highlight" gets
        // #ffff00 and any other title gets #cc0000, the values that the data rows look for.
        m_editor->FormatBar->AskColor = [](const QColor &, const QString &title) {
            return title == QLatin1String("Highlight") ? QColor(0xff, 0xff, 0x00) : QColor(0xcc, 0x00, 0x00);
        };
        // The address holds an ampersand and double quotes on purpose, so that the link row can
        // check how both are escaped inside an href attribute.
        m_editor->FormatBar->AskLink = [](const QString &) { return QStringLiteral("https://example.org/?a=1&b=\"x\""); };
        m_editor->FormatBar->AskTableSize = [](int &rows, int &columns) {
            rows = 2;
            columns = 3;
            return true;
        };
        // Three paragraphs: one with many words for character formats, and two short ones for
        // alignment, indents and lists. The data rows quote these texts, so a change here has to
        // be followed there.
        m_editor->TakeOver(QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel\r\ncentred line\r\npicture here"),
                           QString());
        m_editor->show();
        // Key clicks and shortcuts need an active window. A failure here makes Qt Test leave out
        // the test function itself.
        QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    }

    void cleanup()
    {
        MessageBox::setTestMode(true);
        m_editor->hide();
        // Destroys the editor along with its document and replaced callbacks, so nothing one test
        // sets on it reaches the next.
        m_editor.reset();
    }

    // What the editor shows is what the HTML part shows, and what the saved RTF brings back.
    void eachFormatReachesTheHtmlPart_data()
    {
        // Steps: a word (or "first..last", the paragraphs from the one to the other) and the
        // action clicked on it, in turn.
        QTest::addColumn<QString>("steps");
        // A fragment the HTML must contain, not the whole page, which is why some values start in
        // the middle of a style attribute.
        QTest::addColumn<QString>("html");
        QTest::newRow("bold") << "alpha actBold" << "<b>alpha</b>";
        QTest::newRow("italic") << "bravo actItalic" << "<i>bravo</i>";
        QTest::newRow("underline") << "charlie actUnderline" << "<u>charlie</u>";
        QTest::newRow("strike-out") << "delta actStrikeOut" << "<s>delta</s>";
        // The fragment runs from the end of the style to the next tag, so it matches only when the
        // colour covers exactly "echo" and neither neighbour.
        QTest::newRow("text colour") << "echo actTextColor" << "color:#cc0000\">echo<";
        QTest::newRow("highlight") << "foxtrot actHighlight" << "background-color:#ffff00\">foxtrot<";
        // Only the word is selected, but alignment belongs to the paragraph, so the whole line is
        // expected inside the aligned element.
        QTest::newRow("centre") << "centred actAlignCenter" << "text-align:center\">centred line<";
        QTest::newRow("table") << "golf actTable" << "<table";
        QTest::newRow("bulleted list") << "centred actBulletList" << "<ul style=\"margin:0\">\n<li style=\"white-space:pre-wrap\">centred line</li>\n</ul>";
        QTest::newRow("numbered list") << "picture actNumberedList" << "<ol style=\"margin:0\">\n<li style=\"white-space:pre-wrap\">picture here</li>\n</ol>";
        QTest::newRow("indent") << "centred actIndent" << "margin-left:2em\">centred line<";
        // The ampersand is expected as &amp; and each double quote as %22, so the quote cannot end
        // the attribute early.
        QTest::newRow("link") << "hotel actLink" << "<a href=\"https://example.org/?a=1&amp;b=%22x%22\"><span style=\"color:#0563c1\"><u>hotel</u></span></a>";
        // An indented item is a list nested in the item before it.
        QTest::newRow("nested list") << "centred..picture actBulletList picture actIndent"
                                     << "<ul style=\"margin:0\">\n<li style=\"white-space:pre-wrap\">centred line"
                                        "<ul style=\"margin:0;white-space:normal\">\n<li style=\"white-space:pre-wrap\">picture here</li>\n</ul></li>\n</ul>";
        // The middle item goes from level 0 to 1, to 2 and back to 1, so it must end one list deep
        // inside the first item, with the third item back in the outer list.
        QTest::newRow("nested numbers, outdented again")
            << "alpha..picture actNumberedList centred actIndent centred actIndent centred actOutdent"
            << "<ol style=\"margin:0\">\n<li style=\"white-space:pre-wrap\">alpha bravo charlie delta echo foxtrot golf hotel"
               "<ol style=\"margin:0;white-space:normal\">\n<li style=\"white-space:pre-wrap\">centred line</li>\n</ol></li>\n"
               "<li style=\"white-space:pre-wrap\">picture here</li>\n</ol>";
        // No item stands at the level between, so one nested list is expected, with the extra
        // level shown as a 2em margin. The fragment starts at the end of the first item and stops
        // where the third begins.
        QTest::newRow("item two levels in") << "alpha..picture actBulletList centred actIndent centred actIndent"
                                            << "hotel<ul style=\"margin:0;margin-left:2em;white-space:normal\">\n"
                                               "<li style=\"white-space:pre-wrap\">centred line</li>\n</ul></li>\n<li";
        // There is no item before this one to nest in, so the indent has to appear as a margin on
        // the list itself.
        QTest::newRow("list indented whole") << "picture actBulletList picture actIndent"
                                             << "<ul style=\"margin:0;margin-left:2em\">\n<li style=\"white-space:pre-wrap\">picture here</li>\n</ul>";
    }

    void eachFormatReachesTheHtmlPart()
    {
        QFETCH(QString, steps);
        QFETCH(QString, html);
        const QStringList words = steps.split(QLatin1Char(' '));
        // Takes the entries in pairs: "picture actBulletList picture actIndent" splits into four
        // and gives two turns. The bound i + 1 keeps the read of the action inside the list.
        for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
            formatWord(words[i], words[i + 1]);
            // A failed QVERIFY in formatWord returns only from formatWord, so without this check
            // the remaining steps would run on after the failure.
            if (QTest::currentTestFailed())
                return;
        }
        // Taken once, before saving and closing, and used both for the search and as the reference
        // for the copy read back from RTF.
        const QString shown = htmlOf(*m_editor->memMail->document());
        QVERIFY2(shown.contains(html), qPrintable(shown));
        // Saved as RTF and read back, the letter's HTML part is the same.
        QTextDocument saved;
        MailTextFile::loadBytes(RtfWriter::write(*m_editor->memMail->document()), saved);
        QCOMPARE(htmlOf(saved), shown);
        // The editor hands the text back formatted.
        MessageBox::queueAnswer(MessageBox::Answer::No);
        QByteArray handedBack;
        // The callback fills the local array while the close action is being triggered; if it were
        // not called, the array would stay empty and the check for the RTF header would fail.
        m_editor->OnHandBack = [&handedBack](const QString &, const QString &, bool, const QByteArray &rtf) { handedBack = rtf; };
        m_editor->actClose->trigger();
        QVERIFY(handedBack.startsWith("{\\rtf1"));
    }

    // Font and size from their boxes, as a person picks them.
    void fontAndSize()
    {
        m_editor->memMail->setTextCursor(m_editor->memMail->document()->find(QStringLiteral("charlie")));
        QComboBox *size = m_editor->findChild<QComboBox *>(QStringLiteral("cbFontSize"));
        QVERIFY(size);
        // Selects the size already shown, so that the typed 18 replaces it and is not added to it.
        size->lineEdit()->selectAll();
        QTest::keyClicks(size->lineEdit(), QStringLiteral("18"));
        QTest::keyClick(size->lineEdit(), Qt::Key_Return);
        QFontComboBox *font = m_editor->findChild<QFontComboBox *>(QStringLiteral("cbFont"));
        // The family is picked by its place in the list, so the test needs at least one installed
        // font but none of a certain name.
        QVERIFY(font && font->count() > 0);
        // A different word from the one just resized, so that size and family each show up alone
        // in their own style.
        m_editor->memMail->setTextCursor(m_editor->memMail->document()->find(QStringLiteral("delta")));
        const QString family = font->itemText(font->count() - 1);
        // Qt sends textActivated only for a choice made by the user, not for an index set from
        // code, so the test emits it directly.
        emit font->textActivated(family);
        const QString html = htmlOf(*m_editor->memMail->document());
        QVERIFY2(html.contains(QStringLiteral("font-size:18pt\">charlie<")), qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral("font-family:'") + family + QStringLiteral("'\">delta<")), qPrintable(html));
        // The boxes show the format at the caret.
        QTextCursor cursor = m_editor->memMail->document()->find(QStringLiteral("charlie"));
        // Moving without keeping the anchor drops the selection and leaves a bare caret behind
        // "ch", inside the word set to 18 points.
        cursor.setPosition(cursor.selectionStart() + 2);
        m_editor->memMail->setTextCursor(cursor);
        QCOMPARE(size->currentText(), QStringLiteral("18"));
        QTextDocument saved;
        MailTextFile::loadBytes(RtfWriter::write(*m_editor->memMail->document()), saved);
        QCOMPARE(htmlOf(saved), html);
    }

    // A PNG picture is kept as its bytes: in the RTF and as a related part of the HTML.
    void pictureIsKeptAndSentAsPart()
    {
        const QString path = m_dir.filePath(QStringLiteral("dot.png"));
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(path, "PNG"));
        m_editor->FormatBar->AskPicture = [path] { return path; };
        QTextCursor cursor = m_editor->memMail->document()->find(QStringLiteral("here"));
        m_editor->memMail->setTextCursor(cursor);
        action(QStringLiteral("actPicture"))->trigger();
        const QByteArray rtf = RtfWriter::write(*m_editor->memMail->document());
        // \pngblip is the RTF keyword for picture data in PNG form.
        QVERIFY(rtf.contains("\\pngblip"));
        QTextDocument saved;
        MailTextFile::loadBytes(rtf, saved);
        // Calls FromDocument directly because htmlOf overwrites the content IDs, and here the ID
        // in the HTML has to match the one of the picture part.
        const HtmlLetter letter = HtmlLetter::FromDocument(saved, QStringLiteral("example.net"));
        QCOMPARE(letter.Pictures.size(), 1);
        // The four bytes that open every PNG file. The hex escape ends by itself before the P,
        // which is no hex digit.
        QVERIFY(letter.Pictures.first().Data.startsWith("\x89PNG"));
        QVERIFY(letter.Html.contains(QStringLiteral("src=\"cid:") + letter.Pictures.first().ContentId + QLatin1Char('"')));
    }

    // Ctrl+B, Ctrl+I and Ctrl+U toggle, the buttons follow the caret, clearing takes it all off.
    void shortcutsStateAndClearing()
    {
        QTextCursor cursor = m_editor->memMail->document()->find(QStringLiteral("hotel"));
        m_editor->memMail->setTextCursor(cursor);
        // The key clicks below go to the text widget, and the shortcuts are matched against the
        // widget with the focus.
        m_editor->memMail->setFocus();
        QTest::keyClick(m_editor->memMail, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(m_editor->memMail, Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(m_editor->memMail, Qt::Key_U, Qt::ControlModifier);
        QVERIFY(htmlOf(*m_editor->memMail->document()).contains(QStringLiteral("<b><i><u>hotel</u></i></b>")));
        // Puts a bare caret inside "hotel", so the buttons have to read the format at the caret
        // without a selection.
        cursor.setPosition(cursor.selectionStart() + 2);
        m_editor->memMail->setTextCursor(cursor);
        for (const char *name : {"actBold", "actItalic", "actUnderline"})
            QVERIFY2(action(QString::fromLatin1(name))->isChecked(), name);
        cursor.movePosition(QTextCursor::Start);
        m_editor->memMail->setTextCursor(cursor);
        QVERIFY(!action(QStringLiteral("actBold"))->isChecked());
        // Nothing is selected and the caret stands before "alpha"; the shortcut is expected to
        // format the whole word there, and the second press to take it off again.
        QTest::keyClick(m_editor->memMail, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(htmlOf(*m_editor->memMail->document()).contains(QStringLiteral("<b>alpha</b>")));
        QTest::keyClick(m_editor->memMail, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!htmlOf(*m_editor->memMail->document()).contains(QStringLiteral("<b>alpha</b>")));

        cursor = m_editor->memMail->document()->find(QStringLiteral("hotel"));
        m_editor->memMail->setTextCursor(cursor);
        action(QStringLiteral("actClearFormat"))->trigger();
        // Looks at the whole document, which works because the bold on "alpha" was already toggled
        // off above.
        QVERIFY(!htmlOf(*m_editor->memMail->document()).contains(QStringLiteral("<b>")));
        // The Format menu holds the same actions.
        auto *menu = m_editor->findChild<QMenu *>(QStringLiteral("Format1"));
        // The list is compared by pointer, so the menu must hold the very same action object and
        // not another with the same text.
        QVERIFY(menu && menu->actions().contains(action(QStringLiteral("actBold"))));
    }

    // A list's button shows it at the caret and takes the paragraph out of it again.
    void listsToggleAndShowAtTheCaret()
    {
        formatWord(QStringLiteral("centred"), QStringLiteral("actBulletList"));
        QVERIFY(action(QStringLiteral("actBulletList"))->isChecked());
        QVERIFY(!action(QStringLiteral("actNumberedList"))->isChecked());
        // Clicking the other list button on a list item must change its kind, so the bullet button
        // has to be released afterwards.
        formatWord(QStringLiteral("centred"), QStringLiteral("actNumberedList"));
        QVERIFY(htmlOf(*m_editor->memMail->document()).contains(QStringLiteral("<ol")));
        QVERIFY(!action(QStringLiteral("actBulletList"))->isChecked());
        QTextCursor cursor = m_editor->memMail->document()->find(QStringLiteral("alpha"));
        m_editor->memMail->setTextCursor(cursor);
        QVERIFY(!action(QStringLiteral("actNumberedList"))->isChecked());
        // The second click on the same button removes the list; the paragraph must come back as a
        // plain one with no indent left over.
        formatWord(QStringLiteral("centred"), QStringLiteral("actNumberedList"));
        const QString html = htmlOf(*m_editor->memMail->document());
        QVERIFY2(!html.contains(QStringLiteral("<ol")) && html.contains(QStringLiteral("<p style=\"margin:0;white-space:pre-wrap\">centred line</p>")),
                 qPrintable(html));
    }

    // A link leaves only to the web or a mail address: another one is refused, and one that
    // a file brings goes out as text.
    void linksOnlyToTheWebOrMail()
    {
        // Replaces the answer set in init, for this test only, since the editor is built anew for
        // the next one.
        m_editor->FormatBar->AskLink = [](const QString &) { return QStringLiteral("javascript:alert(1)"); };
        m_editor->memMail->setTextCursor(m_editor->memMail->document()->find(QStringLiteral("hotel")));
        bool refused = false;
        try {
            // A direct connection runs the lambda at once on this thread, so an exception thrown
            // by the action arrives in the catch below.
            QMetaObject::invokeMethod(m_editor->FormatBar, [this] { m_editor->FormatBar->actLink->trigger(); }, Qt::DirectConnection);
        } catch (const Exception &) {
            refused = true;
        }
        QVERIFY(refused);
        QTextDocument document;
        // The two fields differ in form: the first has its instruction directly in the \fldinst
        // group, the second has it in an inner group with a \o switch after the address. Both must
        // be read.
        MailTextFile::loadBytes("{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt bad}} and "
                                "{\\field{\\*\\fldinst{HYPERLINK \"mailto:a@example.org\" \\\\o \"tip\"}}{\\fldrslt{\\ul mail}}}\\par}",
                                document);
        const QString html = htmlOf(document);
        QVERIFY2(html.contains(QStringLiteral(">bad and <a href=\"mailto:a@example.org\"><u>mail</u></a>")), qPrintable(html));
        // The plain text keeps the words of both links without their addresses, and \par becomes
        // the closing line break.
        QCOMPARE(MailTextFile::plainText(document), QStringLiteral("bad and mail\r\n"));
    }

    // An HTML letter opens formatted, is edited, and is saved as HTML again.
    void htmlLetterOpensAndSavesAsHtml()
    {
        const QString path = m_dir.filePath(QStringLiteral("letter.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>Dear <i>friend</i>, hello</p></body></html>");
        file.close();
        // The runner stands in for the file dialog and is set on the class, not on one editor, so
        // it has to be cleared after opening or it would last into later tests.
        MailTextEditor::setDialogRunnerForTesting([path](QFileDialog &) { return path; });
        m_editor->actOpen->trigger();
        MailTextEditor::setDialogRunnerForTesting({});
        QVERIFY(htmlOf(*m_editor->memMail->document()).contains(QStringLiteral("<i>friend</i>")));
        formatWord(QStringLiteral("hello"), QStringLiteral("actBold"));
        // No dialog runner is set any more, so the save is expected to go straight back to the
        // file that was opened.
        m_editor->actSave->trigger();
        QVERIFY(!m_editor->Modified());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        QVERIFY2(MailTextFile::isHtml(saved), saved.left(80).constData());
        // A fresh document loaded from disk shows what was really written, independent of what the
        // editor still holds.
        QTextDocument again;
        QVERIFY(MailTextFile::load(path, again));
        const QString html = htmlOf(again);
        QVERIFY2(html.contains(QStringLiteral("<i>friend</i>")) && html.contains(QStringLiteral("<b>hello</b>")), qPrintable(html));
    }

    // "If … else" puts the condition around the selection, the column's name ready to be typed.
    void ifElseAroundTheSelection()
    {
        QTextCursor cursor = m_editor->memMail->document()->find(QStringLiteral("delta"));
        m_editor->memMail->setTextCursor(cursor);
        m_editor->actInsertIfElse->trigger();
        // Typed without moving the cursor first, so the text lands in the condition only if the
        // action left the column's place ready for input.
        QTest::keyClicks(m_editor->memMail, QStringLiteral("CITY"));
        QVERIFY2(m_editor->memMail->toPlainText().contains(QStringLiteral("charlie %%IF CITY%%delta%%ELSE%%%%ENDIF%% echo")),
                 qPrintable(m_editor->memMail->toPlainText()));
        // Two steps: the first takes back the typed CITY, the second the inserted condition, which
        // must therefore count as one undo step.
        m_editor->memMail->undo();
        m_editor->memMail->undo();
        QVERIFY(m_editor->memMail->toPlainText().contains(QStringLiteral("charlie delta echo")));
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestFormatToolBar)
#include "test_formattoolbar.moc"
