// The subject history, the mail text view and the hand-over to the editor, through the
// real main window (offscreen) with a temporary settings folder.
#include "MainWindowControls.h"
#include "TestSupport.h"
#include "core/settings/SettingsFile.h"
#include "gui/app/MainWindow.h"
#include "core/rtf/MailTextFile.h"
#include "gui/editor/MailTextEditor.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/FileNameBox.h"
#include "core/platform/IniFile.h"
#include "gui/platform/MessageBox.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <memory>

namespace {

using Answer = MessageBox::Answer;

QString chosenFile;
// What the last dialog offered and had chosen at first.
QString offeredFilters;
QString preselectedFilter;

// Takes the place of the file dialog once init() has registered it with FileNameBox. A plain
// function has no access to the test object, so it passes its input and its findings through the
// variables above.
QString chooseFile(QWidget *, const QString &, const QString &, const QString &filters, QString *selected)
{
    offeredFilters = filters;
    // The caller may pass no filter pointer, which is recorded as an empty string. Nothing is
    // written back through the pointer, so the caller's preselection stays as it was.
    preselectedFilter = selected ? *selected : QString();
    return chosenFile;
}

// Replaces the whole file. It is opened without the Text flag, so "\r\n" reaches the disk as
// written, and it is closed on return, before a window reads it. A failure ends the program with
// qFatal, because a QVERIFY here would leave only this helper and let the test run on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}


} // namespace

// QTest calls init() and cleanup() around each test function and again for each data row, so each
// run has its own folder. Two rules of order hold for the tests: settings are written before the
// MainWindow is constructed, since it applies them while being built, and the settings file is
// checked only after that window's scope has ended.
class TestSubjects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupAppliesLastSubject();
    void startupWithMissingTextFile();
    void choosingSubjectsBringsTheirFilesBack();
    void typedSubjectIsAdded_data();
    void typedSubjectIsAdded();
    void subjectKeepsItsLetter_data();
    void subjectKeepsItsLetter();
    void textFileBoxTakesTypedNames_data();
    void textFileBoxTakesTypedNames();
    void builtHistoryKeepsEight();
    void loadedHistoryOfTenGrows();
    void attachmentChecks();
    void enterInAttachmentBox();
    void textFileByContentNotName();
    void modifiedTextAndPopupMenu();
    void editorHandOver();
    void editorKeepsAFormattedLetter();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Replaces the settings file as a whole; keys not in the content are gone. It needs the folder
    // override from init(), otherwise the path would point elsewhere.
    void writeSettings(const QByteArray &content) { writeFile(AppPaths::settingsFile(), content); }
    // The entries in box order, which is oldest first: a new subject is appended at the end.
    QStringList subjects(const MainWindow &w) const
    {
        QStringList out;
        for (int i = 0; i < controls(w).cbSubject->count(); ++i)
            out << controls(w).cbSubject->itemText(i);
        return out;
    }
    // Acts like a user picking an entry from the list. Qt emits activated() only for a choice made
    // by the user, not for setCurrentIndex(), so the signal is emitted by hand after the index is
    // in place.
    void chooseSubject(MainWindow &w, int index)
    {
        controls(w).cbSubject->setCurrentIndex(index);
        emit controls(w).cbSubject->activated(index);
    }

    // Owns the folder that holds the settings and the sample files. The folder is deleted with the
    // object, which happens when the next init() replaces it or when the test object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_text1;  // RTF, with a blank in its name
    QString m_text2;  // plain text
    QString m_attachment;
};

// The folder override comes first, because the settings path and thereby the windows depend on it.
// The shown message texts are kept outside the test object, so they are cleared here; otherwise a
// test that expects no message would see those of the test before.
void TestSubjects::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    AppPaths::setDataDirectoryOverride(m_dir->path());
    MessageBox::setTestMode(true);
    MessageBox::clearShownTexts();
    FileNameBox::setChooserForTesting(chooseFile);
    m_text1 = path(QStringLiteral("mail text.rtf"));
    // Tests work on a copy, since some of them save over or edit next to this file and the fixture
    // has to stay unchanged.
    QFile::copy(TestSupport::fixturesDir() + QStringLiteral("/mailtext/richedit_1252.rtf"), m_text1);
    m_text2 = path(QStringLiteral("second.txt"));
    writeFile(m_text2, "Zweiter Text\r\n");
    m_attachment = path(QStringLiteral("price list.pdf"));
    writeFile(m_attachment, "%PDF-1.4");
}

