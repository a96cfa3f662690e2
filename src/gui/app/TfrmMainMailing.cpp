#include "app/TfrmMain.h"

#include "app/FailureReport.h"
#include "app/MailingJournal.h"
#include "app/MailingRun.h"
#include "app/Placeholders.h"
#include "app/RecipientMessage.h"
#include "app/RecipientToken.h"
#include "app/RepaintLimiter.h"
#include "app/SuppressionGate.h"
#include "app/SenderChecklist.h"
#include "app/TfrmPreview.h"
#include "app/TfrmProgress.h"
#include "app/WriteBack.h"
#include "log/TfrmLog.h"
#include "editor/HtmlLetter.h"
#include "editor/MailTextFile.h"
#include "mail/TmsMessage.h"
#include "platform/AppPaths.h"
#include "platform/CallInThread.h"
#include "platform/FileNameBox.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "platform/TKeychainPasswordStore.h"
#include "platform/csv/CsvDatabase.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TmsSMTP.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QFileDialog>
#include <QFileInfo>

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
            frmProgress->OnCancel = nullptr;
            frmProgress->hide();
        }
    }
    void busy() { m_hourGlass.emplace(); }
    void idle() { m_hourGlass.reset(); }

private:
    TfrmMain *m_window;
    std::optional<HourGlass> m_hourGlass;
};

} // namespace

