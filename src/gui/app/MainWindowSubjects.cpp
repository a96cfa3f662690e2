// The subject history with its text file and attachment, the mail text view with its
// modified flag and pop-up menu, and the hand-over to the mail text editor.
#include "gui/app/MainWindow.h"

#include "core/settings/SettingsFile.h"
#include "core/rtf/MailTextFile.h"
#include "core/rtf/RtfWriter.h"
#include "gui/editor/MailTextEditor.h"
#include "gui/platform/Application.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"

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

void MainWindow::setUpSubjectHistory()
{
    // An entry is chosen only from the list: the combo box's own choosing of an entry that
    // matches the typed text, when the box is left or Enter is pressed, is switched off.
    QObject::disconnect(cbSubject->lineEdit(), SIGNAL(editingFinished()), cbSubject, nullptr);
    QObject::disconnect(cbSubject->lineEdit(), SIGNAL(returnPressed()), cbSubject, nullptr);
    // Typing a subject leaves no entry of the history selected.
    connect(cbSubject->lineEdit(), &QLineEdit::textEdited, this, [this] { m_selectedSubject = -1; });
    // The text view only shows the mail text: it stays selectable and copyable (Ctrl+C),
    // on the window's background colour so that it does not look like a place to type. A role,
    // not a colour: the view follows the desktop's palette when it changes (light to dark).
    memMail->viewport()->setBackgroundRole(QPalette::Window);
}

void MainWindow::cbSubjectClick()
{
    if (cbSubject->count() == 0 || cbSubject->currentIndex() < 0)
        return;
    m_selectedSubject = cbSubject->currentIndex();
    try {
        saveTextIfModified();
    } catch (const Exception &error) {
        // The text could not be saved: keep it and the boxes as they are.
        Application::showException(error);
        return;
    }
    const SubjectRecord mail = m_mails.at(m_selectedSubject);
    edAttachmentName->setFileName(mail.Attachment);
    edTextname->setFileName(mail.Textfile);
    edTextnameExit();
}

void MainWindow::cbSubjectExit()
{
    const QString subject = cbSubject->currentText();
    if (subject.isEmpty())
        return;
    // The subject shown is the one the files chosen from now on belong to, in whichever
    // order the user fills in the boxes.
    for (int i = 0; i < cbSubject->count(); ++i) {
        if (cbSubject->itemText(i).compare(subject, Qt::CaseInsensitive) == 0) {
            m_selectedSubject = i;
            return;
        }
    }
    if (cbSubject->count() == MaxSubjectHistory) {
        cbSubject->removeItem(0);
        m_mails.removeFirst();
    }
    cbSubject->addItem(subject);
    m_mails.append(SubjectRecord{edTextname->fileName(), edAttachmentName->fileName()});
    m_selectedSubject = cbSubject->count() - 1;
    // Changing the list may make the combo show another entry; the typed subject stays.
    cbSubject->setEditText(subject);
}

void MainWindow::keepShownSubject()
{
    cbSubjectExit();
    if (cbSubject->currentText().isEmpty() || m_selectedSubject < 0 || m_selectedSubject >= m_mails.size())
        return;
    m_mails[m_selectedSubject] = SubjectRecord{edTextname->fileName(), edAttachmentName->fileName()};
}

void MainWindow::cbSubjectFocusOut(Qt::FocusReason reason)
{
    // Another window becoming active, or the combo's own pop-up list taking the focus,
    // is not leaving the box: the focus comes back to it.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || cbSubject->view()->isVisible())
        return;
    cbSubjectExit();
}

bool MainWindow::cbSubjectKeyPress(QKeyEvent *event)
{
    if (!isEnter(event))
        return false;
    cbSubjectExit();
    // Consumed: the combo box would otherwise choose a matching entry on Enter.
    return true;
}

void MainWindow::edTextnameAfterDialog()
{
    edTextnameExit();
}

void MainWindow::edTextnameExit()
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
        m_mailTextIsRtf = MailTextFile::load(name, *memMail->document());
        // A newly loaded text is shown from its beginning.
        memMail->moveCursor(QTextCursor::Start);
        m_textModified = false;
        if (m_selectedSubject >= 0 && m_selectedSubject < m_mails.size())
            m_mails[m_selectedSubject].Textfile = name;
    } catch (const Exception &) {
        MessageBox::showMessage(tr("Error loading file \"%1\".").arg(name));
    }
}