// Takes back the process-wide chooser and folder override, so that neither outlives the test that
// needed it.
void TestSubjects::cleanup()
{
    FileNameBox::setChooserForTesting(nullptr);
    MessageBox::setTestMode(true);
    AppPaths::setDataDirectoryOverride(QString());
}

// The window starts with the last entry of the history, not the first: of "Erstes" and "Angebot"
// it selects index 1 and loads that entry's letter and attachment. Entry 1 deliberately has no
// attachment, so the two cannot be mixed up unnoticed.
void TestSubjects::startupAppliesLastSubject()
{
    writeSettings("[Subjects]\n1=Erstes\n2=Angebot\n[Textfiles]\n1=" + m_text2.toUtf8() + "\n2=" + m_text1.toUtf8()
                  + "\n[Attachments]\n2=" + m_attachment.toUtf8() + "\n");
    MainWindow w;
    QVERIFY(MessageBox::shownTexts().isEmpty());
    QCOMPARE(subjects(w), (QStringList{QStringLiteral("Erstes"), QStringLiteral("Angebot")}));
    QCOMPARE(controls(w).cbSubject->currentText(), QStringLiteral("Angebot"));
    QCOMPARE(w.selectedSubject(), 1);
    // text() is what the box displays, here with quotes around the path; fileName() in the next
    // check gives the path without them. Code that opens or stores a file needs the latter.
    QCOMPARE(controls(w).edTextname->text(), QLatin1Char('"') + m_text1 + QLatin1Char('"'));
    QCOMPARE(controls(w).edAttachmentName->fileName(), m_attachment);
    QVERIFY(controls(w).memMail->toPlainText().contains(QStringLiteral("Preisliste für März")));
    // Shown formatted.
    bool bold = false;
    // Block 2 is the third paragraph. The word counts only if it is a fragment of its own in bold;
    // had the formatting been lost, it would be merged into the surrounding text and the
    // comparison would fail.
    for (auto it = controls(w).memMail->document()->findBlockByNumber(2).begin(); !it.atEnd(); ++it)
        bold |= it.fragment().text() == QLatin1String("Preisliste") && it.fragment().charFormat().fontWeight() == QFont::Bold;
    QVERIFY(bold);
    QVERIFY(controls(w).memMail->isReadOnly());
    QVERIFY(controls(w).memMail->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // Loading a letter at start-up must not count as an edit, or the next choice of a subject
    // would ask whether to save it.
    QVERIFY(!w.textModified());
}

// A missing letter leads to exactly one message and an empty view. The entry still keeps the path,
// so the history is not altered just because the file could not be found at start-up.
void TestSubjects::startupWithMissingTextFile()
{
    const QString missing = path(QStringLiteral("gone away.rtf"));
    writeSettings("[Subjects]\n1=Alt\n[Textfiles]\n1=" + missing.toUtf8() + "\n");
    MainWindow w;
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Textfile \"%1\" not found.").arg(missing)});
    QVERIFY(controls(w).memMail->toPlainText().isEmpty());
    QCOMPARE(w.subjectFiles().at(0).Textfile, missing);
}

