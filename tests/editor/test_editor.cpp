// The mail text editor through its real widgets (offscreen), with the message boxes and
// file dialogs answered by the test.
#include "TestSupport.h"
#include "core/rtf/MailTextFile.h"
#include "core/rtf/RtfWriter.h"
#include "gui/editor/MailTextEditor.h"
#include "core/platform/AppPaths.h"
#include "core/platform/IniFile.h"
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

using Answer = MessageBox::Answer;
// Compared whole with the recorded box texts, so any change to the editor's wording, down to the
// line break, has to be made here too.
const QString SaveQuestion = QStringLiteral("Your text has been changed.\r\nDo you want to save?");

QString fixture(const char *name)
{
    return TestSupport::fixturesDir() + QStringLiteral("/mailtext/") + QString::fromLatin1(name);
}

// Whether a document holds a table and an inline picture.
bool hasTableAndPicture(const QTextDocument &document)
{
    bool table = false;
    // childFrames gives only the frames directly below the root, so a table is found at the top
    // level of the document but not inside another table. For a frame of another kind the cast
    // gives null, which counts as no table.
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        table = table || qobject_cast<QTextTable *>(frame);
    bool picture = false;
    // Walking from block to block passes through table cells as well, so the picture may stand
    // inside the table or outside it.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            picture = picture || it.fragment().charFormat().isImageFormat();
    return table && picture;
}

} // namespace

// Each test drives a fresh editor made by init. What the editor reports through its callbacks and
// its file dialogs lands in the members below, and the tests compare those with what the widgets
// show.
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusShortcutsAndDialogs();
    void showTakesOverAndCloseHandsBack();
    void closeQuestionAnswers_data();
    void closeQuestionAnswers();
    void sameTextAfterSavingDoesNotAsk();
    void formattedTextComesBackWhole();
    void insertField_data();
    void insertField();
    void editingKeysCutCopyPasteAndCtrlWCloses();
    void insertFieldOffersTheResultsColumns();
    void newLetterIsUntitled();
    void escapeDoesNotClose();
    void openReplacesWithoutAsking();
    void openFailureKeepsTextAndCaption();
    void saveWithoutFileNameAsksForOne_data();
    void saveWithoutFileNameAsksForOne();
    void saveAsTxtWritesRtf();
    void placementIsStoredInEditorWindow();

private:
    std::unique_ptr<MailTextEditor> m_editor;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_saved = 0;
    // These hold the values of the latest hand-back. init sets m_handBacks to zero but leaves
    // these as they were, so read them only after the editor has closed in the same test.
    QString m_backText;
    QByteArray m_backRtf;
    QString m_backFile;
    bool m_backUnsaved = false;
    int m_handBacks = 0;
    // The file name the next dialog run returns. Empty stands for a cancelled dialog, which is
    // also what init sets for each test.
    QString m_dialogAnswer;
    QString m_dialogTitle;
    QString m_dialogFilter;
    QString m_dialogSuffix;
    int m_dialogs = 0;
};

void TestEditor::initTestCase()
{
    MessageBox::setTestMode(true);
    // Set once for the whole run, as the runner belongs to the class and not to one editor. It
    // notes how the dialog was set up and returns the prepared name at once, so no dialog waits
    // for a user.
    MailTextEditor::setDialogRunnerForTesting([this](QFileDialog &dialog) {
        ++m_dialogs;
        m_dialogTitle = dialog.windowTitle();
        m_dialogFilter = dialog.selectedNameFilter();
        m_dialogSuffix = dialog.defaultSuffix();
        return m_dialogAnswer;
    });
}

