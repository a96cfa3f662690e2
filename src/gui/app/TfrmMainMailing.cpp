#include "app/TfrmMain.h"

#include "app/FailureReport.h"
#include "app/MailingJournal.h"
#include "app/MailingRun.h"
#include "app/MailingSetup.h"
#include "app/RepaintLimiter.h"
#include "app/TfrmPreview.h"
#include "app/TfrmProgress.h"
#include "log/TfrmLog.h"
#include "platform/AppPaths.h"
#include "platform/CallInThread.h"
#include "platform/FileNameBox.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "platform/TKeychainPasswordStore.h"
#include "platform/csv/CsvDatabase.h"
#include "smtp/TSmtpPasswords.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QFileDialog>
#include <QFileInfo>

#include <optional>

// Re-enables the window, restores the cursor and hides the progress dialog however the run ends.
class TfrmMain::RunGuard
{
public:
    explicit RunGuard(TfrmMain *window) : m_window(window) {}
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
    TfrmMain *m_window;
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

MailingSetup TfrmMain::mailingSetup() const
{
    // Shares the rows: they are copied only if the list changes while the setup still holds them.
    MailingSetup setup(settingsInForce(), EmailListe.Rows(), cbSql->currentText());
    setup.SetLetter(cbSubject->currentText(), *memMail->document(), FMailTextIsRtf, edAttachmentName->fileName());
    return setup;
}

MailingJob TfrmMain::mailingJob() const
{
    return mailingSetup().Job();
}

SendJournal &TfrmMain::journal()
{
    if (!FJournal)
        FJournal = std::make_unique<SendJournal>(AppPaths::journalFile());
    return *FJournal;
}

void TfrmMain::btnPreviewClick()
{
    MailingRunSeams seams = FRunSeams;
    // A test mail is logged on its own, its lines closed into the log file at once.
    seams.Log = [](const QString &line) {
        AddLogLine(line);
        WriteLogFile(0);
    };
    seams.Password = [this](const QString &account) { return FPasswords->Password(account); };
    auto *preview = new TfrmPreview(mailingSetup().Job(), selectedRecipientIndex(), std::move(seams), this, smtpTuning());
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->open();
}

void TfrmMain::btnSendClick()
{
    // A run's subject keeps the letter and attachment it went out with.
    keepShownSubject();
    startMailing(mailingSetup());
}

void TfrmMain::RetryFailures1Click()
{
    if (!FLastMailing || !FLastSetup)
        return;
    // The same letter to the same people, through the mail server as it is set now.
    const QList<TPerson> failed = FLastMailing->ToRetry(FLastSetup->Job().Recipients);
    if (failed.isEmpty()) {
        MessageBox::showMessage(tr("No failed recipients to send to again."));
        return;
    }
    startMailing(FLastSetup->ForRetry(failed, settingsInForce()));
}

void TfrmMain::ExportFailures1Click()
{
    if (!FLastMailing)
        return;
    const QString path = AskFailureReportFile
                             ? AskFailureReportFile()
                             : QFileDialog::getSaveFileName(this, tr("Export failed recipients"),
                                                            tr("failed recipients.csv"),
                                                            tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    FailureReport::Save(path, FLastMailing->Failures());
    StatusBar->showMessage(tr("Failed recipients written to %1").arg(path));
}

QString TfrmMain::emptyTextQuestion()
{
    return MailingSetup::EmptyTextQuestion();
}

void TfrmMain::startMailing(MailingSetup setup)
{
    RunGuard guard(this);
    // A CSV file's rows are a read-only copy: nothing to write back to.
    setup.SetDatabase(&HdbcDatabase, !CsvDatabase::IsCsvSource(datasource()));
    setup.SetFiles(AppPaths::journalFile(), AppPaths::suppressionFile());
    TKeychainPasswordStore store(QStringLiteral("Lettrovia"));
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
    MailingRunSeams seams = FRunSeams;
    seams.Log = [this](const QString &line) { callInThread<void>(this, [&line] { AddLogLine(line); }); };
    seams.Password = [this](const QString &account) {
        return callInThread<std::optional<QString>>(this, [this, &account] { return FPasswords->Password(account); });
    };
    seams.PasswordAgain = [this, &guard](const QString &account) {
        return callInThread<bool>(this, [this, &guard, &account] {
            guard.idle();
            const bool given = FPasswords->AskAgain(account);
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
        useProgressDialog(new TfrmProgress(this));
    m_progress->begin(toSend);
    MailingStanding opening;
    opening.Total = toSend;
    m_progress->ShowStanding(opening);
    // Cancel reaches the run in its thread, and ends a send that waits there too.
    connect(m_progress.data(), &TfrmProgress::cancelClicked, &run, &MailingRun::Cancel, Qt::QueuedConnection);
    m_progress->show();

    // A status line per recipient, hundreds a second: painted at most 20 times a second.
    RepaintLimiter statusPainting(StatusBar, 50);
    connect(StatusBar, &QStatusBar::messageChanged, &statusPainting, [&statusPainting] { statusPainting.aboutToChange(); });
    // The same for the progress dialog, whose bars repaint themselves at once whenever they move visibly.
    RepaintLimiter progressPainting(m_progress, 50);
    connect(m_progress.data(), &TfrmProgress::barMoved, &progressPainting, [&progressPainting] { progressPainting.aboutToChange(); });
    connect(&run, &MailingRun::messageProgress, m_progress.data(), &TfrmProgress::showMessageProgress);
    connect(&run, &MailingRun::recipientStarting, this,
            [this, &progressPainting](const MailingStanding &standing, const TPerson &person) {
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
    FLastMailing.reset();
    FJournal.reset();
    QThread *const windowThread = thread();
    bool prepared = false;
    std::exception_ptr failure;
    std::unique_ptr<QThread> engine(QThread::create([&] {
        try {
            prepared = setUp->Execute();
        } catch (...) {
            failure = std::current_exception();
        }
        run.moveToThread(windowThread);
    }));
    engine->setObjectName(QStringLiteral("mailing"));
    run.moveToThread(engine.get());
    QEventLoop untilDone;
    connect(engine.get(), &QThread::finished, &untilDone, &QEventLoop::quit);
    engine->start();
    untilDone.exec();
    engine->wait();
    if (failure)
        std::rethrow_exception(failure);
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
    FLastSetup = std::make_unique<MailingSetup>(setup);
    // Each run brings its own.
    FLastSetup->SetSecretStore(nullptr);
    FLastMailing = setUp->Journaled() ? std::make_unique<MailingJournal>(journal(), job) : nullptr;
    btnFailures->setEnabled(FLastMailing && !FLastMailing->Failures().isEmpty());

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