void TestSubjects::choosingSubjectsBringsTheirFilesBack()
{
    writeSettings("[Subjects]\n1=Eins\n2=Zwei\n3=Leer\n[Textfiles]\n1=" + m_text1.toUtf8() + "\n2=" + m_text2.toUtf8()
                  + "\n[Attachments]\n1=" + m_attachment.toUtf8() + "\n");
    MainWindow w;  // "Leer" has no files: nothing loaded, boxes empty
    QVERIFY(controls(w).memMail->toPlainText().isEmpty());
    QVERIFY(controls(w).edTextname->text().isEmpty());

    chooseSubject(w, 0);
    QCOMPARE(controls(w).edTextname->fileName(), m_text1);
    QCOMPARE(controls(w).edAttachmentName->fileName(), m_attachment);
    QVERIFY(controls(w).memMail->toPlainText().startsWith(QStringLiteral("Sehr geehrte")));

    chooseSubject(w, 1);
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Zweiter Text"));
    // The second entry names no attachment, so the box is emptied; keeping the first entry's file
    // would send it with the wrong subject.
    QVERIFY(controls(w).edAttachmentName->text().isEmpty());

    // An empty Textfile empties the box and leaves the text view as it was.
    chooseSubject(w, 2);
    QVERIFY(controls(w).edTextname->text().isEmpty());
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Zweiter Text"));
    QVERIFY(MessageBox::shownTexts().isEmpty());

    // A text file chosen in the dialog is stored in the selected entry at once.
    chosenFile = m_text1;
    controls(w).edTextname->browse();
    QCOMPARE(w.subjectFiles().at(2).Textfile, m_text1);
    QVERIFY(controls(w).memMail->toPlainText().startsWith(QStringLiteral("Sehr geehrte")));
}