void TestEditor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the editor is made, so that the window placement it stores goes into this test's
    // temporary folder and not into the user's data.
    AppPaths::setDataDirectoryOverride(m_dir->path());
    MessageBox::setTestMode(true);
    MessageBox::clearShownTexts();
    m_editor = std::make_unique<MailTextEditor>();
    m_saved = 0;
    m_handBacks = 0;
    m_dialogAnswer.clear();
    m_dialogTitle.clear();
    m_dialogFilter.clear();
    m_dialogSuffix.clear();
    m_dialogs = 0;
    // Both callbacks only record. The number of calls matters as much as the values: a test can
    // tell one save or hand-back from none or two.
    m_editor->OnSaved = [this] { ++m_saved; };
    m_editor->OnHandBack = [this](const QString &text, const QString &file, bool unsaved, const QByteArray &rtf) {
        ++m_handBacks;
        m_backText = text;
        m_backRtf = rtf;
        m_backFile = file;
        m_backUnsaved = unsaved;
    };
}

void TestEditor::cleanup()
{
    MessageBox::setTestMode(true);  // drops answers a failed test left queued
    // hide() sends no close event, so a changed text raises no question here and nothing more is
    // handed back.
    m_editor->hide();
    // The editor goes while the override is still in force. The temporary folder itself stays
    // until the next init replaces it.
    m_editor.reset();
    AppPaths::setDataDirectoryOverride(QString());
}

void TestEditor::menusShortcutsAndDialogs()
{
    // The name is the object name by which findChild gets the action; it also labels a failed
    // check. An empty shortcut means that the action must have none at all.
    struct Item
    {
        const char *name;
        const char *caption;
        QKeySequence shortcut;
    };
    // The desktop's standard keys; Ctrl+X is Cut, not Exit.
    const Item items[] = {
        {"Open1", "&Open ...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Saveas1", "Save &as ...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Save1", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Close1", "Exit", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"Undo1", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Cut1", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Copy1", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Paste1", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Name1", "&Name", QKeySequence()},
        {"Time2", "&Time", QKeySequence()},
    };
    for (const Item &item : items) {
        auto *action = m_editor->findChild<QAction *>(QString::fromLatin1(item.name));
        QVERIFY2(action, item.name);
        QCOMPARE(action->text(), QString::fromLatin1(item.caption));
        if (item.shortcut.isEmpty())
            QVERIFY(action->shortcuts().isEmpty());
        else
            QVERIFY2(action->shortcuts().contains(item.shortcut), item.name);
    }
    // The loop only asks that the expected shortcut is among the action's shortcuts, so others
    // could stand beside it. That is why Ctrl+X has to be ruled out for Close on its own.
    QVERIFY(!m_editor->actClose->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_X)));
    QCOMPARE(m_editor->mnuFile->title(), QStringLiteral("&File"));
    QCOMPARE(m_editor->mnuEdit->title(), QStringLiteral("&Edit"));
    QCOMPARE(m_editor->mnuInsertField->title(), QStringLiteral("&Insert Field"));
    QCOMPARE(m_editor->mnuPopupInsertField->title(), QStringLiteral("&Insert Field"));
    QVERIFY(m_editor->N1->isSeparator());
    QCOMPARE(m_editor->memMail->contextMenuPolicy(), Qt::CustomContextMenu);

    // Open proposes text files; Save as proposes RTF, the type it always writes.
    const struct
    {
        QFileDialog *dialog;
        const char *filter;
        const char *suffix;
    } dialogs[] = {{m_editor->OpenDialog, "Mail texts (*.txt *.rtf)", "txt"},
                   {m_editor->SaveDialog, "RTF files (*.rtf)", "rtf"}};
    // Both dialogs list the same five filters in the same order; only the preselected filter and
    // the default suffix differ.
    for (const auto &d : dialogs) {
        QCOMPARE(d.dialog->nameFilters(), (QStringList{QStringLiteral("All files (*)"), QStringLiteral("Textfiles (*.txt)"),
                                                       QStringLiteral("RTF files (*.rtf)"),
                                                       QStringLiteral("Mail texts (*.txt *.rtf)"),
                                                       QStringLiteral("HTML files (*.html *.htm)")}));
        QCOMPARE(d.dialog->selectedNameFilter(), QString::fromLatin1(d.filter));
        QCOMPARE(d.dialog->defaultSuffix(), QString::fromLatin1(d.suffix));
    }
    QCOMPARE(m_editor->OpenDialog->windowTitle(), QStringLiteral("Open File"));
    QCOMPARE(m_editor->SaveDialog->windowTitle(), QStringLiteral("Save File"));
    // With this option QFileDialog does not ask by itself before an existing file is replaced.
    QVERIFY(m_editor->SaveDialog->testOption(QFileDialog::DontConfirmOverwrite));
}

