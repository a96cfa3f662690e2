/*
 * Runs a mailing from the main window: btnSendClick asks for confirmation, gathers the window's
 * input into a MailingJob, gives it to a MailingRun and turns that run's signals into status bar
 * and progress dialog updates. A RunGuard made first undoes the busy state on every return path.
 * The callbacks and slots hold references to locals of btnSendClick, so the run must not outlive
 * that call.
 */
#include "TfrmMain.h"

#include "MailingRun.h"
#include "RepaintLimiter.h"
#include "TfrmProgress.h"
#include "log/TfrmLog.h"
#include "editor/MailTextFile.h"
#include "mail/TmsMessage.h"
#include "platform/FileNameBox.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TmsSMTP.h"

#include <QApplication>

#include <optional>

namespace {

// Re-enables the window, restores the cursor and hides the progress dialog however the run ends.
class RunGuard
{
public:
    explicit RunGuard(TfrmMain *window) : m_window(window) {}
    ~RunGuard()
    {
        m_hourGlass.reset();
        m_window->setRunning(false);
        m_window->btnSend->setEnabled(true);
        if (frmProgress) {
            // OnCancel refers to the MailingRun local to btnSendClick, which is already destroyed
            // when the guard goes; left set, a later click would call into a dead object.
            frmProgress->OnCancel = nullptr;
            frmProgress->hide();
        }
    }
    // emplace destroys an HourGlass still held before making the next, so repeated calls do not
    // pile up.
    void busy() { m_hourGlass.emplace(); }
    void idle() { m_hourGlass.reset(); }

private:
    TfrmMain *m_window;
    std::optional<HourGlass> m_hourGlass;
};

} // namespace

// Subject, text and attachment are read from the controls as they stand at the call, while
// security and user name come from msSMTP, where the configuration dialog puts them.
MailingJob TfrmMain::mailingJob() const
{
    MailingJob job;
    job.Recipients.reserve(EmailListe.Count());
    for (int i = 0; i < EmailListe.Count(); ++i)
        job.Recipients.append(*EmailListe.Item(i));
    job.Subject = cbSubject->currentText();
    job.MailText = MailTextFile::plainText(*memMail->document());
    job.Attachment = edAttachmentName->fileName();
    job.Query = cbSql->currentText();
    job.SenderName = senderName();
    job.SenderAddress = senderAddress();
    job.Server = msSMTP->Server();
    job.Security = msSMTP->Security();
    job.Username = msSMTP->Username();
    job.Delivery = FDelivery;
    return job;
}

