/*
 * Runs a modal window for editing one mail text, plain or formatted. TakeOver or TakeOverFormatted
 * only park the incoming text; the document is filled when showEvent calls FormShow, and a close
 * passes through tryClose, which asks about unsaved changes, hands the result to OnHandBack and
 * then ends the dialog. FModified and FFormatted steer this path: the first decides whether to
 * ask, the second whether RTF goes back along with the plain text. Loading a text fires the same
 * change signal as typing, so the order in which these flags are set matters.
 */
#include "editor/TfrmEditor.h"

#include "app/Placeholders.h"
#include "editor/FormatToolBar.h"
#include "editor/MailTextFile.h"
#include "editor/RtfWriter.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileNameBox.h"
#include "platform/MessageBox.h"
#include "platform/ObjectName.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The runner lives in a function-local static, so one replacement serves the file dialogs of all
// editors in the process. While it is empty, runDialog shows the real dialog.
TfrmEditor::DialogRunner &dialogRunner()
{
    static TfrmEditor::DialogRunner runner;
    return runner;
}

// Builds the open and the save dialog from one filter list; the selections below go by position in
// that list (2 is RTF, 3 the mail texts), so reordering the filters means adjusting both indexes.
// The parent owns the dialog.
QFileDialog *fileDialog(QWidget *parent, const char *name, const QString &title, QFileDialog::AcceptMode mode)
{
    auto *dialog = named(new QFileDialog(parent, title), name);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters{TfrmEditor::tr("All files (*)"), TfrmEditor::tr("Textfiles (*.txt)"),
                              TfrmEditor::tr("RTF files (*.rtf)"), TfrmEditor::tr("Mail texts (*.txt *.rtf)"),
                              TfrmEditor::tr("HTML files (*.html *.htm)")};
    dialog->setNameFilters(filters);
    if (mode == QFileDialog::AcceptSave) {
        // Saving always writes RTF: the dialog proposes that type and its extension.
        dialog->selectNameFilter(filters.at(2));
        // Completes a name typed without an extension: "letter" comes back as "letter.rtf".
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
    // Removing the usual key before putting it in front avoids listing it twice: Ctrl+F4, Ctrl+W
    // with Ctrl+W as the usual one becomes Ctrl+W, Ctrl+F4. The order counts because a menu shows
    // the first shortcut of an action.
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    keys.removeAll(usual);
    keys.prepend(usual);
    return keys;
}

} // namespace

TfrmEditor::TfrmEditor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditor"));
    createControls();
    // Created after the controls, so the default size set in createControls is already in place
    // when the placement gets the window.
    FormPlacement1 = std::make_unique<FormPlacement>(this, QStringLiteral("EditorWindow"),
                                                     FormPlacement::PositionAndState);
}

TfrmEditor::~TfrmEditor() = default;