void TestEditor::showTakesOverAndCloseHandsBack()
{
    // The quotes around the path are dropped, while the blank inside it stays. The text loses its
    // last line end in the widget, which holds two lines joined by \n, and on the way back each
    // line ends in \r\n again.
    m_editor->TakeOver(QStringLiteral("Hallo %%NAME%%\r\nzweite Zeile\r\n"), QStringLiteral("\"/tmp/with blank.rtf\""));
    m_editor->show();
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Editor - /tmp/with blank.rtf"));
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("Hallo %%NAME%%\nzweite Zeile"));
    QVERIFY(m_editor->Modified());  // the text differs from what the editor held

    QTextCursor cursor(m_editor->memMail->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" geändert"));
    // The answer has to be queued before close(), which asks its question and takes the answer
    // before it returns.
    MessageBox::queueAnswer(Answer::No);
    QVERIFY(m_editor->close());
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(MessageBox::shownTexts(), QStringList{SaveQuestion});
    QCOMPARE(m_handBacks, 1);
    QCOMPARE(m_backText, QStringLiteral("Hallo %%NAME%%\r\nzweite Zeile geändert\r\n"));
    QCOMPARE(m_backFile, QStringLiteral("/tmp/with blank.rtf"));
    QVERIFY(m_backUnsaved);
    QCOMPARE(m_saved, 0);
    // After No the text and the name go back to the caller marked as unsaved, and nothing has been
    // written under that name.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/with blank.rtf")));
}

void TestEditor::closeQuestionAnswers_data()
{
    // "closes" says whether the window is gone after the answer, "saves" whether the file was
    // written. Cancel does neither, and only Yes does both.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saves");
    QTest::newRow("Yes saves and closes") << int(Answer::Yes) << true << true;
    QTest::newRow("No closes") << int(Answer::No) << true << false;
    QTest::newRow("Cancel stays open") << int(Answer::Cancel) << false << false;
}

void TestEditor::closeQuestionAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saves);
    const QString file = m_dir->filePath(QStringLiteral("text.rtf"));
    // The text differs from the empty one of a new editor, which sets the changed flag and so
    // makes the close ask.
    m_editor->TakeOver(QStringLiteral("text\r\n"), file);
    m_editor->show();
    MessageBox::queueAnswer(Answer(answer));
    m_editor->actClose->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{SaveQuestion});
    QCOMPARE(m_editor->isVisible(), !closes);
    QCOMPARE(m_handBacks, closes ? 1 : 0);
    QCOMPARE(QFile::exists(file), saves);
    QCOMPARE(m_saved, saves ? 1 : 0);
    QCOMPARE(m_editor->Modified(), !saves);  // No leaves the flag set

    // The flag stays between showings: the next close asks again without any change.
    MessageBox::clearShownTexts();
    // After Yes and No the editor is closed and has to be shown again; after Cancel it is still
    // open. No text is taken over in between, so only the flag kept from before can cause a
    // question.
    if (!m_editor->isVisible())
        m_editor->show();
    // In the Yes row no question comes and this answer stays in the queue, until cleanup drops it.
    MessageBox::queueAnswer(Answer::No);
    m_editor->close();
    QCOMPARE(MessageBox::shownTexts().size(), saves ? 0 : 1);
    QVERIFY(!m_editor->isVisible());
}