// The row "ANGEBOT" meets the stored "Angebot": the comparison ignores case, so no second entry
// appears.
void TestSubjects::typedSubjectIsAdded_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("added");
    QTest::newRow("new subject") << "Neues Angebot" << true;
    QTest::newRow("same subject in other case") << "ANGEBOT" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSubjects::typedSubjectIsAdded()
{
    QFETCH(QString, typed);
    QFETCH(bool, added);
    writeSettings("[Subjects]\n1=Angebot\n[Textfiles]\n1=" + m_text2.toUtf8() + "\n");
    MainWindow w;
    // The window has to be shown and active, because offscreen widgets get focus events only then,
    // and this test relies on focus moving into and out of the subject box.
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    controls(w).edAttachmentName->setFileName(m_attachment);
    controls(w).cbSubject->setFocus();
    controls(w).cbSubject->lineEdit()->selectAll();
    // Emptying the box is a step of its own, since the row "empty" types no characters and would
    // otherwise leave "Angebot" standing.
    QTest::keyClick(controls(w).cbSubject->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(controls(w).cbSubject->lineEdit(), typed);
    QCOMPARE(w.selectedSubject(), -1);  // typing leaves no entry selected
    QTest::keyClick(controls(w).cbSubject->lineEdit(), Qt::Key_Return);
    QCOMPARE(controls(w).cbSubject->count(), added ? 2 : 1);
    // For "ANGEBOT" the box keeps the spelling as typed, although the entry it matches is still
    // stored as "Angebot".
    QCOMPARE(controls(w).cbSubject->currentText(), typed);
    if (added) {
        QCOMPARE(controls(w).cbSubject->itemText(1), typed);
        // A new entry takes over what the file boxes show at that moment: the letter loaded for
        // the first subject and the attachment set above.
        QCOMPARE(w.subjectFiles().at(1).Textfile, m_text2);
        QCOMPARE(w.subjectFiles().at(1).Attachment, m_attachment);
    }
    // Leaving the box adds nothing more; a file chosen now belongs to the subject shown.
    controls(w).edTextname->setFocus();
    QCOMPARE(controls(w).cbSubject->currentText(), typed);
    QCOMPARE(controls(w).cbSubject->count(), added ? 2 : 1);
    // An empty subject selects nothing (-1), a new one selects the appended entry (1), and a
    // repeated one selects the entry it matches (0).
    QCOMPARE(w.selectedSubject(), typed.isEmpty() ? -1 : added ? 1 : 0);
    chosenFile = m_text1;
    controls(w).edTextname->browse();
    // The file goes to the selected entry alone. With a new subject that is entry 1, so entry 0
    // keeps second.txt; with "ANGEBOT" it is entry 0, which changes to the RTF letter; with an
    // empty subject no entry is selected and entry 0 stays as it was.
    QCOMPARE(w.subjectFiles().at(0).Textfile, typed.isEmpty() || added ? m_text2 : m_text1);
    if (added)
        QCOMPARE(w.subjectFiles().at(1).Textfile, m_text1);
    w.hide();
}

// Whatever order the boxes are filled in, the subject's entry holds what the window shows
// when the mailing starts or the program ends, and the settings file keeps it.
void TestSubjects::subjectKeepsItsLetter_data()
{
    // Steps: s types the subject and presses Enter, S types it and leaves it so; t chooses the
    // text file, a types the attachment and presses Enter, e saves the letter in the editor
    // under a new name.
    QTest::addColumn<QString>("steps");
    // True checks the entry right after the send button, false leaves it to the end of the window
    // alone.
    QTest::addColumn<bool>("byMailing");
    QTest::newRow("subject first, then the files") << "sta" << false;
    QTest::newRow("files first, then the subject") << "tas" << false;
    QTest::newRow("subject between the files") << "tsa" << false;
    QTest::newRow("subject never left its box") << "taS" << false;
    QTest::newRow("letter saved in the editor") << "tsae" << false;
    QTest::newRow("subject first, mailing started") << "sta" << true;
    QTest::newRow("subject never left, mailing started") << "taS" << true;
}

// Plays the steps one by one, then compares the whole stored list, so a duplicate entry fails as
// well as a wrong file. For "tsae", t sets the letter, s creates the entry with it, a adds the
// attachment and e moves the letter to "new letter.rtf"; the file must then hold that name and
// "price list.pdf" under the one subject.
void TestSubjects::subjectKeepsItsLetter()
{
    QFETCH(QString, steps);
    QFETCH(bool, byMailing);
    writeSettings("[Settings]\nSenderaddress=me@example.org\n");
    const QString subject = QStringLiteral("Neues Angebot");
    // The letter expected at the end; only step e changes it.
    QString letter = m_text1;
    {
        MainWindow w;
        for (const QChar step : steps) {
            switch (step.unicode()) {
            case 's':
                controls(w).cbSubject->setEditText(subject);
                QTest::keyClick(controls(w).cbSubject->lineEdit(), Qt::Key_Return);
                break;
            case 'S':
                // No Enter and no change of focus follows, so the subject can reach the history
                // only through the start of the mailing or the end of the window.
                controls(w).cbSubject->setEditText(subject);
                break;
            case 't':
                chosenFile = m_text1;
                controls(w).edTextname->browse();
                break;
            case 'a':
                controls(w).edAttachmentName->setFileName(m_attachment);
                QTest::keyClick(controls(w).edAttachmentName->edit(), Qt::Key_Return);
                break;
            case 'e':
                letter = path(QStringLiteral("new letter.rtf"));
                // EditTextClick() returns only once the editor is closed, so the actions inside
                // the editor are queued beforehand and run from its event loop. Without the final
                // actClose the test would hang there. The name is captured by value, and the
                // dialog runner is removed again before closing.
                QTimer::singleShot(0, this, [&w, letter] {
                    MailTextEditor::setDialogRunnerForTesting([letter](QFileDialog &) { return letter; });
                    w.findChild<MailTextEditor *>()->actSaveAs->trigger();
                    MailTextEditor::setDialogRunnerForTesting(nullptr);
                    w.findChild<MailTextEditor *>()->actClose->trigger();
                });
                w.EditTextClick();
                break;
            }
        }
        QCOMPARE(controls(w).edTextname->fileName(), letter);
        if (byMailing) {
            // The run stops at its question; the entry is kept all the same.
            w.btnSendClick();
            QCOMPARE(controls(w).cbSubject->count(), 1);
            QCOMPARE(w.subjectFiles().at(0).Textfile, letter);
            QCOMPARE(w.subjectFiles().at(0).Attachment, m_attachment);
        }
    }
    // What lettrovia --run --subject reads.
    const Settings settings = SettingsFile(AppPaths::settingsFile()).read();
    QCOMPARE(settings.Subjects, QList<SubjectEntry>{(SubjectEntry{subject, letter, m_attachment})});
}

// The text-file box takes a typed name as the attachment box does, and its dialog shows both
// kinds of mail text at first.
void TestSubjects::textFileBoxTakesTypedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("rtf") << "mail text.rtf" << true;
    QTest::newRow("plain text") << "second.txt" << true;
    QTest::newRow("missing") << "no such letter.rtf" << false;
}

