#pragma once

#include "core/run/MailingRun.h"
#include "core/run/TestMail.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class MailMessage;

// The message of one recipient before the run, built as the run builds it: as a reader shows it,
// its headers, its attachments with their sizes and the source as it goes on the wire. Steps
// through the recipients and sends a test mail of the one shown to another address.
class PreviewWindow : public QDialog
{
    Q_OBJECT

public:
    // Shows recipient index of the setup's mailing (from 0); the test mail goes through a client
    // of its own (configured from the job and tuning) to the sender's address unless another is typed.
    PreviewWindow(MailingJob job, int index, MailingRunSeams seams, QWidget *parent = nullptr, const SmtpTuning &tuning = {});
    ~PreviewWindow() override;

    QLabel *lblRecipient;
    // Shown while the job has no sender address: no mail of it can go out.
    QLabel *lblNoSender;
    QTabWidget *pgPreview;
    QTextBrowser *txtMessage;
    QPlainTextEdit *memHeaders;
    QTreeWidget *lvAttachments;
    QPlainTextEdit *memSource;
    // The sender checklist for the message shown: each point, and where to set what is wrong.
    QTreeWidget *lvChecklist;
    QPushButton *btnPrevious;
    QPushButton *btnNext;
    QLineEdit *edTestAddress;
    QPushButton *btnSendTest;
    QPushButton *btnClose;

    int index() const { return m_index; }
    // The bytes shown in memSource; empty when the message could not be built.
    const QByteArray &rawSource() const { return m_raw; }

    // Builds and shows recipient index (kept within the list).
    void showRecipient(int index);
    // Sends the message shown (built anew at this moment) to edTestAddress's address, from a
    // thread of its own while the dialog goes on answering; a failure is shown in words.
    void btnSendTestClick();
    // Escape and the window's close button wait for a test mail under way.
    void reject() override;

private:
    // The seams with their log and password calls made in the dialog's thread.
    MailingRunSeams inDialogThread(MailingRunSeams seams);
    void createControls();
    // The body as a reader sees it: the HTML part rendered where there is one, else the text.
    void showBody();
    void showMessage();
    void showFailure(const QString &reason);
    void showChecklist();

    MailingJob m_job;
    std::unique_ptr<MailMessage> m_message;
    TestMail m_testMail;
    int m_index = 0;
    QByteArray m_raw;
    // A test mail is under way.
    bool m_sending = false;
};
