#include "gui/app/MainWindow.h"

#include "core/journal/FailureReport.h"
#include "core/run/MailingJournal.h"
#include "core/run/MailingRun.h"
#include "core/run/MailingSetup.h"
#include "gui/app/RepaintLimiter.h"
#include "gui/app/PreviewWindow.h"
#include "gui/app/ProgressDialog.h"
#include "gui/log/LogWindow.h"
#include "core/platform/AppPaths.h"
#include "core/platform/CallInThread.h"
#include "gui/platform/FileNameBox.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/WorkThread.h"
#include "core/keychain/KeychainPasswordStore.h"
#include "core/platform/csv/CsvDatabase.h"
#include "core/smtp/SmtpPasswords.h"

#include <QApplication>
#include <QScopeGuard>
#include <QThread>
#include <QFileDialog>
#include <QFileInfo>

#include <optional>

// Re-enables the window, restores the cursor and hides the progress dialog however the run ends.
class MainWindow::RunGuard
{
public:
    explicit RunGuard(MainWindow *window) : m_window(window) {}
    ~RunGuard()
    {
        m_hourGlass.reset();
        m_window->setRunning(false);
        m_window->btnSend->setEnabled(true);
        if (m_window->m_progress)
            m_window->m_progress->hide();
    }
    void busy() { m_hourGlass.emplace(); }
    void idle() { m_hourGlass.reset(); }

private:
    MainWindow *m_window;
    std::optional<HourGlass> m_hourGlass;
};

namespace {

// The setup's questions as the window's boxes.
class MailingBoxes : public MailingQuestions
{
public:
    void noSender(const QString &text) override { MessageBox::showWarning(text); }
    bool sendEmptyLetter(const QString &question) override { return MessageBox::confirm(question) == MessageBox::Answer::Yes; }
    void letterFaults(const QString &text) override { MessageBox::showMessage(text); }
    bool sendUnknownPlaceholders(const QString &question) override
    {
        return MessageBox::confirm(question) == MessageBox::Answer::Yes;
    }
    Resume resume(const QString &question, bool nobodyLeft) override
    {
        const MessageBox::Answer answer = MessageBox::confirm(question);
        // With nobody left, only Yes (all of them again) goes ahead.
        if (answer == MessageBox::Answer::Cancel || (nobodyLeft && answer != MessageBox::Answer::Yes))
            return Resume::Cancel;
        return answer == MessageBox::Answer::Yes && !nobodyLeft ? Resume::OnlyTheOthers : Resume::Everybody;
    }
    void cannotStart(const QString &text) override { MessageBox::showWarning(text); }
    bool start(const QString &confirmation) override { return MessageBox::confirm(confirmation) == MessageBox::Answer::Yes; }
};

} // namespace

MailingSetup MainWindow::mailingSetup() const
{
    // Shares the rows: they are copied only if the list changes while the setup still holds them.
    MailingSetup setup(settingsInForce(), EmailListe.Rows(), cbSql->currentText());
    setup.SetLetter(cbSubject->currentText(), *memMail->document(), m_mailTextIsRtf, edAttachmentName->fileName());
    return setup;
}

MailingJob MainWindow::mailingJob() const
{
    return mailingSetup().Job();
}

SendJournal &MainWindow::journal()
{
    if (!m_journal)
        m_journal = std::make_unique<SendJournal>(AppPaths::journalFile());
    return *m_journal;
}

void MainWindow::btnPreviewClick()
{
    MailingRunSeams seams = m_runSeams;
    // A test mail is logged on its own, its lines closed into the log file at once.
    seams.Log = [](const QString &line) {
        AddLogLine(line);
        WriteLogFile(0);
    };
    seams.Password = [this](const QString &account) { return m_passwords->Password(account); };
    auto *preview = new PreviewWindow(mailingSetup().Job(), selectedRecipientIndex(), std::move(seams), this, smtpTuning());
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->open();
}

void MainWindow::btnSendClick()
{
    // A run's subject keeps the letter and attachment it went out with.
    keepShownSubject();
    startMailing(mailingSetup());
}