// The text "before" serves as a marker: it disappears only if a file was really loaded. A missing
// name gives a message, leaves the marker and is not stored in the entry.
void TestSubjects::textFileBoxTakesTypedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    writeSettings("[Subjects]\n1=Angebot\n");
    MainWindow w;
    QVERIFY(!controls(w).edTextname->edit()->isReadOnly());
    controls(w).memMail->setPlainText(QStringLiteral("before"));
    controls(w).edTextname->edit()->clear();
    QTest::keyClicks(controls(w).edTextname->edit(), path(name));
    QTest::keyClick(controls(w).edTextname->edit(), Qt::Key_Return);
    if (exists) {
        QVERIFY(MessageBox::shownTexts().isEmpty());
        QCOMPARE(w.subjectFiles().at(0).Textfile, path(name));
        QVERIFY(controls(w).memMail->toPlainText() != QStringLiteral("before"));
    } else {
        QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Textfile \"%1\" not found.").arg(path(name))});
        QCOMPARE(w.subjectFiles().at(0).Textfile, QString());
        QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("before"));
    }

    // The chooser returns an empty name here; the call is made only to record which filters the
    // dialog is given.
    chosenFile.clear();
    controls(w).edTextname->browse();
    QCOMPARE(preselectedFilter, QStringLiteral("Mail texts (*.txt *.rtf)"));
    QVERIFY(offeredFilters.split(QStringLiteral(";;")).contains(QStringLiteral("All files (*)")));
}

// Nine subjects are added to an empty history. The ninth pushes out the oldest, so "Betreff 2" to
// "Betreff 9" remain, and the list of files has to shrink along with the box or the indexes would
// no longer match.
void TestSubjects::builtHistoryKeepsEight()
{
    {
        MainWindow w;
        for (int i = 1; i <= 9; ++i) {
            controls(w).cbSubject->setEditText(QStringLiteral("Betreff %1").arg(i));
            // Called directly in place of the focus leaving the box, so the window need not be
            // shown.
            w.cbSubjectExit();
        }
        QCOMPARE(controls(w).cbSubject->count(), 8);
        QCOMPARE(controls(w).cbSubject->itemText(0), QStringLiteral("Betreff 2"));
        QCOMPARE(w.subjectFiles().size(), 8);
        QCOMPARE(controls(w).cbSubject->currentText(), QStringLiteral("Betreff 9"));
    }
    const IniFile ini(AppPaths::settingsFile());
    // The stored keys are numbered anew from 1, so "Betreff 2" is found under key 1 and no key 9
    // exists.
    QCOMPARE(ini.readString(QStringLiteral("Subjects"), QStringLiteral("1"), QString()), QStringLiteral("Betreff 2"));
    QCOMPARE(ini.readString(QStringLiteral("Subjects"), QStringLiteral("8"), QString()), QStringLiteral("Betreff 9"));
    QVERIFY(!ini.hasKey(QStringLiteral("Subjects"), QStringLiteral("9")));
}

// A history loaded with ten entries is not cut back when a subject is added: it grows to eleven
// with "S1" still in front, and all eleven are written. The next start reads ten of them. The
// limit of eight seen in builtHistoryKeepsEight() therefore does not apply to a longer loaded
// list.
void TestSubjects::loadedHistoryOfTenGrows()
{
    QByteArray settings = "[Subjects]\n";
    for (int i = 1; i <= 10; ++i)
        settings += QByteArray::number(i) + "=S" + QByteArray::number(i) + "\n";
    writeSettings(settings);
    {
        MainWindow w;
        QCOMPARE(controls(w).cbSubject->count(), 10);
        controls(w).cbSubject->setEditText(QStringLiteral("S11"));
        w.cbSubjectExit();
        QCOMPARE(controls(w).cbSubject->count(), 11);
        QCOMPARE(controls(w).cbSubject->itemText(0), QStringLiteral("S1"));
    }
    const IniFile ini(AppPaths::settingsFile());
    QCOMPARE(ini.readString(QStringLiteral("Subjects"), QStringLiteral("11"), QString()), QStringLiteral("S11"));
    MainWindow again;
    QCOMPARE(controls(again).cbSubject->count(), 10);
}