void TestEditor::sameTextAfterSavingDoesNotAsk()
{
    const QString file = m_dir->filePath(QStringLiteral("same.rtf"));
    m_editor->TakeOver(QStringLiteral("same text\r\n"), file);
    m_editor->show();
    m_editor->actSave->trigger();
    QCOMPARE(m_saved, 1);
    QVERIFY(!m_editor->Modified());
    QVERIFY(m_editor->close());
    QVERIFY(MessageBox::shownTexts().isEmpty());
    QVERIFY(!m_backUnsaved);

    // This is the round trip of the main window: the text and the name just handed back come in
    // again. Being equal to what the editor holds, they must leave the flag unset.
    m_editor->TakeOver(m_backText, m_backFile);
    m_editor->show();
    QVERIFY(m_editor->close());
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // A different text from the main window sets the flag and the close asks.
    m_editor->TakeOver(QStringLiteral("other text\r\n"), file);
    m_editor->show();
    MessageBox::queueAnswer(Answer::No);
    QVERIFY(m_editor->close());
    QCOMPARE(MessageBox::shownTexts(), QStringList{SaveQuestion});
}

// A formatted letter taken over keeps its table and picture: handed back unsaved, saved
// from the editor, and taken over again unchanged without a question.
void TestEditor::formattedTextComesBackWhole()
{
    QTextDocument letter;
    QVERIFY(MailTextFile::load(fixture("table_picture_word.rtf"), letter));
    // Makes sure of the fixture first: without a table and a picture in it, the checks that follow
    // would say nothing about the editor.
    QVERIFY(hasTableAndPicture(letter));
    const QString file = m_dir->filePath(QStringLiteral("letter.rtf"));

    m_editor->TakeOverFormatted(RtfWriter::write(letter), file);
    m_editor->show();
    QVERIFY(hasTableAndPicture(*m_editor->memMail->document()));
    MessageBox::queueAnswer(Answer::No);
    QVERIFY(m_editor->close());
    // Filled RTF bytes mark a formatted letter. A plain text is handed back with none, as the end
    // of this test shows.
    QVERIFY(!m_backRtf.isEmpty());
    QTextDocument back;
    MailTextFile::loadBytes(m_backRtf, back);
    QVERIFY(hasTableAndPicture(back));
    QCOMPARE(MailTextFile::plainText(back), MailTextFile::plainText(letter));

    // The No above left the changed flag set, so this close asks again although the bytes are the
    // ones just handed back. Yes then writes them to the file.
    m_editor->TakeOverFormatted(m_backRtf, file);
    m_editor->show();
    MessageBox::queueAnswer(Answer::Yes);
    QVERIFY(m_editor->close());
    QTextDocument saved;
    QVERIFY(MailTextFile::load(file, saved));
    QVERIFY(hasTableAndPicture(saved));

    MessageBox::clearShownTexts();
    // The same bytes once more, now after a save: the flag is clear and the content equal, so the
    // close goes through without a question and no answer is queued.
    m_editor->TakeOverFormatted(m_backRtf, file);
    m_editor->show();
    QVERIFY(m_editor->close());
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // A plain text taken over after it replaces the formatted one and goes back plain.
    m_editor->TakeOver(QStringLiteral("plain\r\n"), file);
    m_editor->show();
    MessageBox::queueAnswer(Answer::No);
    QVERIFY(m_editor->close());
    QVERIFY(m_backRtf.isEmpty());
    QCOMPARE(m_backText, QStringLiteral("plain\r\n"));
}