void MainWindow::RetryFailuresClick()
{
    if (!m_lastMailing || !m_lastSetup)
        return;
    // The same letter to the same people, through the mail server as it is set now.
    const QList<Recipient> failed = m_lastMailing->ToRetry(m_lastSetup->Job().Recipients);
    if (failed.isEmpty()) {
        MessageBox::showMessage(tr("No failed recipients to send to again."));
        return;
    }
    startMailing(m_lastSetup->ForRetry(failed, settingsInForce()));
}

void MainWindow::ExportFailuresClick()
{
    if (!m_lastMailing)
        return;
    const QString path = AskFailureReportFile
                             ? AskFailureReportFile()
                             : QFileDialog::getSaveFileName(this, tr("Export failed recipients"),
                                                            tr("failed recipients.csv"),
                                                            tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    FailureReport::Save(path, m_lastMailing->Failures());
    StatusBar->showMessage(tr("Failed recipients written to %1").arg(path));
}

QString MainWindow::emptyTextQuestion()
{
    return MailingSetup::EmptyTextQuestion();
}

void MainWindow::startMailing(MailingSetup setup)
{
    RunGuard guard(this);
    // A CSV file's rows are a read-only copy: nothing to write back to.
    setup.SetDatabase(&HdbcDatabase, !CsvDatabase::IsCsvSource(datasource()));
    setup.SetFiles(AppPaths::journalFile(), AppPaths::suppressionFile());
    KeychainPasswordStore store(QStringLiteral("Lettrovia"));
    setup.SetSecretStore(&store);
    setup.SetTuning(smtpTuning());
    MailingBoxes boxes;
    if (!setup.Check(boxes))
        return;
    const int toSend = setup.ToSend();
    const MailingJob &job = setup.Job();

    btnSend->setEnabled(false);
    setRunning(true);
    guard.busy();

    // The run goes on in a thread of its own; what it asks of the window (log lines, passwords,
    // questions, the write-back on the window's data source) is done here, in the window's thread,
    // while the run waits for the answer.
    MailingRunSeams seams = m_runSeams;
    seams.Log = [this](const QString &line) { callInThread<void>(this, [&line] { AddLogLine(line); }); };
    seams.Password = [this](const QString &account) {
        return callInThread<std::optional<QString>>(this, [this, &account] { return m_passwords->Password(account); });
    };
    seams.PasswordAgain = [this, &guard](const QString &account) {
        return callInThread<bool>(this, [this, &guard, &account] {
            guard.idle();
            const bool given = m_passwords->AskAgain(account);
            guard.busy();
            return given;
        });
    };
    seams.GoOnAfterFailures = [this, &guard](int failuresInRow) {
        return callInThread<bool>(this, [&guard, failuresInRow] {
            guard.idle();
            const bool goOn = MessageBox::askYesNo(tr("%L1 messages in a row could not be sent.\nGo on with the mailing?")
                                                      .arg(failuresInRow))
                              == MessageBox::Answer::Yes;
            guard.busy();
            return goOn;
        });
    };
    // The write-back runs on the window's data source, in the window's thread.
    const std::unique_ptr<MailingSetup::Run> setUp =
        setup.MakeRun(std::move(seams), [this](const std::function<void()> &work) { callInThread<void>(this, work); });
    MailingRun &run = setUp->Mailing();

    if (!m_progress)
        useProgressDialog(new ProgressDialog(this));
    m_progress->begin(toSend);
    MailingStanding opening;
    opening.Total = toSend;
    m_progress->ShowStanding(opening);
    // Cancel reaches the run in its thread, and ends a send that waits there too.
    connect(m_progress.data(), &ProgressDialog::cancelClicked, &run, &MailingRun::Cancel, Qt::QueuedConnection);
    m_progress->show();

    // A status line per recipient, hundreds a second: painted at most 20 times a second.
    RepaintLimiter statusPainting(StatusBar, 50);
    connect(StatusBar, &QStatusBar::messageChanged, &statusPainting, [&statusPainting] { statusPainting.aboutToChange(); });
    // The same for the progress dialog, whose bars repaint themselves at once whenever they move visibly.
    RepaintLimiter progressPainting(m_progress, 50);
    connect(m_progress.data(), &ProgressDialog::barMoved, &progressPainting, [&progressPainting] { progressPainting.aboutToChange(); });
    connect(&run, &MailingRun::messageProgress, m_progress.data(), &ProgressDialog::showMessageProgress);
    connect(&run, &MailingRun::recipientStarting, this,
            [this, &progressPainting](const MailingStanding &standing, const Recipient &person) {
                progressPainting.aboutToChange();
                m_progress->ShowStanding(standing);
                StatusBar->showMessage(tr("Mail %L1 of %L2: %3 %4: %5   Errors: %L6")
                                           .arg(standing.Current)
                                           .arg(standing.Total)
                                           .arg(person.Firstname, person.Lastname, person.Email)
                                           .arg(standing.Failed));
            });
    connect(&run, &MailingRun::recipientDone, this,
            [this, &guard, &progressPainting](const RecipientOutcome &outcome, const MailingStanding &standing) {
                if (outcome.Result != RecipientOutcome::Kind::Accepted && outcome.Result != RecipientOutcome::Kind::NotTried)
                    StatusBar->showMessage(outcome.Reason.isEmpty() ? tr("Sending mail ... ERROR") : outcome.Reason);
                guard.busy();
                progressPainting.aboutToChange();
                m_progress->ShowStanding(standing);
                m_progress->recipientDone();
            });

    connect(&run, &MailingRun::waiting, this, [this, &progressPainting](const MailingStanding &standing) {
        progressPainting.aboutToChange();
        m_progress->ShowStanding(standing);
        StatusBar->showMessage(standing.WaitText());
    });

    StatusBar->showMessage(tr("Sending mail ..."));
    // The journal's connection belongs to the thread that opens it: the run opens its own,
    // and the window's is closed meanwhile, so that no read of the window's holds a lock the run needs.
    m_lastMailing.reset();
    m_journal.reset();
    QThread *const windowThread = thread();
    bool prepared = false;
    runInThreadOfItsOwn(
        QStringLiteral("mailing"),
        [&] {
            // The run comes back to the window's thread however it ends.
            const auto handBack = qScopeGuard([&] { run.moveToThread(windowThread); });
            prepared = setUp->Execute();
        },
        [&run](QThread &engine) { run.moveToThread(&engine); },
        [&run] { QMetaObject::invokeMethod(&run, &MailingRun::Cancel, Qt::QueuedConnection); });
    if (!prepared) {
        guard.idle();
        m_progress->hide();
        MessageBox::showMessage(run.SigningError().isEmpty()
                                    ? tr("The attachment file was not found:\n%1\nNothing was sent.").arg(job.Attachment)
                                    : run.SigningError() + tr("\nNothing was sent."));
        return;
    }
    // The run is over: its last standing is shown, not one held back while messages went fast.
    statusPainting.flush();
    progressPainting.flush();
    m_lastSetup = std::make_unique<MailingSetup>(setup);
    // Each run brings its own.
    m_lastSetup->SetSecretStore(nullptr);
    m_lastMailing = setUp->Journaled() ? std::make_unique<MailingJournal>(journal(), job) : nullptr;
    btnFailures->setEnabled(m_lastMailing && !m_lastMailing->Failures().isEmpty());

    if (run.Standing().Failed + run.Standing().Uncertain == 0 && !run.Canceled()) {
        StatusBar->showMessage(tr("Sending mail ... OK"));
        StatusBar->showMessage(run.Standing().OutcomeText());
    } else {
        QString summary = run.ClosingText();
        if (run.Standing().Uncertain > 0)
            summary += QLatin1Char('\n') + MailingRun::UncertainSummary(run.Uncertain());
        if (!run.LoginRefusal().isEmpty())
            summary = tr("The mail server refused the login (%1).\n").arg(run.LoginRefusal()) + summary;
        guard.idle();
        // The run is over: its box stands alone, not over the dialog of a run that has ended.
        m_progress->hide();
        MessageBox::showMessage(summary);
    }
    WriteLogFile(0);
}