void TestSubjects::attachmentChecks()
{
    writeSettings("[Subjects]\n1=Angebot\n[Attachments]\n1=" + m_attachment.toUtf8() + "\n");
    MainWindow w;
    const QString missing = path(QStringLiteral("no such file.pdf"));
    controls(w).edAttachmentName->setFileName(missing);
    w.edAttachmentNameExit();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Attachmentfile not found!")});
    // A rejected name leaves the entry's earlier attachment in place, even though the box shows
    // the missing one.
    QCOMPARE(w.subjectFiles().at(0).Attachment, m_attachment);

    // A folder is no attachment file either.
    MessageBox::clearShownTexts();
    controls(w).edAttachmentName->setFileName(m_dir->path());
    w.edAttachmentNameExit();
    QCOMPARE(MessageBox::shownTexts().size(), 1);

    // Choosing an existing file in the dialog while the box named a missing one.
    MessageBox::clearShownTexts();
    controls(w).edAttachmentName->setFileName(missing);
    const QString other = path(QStringLiteral("other attachment.txt"));
    writeFile(other, "x");
    chosenFile = other;
    // Opening the dialog must not first complain about the old name in the box; only the newly
    // chosen file counts, and it is stored at once.
    controls(w).edAttachmentName->browse();
    QVERIFY(MessageBox::shownTexts().isEmpty());
    QCOMPARE(w.subjectFiles().at(0).Attachment, other);

    // An empty box empties the entry's attachment.
    controls(w).edAttachmentName->setFileName(QString());
    w.edAttachmentNameExit();
    QCOMPARE(w.subjectFiles().at(0).Attachment, QString());
}

void TestSubjects::enterInAttachmentBox()
{
    writeSettings("[Subjects]\n1=Angebot\n[Textfiles]\n1=" + m_text2.toUtf8() + "\n");
    MainWindow w;
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Zweiter Text"));
    // The file changes on disk after the window has loaded it, so the view shows the new text only
    // if the file is read again.
    writeFile(m_text2, "geändert\r\n");
    controls(w).edAttachmentName->setFileName(m_attachment);
    // Pressing Enter checks and stores the attachment; releasing it reloads the text file.
    QTest::keyPress(controls(w).edAttachmentName->edit(), Qt::Key_Return);
    QCOMPARE(w.subjectFiles().at(0).Attachment, m_attachment);
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Zweiter Text"));
    QTest::keyRelease(controls(w).edAttachmentName->edit(), Qt::Key_Return);
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("geändert"));
    QVERIFY(MessageBox::shownTexts().isEmpty());
}

// The content decides how a file is read. A file named .rtf without RTF content appears literally,
// with its braces and its backslash, and a Windows-1252 text keeps its umlauts and the euro sign.
void TestSubjects::textFileByContentNotName()
{
    MainWindow w;
    chosenFile = TestSupport::fixturesDir() + QStringLiteral("/mailtext/plain_named.rtf");
    controls(w).edTextname->browse();
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("This file has an .rtf name but {no} RTF content\\par at all."));
    chosenFile = TestSupport::fixturesDir() + QStringLiteral("/mailtext/plain_cp1252.txt");
    controls(w).edTextname->browse();
    QVERIFY(controls(w).memMail->toPlainText().contains(QStringLiteral("Grüße aus München €")));
    // A name that cannot be read (here a folder) keeps the previous text.
    chosenFile = m_dir->path();
    controls(w).edTextname->browse();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Error loading file \"%1\".").arg(chosenFile)});
    QVERIFY(controls(w).memMail->toPlainText().contains(QStringLiteral("Grüße aus München €")));
}