MailingJob TfrmMain::mailingJob() const
{
    MailingJob job;
    // Shares the rows: they are copied only if the list changes while the job still holds them.
    job.Recipients = EmailListe.Rows();
    job.Subject = cbSubject->currentText();
    job.MailText = MailTextFile::plainText(*memMail->document());
    if (FMailTextIsRtf && FHtmlPart) {
        // Made once per run; the placeholders are filled in per recipient.
        const HtmlLetter letter = HtmlLetter::FromDocument(*memMail->document(), senderAddress().section(QLatin1Char('@'), -1));
        job.MailHtml = letter.Html;
        job.MailPictures = letter.RelatedParts();
    }
    job.Attachment = edAttachmentName->fileName();
    job.Query = cbSql->currentText();
    job.SenderName = senderName();
    job.SenderAddress = senderAddress();
    job.Server = msSMTP->Server();
    job.Security = msSMTP->Security();
    job.Username = msSMTP->Username();
    job.AttachmentColumn = FieldAttachment;
    job.AttachmentFolder = AttachmentFolder;
    job.AttachmentLimit = qint64(FAttachmentMaxMB) * 1024 * 1024;
    job.ListUnsubscribe = ListUnsubscribe;
    job.Delivery = FDelivery;
    job.BounceAddress = FAudience.BounceAddress;
    job.Dkim = FDkim;
    job.Servers = FServers;
    return job;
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
    auto *preview = new TfrmPreview(mailingJob(), selectedRecipientIndex(), *msSMTP, std::move(seams), this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->open();
}

void TfrmMain::btnSendClick()
{
    // A run's subject keeps the letter and attachment it went out with.
    keepShownSubject();
    startMailing(mailingJob(), false);
}

void TfrmMain::RetryFailures1Click()
{
    if (!FLastMailing)
        return;
    // The same letter to the same people, through the mail server as it is set now.
    MailingJob job = FLastJob;
    job.Recipients = FLastMailing->ToRetry(FLastJob.Recipients);
    const MailingJob current = mailingJob();
    job.Server = current.Server;
    job.Security = current.Security;
    job.Username = current.Username;
    if (job.Recipients.isEmpty()) {
        MessageBox::showMessage(tr("No failed recipients to send to again."));
        return;
    }
    startMailing(job, true);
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
    return tr("The mail text is empty.\nSend the mailing with an empty text?");
}

void TfrmMain::startMailing(const MailingJob &job, bool retry)
{
    RunGuard guard(this);
    // Every message would be refused for want of a sender: the run does not start.
    if (job.SenderAddress.trimmed().isEmpty()) {
        MessageBox::showWarning(MailingRun::NoSenderText());
        return;
    }
    if (job.EmptyText() && MessageBox::confirm(emptyTextQuestion()) != MessageBox::Answer::Yes)
        return;
    const QStringList columns = job.Recipients.isEmpty() ? QStringList() : job.Recipients.first().ColumnNames;
    // An open block or a condition on no column has no sure meaning: nobody gets such a letter.
    const QStringList faults = job.Recipients.isEmpty() ? QStringList() : TemplateProblems(job.Subject, job.MailText, columns, false);
    if (!faults.isEmpty()) {
        MessageBox::showMessage(tr("The letter cannot be sent as it stands:\n") + faults.join(QLatin1Char('\n')));
        return;
    }
    // No recipient gets a literal "%%FOO%%" unless the user says so.
    const QStringList unknown = UnknownPlaceholders({job.Subject, job.MailText, job.ListUnsubscribe}, columns);
    if (!unknown.isEmpty() && MessageBox::confirm(UnknownPlaceholderWarning(unknown)) != MessageBox::Answer::Yes)
        return;
    // A missing attachment has no identity; the run's own check reports it below.
    std::unique_ptr<MailingJournal> mailing;
    if (job.Attachment.isEmpty() || QFileInfo::exists(job.Attachment))
        mailing = std::make_unique<MailingJournal>(journal(), job);
    bool skipSentBefore = false;
    int toSend = int(job.Recipients.size());
    if (mailing && !retry) {
        const MailingJournal::SentBefore before = mailing->Before(job.Recipients);
        if (before.Any()) {
            const MessageBox::Answer answer = MessageBox::confirm(MailingJournal::ResumeQuestion(before));
            // With nobody left, only Yes (all of them again) goes ahead.
            if (answer == MessageBox::Answer::Cancel || (before.Others() == 0 && answer != MessageBox::Answer::Yes))
                return;
            skipSentBefore = answer == MessageBox::Answer::Yes && before.Others() > 0;
            if (skipSentBefore)
                toSend = before.Others();
        }
    }
    // Nobody who asked to be left out, or whose address bounced for good, gets it: in any run.
    const QHash<QString, QString> suppressed =
        SuppressionGate::Reasons(AppPaths::suppressionFile(), &HdbcDatabase, FAudience.Suppression.Statement);
    int suppressedCount = 0;
    for (const TPerson &p : job.Recipients)
        if (suppressed.contains(SendJournal::AddressKey(p.Email)) && !(skipSentBefore && mailing && mailing->HasHad(p)))
            ++suppressedCount;
    toSend -= suppressedCount;
    // The checklist goes with the question; only a signature that cannot be made stops here.
    const QList<SenderCheck> checks = SenderChecklist::check(job, SenderChecklist::sampleSize(job), FAudience.BounceAddress);
    if (SenderChecklist::blocks(checks)) {
        MessageBox::showWarning(tr("The mailing cannot start:\n") + SenderChecklist::text(checks));
        return;
    }
    if (MessageBox::confirm(MailingRun::ConfirmationText(toSend, msSMTP->Server(), msSMTP->Security(), suppressedCount)
                            + QStringLiteral("\n\n") + SenderChecklist::text(checks))
        != MessageBox::Answer::Yes)
        return;

    btnSend->setEnabled(false);
    setRunning(true);
    guard.busy();

    // The run goes on in a thread of its own; what it asks of the window (log lines, passwords,
    // questions, the write-back on the window's data source) is done here, in the window's thread,
    // while the run waits for the answer.
    MailingRunSeams seams = FRunSeams;
    seams.Log = [this](const QString &line) { callInThread<void>(this, [&line] { AddLogLine(line); }); };
    seams.Password = [this](const QString &account) {
        return callInThread<std::optional<QString>>(this, [this, &account] { return msSMTP->OnPassword(account); });
    };
    seams.PasswordAgain = [this, &guard](const QString &account) {
        return callInThread<bool>(this, [this, &guard, &account] {
            guard.idle();
            const bool given = FPasswords->AskAgain(account);
            guard.busy();
            return given;
        });
    };
    std::optional<WriteBack> writeBack;
    // A CSV file's rows are a read-only copy: nothing to write back to.
    if (!m_writeBackSql.isEmpty() && !CsvDatabase::IsCsvSource(datasource())) {
        writeBack.emplace(HdbcDatabase, m_writeBackSql);
        seams.WriteBack = [this, &writeBack](const QDateTime &when, const QString &address) {
            callInThread<void>(this, [&] { writeBack->Record(when, address); });
        };
    }
    seams.GoOnAfterFailures = [this, &guard](int failuresInRow) {
        return callInThread<bool>(this, [&guard, failuresInRow] {
            guard.idle();
            const bool goOn = MessageBox::askYesNo(tr("%1 messages in a row could not be sent.\nGo on with the mailing?")
                                                      .arg(failuresInRow))
                              == MessageBox::Answer::Yes;
            guard.busy();
            return goOn;
        });
    };
    MailingJob tokened = job;
    if (RecipientMessage::UsesTokens(job)) {
        TKeychainPasswordStore store(QStringLiteral("Lettrovia"));
        tokened.TokenSecret = RecipientToken::Secret(store);
    }
    MailingRun run(tokened, *msSMTP, *msMessage, std::move(seams));

    frmProgress->pb->setValue(0);
    frmProgress->pb->setMaximum(toSend);
    frmProgress->pbMessage->setValue(0);
    MailingStanding opening;
    opening.Total = toSend;
    frmProgress->ShowStanding(opening);
    // Cancel reaches the run in its thread, and ends a send that waits there too.
    frmProgress->OnCancel = [&run] { QMetaObject::invokeMethod(&run, &MailingRun::Cancel, Qt::QueuedConnection); };
    frmProgress->show();

    // A status line per recipient, hundreds a second: painted at most 20 times a second.
    RepaintLimiter statusPainting(StatusBar, 50);
    connect(StatusBar, &QStatusBar::messageChanged, &statusPainting, [&statusPainting] { statusPainting.aboutToChange(); });
    // The same for the progress dialog, whose bars repaint themselves at once whenever they move visibly.
    RepaintLimiter progressPainting(frmProgress, 50);
    for (QProgressBar *bar : {frmProgress->pb, frmProgress->pbMessage})
        connect(bar, &QProgressBar::valueChanged, &progressPainting, [&progressPainting] { progressPainting.aboutToChange(); });
    connect(&run, &MailingRun::messageProgress, frmProgress->pbMessage, &QProgressBar::setValue);
    connect(&run, &MailingRun::recipientStarting, this,
            [this, &progressPainting](const MailingStanding &standing, const TPerson &person) {
                progressPainting.aboutToChange();
                frmProgress->ShowStanding(standing);
                StatusBar->showMessage(tr("Mail %1 of %2: %3 %4: %5   Errors: %6")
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
                frmProgress->ShowStanding(standing);
                frmProgress->pb->setValue(frmProgress->pb->value() + 1);
            });

    connect(&run, &MailingRun::waiting, this, [this, &progressPainting](const MailingStanding &standing) {
        progressPainting.aboutToChange();
        frmProgress->ShowStanding(standing);
        StatusBar->showMessage(standing.WaitText());
    });

    StatusBar->showMessage(tr("Sending mail ..."));
    // The journal's connection belongs to the thread that opens it: the run opens its own.
    const bool journaled = mailing != nullptr;
    const QString journalPath = journal().Path();
    // Closed meanwhile, so that no read of the window's holds a lock the run needs.
    mailing.reset();
    FLastMailing.reset();
    FJournal.reset();
    QThread *const windowThread = thread();
    bool prepared = false;
    std::exception_ptr failure;
    std::unique_ptr<QThread> engine(QThread::create([&] {
        try {
            std::optional<SendJournal> runJournal;
            std::optional<MailingJournal> runMailing;
            if (journaled) {
                runJournal.emplace(journalPath);
                runMailing.emplace(*runJournal, job);
                run.SetJournal(&*runMailing, skipSentBefore);
            }
            run.SetSuppressed(suppressed);
            prepared = run.Prepare();
            if (prepared)
                run.Run();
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
        frmProgress->hide();
        MessageBox::showMessage(run.SigningError().isEmpty()
                                    ? tr("The attachment file was not found:\n%1\nNothing was sent.").arg(job.Attachment)
                                    : run.SigningError() + tr("\nNothing was sent."));
        return;
    }
    // The run is over: its last standing is shown, not one held back while messages went fast.
    statusPainting.flush();
    progressPainting.flush();
    FLastJob = job;
    FLastMailing = journaled ? std::make_unique<MailingJournal>(journal(), job) : nullptr;
    btnFailures->setEnabled(FLastMailing && !FLastMailing->Failures().isEmpty());

    if (run.Standing().Failed + run.Standing().Uncertain == 0 && !run.Canceled()) {
        StatusBar->showMessage(tr("Sending mail ... OK"));
        StatusBar->showMessage(run.SummaryText());
    } else {
        QString summary = run.ClosingText();
        if (run.Standing().Uncertain > 0)
            summary += QLatin1Char('\n') + MailingRun::UncertainSummary(run.Uncertain());
        if (!run.LoginRefusal().isEmpty())
            summary = tr("The mail server refused the login (%1).\n").arg(run.LoginRefusal()) + summary;
        guard.idle();
        // The run is over: its box stands alone, not over the dialog of a run that has ended.
        frmProgress->hide();
        MessageBox::showMessage(summary);
    }
    WriteLogFile(0);
}