void TfrmMain::btnSendClick()
{
    // Declared before the run and the limiters, so it is destroyed after them. Answering No below
    // passes through its destructor too.
    RunGuard guard(this);
    if (MessageBox::confirm(MailingRun::ConfirmationText(EmailListe.Count(), msSMTP->Server(), msSMTP->Security()))
        != MessageBox::Answer::Yes)
        return;

    btnSend->setEnabled(false);
    setRunning(true);
    guard.busy();

    // A copy, because two of the callbacks set below refer to this call's guard and must not stay
    // behind in FRunSeams.
    MailingRunSeams seams = FRunSeams;
    seams.Log = [](const QString &line) { AddLogLine(line); };
    // The hourglass is lifted while the user is asked and put back before the run goes on.
    seams.PasswordAgain = [this, &guard](const QString &account) {
        guard.idle();
        const bool given = FPasswords->AskAgain(account);
        guard.busy();
        return given;
    };
    seams.GoOnAfterFailures = [&guard](int failuresInRow) {
        guard.idle();
        const bool goOn = MessageBox::askYesNo(QStringLiteral("%1 messages in a row could not be sent.\nGo on with the mailing?")
                                                  .arg(failuresInRow))
                          == MessageBox::Answer::Yes;
        guard.busy();
        return goOn;
    };
    MailingRun run(mailingJob(), *msSMTP, *msMessage, std::move(seams));

    // The value drops to 0 before the maximum changes: one left over from a longer run would lie
    // outside the new range and make Qt reset the bar.
    frmProgress->pb->setValue(0);
    frmProgress->pb->setMaximum(EmailListe.Count());
    frmProgress->pbMessage->setValue(0);
    frmProgress->ShowStanding(run.Standing());
    // Set before the dialog is shown and events are processed, so that even a click during
    // processEvents reaches the run.
    frmProgress->OnCancel = [&run] { run.Cancel(); };
    frmProgress->show();
    QCoreApplication::processEvents();

    if (!run.Prepare()) {
        guard.idle();
        MessageBox::showMessage(QStringLiteral("Attachmentfile not found!\nAborting!"));
        return;
    }

    // A status line per recipient, hundreds a second: painted at most 20 times a second.
    RepaintLimiter statusPainting(StatusBar, 50);
    // The limiter is also the context object, so Qt drops the connection when it goes out of scope
    // while StatusBar lives on.
    connect(StatusBar, &QStatusBar::messageChanged, &statusPainting, [&statusPainting] { statusPainting.aboutToChange(); });
    // The same for the progress dialog, whose bars repaint themselves at once whenever they move visibly.
    RepaintLimiter progressPainting(frmProgress, 50);
    for (QProgressBar *bar : {frmProgress->pb, frmProgress->pbMessage})
        connect(bar, &QProgressBar::valueChanged, &progressPainting, [&progressPainting] { progressPainting.aboutToChange(); });
    connect(&run, &MailingRun::messageProgress, frmProgress->pbMessage, &QProgressBar::setValue);
    connect(&run, &MailingRun::recipientStarting, this,
            [this, &progressPainting](const MailingStanding &standing, const TPerson &person) {
                // Called by hand, since the limiter is connected only to the valueChanged signals
                // of the two bars.
                progressPainting.aboutToChange();
                frmProgress->ShowStanding(standing);
                // The number is one above the Sent count: with Sent at 4 the line starts "Mail
                // #5".
                StatusBar->showMessage(QStringLiteral("Mail #%1: %2 %3: %4\" Errors: %5")
                                           .arg(standing.Sent + 1)
                                           .arg(person.Firstname, person.Lastname, person.Email)
                                           .arg(standing.Failed));
            });
    connect(&run, &MailingRun::recipientDone, this,
            [this, &guard, &progressPainting](const RecipientOutcome &outcome, const MailingStanding &standing) {
                if (outcome.Result != RecipientOutcome::Kind::Accepted && outcome.Result != RecipientOutcome::Kind::NotTried)
                    StatusBar->showMessage(outcome.Reason.isEmpty() ? QStringLiteral("Sending mail ... ERROR") : outcome.Reason);
                guard.busy();
                progressPainting.aboutToChange();
                frmProgress->ShowStanding(standing);
                // Moves one step for each outcome reported, failures included, so the bar counts
                // recipients dealt with and not mails accepted.
                frmProgress->pb->setValue(frmProgress->pb->value() + 1);
            });

    connect(&run, &MailingRun::waitingForRateLimit, this,
            [this](qint64 msLeft) { StatusBar->showMessage(MailingRun::RateLimitWaitText(msLeft)); });

    StatusBar->showMessage(QStringLiteral("Sending mail ..."));
    run.Run();

    if (run.Standing().Failed == 0) {
        StatusBar->showMessage(QStringLiteral("Sending mail ... Ok"));
        StatusBar->showMessage(run.SummaryText());
    } else {
        QString summary = QString::number(run.Standing().Failed) + QStringLiteral(" Errors while sending mail!");
        if (!run.LoginRefusal().isEmpty())
            summary = QStringLiteral("The mail server refused the login (%1); the mailing was stopped.\n").arg(run.LoginRefusal())
                      + summary;
        guard.idle();
        MessageBox::showMessage(summary);
    }
    // Reached after a run with or without errors, but not when the user declined or Prepare
    // failed.
    WriteLogFile(0);
}