void TestSubjects::modifiedTextAndPopupMenu()
{
    writeSettings("[Subjects]\n1=Angebot\n[Textfiles]\n1=" + m_text2.toUtf8() + "\n");
    MainWindow w;
    // Brings the menu's actions up to date as opening the menu would; the test calls it directly
    // because no menu is opened.
    w.pmTextPopup();
    QVERIFY(!controls(w).actSave->isEnabled());

    // Clear asks; No keeps the text.
    MessageBox::queueAnswer(Answer::No);
    controls(w).actClear->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Clear Text?")});
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Zweiter Text"));

    // A text handed back unsaved makes the view modified: Save asks and writes RTF on Yes.
    w.takeBackFromEditor(QStringLiteral("Neuer Text\r\n"), m_text2, true, QByteArray());
    w.pmTextPopup();
    QVERIFY(controls(w).actSave->isEnabled());
    MessageBox::clearShownTexts();
    MessageBox::queueAnswer(Answer::Yes);
    controls(w).actSave->trigger();
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Save Textfile to \"%1\"?").arg(m_text2)});
    // Save writes RTF even though the name ends in .txt. Loading it again still works because the
    // format is recognised by content.
    QVERIFY(MailTextFile::isRtf(TestSupport::readFile(m_text2)));
    QTextDocument back;
    MailTextFile::load(m_text2, back);
    QCOMPARE(MailTextFile::plainText(back), QStringLiteral("Neuer Text\r\n"));
    QVERIFY(!w.textModified());
    QVERIFY(!controls(w).actSave->isEnabled());

    // No writes nothing; choosing a subject asks first; Clear on Yes empties the view.
    w.takeBackFromEditor(QStringLiteral("Noch neuer\r\n"), m_text2, true, QByteArray());
    MessageBox::clearShownTexts();
    // No discards "Noch neuer", and the choice then goes ahead. The view returns to "Neuer Text",
    // the version saved in the step before.
    MessageBox::queueAnswer(Answer::No);
    chooseSubject(w, 0);
    QCOMPARE(MessageBox::shownTexts(), QStringList{QStringLiteral("Save Textfile to \"%1\"?").arg(m_text2)});
    QCOMPARE(controls(w).memMail->toPlainText(), QStringLiteral("Neuer Text"));  // reloaded from the file
    w.takeBackFromEditor(QStringLiteral("weg damit\r\n"), m_text2, true, QByteArray());
    MessageBox::queueAnswer(Answer::Yes);
    controls(w).actClear->trigger();
    QVERIFY(controls(w).memMail->toPlainText().isEmpty());
    QVERIFY(!w.textModified());
}