// Builds the window from top to bottom and then wires it. The order has reasons: the edit actions
// and FormatBar connect to memMail, so it must exist first, and the If … else items go into Insert
// Field menus that are created further up.
void TfrmEditor::createControls()
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    setSizeGripEnabled(true);
    resize(442, 327);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    layout->setMenuBar(MainMenu1);
    File1 = named(MainMenu1->addMenu(tr("&File")), "File1");
    // The desktop's own keys: Ctrl+X cuts, Ctrl+W closes.
    Open1 = named(File1->addAction(tr("&Open ...")), "Open1");
    Open1->setShortcuts(QKeySequence::Open);
    Saveas1 = named(File1->addAction(tr("Save &as ...")), "Saveas1");
    Saveas1->setShortcuts(standardKeys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    Save1 = named(File1->addAction(tr("&Save")), "Save1");
    Save1->setShortcuts(QKeySequence::Save);
    N1 = named(File1->addSeparator(), "N1");
    Close1 = named(File1->addAction(tr("Exit")), "Close1");
    Close1->setShortcuts(standardKeys(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    Edit1 = named(MainMenu1->addMenu(tr("&Edit")), "Edit1");
    Undo1 = named(Edit1->addAction(tr("&Undo")), "Undo1");
    Undo1->setShortcuts(QKeySequence::Undo);
    Redo1 = named(Edit1->addAction(tr("&Redo")), "Redo1");
    Redo1->setShortcuts(QKeySequence::Redo);
    Edit1->addSeparator();
    Cut1 = named(Edit1->addAction(tr("Cu&t")), "Cut1");
    Cut1->setShortcuts(QKeySequence::Cut);
    Copy1 = named(Edit1->addAction(tr("&Copy")), "Copy1");
    Copy1->setShortcuts(QKeySequence::Copy);
    Paste1 = named(Edit1->addAction(tr("&Paste")), "Paste1");
    Paste1->setShortcuts(QKeySequence::Paste);
    Edit1->addSeparator();
    InsertField1 = named(Edit1->addMenu(tr("&Insert Field")), "InsertField1");
    Name1 = addFieldItem(InsertField1, "Name1", tr("&Name"), QStringLiteral("%%NAME%%"));
    Firstname1 = addFieldItem(InsertField1, "Firstname1", tr("&Firstname"), QStringLiteral("%%FIRSTNAME%%"));
    Date1 = addFieldItem(InsertField1, "Date1", tr("&Date"), QStringLiteral("%%DATE%%"));
    Time1 = addFieldItem(InsertField1, "Time1", tr("&Time"), QStringLiteral("%%TIME%%"));
    // The text view takes the editing keys itself while it has the focus.
    for (QAction *action : {Open1, Saveas1, Save1, Close1, Undo1, Redo1, Cut1, Copy1, Paste1, Name1, Firstname1, Date1, Time1})
        addAction(action);  // shortcuts work wherever the focus is in the window

    Bevel1 = named(new QFrame(this), "Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel1);

    paText = named(new QFrame(this), "paText");
    paText->setFrameShape(QFrame::NoFrame);
    auto *textLayout = new QVBoxLayout(paText);
    textLayout->setContentsMargins(6, 6, 6, 6);
    memMail = named(new QTextEdit(paText), "memMail");
    memMail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memMail->setAcceptRichText(false);  // pasted text comes without formatting
    // Replaces the text view's built-in context menu by a signal, which is connected below to open
    // PopupMenu1.
    memMail->setContextMenuPolicy(Qt::CustomContextMenu);
    memMail->setAccessibleName(tr("Mail text"));
    textLayout->addWidget(memMail);
    layout->addWidget(paText, 1);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    layout->addWidget(StatusBar1);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    InsertField2 = named(PopupMenu1->addMenu(tr("&Insert Field")), "InsertField2");
    Name2 = addFieldItem(InsertField2, "Name2", tr("&Name"), QStringLiteral("%%NAME%%"));
    Firstname2 = addFieldItem(InsertField2, "Firstname2", tr("&Firstname"), QStringLiteral("%%FIRSTNAME%%"));
    Date2 = addFieldItem(InsertField2, "Date2", tr("&Date"), QStringLiteral("%%DATE%%"));
    Time2 = addFieldItem(InsertField2, "Time2", tr("&Time"), QStringLiteral("%%TIME%%"));

    OpenDialog = fileDialog(this, "OpenDialog", tr("Open File"), QFileDialog::AcceptOpen);
    SaveDialog = fileDialog(this, "SaveDialog", tr("Save File"), QFileDialog::AcceptSave);

    // The file actions run through guarded, so a failed read or write ends in a message box
    // instead of an exception passing through Qt's event loop. Close1 is connected directly; the
    // save it may lead to is guarded inside FormCloseQuery.
    connect(Open1, &QAction::triggered, this, [this] { guarded([this] { Open1Click(); }); });
    connect(Saveas1, &QAction::triggered, this, [this] { guarded([this] { Saveas1Click(); }); });
    connect(Save1, &QAction::triggered, this, [this] { guarded([this] { Save1Click(); }); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
    connect(Undo1, &QAction::triggered, memMail, &QTextEdit::undo);
    connect(Redo1, &QAction::triggered, memMail, &QTextEdit::redo);
    connect(Cut1, &QAction::triggered, memMail, &QTextEdit::cut);
    connect(Copy1, &QAction::triggered, memMail, &QTextEdit::copy);
    connect(Paste1, &QAction::triggered, memMail, &QTextEdit::paste);
    // These signals report changes of state only, which is why the four actions are disabled by
    // hand below: an empty, fresh document would not send the first "false". Paste1 is not tied to
    // a signal and stays enabled.
    connect(memMail, &QTextEdit::undoAvailable, Undo1, &QAction::setEnabled);
    connect(memMail, &QTextEdit::redoAvailable, Redo1, &QAction::setEnabled);
    connect(memMail, &QTextEdit::copyAvailable, Cut1, &QAction::setEnabled);
    connect(memMail, &QTextEdit::copyAvailable, Copy1, &QAction::setEnabled);
    for (QAction *action : {Undo1, Redo1, Cut1, Copy1})
        action->setEnabled(false);
    connect(memMail, &QTextEdit::textChanged, this, [this] { memMailChange(); });
    // A scroll area reports the position relative to its viewport, so the viewport has to do the
    // mapping to the screen.
    connect(memMail, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(memMail->viewport()->mapToGlobal(pos)); });

    // FormatBar needs memMail and is therefore built late, then inserted at index 0 to stand above
    // the rule. The menu bar is not counted among the layout's items and stays on top of it.
    FormatBar = new FormatToolBar(memMail, this);
    layout->insertWidget(0, FormatBar);
    MainMenu1->addMenu(FormatBar->FormatMenu);
    // Formatting makes the text a formatted letter: saved, handed back and sent as such.
    connect(FormatBar, &FormatToolBar::formatted, this, [this] { FFormatted = true; });
    // Added here, before any call of SetColumnNames, so these items stay above the column items
    // appended there. Their status tip is only a description; the text to insert is put together
    // in IfElse1Click.
    IfElse1 = named(InsertField1->addAction(tr("&If … else")), "IfElse1");
    IfElse2 = named(InsertField2->addAction(tr("&If … else")), "IfElse2");
    for (QAction *item : {IfElse1, IfElse2}) {
        item->setStatusTip(QStringLiteral("%%IF COLUMN%% … %%ELSE%% … %%ENDIF%%"));
        connect(item, &QAction::triggered, this, [this] { IfElse1Click(); });
    }
    updateCaption();
}

// The status tip is more than a hint: Name1Click inserts exactly this string into the letter, so a
// changed tip changes the inserted placeholder. The item is captured by pointer, and its
// connection ends when SetColumnNames deletes it.
QAction *TfrmEditor::addFieldItem(QMenu *menu, const char *name, const QString &caption, const QString &hint)
{
    QAction *item = menu->addAction(caption);
    if (name)
        named(item, name);
    item->setToolTip(hint);
    item->setStatusTip(hint);
    connect(item, &QAction::triggered, this, [this, item] { Name1Click(item); });
    return item;
}

// Rebuilds the column part of both menus. Deleting a QAction also takes it out of its menu, and
// clearing the list afterwards drops the dangling pointers. Separators are kept in the same list,
// so that repeated calls do not pile them up. Without placeholders no separator is added either.
void TfrmEditor::SetColumnNames(const QStringList &columnNames)
{
    for (QAction *item : std::as_const(m_columnItems))
        delete item;
    m_columnItems.clear();
    const QStringList placeholders = ColumnPlaceholders(columnNames);
    for (QMenu *menu : {InsertField1, InsertField2}) {
        if (placeholders.isEmpty())
            break;
        m_columnItems << menu->addSeparator();
        for (const QString &placeholder : placeholders) {
            // The column's name as the result spells it, the placeholder as the hint.
            const QString column = placeholder.mid(2, placeholder.size() - 4);
            // The slice above drops two characters at each end, so "%%CITY%%" (8 long) gives
            // "CITY". If the result spells the column "City", the caption becomes "City" while the
            // hint keeps the placeholder. The first name that matches regardless of case wins;
            // without a match the placeholder's own spelling stays.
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

void TfrmEditor::setDialogRunnerForTesting(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

QString TfrmEditor::runDialog(QFileDialog &dialog)
{
    if (dialogRunner())
        return dialogRunner()(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // An empty selection gives an empty string here, which callers treat like a cancelled dialog.
    return dialog.selectedFiles().value(0);
}

// The result lets FormCloseQuery tell a failed save from one that ran through. Only exceptions
// derived from std::exception are caught; others pass on to the caller.
bool TfrmEditor::guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &error) {
        Application::showException(error);
        return false;
    }
}

void TfrmEditor::updateCaption()
{
    // A letter that has no file yet still gets a name in the title.
    setWindowTitle(tr("Editor - ") + (FTextFileName.isEmpty() ? tr("Untitled") : FTextFileName));
}

// Nothing in the editor changes yet. Clearing the RTF is essential, because FormShow picks its
// branch by whether m_takeOverRtf is empty and would otherwise load an earlier formatted letter.
void TfrmEditor::TakeOver(const QString &plainText, const QString &fileName)
{
    m_takeOverText = plainText;
    m_takeOverRtf.clear();
    m_takeOverFileName = fileName;
}

// Empty RTF counts as plain text in FormShow; with the plain text cleared here, the editor then
// takes over an empty text.
void TfrmEditor::TakeOverFormatted(const QByteArray &rtf, const QString &fileName)
{
    m_takeOverText.clear();
    m_takeOverRtf = rtf;
    m_takeOverFileName = fileName;
}

// The text must be parked before exec, which shows the window and so triggers FormShow. exec
// returns once tryClose has ended the dialog, so the handed-back values are ready by then.
void TfrmEditor::Edit(const QString &plainText, const QString &fileName)
{
    TakeOver(plainText, fileName);
    exec();
}

void TfrmEditor::EditFormatted(const QByteArray &rtf, const QString &fileName)
{
    TakeOverFormatted(rtf, fileName);
    exec();
}

// Loads the parked text into the editor, but leaves the document alone when it already holds the
// same text. FModified is not reset here: an unchanged text keeps the flag it had at the last
// close.
void TfrmEditor::FormShow()
{
    // Only a different text replaces the editor's, and that change sets the modified flag.
    if (m_takeOverRtf.isEmpty()) {
        // The incoming text goes through a scratch document first, so both sides of the comparison
        // have had the same conversion. A formatted editor text is replaced even if the words
        // agree, because its formatting would otherwise remain.
        QTextDocument incoming;
        MailTextFile::setPlainText(incoming, m_takeOverText);
        if (FFormatted || MailTextFile::plainText(incoming) != MailTextFile::plainText(*memMail->document()))
            MailTextFile::setPlainText(*memMail->document(), m_takeOverText);
        FFormatted = false;
    } else {
        // A formatted text is compared as it would be written, formatting included.
        QTextDocument incoming;
        MailTextFile::loadBytes(m_takeOverRtf, incoming);
        if (!FFormatted || RtfWriter::write(incoming) != RtfWriter::write(*memMail->document()))
            MailTextFile::loadBytes(m_takeOverRtf, *memMail->document());
        FFormatted = true;
    }
    FTextFileName = FileNameBox::unquoted(m_takeOverFileName);
    updateCaption();
}

// Decides whether closing may go on. Yes needs two checks: guarded reports a save that raised an
// exception, while a cancelled Save as dialog returns normally and shows only in FModified still
// being set. No leaves FModified set, so FormClose reports the text as unsaved.
bool TfrmEditor::FormCloseQuery()
{
    if (!FModified)
        return true;
    switch (MessageBox::confirm(tr("Your text has been changed.\r\nDo you want to save?"))) {
    case MessageBox::Answer::Yes:
        // Cancelling the dialog that asks for a file name keeps the editor open.
        return guarded([this] { Save1Click(); }) && !FModified;
    case MessageBox::Answer::No:
        return true;
    default:
        return false;
    }
}

// The two members are filled before OnHandBack runs, so the callback can already read them through
// the accessors. RTF is written only for a formatted text; the empty array tells the receiver that
// the text is plain.
void TfrmEditor::FormClose()
{
    m_handedBackText = MailTextFile::plainText(*memMail->document());
    m_handedBackFileName = FTextFileName;
    if (OnHandBack)
        OnHandBack(m_handedBackText, m_handedBackFileName, FModified,
                   FFormatted ? RtfWriter::write(*memMail->document()) : QByteArray());
}

void TfrmEditor::Open1Click()
{
    const QString name = runDialog(*OpenDialog);
    if (name.isEmpty())
        return;
    FTextFileName = name;
    FFormatted = MailTextFile::load(FTextFileName, *memMail->document());
    updateCaption();
    // Must come after the load, whose change of the document sets the flag through memMailChange.
    FModified = false;
}

// When writing raises an exception, the flag stays set and OnSaved is not called; both callers,
// the Save action and FormCloseQuery, run this through guarded.
void TfrmEditor::Save1Click()
{
    // A text that has no file yet gets its name as with Save as.
    if (FTextFileName.isEmpty()) {
        Saveas1Click();
        return;
    }
    MailTextFile::save(*memMail->document(), FTextFileName);
    FModified = false;
    if (OnSaved)
        OnSaved();
}

// A cancelled dialog returns before anything is touched. FormCloseQuery relies on FModified
// staying set in that case to keep the editor open.
void TfrmEditor::Saveas1Click()
{
    const QString name = runDialog(*SaveDialog);
    if (name.isEmpty())
        return;
    FTextFileName = name;
    MailTextFile::save(*memMail->document(), FTextFileName);
    FModified = false;
    if (OnSaved)
        OnSaved();
    updateCaption();
}

void TfrmEditor::Close1Click()
{
    close();
}

// Inserting replaces a selection, and the edit block joins the removal and the insertion into one
// undo step. textCursor returns a copy, so the view gets the moved cursor back at the end.
void TfrmEditor::Name1Click(QAction *item)
{
    QTextCursor cursor = memMail->textCursor();
    cursor.beginEditBlock();
    // The placeholder alone: the blanks around it are the letter's own.
    cursor.insertText(item->statusTip());
    cursor.endEditBlock();
    memMail->setTextCursor(cursor);
}

// The selection is read first, because the first insertion replaces it. With "Hi" selected at
// position 10, "%%IF " takes 5 characters, column becomes 15, and the text reads "%%IF
// COLUMN%%Hi%%ELSE%%%%ENDIF%%". Positions 15 to 21 are then selected, the 6 letters of COLUMN;
// another word there needs another length below.
void TfrmEditor::IfElse1Click()
{
    QTextCursor cursor = memMail->textCursor();
    const QString selected = cursor.selectedText();
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("%%IF "));
    const int column = cursor.position();
    cursor.insertText(QStringLiteral("COLUMN%%") + selected + QStringLiteral("%%ELSE%%%%ENDIF%%"));
    cursor.endEditBlock();
    cursor.setPosition(column);
    cursor.setPosition(column + 6, QTextCursor::KeepAnchor);
    memMail->setTextCursor(cursor);
}

// Runs for changes made by code as well as for typing, so a load that should count as unmodified
// has to clear the flag afterwards.
void TfrmEditor::memMailChange()
{
    FModified = true;
}

// The common way out for the close box, Exit and reject. The hand-over comes before done, so the
// receiver has the text before exec returns to the caller. The result code is Rejected in each
// case and says nothing about saving.
bool TfrmEditor::tryClose()
{
    if (!FormCloseQuery())
        return false;
    FormClose();
    QDialog::done(QDialog::Rejected);
    return true;
}

void TfrmEditor::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would put the parked text over what has been typed since.
    if (!event->spontaneous()) {
        // Centred on its first showing, unless a placement stored at an earlier start put it
        // in its place (restored before this handler runs).
        if (!m_centred) {
            // Set even if the window is not moved, so later showings leave it where the user put
            // it. On a free area of 1920 x 1080 at the origin, a window of 442 x 327 goes to 959 -
            // 220 = 739 and 539 - 163 = 376.
            m_centred = true;
            const QScreen *screen = QGuiApplication::primaryScreen();
            if (screen && !FormPlacement1->restored())
                move(screen->availableGeometry().center() - rect().center());
        }
        FormShow();
    }
    QDialog::showEvent(event);
}

// A window that is already hidden is closed without a question or a second hand-over.
void TfrmEditor::closeEvent(QCloseEvent *event)
{
    if (isVisible() && !tryClose())
        event->ignore();
    else
        event->accept();
}

// Sends the dialog's own way of cancelling through the same question and hand-over as the close
// box, so a visible editor cannot skip them.
void TfrmEditor::reject()
{
    if (isVisible())
        tryClose();
    else
        QDialog::reject();
}

void TfrmEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the editor; only Exit, the close box and Alt+F4 do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