void MainWindow::edAttachmentNameAfterDialog()
{
    edAttachmentNameExit();
}

void MainWindow::edAttachmentNameExit()
{
    const QString name = edAttachmentName->fileName();
    if (!name.isEmpty() && !QFileInfo(name).isFile()) {
        MessageBox::showMessage(tr("Attachmentfile not found!"));
        return;
    }
    if (m_selectedSubject >= 0 && m_selectedSubject < m_mails.size())
        m_mails[m_selectedSubject].Attachment = name;
}

bool MainWindow::edTextnameKeyPress(QKeyEvent *event)
{
    if (isEnter(event))
        edTextnameExit();
    return false;
}

bool MainWindow::edAttachmentNameKeyPress(QKeyEvent *event)
{
    if (isEnter(event))
        edAttachmentNameExit();
    return false;
}

void MainWindow::edAttachmentNameKeyUp(QKeyEvent *event)
{
    if (isEnter(event))
        edTextnameExit();
}

void MainWindow::EditTextClick()
{
    if (!m_editor)
        m_editor = new MailTextEditor(this);
    MailTextEditor *editor = m_editor;
    editor->OnSaved = [this] {
        m_textModified = false;
        actSave->setEnabled(false);
    };
    editor->OnHandBack = [this](const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf) {
        takeBackFromEditor(plainText, fileName, unsaved, rtf);
    };
    editor->SetColumnNames(m_resultColumns);
    // A formatted letter goes over with its formatting, so that it comes back whole.
    if (m_mailTextIsRtf)
        editor->EditFormatted(RtfWriter::write(*memMail->document()), edTextname->fileName());
    else
        editor->Edit(MailTextFile::plainText(*memMail->document()), edTextname->fileName());
}

void MainWindow::takeBackFromEditor(const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf)
{
    // The text comes back saved or not; setting the box does not reload the file.
    if (rtf.isEmpty())
        MailTextFile::setPlainText(*memMail->document(), plainText);
    else
        MailTextFile::loadBytes(rtf, *memMail->document());
    m_mailTextIsRtf = !rtf.isEmpty();
    edTextname->setFileName(fileName);
    if (unsaved)
        m_textModified = true;
}

void MainWindow::pmTextPopup()
{
    actSave->setEnabled(m_textModified);
}

void MainWindow::saveTextIfModified()
{
    if (m_textModified) {
        const QString name = edTextname->fileName();
        if (MessageBox::confirm(tr("Save Textfile to \"%1\"?").arg(name)) == MessageBox::Answer::Yes)
            MailTextFile::save(*memMail->document(), name);
    }
    m_textModified = false;
    actSave->setEnabled(false);
}

void MainWindow::SaveClick()
{
    try {
        saveTextIfModified();
    } catch (const Exception &error) {
        Application::showException(error);
    }
}

void MainWindow::ClearClick()
{
    if (MessageBox::confirm(tr("Clear Text?")) == MessageBox::Answer::Yes) {
        memMail->clear();
        m_mailTextIsRtf = false;
    }
    m_textModified = false;
}

void MainWindow::loadSubjectHistory()
{
    setUpSubjectHistory();
    const QList<SubjectEntry> subjects = SettingsFile(settingsPath()).readSubjects();
    for (const SubjectEntry &entry : subjects) {
        cbSubject->addItem(entry.Subject);
        m_mails.append(SubjectRecord{entry.Textfile, entry.Attachment});
    }
    if (cbSubject->count() == 0)
        return;
    const int last = cbSubject->count() - 1;
    cbSubject->setCurrentIndex(last);
    cbSubject->setEditText(cbSubject->itemText(last));
    m_selectedSubject = last;
    cbSubjectClick();
}

void MainWindow::saveSubjectHistory()
{
    QList<SubjectEntry> subjects;
    for (int i = 0; i < cbSubject->count() && i < m_mails.size(); ++i)
        subjects.append(SubjectEntry{cbSubject->itemText(i), m_mails[i].Textfile, m_mails[i].Attachment});
    SettingsFile(settingsPath()).writeSubjects(subjects);
}