// Opens the editor twice on the same window. The first round leaves an unsaved edit in the main
// window, the second saves it under a new name; that file begins with "Neu: ", which shows that
// the editor was given the edited text and not the old file.
void TestSubjects::editorHandOver()
{
    writeSettings("[Subjects]\n1=Angebot\n[Textfiles]\n1=" + m_text1.toUtf8() + "\n");
    MainWindow w;
    const QByteArray original = TestSupport::readFile(m_text1);

    // Edit, close with No: the main window shows the edited text, the file keeps the old one.
    QTimer::singleShot(0, this, [&w] {
        QVERIFY(w.findChild<MailTextEditor *>() && w.findChild<MailTextEditor *>()->isVisible());
        QVERIFY(w.findChild<MailTextEditor *>()->windowTitle().endsWith(QStringLiteral("mail text.rtf")));
        // A new cursor stands at the start of the document, so the text is inserted in front of
        // the salutation.
        QTextCursor cursor(w.findChild<MailTextEditor *>()->memMail->document());
        cursor.insertText(QStringLiteral("Neu: "));
        MessageBox::queueAnswer(Answer::No);
        w.findChild<MailTextEditor *>()->actClose->trigger();
    });
    w.EditTextClick();
    // Closing only hides the editor; it remains a child of the main window and can be found there
    // afterwards.
    QVERIFY(w.findChild<MailTextEditor *>() && !w.findChild<MailTextEditor *>()->isVisible());
    QVERIFY(controls(w).memMail->toPlainText().startsWith(QStringLiteral("Neu: Sehr geehrte")));
    QCOMPARE(controls(w).edTextname->fileName(), m_text1);
    QCOMPARE(TestSupport::readFile(m_text1), original);
    QVERIFY(w.textModified());
    QVERIFY(MailTextFile::plainText(*controls(w).memMail->document()).endsWith(QStringLiteral("Grüßen\r\n")));

    // Save in the editor clears the main window's flag and disables its Save.
    QTimer::singleShot(0, this, [this, &w] {
        // Triggering a disabled QAction does nothing, so it is enabled explicitly first.
        w.findChild<MailTextEditor *>()->actSaveAs->setEnabled(true);
        MailTextEditor::setDialogRunnerForTesting([this](QFileDialog &) { return path(QStringLiteral("saved as.txt")); });
        w.findChild<MailTextEditor *>()->actSaveAs->trigger();
        MailTextEditor::setDialogRunnerForTesting(nullptr);
        w.findChild<MailTextEditor *>()->actClose->trigger();
    });
    w.EditTextClick();
    QVERIFY(!w.textModified());
    QVERIFY(!controls(w).actSave->isEnabled());
    QCOMPARE(controls(w).edTextname->fileName(), path(QStringLiteral("saved as.txt")));
    QTextDocument saved;
    MailTextFile::load(path(QStringLiteral("saved as.txt")), saved);
    QVERIFY(MailTextFile::plainText(saved).startsWith(QStringLiteral("Neu: Sehr geehrte")));
    // The editor hands back a file name only; the selected entry keeps its text file.
    QCOMPARE(w.subjectFiles().at(0).Textfile, m_text1);
}

// A formatted letter viewed in the editor and closed without saving comes back with its
// table and picture, and the mailing still sends it with its HTML part.
void TestSubjects::editorKeepsAFormattedLetter()
{
    const QString letter = path(QStringLiteral("letter.rtf"));
    QVERIFY(QFile::copy(TestSupport::fixturesDir() + QStringLiteral("/mailtext/table_picture_word.rtf"), letter));
    writeSettings("[Subjects]\n1=Angebot\n[Textfiles]\n1=" + letter.toUtf8() + "\n");
    MainWindow w;
    const QByteArray original = TestSupport::readFile(letter);
    // Looks only at the direct children of the root frame, so a table nested inside another frame
    // would not be found.
    const auto hasTable = [](const QTextDocument &document) {
        for (QTextFrame *frame : document.rootFrame()->childFrames())
            if (qobject_cast<QTextTable *>(frame))
                return true;
        return false;
    };
    QVERIFY(hasTable(*controls(w).memMail->document()));

    // Filled in by the queued lambda and checked after EditTextClick() has returned, since a
    // QVERIFY in the lambda would leave only the lambda. Capturing by reference works because the
    // local outlives that call.
    bool editorHadTable = false;
    QTimer::singleShot(0, this, [&w, &hasTable, &editorHadTable] {
        editorHadTable = hasTable(*w.findChild<MailTextEditor *>()->memMail->document());
        MessageBox::queueAnswer(Answer::No);
        w.findChild<MailTextEditor *>()->actClose->trigger();
    });
    w.EditTextClick();
    QVERIFY(w.findChild<MailTextEditor *>() && !w.findChild<MailTextEditor *>()->isVisible());
    QVERIFY(editorHadTable);
    QVERIFY(hasTable(*controls(w).memMail->document()));
    QCOMPARE(TestSupport::readFile(letter), original);
    // Collects what would be mailed from the window's present state, without sending; the table
    // and the one picture must have survived the way through the editor.
    const MailingJob job = w.mailingJob();
    QVERIFY(job.MailHtml.contains(QLatin1String("<table")));
    QCOMPARE(job.MailPictures.size(), 1);
}

// The Q_OBJECT class is defined in a .cpp file, so its generated moc code has to be included
// below, after the class.
QTEST_MAIN(TestSubjects)
#include "test_subjects.moc"
