// The subject history with its text file and attachment, the mail text view with its
// modified flag and pop-up menu, and the hand-over to the mail text editor.
#include "app/TfrmMain.h"

#include "app/SettingsFile.h"
#include "editor/MailTextFile.h"
#include "editor/RtfWriter.h"
#include "editor/TfrmEditor.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileNameBox.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

namespace {

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

void TfrmMain::setUpSubjectHistory()
{
    // An entry is chosen only from the list: the combo box's own choosing of an entry that
    // matches the typed text, when the box is left or Enter is pressed, is switched off.
    QObject::disconnect(cbSubject->lineEdit(), SIGNAL(editingFinished()), cbSubject, nullptr);
    QObject::disconnect(cbSubject->lineEdit(), SIGNAL(returnPressed()), cbSubject, nullptr);
    // Typing a subject leaves no entry of the history selected.
    connect(cbSubject->lineEdit(), &QLineEdit::textEdited, this, [this] { FSelectedSubject = -1; });
    // The text view only shows the mail text: it stays selectable and copyable (Ctrl+C),
    // on the window's background colour so that it does not look like a place to type. A role,
    // not a colour: the view follows the desktop's palette when it changes (light to dark).
    memMail->viewport()->setBackgroundRole(QPalette::Window);
}

void TfrmMain::cbSubjectClick()
{
    if (cbSubject->count() == 0 || cbSubject->currentIndex() < 0)
        return;
    FSelectedSubject = cbSubject->currentIndex();
    try {
        saveTextIfModified();
    } catch (const Exception &error) {
        // The text could not be saved: keep it and the boxes as they are.
        Application::showException(error);
        return;
    }
    const TMail mail = FMails.at(FSelectedSubject);
    edAttachmentName->setFileName(mail.Attachment);
    edTextname->setFileName(mail.Textfile);
    edTextnameExit();
}

void TfrmMain::cbSubjectExit()
{
    const QString subject = cbSubject->currentText();
    if (subject.isEmpty())
        return;
    // The subject shown is the one the files chosen from now on belong to, in whichever
    // order the user fills in the boxes.
    for (int i = 0; i < cbSubject->count(); ++i) {
        if (cbSubject->itemText(i).compare(subject, Qt::CaseInsensitive) == 0) {
            FSelectedSubject = i;
            return;
        }
    }
    if (cbSubject->count() == MaxSubjectHistory) {
        cbSubject->removeItem(0);
        FMails.removeFirst();
    }
    cbSubject->addItem(subject);
    FMails.append(TMail{edTextname->fileName(), edAttachmentName->fileName()});
    FSelectedSubject = cbSubject->count() - 1;
    // Changing the list may make the combo show another entry; the typed subject stays.
    cbSubject->setEditText(subject);
}

void TfrmMain::keepShownSubject()
{
    cbSubjectExit();
    if (cbSubject->currentText().isEmpty() || FSelectedSubject < 0 || FSelectedSubject >= FMails.size())
        return;
    FMails[FSelectedSubject] = TMail{edTextname->fileName(), edAttachmentName->fileName()};
}

void TfrmMain::cbSubjectFocusOut(Qt::FocusReason reason)
{
    // Another window becoming active, or the combo's own pop-up list taking the focus,
    // is not leaving the box: the focus comes back to it.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || cbSubject->view()->isVisible())
        return;
    cbSubjectExit();
}

bool TfrmMain::cbSubjectKeyPress(QKeyEvent *event)
{
    if (!isEnter(event))
        return false;
    cbSubjectExit();
    // Consumed: the combo box would otherwise choose a matching entry on Enter.
    return true;
}

void TfrmMain::edTextnameAfterDialog()
{
    edTextnameExit();
}

void TfrmMain::edTextnameExit()
{
    const QString name = edTextname->fileName();
    if (name.isEmpty())
        return;
    // A typed name may name nothing: said so plainly, and the text and the entry stay.
    if (!QFileInfo::exists(name)) {
        MessageBox::showMessage(tr("Textfile \"%1\" not found.").arg(name));
        return;
    }
    try {
        HourGlass busy;
        saveTextIfModified();
        FMailTextIsRtf = MailTextFile::load(name, *memMail->document());
        // A newly loaded text is shown from its beginning.
        memMail->moveCursor(QTextCursor::Start);
        FTextModified = false;
        if (FSelectedSubject >= 0 && FSelectedSubject < FMails.size())
            FMails[FSelectedSubject].Textfile = name;
    } catch (const Exception &) {
        MessageBox::showMessage(tr("Error loading file \"%1\".").arg(name));
    }
}

void TfrmMain::edAttachmentNameAfterDialog()
{
    edAttachmentNameExit();
}

void TfrmMain::edAttachmentNameExit()
{
    const QString name = edAttachmentName->fileName();
    if (!name.isEmpty() && !QFileInfo(name).isFile()) {
        MessageBox::showMessage(tr("Attachmentfile not found!"));
        return;
    }
    if (FSelectedSubject >= 0 && FSelectedSubject < FMails.size())
        FMails[FSelectedSubject].Attachment = name;
}

bool TfrmMain::edTextnameKeyPress(QKeyEvent *event)
{
    if (isEnter(event))
        edTextnameExit();
    return false;
}

bool TfrmMain::edAttachmentNameKeyPress(QKeyEvent *event)
{
    if (isEnter(event))
        edAttachmentNameExit();
    return false;
}

void TfrmMain::edAttachmentNameKeyUp(QKeyEvent *event)
{
    if (isEnter(event))
        edTextnameExit();
}

void TfrmMain::Image1Click()
{
    if (!m_editor)
        m_editor = new TfrmEditor(this);
    TfrmEditor *editor = m_editor;
    editor->OnSaved = [this] {
        FTextModified = false;
        Save1->setEnabled(false);
    };
    editor->OnHandBack = [this](const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf) {
        takeBackFromEditor(plainText, fileName, unsaved, rtf);
    };
    editor->SetColumnNames(m_resultColumns);
    // A formatted letter goes over with its formatting, so that it comes back whole.
    if (FMailTextIsRtf)
        editor->EditFormatted(RtfWriter::write(*memMail->document()), edTextname->fileName());
    else
        editor->Edit(MailTextFile::plainText(*memMail->document()), edTextname->fileName());
}

void TfrmMain::takeBackFromEditor(const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf)
{
    // The text comes back saved or not; setting the box does not reload the file.
    if (rtf.isEmpty())
        MailTextFile::setPlainText(*memMail->document(), plainText);
    else
        MailTextFile::loadBytes(rtf, *memMail->document());
    FMailTextIsRtf = !rtf.isEmpty();
    edTextname->setFileName(fileName);
    if (unsaved)
        FTextModified = true;
}

void TfrmMain::pmTextPopup()
{
    Save1->setEnabled(FTextModified);
}

void TfrmMain::saveTextIfModified()
{
    if (FTextModified) {
        const QString name = edTextname->fileName();
        if (MessageBox::confirm(tr("Save Textfile to \"%1\"?").arg(name)) == MessageBox::Answer::Yes)
            MailTextFile::save(*memMail->document(), name);
    }
    FTextModified = false;
    Save1->setEnabled(false);
}

void TfrmMain::Save1Click()
{
    try {
        saveTextIfModified();
    } catch (const Exception &error) {
        Application::showException(error);
    }
}

void TfrmMain::Clear1Click()
{
    if (MessageBox::confirm(tr("Clear Text?")) == MessageBox::Answer::Yes) {
        memMail->clear();
        FMailTextIsRtf = false;
    }
    FTextModified = false;
}

void TfrmMain::loadSubjectHistory()
{
    setUpSubjectHistory();
    const QList<SubjectEntry> subjects = SettingsFile(settingsPath()).readSubjects();
    for (const SubjectEntry &entry : subjects) {
        cbSubject->addItem(entry.Subject);
        FMails.append(TMail{entry.Textfile, entry.Attachment});
    }
    if (cbSubject->count() == 0)
        return;
    const int last = cbSubject->count() - 1;
    cbSubject->setCurrentIndex(last);
    cbSubject->setEditText(cbSubject->itemText(last));
    FSelectedSubject = last;
    cbSubjectClick();
}

void TfrmMain::saveSubjectHistory()
{
    QList<SubjectEntry> subjects;
    for (int i = 0; i < cbSubject->count() && i < FMails.size(); ++i)
        subjects.append(SubjectEntry{cbSubject->itemText(i), FMails[i].Textfile, FMails[i].Attachment});
    SettingsFile(settingsPath()).writeSubjects(subjects);
}
