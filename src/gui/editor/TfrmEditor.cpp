#include "editor/TfrmEditor.h"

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

TfrmEditor *frmEditor = nullptr;

namespace {

TfrmEditor::DialogRunner &dialogRunner()
{
    static TfrmEditor::DialogRunner runner;
    return runner;
}

QFileDialog *fileDialog(QWidget *parent, const char *name, const QString &title, QFileDialog::AcceptMode mode)
{
    auto *dialog = named(new QFileDialog(parent, title), name);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters{QStringLiteral("All files (*)"), QStringLiteral("Textfiles (*.txt)"),
                              QStringLiteral("RTF files (*.rtf)")};
    dialog->setNameFilters(filters);
    if (mode == QFileDialog::AcceptSave) {
        // Saving always writes RTF: the dialog proposes that type and its extension.
        dialog->selectNameFilter(filters.at(2));
        dialog->setDefaultSuffix(QStringLiteral("rtf"));
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog->selectNameFilter(filters.at(1));
        dialog->setDefaultSuffix(QStringLiteral("txt"));
    }
    return dialog;
}

} // namespace

TfrmEditor::TfrmEditor(QWidget *parent) : QDialog(parent)
{
    frmEditor = this;
    setObjectName(QStringLiteral("frmEditor"));
    createControls();
    FormPlacement1 = std::make_unique<FormPlacement>(this, QStringLiteral("EditorWindow"),
                                                     FormPlacement::PositionAndState);
}

TfrmEditor::~TfrmEditor()
{
    if (frmEditor == this)
        frmEditor = nullptr;
}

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
    File1 = named(MainMenu1->addMenu(QStringLiteral("&File")), "File1");
    Open1 = named(File1->addAction(QStringLiteral("&Open ...")), "Open1");
    Open1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Saveas1 = named(File1->addAction(QStringLiteral("Save &as ...")), "Saveas1");
    Save1 = named(File1->addAction(QStringLiteral("&Save")), "Save1");
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    N1 = named(File1->addSeparator(), "N1");
    Close1 = named(File1->addAction(QStringLiteral("Exit")), "Close1");
    Close1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Edit1 = named(MainMenu1->addMenu(QStringLiteral("&Edit")), "Edit1");
    InsertField1 = named(Edit1->addMenu(QStringLiteral("&Insert Field")), "InsertField1");
    Name1 = addFieldItem(InsertField1, "Name1", QStringLiteral("&Name"), QStringLiteral("%%NAME%%"));
    Firstname1 = addFieldItem(InsertField1, "Firstname1", QStringLiteral("&Firstname"), QStringLiteral("%%FIRSTNAME%%"));
    Date1 = addFieldItem(InsertField1, "Date1", QStringLiteral("&Date"), QStringLiteral("%%DATE%%"));
    Time1 = addFieldItem(InsertField1, "Time1", QStringLiteral("&Time"), QStringLiteral("%%TIME%%"));
    for (QAction *action : {Open1, Saveas1, Save1, Close1, Name1, Firstname1, Date1, Time1})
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
    memMail->setContextMenuPolicy(Qt::CustomContextMenu);
    memMail->installEventFilter(this);
    memMail->setAccessibleName(tr("Mail text"));
    textLayout->addWidget(memMail);
    layout->addWidget(paText, 1);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    layout->addWidget(StatusBar1);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    InsertField2 = named(PopupMenu1->addMenu(QStringLiteral("&Insert Field")), "InsertField2");
    Name2 = addFieldItem(InsertField2, "Name2", QStringLiteral("&Name"), QStringLiteral("%%NAME%%"));
    Firstname2 = addFieldItem(InsertField2, "Firstname2", QStringLiteral("&Firstname"), QStringLiteral("%%FIRSTNAME%%"));
    Date2 = addFieldItem(InsertField2, "Date2", QStringLiteral("&Date"), QStringLiteral("%%DATE%%"));
    Time2 = addFieldItem(InsertField2, "Time2", QStringLiteral("&Time"), QStringLiteral("%%TIME%%"));

    OpenDialog = fileDialog(this, "OpenDialog", QStringLiteral("Open File"), QFileDialog::AcceptOpen);
    SaveDialog = fileDialog(this, "SaveDialog", QStringLiteral("Save File"), QFileDialog::AcceptSave);

    connect(Open1, &QAction::triggered, this, [this] { guarded([this] { Open1Click(); }); });
    connect(Saveas1, &QAction::triggered, this, [this] { guarded([this] { Saveas1Click(); }); });
    connect(Save1, &QAction::triggered, this, [this] { guarded([this] { Save1Click(); }); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
    connect(memMail, &QTextEdit::textChanged, this, [this] { memMailChange(); });
    connect(memMail, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(memMail->viewport()->mapToGlobal(pos)); });
    updateCaption();
}

QAction *TfrmEditor::addFieldItem(QMenu *menu, const char *name, const QString &caption, const QString &hint)
{
    QAction *item = named(menu->addAction(caption), name);
    item->setToolTip(hint);
    item->setStatusTip(hint);
    connect(item, &QAction::triggered, this, [this, item] { Name1Click(item); });
    return item;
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
    return dialog.selectedFiles().value(0);
}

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
    setWindowTitle(QStringLiteral("Editor - ") + FTextFileName);
}

void TfrmEditor::TakeOver(const QString &plainText, const QString &fileName)
{
    m_takeOverText = plainText;
    m_takeOverRtf.clear();
    m_takeOverFileName = fileName;
}

void TfrmEditor::TakeOverFormatted(const QByteArray &rtf, const QString &fileName)
{
    m_takeOverText.clear();
    m_takeOverRtf = rtf;
    m_takeOverFileName = fileName;
}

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

void TfrmEditor::FormShow()
{
    // Only a different text replaces the editor's, and that change sets the modified flag.
    if (m_takeOverRtf.isEmpty()) {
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

bool TfrmEditor::FormCloseQuery()
{
    if (!FModified)
        return true;
    switch (MessageBox::confirm(QStringLiteral("Your text has been changed.\r\nDo you want to save?"))) {
    case MessageBox::Answer::Yes:
        // Cancelling the dialog that asks for a file name keeps the editor open.
        return guarded([this] { Save1Click(); }) && !FModified;
    case MessageBox::Answer::No:
        return true;
    default:
        return false;
    }
}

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
    FModified = false;
}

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

void TfrmEditor::Name1Click(QAction *item)
{
    QTextCursor cursor = memMail->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(QLatin1Char(' ') + item->statusTip() + QLatin1Char(' '));
    cursor.endEditBlock();
    memMail->setTextCursor(cursor);
}

void TfrmEditor::memMailChange()
{
    FModified = true;
}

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
    if (!event->spontaneous()) {
        // Centred on its first showing, unless a placement stored at an earlier start put it
        // in its place (restored before this handler runs).
        if (!m_centred) {
            m_centred = true;
            const QScreen *screen = QGuiApplication::primaryScreen();
            if (screen && !FormPlacement1->restored())
                move(screen->availableGeometry().center() - rect().center());
        }
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfrmEditor::closeEvent(QCloseEvent *event)
{
    if (isVisible() && !tryClose())
        event->ignore();
    else
        event->accept();
}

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

bool TfrmEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The text view claims Ctrl+X for Cut; it belongs to Exit here.
    if (watched == memMail && event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (QKeySequence(key->keyCombination()) == Close1->shortcut()) {
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
