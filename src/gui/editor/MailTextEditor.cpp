/*
 * Runs a modal editor for a mail text that may be plain or formatted. A caller deposits the text
 * and file name, and showing the dialog brings them into the text view; edits then set m_modified,
 * and m_formatted records whether the text counts as formatted. Closing by menu, close box or
 * reject leads to tryClose, which asks about unsaved changes and hands the result back through
 * OnHandBack. The text must be deposited before the dialog is shown, because it is picked up at
 * that moment.
 */
#include "gui/editor/MailTextEditor.h"

#include "core/letter/Placeholders.h"
#include "gui/editor/FormatToolBar.h"
#include "core/rtf/MailTextFile.h"
#include "core/rtf/RtfWriter.h"
#include "gui/platform/Application.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/ObjectName.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// One runner shared by all editors. While it is empty, runDialog shows the real file dialogs.
MailTextEditor::DialogRunner &dialogRunner()
{
    static MailTextEditor::DialogRunner runner;
    return runner;
}

QFileDialog *fileDialog(QWidget *parent, const char *name, const QString &title, QFileDialog::AcceptMode mode)
{
    auto *dialog = named(new QFileDialog(parent, title), name);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The order matters: the filters are picked below by position, 2 for RTF and 3 for both kinds
    // of mail text. A new entry belongs at the end, or those numbers must change with it.
    const QStringList filters{MailTextEditor::tr("All files (*)"), MailTextEditor::tr("Textfiles (*.txt)"),
                              MailTextEditor::tr("RTF files (*.rtf)"), MailTextEditor::tr("Mail texts (*.txt *.rtf)"),
                              MailTextEditor::tr("HTML files (*.html *.htm)")};
    dialog->setNameFilters(filters);
    if (mode == QFileDialog::AcceptSave) {
        // Saving always writes RTF: the dialog proposes that type and its extension.
        dialog->selectNameFilter(filters.at(2));
        dialog->setDefaultSuffix(QStringLiteral("rtf"));
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        // Both kinds of mail text at first, so that a letter the editor saved is not hidden.
        dialog->selectNameFilter(filters.at(3));
        dialog->setDefaultSuffix(QStringLiteral("txt"));
    }
    return dialog;
}

// The desktop's keys for key, with the keys every Linux desktop uses for it first (some
// platform themes have none for Save as, or none but Ctrl+F4 for Close).
QList<QKeySequence> standardKeys(QKeySequence::StandardKey key, const QKeySequence &usual)
{
    // Removing the usual key before putting it in front avoids listing it twice. With Ctrl+F4 from
    // the desktop and Ctrl+W as usual key, the result is Ctrl+W, Ctrl+F4; a menu shows the first.
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    keys.removeAll(usual);
    keys.prepend(usual);
    return keys;
}

} // namespace

MailTextEditor::MailTextEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditor"));
    createControls();
    m_placement = std::make_unique<FormPlacement>(this, QStringLiteral("EditorWindow"),
                                                     FormPlacement::PositionAndState);
}

MailTextEditor::~MailTextEditor() = default;