void TestEditor::insertField_data()
{
    // "item" is the object name of the menu action, and "expected" is the whole text of the editor
    // after the action was triggered.
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("withSelection");
    QTest::addColumn<QString>("expected");
    // The placeholder alone, without blanks of its own ("Dear %%NAME%%," stays so).
    QTest::newRow("Name1 at the caret") << "Name1" << false << "Hello %%NAME%%World";
    QTest::newRow("Firstname1 over a selection") << "Firstname1" << true << "Hello %%FIRSTNAME%%";
    QTest::newRow("Date1") << "Date1" << true << "Hello %%DATE%%";
    QTest::newRow("Time1") << "Time1" << false << "Hello %%TIME%%World";
    QTest::newRow("Name2 from the pop-up") << "Name2" << true << "Hello %%NAME%%";
    QTest::newRow("Firstname2") << "Firstname2" << false << "Hello %%FIRSTNAME%%World";
    QTest::newRow("Date2") << "Date2" << false << "Hello %%DATE%%World";
    QTest::newRow("Time2") << "Time2" << true << "Hello %%TIME%%";
}

void TestEditor::insertField()
{
    QFETCH(QString, item);
    QFETCH(bool, withSelection);
    QFETCH(QString, expected);
    m_editor->TakeOver(QStringLiteral("Hello World"), QString());
    m_editor->show();
    QTextCursor cursor = m_editor->memMail->textCursor();
    // "Hello World" has 11 characters. Position 6 lies just before the W, and moving on to 11 with
    // the anchor kept selects "World", which the placeholder then replaces.
    cursor.setPosition(6);
    if (withSelection)
        cursor.setPosition(11, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the position and the selection take effect only once the
    // cursor is set back.
    m_editor->memMail->setTextCursor(cursor);
    // The load of the taken-over text is not an undoable step; the insertion is one.
    m_editor->memMail->document()->clearUndoRedoStacks();

    m_editor->findChild<QAction *>(item)->trigger();
    QCOMPARE(m_editor->memMail->toPlainText(), expected);
    QVERIFY(m_editor->Modified());
    // One undo must bring back the old text in full, also where a selection was replaced. With no
    // step left after it, removing "World" and inserting the placeholder counted as a single step.
    m_editor->memMail->undo();
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("Hello World"));
    QVERIFY(!m_editor->memMail->document()->isUndoAvailable());
}

void TestEditor::editingKeysCutCopyPasteAndCtrlWCloses()
{
    m_editor->TakeOver(QStringLiteral("keep all of this"), QString());
    m_editor->show();
    QApplication::setActiveWindow(m_editor.get());
    // Ctrl+W at the end of this test reaches its menu action as a shortcut, and Qt delivers
    // shortcuts only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    m_editor->memMail->setFocus();
    // Clears the steps left by loading the text, so that Ctrl+Z below can take back the cut and
    // nothing earlier.
    m_editor->memMail->document()->clearUndoRedoStacks();
    m_editor->memMail->selectAll();

    // Ctrl+X cuts and the editor stays open without a question.
    QTest::keyClick(m_editor->memMail, Qt::Key_X, Qt::ControlModifier);
    QVERIFY(m_editor->isVisible());
    QVERIFY(MessageBox::shownTexts().isEmpty());
    QCOMPARE(m_editor->memMail->toPlainText(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep all of this"));
    // Ctrl+Z brings it back; Ctrl+V pastes it once more at the end.
    QTest::keyClick(m_editor->memMail, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("keep all of this"));
    // Moving to the end also drops any selection, so the paste adds to the text instead of
    // replacing it: the sentence then stands there twice.
    m_editor->memMail->moveCursor(QTextCursor::End);
    QTest::keyClick(m_editor->memMail, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("keep all of thiskeep all of this"));
    // The Edit menu's items do the same.
    m_editor->memMail->selectAll();
    QVERIFY(m_editor->actCopy->isEnabled());
    // The cut puts the doubled sentence on the clipboard in place of the single one, which is why
    // one paste restores all of it.
    m_editor->actCut->trigger();
    QCOMPARE(m_editor->memMail->toPlainText(), QString());
    m_editor->actPaste->trigger();
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("keep all of thiskeep all of this"));

    // Ctrl+W closes, after the question about the changed text.
    MessageBox::queueAnswer(Answer::Cancel);
    QTest::keyClick(m_editor->memMail, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(MessageBox::shownTexts(), QStringList{SaveQuestion});
    QVERIFY(m_editor->isVisible());
    MessageBox::queueAnswer(Answer::No);
    QTest::keyClick(m_editor->memMail, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!m_editor->isVisible());
    QCOMPARE(m_backText, QStringLiteral("keep all of thiskeep all of this\r\n"));
}

// Insert Field offers a placeholder for every column of the current result, after the four.
void TestEditor::insertFieldOffersTheResultsColumns()
{
    // Reads the placeholders from the status tips, where each entry keeps the text it inserts.
    // Separators are left out, so the lists compare by entry and order alone.
    const auto hints = [](QMenu *menu) {
        QStringList out;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                out << action->statusTip();
        return out;
    };
    // The four fixed names, then the "If … else" block.
    const QStringList four{QStringLiteral("%%NAME%%"), QStringLiteral("%%FIRSTNAME%%"), QStringLiteral("%%DATE%%"),
                           QStringLiteral("%%TIME%%"), QStringLiteral("%%IF COLUMN%% … %%ELSE%% … %%ENDIF%%")};
    QCOMPARE(hints(m_editor->mnuInsertField), four);

    // Four columns go in but three entries come out: Firstname in capitals is %%FIRSTNAME%%, which
    // the fixed names already offer, so it is not listed twice.
    m_editor->SetColumnNames({QStringLiteral("EMail"), QStringLiteral("Firstname"), QStringLiteral("Customer_No"),
                              QStringLiteral("Info")});
    const QStringList withColumns = four + QStringList{QStringLiteral("%%EMAIL%%"), QStringLiteral("%%CUSTOMER_NO%%"),
                                                       QStringLiteral("%%INFO%%")};
    QCOMPARE(hints(m_editor->mnuInsertField), withColumns);
    QCOMPARE(hints(m_editor->mnuPopupInsertField), withColumns);
    // The four, "If … else", the separator, then the columns.
    QAction *customer = m_editor->mnuPopupInsertField->actions().at(7);
    // The caption keeps the spelling of the column, while the placeholder it inserts is in
    // capitals.
    QCOMPARE(customer->text(), QStringLiteral("Customer_No"));

    m_editor->TakeOver(QStringLiteral("No. "), QString());
    m_editor->show();
    m_editor->memMail->moveCursor(QTextCursor::End);
    customer->trigger();
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("No. %%CUSTOMER_NO%%"));

    // A new result replaces the columns; none leaves the four and "If … else".
    m_editor->SetColumnNames({QStringLiteral("Mail")});
    QCOMPARE(hints(m_editor->mnuInsertField), four + QStringList{QStringLiteral("%%MAIL%%")});
    m_editor->SetColumnNames({});
    QCOMPARE(hints(m_editor->mnuInsertField), four);
    // hints() skips separators, so the plain count is needed to show that the separator went away
    // with the columns.
    QCOMPARE(m_editor->mnuInsertField->actions().size(), 5);
}

void TestEditor::newLetterIsUntitled()
{
    m_editor->TakeOver(QString(), QString());
    m_editor->show();
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Editor - Untitled"));
}

void TestEditor::escapeDoesNotClose()
{
    m_editor->TakeOver(QString(), QString());
    m_editor->show();
    // The key goes to the window itself and not to the text field. The editor must neither close
    // nor ask whether to save.
    QTest::keyClick(m_editor.get(), Qt::Key_Escape);
    QVERIFY(m_editor->isVisible());
    QVERIFY(MessageBox::shownTexts().isEmpty());
}

void TestEditor::openReplacesWithoutAsking()
{
    m_editor->TakeOver(QStringLiteral("modified text"), QString());
    m_editor->show();
    QVERIFY(m_editor->Modified());
    // The answer has to be set before the action is triggered, because the dialog runner returns
    // it during the call.
    m_dialogAnswer = fixture("richedit_1252.rtf");
    m_editor->actOpen->trigger();
    QCOMPARE(m_dialogTitle, QStringLiteral("Open File"));
    QVERIFY(MessageBox::shownTexts().isEmpty());
    // The text of the opened file counts as unchanged, even though the text it replaced had not
    // been saved.
    QVERIFY(!m_editor->Modified());
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Editor - ") + m_dialogAnswer);
    QCOMPARE(m_editor->TextFileName(), m_dialogAnswer);
    QVERIFY(m_editor->memMail->toPlainText().contains(QStringLiteral("Preisliste für März")));
    bool bold = false;
    // Block 2 is the third line. Qt splits a line into fragments where the character format
    // changes, so the bold word is found as a fragment of its own; if it were not set apart, no
    // fragment would match and bold would stay false.
    for (auto it = m_editor->memMail->document()->findBlockByNumber(2).begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == QLatin1String("Preisliste"))
            bold = it.fragment().charFormat().fontWeight() == QFont::Bold;
    QVERIFY(bold);

    // Cancelling the dialog changes nothing.
    m_dialogAnswer.clear();
    m_editor->actOpen->trigger();
    QCOMPARE(m_editor->TextFileName(), fixture("richedit_1252.rtf"));
}

void TestEditor::openFailureKeepsTextAndCaption()
{
    // The name only has to reach the caption: taking over a text does not open the file, so the
    // path need not exist.
    m_editor->TakeOver(QStringLiteral("old text"), QStringLiteral("/old/name.rtf"));
    m_editor->show();
    m_dialogAnswer = m_dir->filePath(QStringLiteral("missing.rtf"));
    m_editor->actOpen->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Cannot open file ") + m_dialogAnswer});
    QCOMPARE(m_editor->memMail->toPlainText(), QStringLiteral("old text"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Editor - /old/name.rtf"));
    // The text and the caption stay with the old letter, while TextFileName() already gives the
    // name chosen in the dialog.
    QCOMPARE(m_editor->TextFileName(), m_dialogAnswer);
}

void TestEditor::saveWithoutFileNameAsksForOne_data()
{
    QTest::addColumn<bool>("viaCloseQuestion");  // Yes in the close question, else Ctrl+S
    QTest::addColumn<bool>("chosen");            // a name is chosen, else the dialog is cancelled
    QTest::newRow("Ctrl+S, name chosen") << false << true;
    QTest::newRow("Ctrl+S, dialog cancelled") << false << false;
    QTest::newRow("close question Yes, name chosen") << true << true;
    QTest::newRow("close question Yes, dialog cancelled") << true << false;
}

void TestEditor::saveWithoutFileNameAsksForOne()
{
    QFETCH(bool, viaCloseQuestion);
    QFETCH(bool, chosen);
    // The umlaut, the sharp s, the placeholder and the \r\n all have to survive the way through
    // RTF and back, which is compared character by character below.
    const QString text = QStringLiteral("Grüße, %%NAME%%\r\n");
    m_editor->TakeOver(text, QString());
    m_editor->show();
    QApplication::setActiveWindow(m_editor.get());
    // Ctrl+S is a shortcut and needs the active window; the rows that go through the close
    // question would do without it.
    QVERIFY(QTest::qWaitForWindowActive(m_editor.get()));
    QVERIFY(m_editor->Modified());
    const QString target = m_dir->filePath(QStringLiteral("brief.rtf"));
    m_dialogAnswer = chosen ? target : QString();

    // Stays false in the Ctrl+S rows, where nothing is closed, so the checks at the end can treat
    // all four rows alike.
    bool closed = false;
    if (viaCloseQuestion) {
        MessageBox::queueAnswer(Answer::Yes);
        closed = m_editor->close();
    } else {
        QTest::keyClick(m_editor->memMail, Qt::Key_S, Qt::ControlModifier);
    }

    // The Save-as dialog asks, proposing RTF, the type that is always written.
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(m_dialogTitle, QStringLiteral("Save File"));
    QCOMPARE(m_dialogFilter, QStringLiteral("RTF files (*.rtf)"));
    QCOMPARE(m_dialogSuffix, QStringLiteral("rtf"));
    // The question belongs to closing alone: Ctrl+S goes straight to the dialog.
    QCOMPARE(MessageBox::shownTexts(), viaCloseQuestion ? QStringList{SaveQuestion} : QStringList());
    QCOMPARE(m_saved, chosen ? 1 : 0);
    QCOMPARE(m_editor->Modified(), !chosen);
    QCOMPARE(QFile::exists(target), chosen);
    if (chosen) {
        QVERIFY(MailTextFile::isRtf(TestSupport::readFile(target)));
        QTextDocument back;
        MailTextFile::load(target, back);
        QCOMPARE(MailTextFile::plainText(back), text);
        QCOMPARE(m_editor->TextFileName(), target);
    } else {
        QCOMPARE(m_editor->TextFileName(), QString());
    }
    // Closing goes ahead only when the text was saved; it hands back the new name.
    QCOMPARE(closed, viaCloseQuestion && chosen);
    QCOMPARE(m_editor->isVisible(), !closed);
    QCOMPARE(m_handBacks, closed ? 1 : 0);
    if (closed) {
        QCOMPARE(m_backFile, target);
        QVERIFY(!m_backUnsaved);
    }
}

void TestEditor::saveAsTxtWritesRtf()
{
    // Greek letters are not part of the Windows-1252 character set, so this text comes back whole
    // only if the RTF carries them in another way.
    m_editor->TakeOver(QStringLiteral("Grüße, %%FIRSTNAME%%\r\n€ und Ελληνικά\r\n"), QString());
    m_editor->show();
    m_dialogAnswer = m_dir->filePath(QStringLiteral("letter.txt"));
    m_editor->actSaveAs->trigger();
    QCOMPARE(m_dialogTitle, QStringLiteral("Save File"));
    QVERIFY(MessageBox::shownTexts().isEmpty());
    QCOMPARE(m_saved, 1);
    QVERIFY(!m_editor->Modified());
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Editor - ") + m_dialogAnswer);
    const QByteArray saved = TestSupport::readFile(m_dialogAnswer);
    // The ending .txt stays in the name and in the caption, but does not change what is written:
    // the bytes are RTF all the same.
    QVERIFY(MailTextFile::isRtf(saved));
    QTextDocument back;
    MailTextFile::load(m_dialogAnswer, back);
    QCOMPARE(MailTextFile::plainText(back), QStringLiteral("Grüße, %%FIRSTNAME%%\r\n€ und Ελληνικά\r\n"));

    // Saving again replaces the file.
    QTextCursor cursor(m_editor->memMail->document());
    cursor.insertText(QStringLiteral("P.S. "));
    m_editor->actSave->trigger();
    // Loads into the document used before. The text must now begin with the insertion, so the
    // second save has replaced the content of the file.
    MailTextFile::load(m_dialogAnswer, back);
    QVERIFY(MailTextFile::plainText(back).startsWith(QStringLiteral("P.S. Grüße")));
}

void TestEditor::placementIsStoredInEditorWindow()
{
    m_editor->TakeOver(QString(), QString());
    m_editor->show();
    // The size is changed before the close, as the stored placement is read only after it. The
    // text is empty and unchanged, so the close needs no answer.
    m_editor->resize(500, 400);
    QVERIFY(m_editor->close());
    const IniFile store(AppPaths::placementStore());
    QVERIFY(store.hasKey(QStringLiteral("EditorWindow"), QStringLiteral("Left")));
    // The fallback 0 differs from the width set above, so a key that was never written fails the
    // check.
    QCOMPARE(store.readInteger(QStringLiteral("EditorWindow"), QStringLiteral("Width"), 0), 500);
}

QTEST_MAIN(TestEditor)
#include "test_editor.moc"