// Builds the window from top to bottom and connects it. The order counts in places: the text view
// must exist before the format bar, which connects to it, and the insert menus before the entries
// added to them.
void MailTextEditor::createControls()
{
    // CustomizeWindowHint switches off the default title bar hints, so only the buttons named here
    // are asked for.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    setSizeGripEnabled(true);
    resize(442, 327);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    mnuMain = named(new QMenuBar(this), "MainMenu1");
    layout->setMenuBar(mnuMain);
    mnuFile = named(mnuMain->addMenu(tr("&File")), "File1");
    // The desktop's own keys: Ctrl+X cuts, Ctrl+W closes.
    actOpen = named(mnuFile->addAction(tr("&Open ...")), "Open1");
    actOpen->setShortcuts(QKeySequence::Open);
    actSaveAs = named(mnuFile->addAction(tr("Save &as ...")), "Saveas1");
    actSaveAs->setShortcuts(standardKeys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    actSave = named(mnuFile->addAction(tr("&Save")), "Save1");
    actSave->setShortcuts(QKeySequence::Save);
    N1 = named(mnuFile->addSeparator(), "N1");
    actClose = named(mnuFile->addAction(tr("Exit")), "Close1");
    actClose->setShortcuts(standardKeys(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    mnuEdit = named(mnuMain->addMenu(tr("&Edit")), "Edit1");
    actUndo = named(mnuEdit->addAction(tr("&Undo")), "Undo1");
    actUndo->setShortcuts(QKeySequence::Undo);
    actRedo = named(mnuEdit->addAction(tr("&Redo")), "Redo1");
    actRedo->setShortcuts(QKeySequence::Redo);
    mnuEdit->addSeparator();
    actCut = named(mnuEdit->addAction(tr("Cu&t")), "Cut1");
    actCut->setShortcuts(QKeySequence::Cut);
    actCopy = named(mnuEdit->addAction(tr("&Copy")), "Copy1");
    actCopy->setShortcuts(QKeySequence::Copy);
    actPaste = named(mnuEdit->addAction(tr("&Paste")), "Paste1");
    actPaste->setShortcuts(QKeySequence::Paste);
    mnuEdit->addSeparator();
    mnuInsertField = named(mnuEdit->addMenu(tr("&Insert Field")), "InsertField1");
    actInsertName = addFieldItem(mnuInsertField, "Name1", tr("&Name"), QStringLiteral("%%NAME%%"));
    actInsertFirstName = addFieldItem(mnuInsertField, "Firstname1", tr("&Firstname"), QStringLiteral("%%FIRSTNAME%%"));
    actInsertDate = addFieldItem(mnuInsertField, "Date1", tr("&Date"), QStringLiteral("%%DATE%%"));
    actInsertTime = addFieldItem(mnuInsertField, "Time1", tr("&Time"), QStringLiteral("%%TIME%%"));
    // The text view takes the editing keys itself while it has the focus.
    for (QAction *action : {actOpen, actSaveAs, actSave, actClose, actUndo, actRedo, actCut, actCopy, actPaste, actInsertName, actInsertFirstName, actInsertDate, actInsertTime})
        addAction(action);  // shortcuts work wherever the focus is in the window

    bvRule = named(new QFrame(this), "Bevel1");
    bvRule->setFrameShape(QFrame::HLine);
    bvRule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bvRule);

    paText = named(new QFrame(this), "paText");
    paText->setFrameShape(QFrame::NoFrame);
    auto *textLayout = new QVBoxLayout(paText);
    textLayout->setContentsMargins(6, 6, 6, 6);
    memMail = named(new QTextEdit(paText), "memMail");
    memMail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMail->setAcceptRichText(false);  // pasted text comes without formatting
    memMail->setContextMenuPolicy(Qt::CustomContextMenu);
    memMail->setAccessibleName(tr("Mail text"));
    textLayout->addWidget(memMail);
    layout->addWidget(paText, 1);

    sbStatus = named(new QStatusBar(this), "StatusBar1");
    layout->addWidget(sbStatus);

    mnuPopup = named(new QMenu(this), "PopupMenu1");
    mnuPopupInsertField = named(mnuPopup->addMenu(tr("&Insert Field")), "InsertField2");
    actPopupInsertName = addFieldItem(mnuPopupInsertField, "Name2", tr("&Name"), QStringLiteral("%%NAME%%"));
    actPopupInsertFirstName = addFieldItem(mnuPopupInsertField, "Firstname2", tr("&Firstname"), QStringLiteral("%%FIRSTNAME%%"));
    actPopupInsertDate = addFieldItem(mnuPopupInsertField, "Date2", tr("&Date"), QStringLiteral("%%DATE%%"));
    actPopupInsertTime = addFieldItem(mnuPopupInsertField, "Time2", tr("&Time"), QStringLiteral("%%TIME%%"));

    OpenDialog = fileDialog(this, "OpenDialog", tr("Open File"), QFileDialog::AcceptOpen);
    SaveDialog = fileDialog(this, "SaveDialog", tr("Save File"), QFileDialog::AcceptSave);

    // Opening and saving can throw, so they run inside guarded, which reports the error and keeps
    // the editor going. Closing has no such wrapper here, because FormCloseQuery guards the saving
    // itself.
    connect(actOpen, &QAction::triggered, this, [this] { guarded([this] { OpenClick(); }); });
    connect(actSaveAs, &QAction::triggered, this, [this] { guarded([this] { SaveAsClick(); }); });
    connect(actSave, &QAction::triggered, this, [this] { guarded([this] { SaveClick(); }); });
    connect(actClose, &QAction::triggered, this, [this] { CloseClick(); });
    connect(actUndo, &QAction::triggered, memMail, &QTextEdit::undo);
    connect(actRedo, &QAction::triggered, memMail, &QTextEdit::redo);
    connect(actCut, &QAction::triggered, memMail, &QTextEdit::cut);
    connect(actCopy, &QAction::triggered, memMail, &QTextEdit::copy);
    connect(actPaste, &QAction::triggered, memMail, &QTextEdit::paste);
    connect(memMail, &QTextEdit::undoAvailable, actUndo, &QAction::setEnabled);
    connect(memMail, &QTextEdit::redoAvailable, actRedo, &QAction::setEnabled);
    connect(memMail, &QTextEdit::copyAvailable, actCut, &QAction::setEnabled);
    connect(memMail, &QTextEdit::copyAvailable, actCopy, &QAction::setEnabled);
    // The signals above report changes only. A new view has nothing to undo or copy, so the first
    // state is set by hand.
    for (QAction *action : {actUndo, actRedo, actCut, actCopy})
        action->setEnabled(false);
    connect(memMail, &QTextEdit::textChanged, this, [this] { memMailChange(); });
    // A scroll area reports the position in the coordinates of its viewport, so the viewport does
    // the conversion.
    connect(memMail, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { mnuPopup->popup(memMail->viewport()->mapToGlobal(pos)); });

    FormatBar = new FormatToolBar(memMail, this);
    // The bar is created last but goes to index 0, above the rule and the text. The menu bar is
    // not an item of the layout and stays on top.
    layout->insertWidget(0, FormatBar);
    mnuMain->addMenu(FormatBar->FormatMenu);
    // Formatting makes the text a formatted letter: saved, handed back and sent as such.
    connect(FormatBar, &FormatToolBar::formatted, this, [this] { m_formatted = true; });
    // These entries do not use addFieldItem, since that would insert the hint literally, dots
    // included. They have a handler that builds the block around the selection.
    actInsertIfElse = named(mnuInsertField->addAction(tr("&If … else")), "IfElse1");
    actPopupInsertIfElse = named(mnuPopupInsertField->addAction(tr("&If … else")), "IfElse2");
    for (QAction *item : {actInsertIfElse, actPopupInsertIfElse}) {
        item->setStatusTip(QStringLiteral("%%IF COLUMN%% … %%ELSE%% … %%ENDIF%%"));
        connect(item, &QAction::triggered, this, [this] { InsertIfElseClick(); });
    }
    updateCaption();
}

// The hint is more than help: InsertFieldClick inserts the item's status tip, so it must be
// exactly the placeholder. Column entries pass a null name and get no object name.
QAction *MailTextEditor::addFieldItem(QMenu *menu, const char *name, const QString &caption, const QString &hint)
{
    QAction *item = menu->addAction(caption);
    if (name)
        named(item, name);
    item->setToolTip(hint);
    item->setStatusTip(hint);
    connect(item, &QAction::triggered, this, [this, item] { InsertFieldClick(item); });
    return item;
}

// Can be called again for another table: the former entries are deleted first, which also takes
// them out of their menus. Both menus get actions of their own, and the separators are tracked
// along with them, so none is left over. Without placeholders no separator is added.
void MailTextEditor::SetColumnNames(const QStringList &columnNames)
{
    for (QAction *item : std::as_const(m_columnItems))
        delete item;
    m_columnItems.clear();
    const QStringList placeholders = ColumnPlaceholders(columnNames);
    for (QMenu *menu : {mnuInsertField, mnuPopupInsertField}) {
        if (placeholders.isEmpty())
            break;
        m_columnItems << menu->addSeparator();
        for (const QString &placeholder : placeholders) {
            // The column's name as the result spells it, the placeholder as the hint.
            const QString column = placeholder.mid(2, placeholder.size() - 4);
            // Cutting two characters at each end turns "%%CITY%%", eight long, into the four of
            // "CITY". A column named "City" matches without regard to case and gives the caption;
            // with no match, the placeholder's spelling stays.
            QString caption = column;
            for (const QString &name : columnNames)
                if (name.compare(column, Qt::CaseInsensitive) == 0) {
                    caption = name;
                    break;
                }
            m_columnItems << addFieldItem(menu, nullptr, caption, placeholder);
        }
    }
}

// Replaces the runner for every editor at once; an empty function brings the real dialogs back.
void MailTextEditor::setDialogRunnerForTesting(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

// An empty result means cancelled, and both callers then leave the text and its name alone. Asking
// for value(0) also gives an empty string if nothing was selected.
QString MailTextEditor::runDialog(QFileDialog &dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

// True means only that the handler did not throw, not that it did its work: a save cancelled in
// the file dialog returns true as well.
bool MailTextEditor::guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        Application::showException(error);
        return false;
    }
}

void MailTextEditor::updateCaption()
{
    // A letter that has no file yet still gets a name in the title.
    setWindowTitle(tr("Editor - ") + (m_textFileName.isEmpty() ? tr("Untitled") : m_textFileName));
}

// Only stores the text; FormShow loads it at the next showing. The RTF is cleared because FormShow
// takes the formatted path whenever there is any.
void MailTextEditor::TakeOver(const QString &plainText, const QString &fileName)
{
    m_takeOverText = plainText;
    m_takeOverRtf.clear();
    m_takeOverFileName = fileName;
}

// The counterpart for formatted text. Empty RTF falls back to the plain path, and since the plain
// text is cleared here, the editor then shows an empty letter.
void MailTextEditor::TakeOverFormatted(const QByteArray &rtf, const QString &fileName)
{
    m_takeOverText.clear();
    m_takeOverRtf = rtf;
    m_takeOverFileName = fileName;
}

// Returns only once the dialog is closed; by then FormClose has passed the result to OnHandBack,
// if one is set.
void MailTextEditor::Edit(const QString &plainText, const QString &fileName)
{
    TakeOver(plainText, fileName);
    exec();
}

void MailTextEditor::EditFormatted(const QByteArray &rtf, const QString &fileName)
{
    TakeOverFormatted(rtf, fileName);
    exec();
}

void MailTextEditor::FormShow()
{
    // Only a different text replaces the editor's, and that change sets the modified flag.
    if (m_takeOverRtf.isEmpty()) {
        // The incoming text goes through a scratch document, so both sides of the comparison have
        // had the same conversion. If the editor still holds formatted text, it is replaced even
        // when the words are equal, to drop the formatting.
        QTextDocument incoming;
        MailTextFile::setPlainText(incoming, m_takeOverText);
        if (m_formatted || MailTextFile::plainText(incoming) != MailTextFile::plainText(*memMail->document()))
            MailTextFile::setPlainText(*memMail->document(), m_takeOverText);
        m_formatted = false;
    } else {
        // A formatted text is compared as it would be written, formatting included.
        QTextDocument incoming;
        MailTextFile::loadBytes(m_takeOverRtf, incoming);
        if (!m_formatted || RtfWriter::write(incoming) != RtfWriter::write(*memMail->document()))
            MailTextFile::loadBytes(m_takeOverRtf, *memMail->document());
        m_formatted = true;
    }
    m_textFileName = FileNameBox::unquoted(m_takeOverFileName);
    updateCaption();
}

// Returns whether closing may go on. An unchanged text is not asked about.
bool MailTextEditor::FormCloseQuery()
{
    if (!m_modified)
        return true;
    switch (MessageBox::confirm(tr("Your text has been changed.\r\nDo you want to save?"))) {
    // A cancelled Save as returns normally, so m_modified is checked too: it is still true then,
    // and the editor stays open. After a failed save, guarded returns false with the same effect.
    case MessageBox::Answer::Yes:
        // Cancelling the dialog that asks for a file name keeps the editor open.
        return guarded([this] { SaveClick(); }) && !m_modified;
    case MessageBox::Answer::No:
        return true;
    default:
        return false;
    }
}

// Hands back the text as it stands in the editor, also when the user chose not to save; m_modified
// tells the receiver about that. The RTF is empty for a plain text, which matches how FormShow
// tells the two kinds apart.
void MailTextEditor::FormClose()
{
    m_handedBackText = MailTextFile::plainText(*memMail->document());
    m_handedBackFileName = m_textFileName;
    if (OnHandBack)
        OnHandBack(m_handedBackText, m_handedBackFileName, m_modified,
                   m_formatted ? RtfWriter::write(*memMail->document()) : QByteArray());
}

void MailTextEditor::OpenClick()
{
    const QString name = runDialog(*OpenDialog);
    if (name.isEmpty())
        return;
    m_textFileName = name;
    // Loading changes the view's text and so sets m_modified; the flag can only be cleared
    // afterwards. The result of the load decides whether the text counts as formatted.
    m_formatted = MailTextFile::load(m_textFileName, *memMail->document());
    updateCaption();
    m_modified = false;
}

void MailTextEditor::SaveClick()
{
    // A text that has no file yet gets its name as with Save as.
    if (m_textFileName.isEmpty()) {
        SaveAsClick();
        return;
    }
    MailTextFile::save(*memMail->document(), m_textFileName);
    // Reached only if the save did not throw. After a failure the flag stays set, and closing asks
    // again.
    m_modified = false;
    if (OnSaved)
        OnSaved();
}

void MailTextEditor::SaveAsClick()
{
    const QString name = runDialog(*SaveDialog);
    if (name.isEmpty())
        return;
    m_textFileName = name;
    MailTextFile::save(*memMail->document(), m_textFileName);
    m_modified = false;
    if (OnSaved)
        OnSaved();
    updateCaption();
}

// Leads to closeEvent, so the menu entry asks the same question as the close box.
void MailTextEditor::CloseClick()
{
    close();
}

// Takes the text from the status tip, since the caption may be spelled differently. A selection is
// replaced. The cursor is a copy, so it is set back to put the view's caret behind the
// placeholder.
void MailTextEditor::InsertFieldClick(QAction *item)
{
    QTextCursor cursor = memMail->textCursor();
    cursor.beginEditBlock();
    // The placeholder alone: the blanks around it are the letter's own.
    cursor.insertText(item->statusTip());
    cursor.endEditBlock();
    memMail->setTextCursor(cursor);
}

// Wraps the selection as the IF branch and leaves the word COLUMN selected, ready to be typed
// over. With "Hello" selected the result is "%%IF COLUMN%%Hello%%ELSE%%%%ENDIF%%".
void MailTextEditor::InsertIfElseClick()
{
    QTextCursor cursor = memMail->textCursor();
    // Read before inserting, because the first insertion replaces the selection.
    const QString selected = cursor.selectedText();
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("%%IF "));
    const int column = cursor.position();
    cursor.insertText(QStringLiteral("COLUMN%%") + selected + QStringLiteral("%%ELSE%%%%ENDIF%%"));
    cursor.endEditBlock();
    cursor.setPosition(column);
    // COLUMN has 6 letters. With the insertion at position 10, "%%IF " takes 5 characters, so
    // column is 15 and the selection runs from 15 to 21. Another word here needs another length.
    cursor.setPosition(column + 6, QTextCursor::KeepAnchor);
    memMail->setTextCursor(cursor);
}

// Runs on formatting changes and on loading as well as on typing, as textChanged covers them all.
void MailTextEditor::memMailChange()
{
    m_modified = true;
}

// The common end of closeEvent and reject. It calls QDialog::done directly, since reject would
// come back here. The text is handed back before exec returns to the caller.
bool MailTextEditor::tryClose()
{
    if (!FormCloseQuery())
        return false;
    FormClose();
    QDialog::done(QDialog::Rejected);
    return true;
}

void MailTextEditor::showEvent(QShowEvent *event)
{
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns. Running FormShow then could replace the text being edited with the one taken over
    // earlier.
    if (!event->spontaneous()) {
        // Centred on its first showing, unless a placement stored at an earlier start put it
        // in its place (restored before this handler runs).
        if (!m_centred) {
            m_centred = true;
            const QScreen *screen = QGuiApplication::primaryScreen();
            if (screen && !m_placement->restored())
                move(screen->availableGeometry().center() - rect().center());
        }
        FormShow();
    }
    QDialog::showEvent(event);
}

void MailTextEditor::closeEvent(QCloseEvent *event)
{
    // Once tryClose has hidden the dialog, a further close is accepted without asking or handing
    // back a second time.
    if (isVisible() && !tryClose())
        event->ignore();
    else
        event->accept();
}

// Overridden so that code calling reject on a visible editor cannot skip the question about
// changes or the hand-back.
void MailTextEditor::reject()
{
    if (isVisible())
        tryClose();
    else
        QDialog::reject();
}

void MailTextEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the editor; only Exit, the close box and Alt+F4 do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Passed on to QDialog, the key would call reject and so start closing.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
