/*
 * Carries out one mailing and keeps count of what became of each recipient. SetJournal and
 * SetSuppressed first shrink the recipient list, Prepare checks attachment and signing, and Run
 * then sends, either one message after another through the given client or through PooledDelivery.
 * Both ways build with BuildMessage and end in Record, which writes the journal before Report
 * changes the counts, the log and the signals. FLoginRefusal and FCanceled are the two reasons for
 * an early stop, and the closing texts depend on keeping them apart.
 */
#include "app/MailingRun.h"

#include "app/MailingJournal.h"
#include "app/MessageStamp.h"
#include "app/RecipientMessage.h"
#include "app/PooledDelivery.h"
#include "app/SuppressionGate.h"
#include "mail/EMessageError.h"
#include "mail/DkimSigner.h"
#include "mail/TmsMessage.h"
#include "smtp/TDeliveryOutcome.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TSmtpReply.h"
#include "smtp/TmsSMTP.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QScopeGuard>

#include <exception>

namespace {

QString clockText(qint64 ms)
{
    // Rounded up, so 0:00 appears only when nothing is left: 59001 ms gives 60 s and reads 1:00,
    // 3661000 ms reads 1:01:01.
    const qint64 seconds = (ms + 999) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace

QString MailingStanding::RecipientText() const
{
    return QCoreApplication::translate("MailingRun", "Recipient %1 of %2").arg(Current).arg(Total);
}

QString MailingStanding::CountsText() const
{
    QString text = QCoreApplication::translate("MailingRun", "Sent: %1   Failed: %2").arg(Sent).arg(Failed);
    if (Uncertain > 0)
        text += QCoreApplication::translate("MailingRun", "   Uncertain: %1").arg(Uncertain);
    return text;
}

QString MailingStanding::TimeLeftText() const
{
    if (MsLeft < 0)
        return QCoreApplication::translate("MailingRun", "Time left: estimating ...");
    return QCoreApplication::translate("MailingRun", "Time left: ") + clockText(MsLeft);
}

bool MailingJob::EmptyText() const
{
    // A letter made of pictures alone has content, so it does not count as empty.
    return MailText.trimmed().isEmpty() && MailPictures.isEmpty();
}

QString MailingStanding::WaitText() const
{
    // Rounded up, so a wait of 200 ms reads as 1 s and not as 0 s.
    const qint64 seconds = (WaitMs + 999) / 1000;
    switch (Waiting) {
    case Wait::RateLimit:
        return MailingRun::RateLimitWaitText(WaitMs);
    case Wait::Retry:
        return QCoreApplication::translate("MailingRun", "Waiting to try again: next attempt in %1 s").arg(seconds);
    case Wait::None:
        break;
    }
    return QString();
}

// FBuilder is made from the member FJob, because the parameter has been moved from by then; FJob
// must therefore be declared before FBuilder in the class.
MailingRun::MailingRun(MailingJob job, TmsSMTP &client, TmsMessage &message, MailingRunSeams seams)
    : FJob(std::move(job)), FBuilder(std::make_unique<RecipientMessage>(FJob)), FClient(client), FMessage(message), FSeams(std::move(seams)),
      FHostName(QHostInfo::localHostName())
{
    FStanding.Total = int(FJob.Recipients.size());
}

MailingRun::~MailingRun() = default;

QString MailingRun::OpeningStamp(const QDateTime &now)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long time without the zone name that Qt's long format adds.
    timeFormat.remove(QLatin1Char('t'));
    return QStringLiteral("###### ") + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), timeFormat.trimmed()) + QStringLiteral(" ######");
}

QString MailingRun::ConfirmationText(int recipients, const QString &server, SmtpSecurity security, int suppressed)
{
    QLocale locale = QLocale::system();
    // The C locale leaves out the group separator unless asked: "1,234", not "1234".
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    QString where = server.trimmed();
    // A server given with a port keeps it; otherwise the port that the security setting implies is
    // added, so the user sees where the mail really goes.
    if (!where.contains(QLatin1Char(':'))) {
        // Plain SMTP implies no port of its own: the smtp service's.
        const quint16 implied = SmtpSecurityRules::submissionPort(security);
        where += QLatin1Char(':') + QString::number(implied == 0 ? 25 : implied);
    }
    QString text = QCoreApplication::translate("MailingRun", "Start mailing?\n%1 %2 through %3")
                       .arg(locale.toString(recipients),
                            recipients == 1 ? QCoreApplication::translate("MailingRun", "recipient") : QCoreApplication::translate("MailingRun", "recipients"), where);
    if (suppressed > 0)
        text += QCoreApplication::translate("MailingRun", "\n%1 suppressed %2 skipped")
                    .arg(locale.toString(suppressed), suppressed == 1 ? QCoreApplication::translate("MailingRun", "address") : QCoreApplication::translate("MailingRun", "addresses"));
    return text;
}

QString MailingRun::NoSenderText()
{
    return QCoreApplication::translate("MailingRun", "No sender address is set, so no mail can go out.\n"
                          "Enter it under Configuration (tool bar), on the page \"E-mail\", as \"Sender address\".");
}

// The failed count here includes recipients that were never tried, because Report() adds them to
// Failed; ClosingText() tells the two apart.
QString MailingRun::SummaryText() const
{
    QString text = QStringLiteral("%1 sent, %2 failed").arg(FStanding.Sent).arg(FStanding.Failed);
    if (FStanding.Uncertain > 0)
        text += QStringLiteral(", %1 uncertain").arg(FStanding.Uncertain);
    return text;
}

QString MailingRun::ClosingText(int sent, int failed, int notTried, bool stopped, int uncertain)
{
    QString messages = QCoreApplication::translate("MailingRun", "%1 %2 sent, %3 failed")
                           .arg(sent)
                           .arg(sent == 1 ? QCoreApplication::translate("MailingRun", "message") : QCoreApplication::translate("MailingRun", "messages"))
                           .arg(failed);
    if (uncertain > 0)
        messages += QCoreApplication::translate("MailingRun", ", %1 uncertain").arg(uncertain);
    if (stopped)
        return QCoreApplication::translate("MailingRun", "Mailing stopped: %1, %2 not tried.").arg(messages).arg(notTried);
    // An empty text tells the caller that there is nothing to report. A stopped run has returned
    // above, so it gets its text even without a failure.
    if (failed == 0 && uncertain == 0 && notTried == 0)
        return QString();
    return QCoreApplication::translate("MailingRun", "Mailing done: %1.").arg(messages);
}

QString MailingRun::ClosingText() const
{
    // Counted anew from the outcomes, since FStanding.Failed also holds the recipients not tried.
    int failed = 0;
    for (const RecipientOutcome &outcome : FOutcomes) {
        if (outcome.Result != RecipientOutcome::Kind::Accepted && outcome.Result != RecipientOutcome::Kind::NotTried
            && outcome.Result != RecipientOutcome::Kind::Uncertain)
            ++failed;
    }
    // Taken as the remainder, because after a cancel the recipients never reached have no outcome
    // at all. With 10 in total, 6 sent, 1 failed and 1 uncertain, 2 were not tried.
    const int notTried = FStanding.Total - FStanding.Sent - failed - FStanding.Uncertain;
    return ClosingText(FStanding.Sent, failed, notTried, FCanceled || !FLoginRefusal.isEmpty(), FStanding.Uncertain);
}

void MailingRun::Log(const QString &line) const
{
    if (FSeams.Log)
        FSeams.Log(line);
}

QDateTime MailingRun::Now() const
{
    return FSeams.Clock ? FSeams.Clock() : FClock.Now();
}

// Must come before Run(), which walks the recipients by index. The journal stays the caller's and
// has to outlive the run. With skipSentBefore, those who had this mailing already move to
// FSkipped, which Run() only logs; the others keep their order.
void MailingRun::SetJournal(MailingJournal *journal, bool skipSentBefore)
{
    FJournal = journal;
    // Run() hands this on to MarkPending(), so that the journal knows whether the mailing starts
    // anew or goes on with the rest.
    FAnew = !skipSentBefore;
    if (journal)
        FJob.TokenMailing = journal->Mailing();
    if (!journal || !skipSentBefore)
        return;
    QList<TPerson> remaining;
    for (const TPerson &p : std::as_const(FJob.Recipients)) {
        if (journal->HasHad(p))
            FSkipped << p;
        else
            remaining << p;
    }
    FJob.Recipients = remaining;
    // The total follows the shortened list, or the progress and the remainder in ClosingText()
    // would count people who are not to be written to.
    FStanding.Total = int(FJob.Recipients.size());
}

// Works on the list as it stands, so after SetJournal() a person who is both sent before and
// suppressed appears only among the skipped. Of 100 recipients with 40 sent before and 5 of the
// others suppressed, 55 remain as the total.
void MailingRun::SetSuppressed(const QHash<QString, QString> &reasonByKey)
{
    if (reasonByKey.isEmpty())
        return;
    QList<TPerson> remaining;
    for (const TPerson &p : std::as_const(FJob.Recipients)) {
        // The hash has to be keyed with the same AddressKey(); with a key formed in another way a
        // suppressed address would not be found and would get the mail.
        const auto reason = reasonByKey.constFind(SendJournal::AddressKey(p.Email));
        if (reason != reasonByKey.constEnd())
            FSuppressed.append({p, reason.value()});
        else
            remaining << p;
    }
    FJob.Recipients = remaining;
    FStanding.Total = int(FJob.Recipients.size());
}

// False means that Run() must not follow. The caller tells the two causes apart by SigningError(),
// which is set for a signing failure and stays empty for a missing attachment.
bool MailingRun::Prepare()
{
    Log(OpeningStamp(Now()));
    Log(QStringLiteral("  Trying to Execute ..."));
    Log(QStringLiteral("     Subject: \"") + FJob.Subject + QLatin1Char('"'));
    Log(QStringLiteral("     SQL: \"") + FJob.Query + QLatin1Char('"'));

    // The message object belongs to the caller and may still carry attachments from before; they
    // must not go out with this mailing.
    FMessage.Attachments().Clear();
    if (!FJob.Attachment.isEmpty() && !QFileInfo::exists(FJob.Attachment)) {
        Log(QStringLiteral("     ERROR: Attachmentfile not found!"));
        return false;
    }
    try {
        FBuilder->Prepare(FMessage);
    } catch (const EDkimError &e) {
        FSigningError = e.message();
        Log(QStringLiteral("     ERROR: ") + FSigningError);
        return false;
    }
    return true;
}

// Sets up client and journal, then sends in the classic loop or hands over to RunPooled(). The
// small structs put things back in their destructors, so this also happens when a journal error
// leaves the run as an exception.
void MailingRun::Run()
{
    FMessage.Sender().SetName(FJob.SenderName);
    FMessage.Sender().SetAddress(FJob.SenderAddress);
    FClient.SetServer(FJob.Server);
    FClient.SetSecurity(FJob.Security);
    FClient.SetUsername(FJob.Username);
    FClient.SetMailMessage(&FMessage);
    // The client's progress is the current message's; the previous handler comes back afterwards.
    struct RestoreProgress
    {
        TmsSMTP &client;
        TmsSMTP::TmsProgressEvent previous;
        ~RestoreProgress() { client.OnProgress = std::move(previous); }
    } restore{FClient, FClient.OnProgress};
    FClient.OnProgress = [this](QObject *, int percent) { emit messageProgress(percent); };
    // The handler set in SendTo() refers to local variables of that call. It has to be gone before
    // the client is used for anything else.
    struct RestoreEndOfData
    {
        TmsSMTP &client;
        ~RestoreEndOfData() { client.OnBeforeEndOfData = nullptr; }
    } restoreEndOfData{FClient};

    for (const auto &[p, reason] : std::as_const(FSuppressed))
        Log(QStringLiteral("     Skipped, ") + reason + QStringLiteral(": ") + p.Email);
    for (const TPerson &p : std::as_const(FSkipped))
        Log(QStringLiteral("     Skipped, sent before: ") + p.Quoted());
    struct HoldJournal
    {
        MailingJournal *journal;
        ~HoldJournal()
        {
            if (!journal)
                return;
            // Nothing may escape from this destructor: it can run while another exception is on
            // its way, and a second one would end the program.
            try {
                journal->Journal().Hold(false);
            } catch (const EJournalError &e) {
                // The lock ends with the connection at the latest; nothing written is lost.
                qWarning("%s", qPrintable(e.message()));
            }
        }
    } holdJournal{FJournal};
    if (FJournal) {
        // Before the journal is held: the skips go into its events table over a connection of their own.
        SuppressionGate::RecordSkips(FJournal->Journal().Path(), FJournal->Mailing(), FSuppressed);
        FJournal->Journal().Hold(true);
        // The whole list is entered before the first message goes, so a run that ends midway
        // leaves a record of whom it still had to reach.
        FJournal->MarkPending(FJob.Recipients, FAnew);
    }

    // Started after the journal work, so that the time-left estimate measures the sending alone.
    FSinceStart.start();
    // A dry run hands every message to its own delivery: never through the pool.
    if ((!FJob.Delivery.Classic() || !FJob.Servers.isEmpty()) && !FSeams.Deliver) {
        RunPooled();
        return;
    }
    // Kept for the whole run and not for each recipient: a second refusal stops the run, whichever
    // recipient it meets.
    bool loginAskedAgain = false;
    const QString account = TSmtpPasswords::AccountKey(FJob.Username, FJob.Server);
    // The flag is looked at before each recipient, so a cancel ends the loop without outcomes for
    // those not yet started.
    for (int i = 0; i < FJob.Recipients.size() && !FCanceled; ++i) {
        const TPerson &person = FJob.Recipients.at(i);
        FStanding.Current = i + 1;
        emit recipientStarting(FStanding, person);
        RecipientOutcome outcome;
        try {
            outcome = SendTo(i, person);
        } catch (const ELoginRefusedError &e) {
            // One more login only with a password the user gives anew; a second refusal, or a
            // stored password refused, stops the run before the account gets locked.
            if (!loginAskedAgain && FSeams.PasswordAgain && !FCanceled) {
                loginAskedAgain = true;
                if (FSeams.PasswordAgain(account)) {
                    // Cancels out the loop's increment, so the same recipient is tried again with
                    // the new password. Nothing has been recorded for the first attempt, but
                    // recipientStarting is emitted a second time.
                    --i;
                    continue;
                }
            }
            outcome.Index = i;
            outcome.Person = person;
            outcome.When = Now();
            outcome.Result = RecipientOutcome::Kind::Refused;
            outcome.ReplyCode = e.Reply().Code;
            outcome.EnhancedCode = e.Reply().EnhancedCode;
            outcome.Reason = e.message();
            FLoginRefusal = e.Reply().Text().isEmpty() ? e.message() : e.Reply().Text();
        }
        Record(outcome);
        // Lets waiting events in between two recipients, among them a request that ends in
        // Cancel().
        QCoreApplication::processEvents();
        if (!FLoginRefusal.isEmpty()) {
            // The rest get outcomes of their own, so that journal, counts and listeners know of
            // them. A refusal at the third of 10 recipients records index 2 as refused and indexes
            // 3 to 9 as not tried.
            for (int rest = i + 1; rest < FJob.Recipients.size(); ++rest) {
                RecipientOutcome notTried;
                notTried.Index = rest;
                notTried.Person = FJob.Recipients.at(rest);
                notTried.Result = RecipientOutcome::Kind::NotTried;
                notTried.Reason = FLoginRefusal;
                notTried.When = outcome.When;
                Record(notTried);
            }
            break;
        }
    }
    LogClosing();
}

void MailingRun::LogClosing()
{
    FStanding.MsLeft = 0;

    if (FCanceled)
        Log(QStringLiteral("  CANCELED - Mailing stopped by user"));
    if (!FLoginRefusal.isEmpty())
        Log(QStringLiteral("  STOPPED - The mail server refused the login: ") + FLoginRefusal);
    // An uncertain recipient is no success either: the run could not make sure of it.
    const int errors = FStanding.Failed + FStanding.Uncertain;
    if (errors == 0)
        Log(QStringLiteral("  OK - Operation successfull"));
    else
        Log(QStringLiteral("  ERROR - ") + QString::number(errors) + QStringLiteral(" Errors while sending mail!"));
    Log(QString());
}

// The flag is set first and covers the case that no pool exists yet: RunPooled() looks at it once
// the pool is made. The call on the client is for a classic send under way.
void MailingRun::Cancel()
{
    FCanceled = true;
    if (FPooled)
        FPooled->Cancel();
    FClient.Cancel();
}

// Turns whatever goes wrong with this one recipient into an outcome, so that the run can go on
// with the next. Only a refused login and a journal error pass through as exceptions, because they
// concern the whole run.
RecipientOutcome MailingRun::SendTo(int index, const TPerson &person)
{
    RecipientOutcome outcome;
    outcome.Index = index;
    outcome.Person = person;
    outcome.When = Now();
    // Set once the client has the message: what it says of its connection is about this one.
    bool handedToClient = false;
    try {
        BuildMessage(outcome);
        if (FJournal) {
            // Written before the end of data leaves: a crash from here on leaves the entry uncertain.
            FClient.OnBeforeEndOfData = [this, &person, &outcome](QObject *) {
                FJournal->MarkSending(person, outcome.MessageId, Now());
            };
        }
        if (FSeams.Deliver) {
            FSeams.Deliver(FMessage);
        } else {
            handedToClient = true;
            FClient.Send();
        }
        outcome.Result = RecipientOutcome::Kind::Accepted;
    } catch (const ELoginRefusedError &) {
        // Run() decides whether to ask for the password again or to stop.
        throw;
    } catch (const EJournalError &) {
        // Without the journal a later resume could send twice: the run stops.
        throw;
    } catch (...) {
        // If building the message failed, the client still speaks of the previous recipient. Both
        // questions are then answered with false, so this recipient is not judged by the other's
        // connection.
        TakeDeliveryOutcome(outcome, TDeliveryOutcome::FromCurrentException(handedToClient && FClient.LinkLost(),
                                                                            handedToClient && FClient.EndOfDataSent()));
    }
    return outcome;
}

// Fills the one shared FMessage, so a message must be sent or copied out before the next is built.
// The Message-ID is stored before the address is checked, so the outcome of a row without an
// address has one too.
void MailingRun::BuildMessage(RecipientOutcome &outcome)
{
    const QString sender = FMessage.Sender().Address();
    const QString idLine =
        FSeams.MessageId ? FSeams.MessageId(sender) : MessageStamp::messageIdHeader(sender, FHostName);
    // Takes all that follows the first blank of the header line: "Message-ID: <a@b>" gives
    // "<a@b>".
    outcome.MessageId = idLine.section(QLatin1Char(' '), 1);
    // Said of the row, where the user can mend it, rather than as the message's missing recipient.
    if (outcome.Person.Email.trimmed().isEmpty())
        throw EMessageError(QStringLiteral("This recipient's row has no e-mail address"));
    FBuilder->Build(FMessage, outcome.Person, outcome.When, idLine);
}

// Used by both ways of sending. The verdict decides first whether the message arrived or may have
// arrived; only when it surely did not does the result tell why.
void MailingRun::TakeDeliveryOutcome(RecipientOutcome &outcome, const TDeliveryOutcome &delivery)
{
    using TVerdict = TDeliveryOutcome::TVerdict;
    outcome.Reason = delivery.Message;
    switch (delivery.Verdict()) {
    case TVerdict::Accepted:
        outcome.Result = RecipientOutcome::Kind::Accepted;
        outcome.Reason.clear();
        return;
    case TVerdict::Uncertain:
        outcome.Result = RecipientOutcome::Kind::Uncertain;
        outcome.Reason = UncertainText(delivery.Message);
        return;
    // A temporary failure that gets here is final for this run, so it is sorted like a refusal: by
    // whether it was canceled, answered by the server or failed otherwise.
    case TVerdict::Refused:
    case TVerdict::Temporary:
        break;
    }
    if (delivery.Result == TDeliveryOutcome::TResult::Canceled) {
        outcome.Result = RecipientOutcome::Kind::Canceled;
    } else if (delivery.Result == TDeliveryOutcome::TResult::Refused) {
        outcome.Result = RecipientOutcome::Kind::Refused;
        outcome.ReplyCode = delivery.Reply.Code;
        outcome.EnhancedCode = delivery.Reply.EnhancedCode;
    } else {
        outcome.Result = RecipientOutcome::Kind::Failed;
    }
}

// Picks the uncertain ones itself, so it can be given the outcomes of a whole run.
QString MailingRun::UncertainSummary(const QList<RecipientOutcome> &outcomes)
{
    QStringList names;
    for (const RecipientOutcome &o : outcomes) {
        if (o.Result == RecipientOutcome::Kind::Uncertain)
            names << o.Person.Quoted();
    }
    return QCoreApplication::translate("MailingRun", "%1 %2 may have received the mail: the connection broke before the server's answer, so they "
                          "are not sent again:\n")
               .arg(names.size())
               .arg(names.size() == 1 ? QCoreApplication::translate("MailingRun", "recipient") : QCoreApplication::translate("MailingRun", "recipients"))
           + names.join(QLatin1Char('\n'));
}

QString MailingRun::UncertainText(const QString &reason)
{
    return reason + QStringLiteral(" \u2014 uncertain: the message went out, the server's answer never came; it is not sent again");
}

// Sends through several connections at once. The pool decides when something happens and calls the
// hooks, which build, journal and report. The hooks use FMessage, FStanding and the journal
// without a lock, so they rely on being called one at a time. While the journal is grouped,
// outcomes pile up in FUnreported until the next commit.
void MailingRun::RunPooled()
{
    TDeliverySettings connection;
    connection.Server = FJob.Server;
    connection.DefaultPort = FClient.DefaultPort();
    connection.TimeOut = FClient.TimeOut();
    connection.Security = FJob.Security;
    connection.Username = FJob.Username;
    connection.Connections = FJob.Delivery.Bounded().Connections;
    connection.MessagesPerConnection = FJob.Delivery.Bounded().MessagesPerConnection;
    if (!FJob.Username.isEmpty() && FClient.OnPassword) {
        // The sessions run in threads of their own: the password is asked here, once, and handed
        // on as a value.
        const std::optional<QString> password =
            FClient.OnPassword(TSmtpPasswords::AccountKey(FJob.Username, FJob.Server));
        // If no password was given, the empty value is handed on as it is, and no session asks
        // again.
        connection.OnPassword = [password](const QString &) { return password; };
    }

    // Each recipient's outcome as it was built: its time and Message-ID.
    QList<RecipientOutcome> building(FJob.Recipients.size());
    PooledDeliveryHooks hooks;
    hooks.Steady = FSeams.Steady;
    hooks.Wait = FSeams.Wait;
    hooks.GoOnAfterFailures = FSeams.GoOnAfterFailures;
    hooks.Prepare = [this, &building](int index) {
        RecipientOutcome &outcome = building[index];
        outcome.Index = index;
        outcome.Person = FJob.Recipients.at(index);
        outcome.When = Now();
        BuildMessage(outcome);
        FMessage.Validate();
        // Envelope and text are copied out as values, so FMessage can be filled for the next
        // recipient while a session is still sending this one.
        TPreparedMessage prepared;
        prepared.Envelope = TmsSMTP::TEnvelope::Of(FMessage);
        QBuffer text(&prepared.Text);
        text.open(QIODevice::WriteOnly);
        FMessage.WriteToStream(text);
        return prepared;
    };
    hooks.Sending = [this, &building](int index) {
        // Handed to a session, the message may arrive any moment: a crash from here on leaves it uncertain.
        if (FJournal)
            FJournal->MarkSending(building[index].Person, building[index].MessageId, building[index].When);
    };
    hooks.Starting = [this](int index) {
        // This is the recipient started last. With several connections, earlier ones may still be
        // under way, so it says nothing about how many are done.
        FStanding.Current = index + 1;
        FStanding.Waiting = MailingStanding::Wait::None;
        emit recipientStarting(FStanding, FJob.Recipients.at(index));
        // Several messages travel at once: the bar of the current message goes 0, then 100 when one is done.
        emit messageProgress(0);
    };
    const int retries = FJob.Delivery.Bounded().Retries;
    hooks.Retrying = [this, &building, retries](int index, const TDeliveryOutcome &delivery, int retry, qint64 delayMs) {
        // Person and text are captured by value: the line may be logged only at the next commit,
        // long after this hook and its delivery outcome are gone.
        const auto log = [this, person = building[index].Person, line = RetryText(delivery.Message, retry, retries, delayMs)] {
            Log(QStringLiteral("     Error sending: ") + person.Quoted());
            Log(ReasonLine(line));
        };
        // In its place among the outcomes that wait for the journal.
        if (FJournal)
            FUnreported.push_back(log);
        else
            log();
    };
    // Many small journal changes are written as one: the "sending" entries before their
    // messages go to a connection, the outcomes before the run tells of them.
    hooks.Commit = [this] { CommitAndReport(); };
    hooks.Done = [this, &building](int index, const TDeliveryOutcome &delivery) {
        RecipientOutcome outcome = building[index];
        outcome.Index = index;
        outcome.Person = FJob.Recipients.at(index);
        // A recipient that ended before its message was built has only an empty entry in building,
        // which is why index, person and time are filled in here.
        if (!outcome.When.isValid())
            outcome.When = Now();
        TakeDeliveryOutcome(outcome, delivery);
        // The server is named only when the job lists several; Report() then adds a "through" line
        // to the log.
        if (!FJob.Servers.isEmpty())
            outcome.Server = delivery.Server;
        emit messageProgress(100);
        if (!FLoginRefusal.isEmpty() && outcome.Result == RecipientOutcome::Kind::Canceled) {
            // Stopped by the refused login, not by the user.
            outcome.Result = RecipientOutcome::Kind::NotTried;
            outcome.Reason = FLoginRefusal;
        }
        Record(outcome);
        // Comes after Record(), so the recipient who met the refusal keeps it as a refusal of its
        // own. Only the first refusal is kept as the reason for the stop.
        if (delivery.LoginRefused && FLoginRefusal.isEmpty()) {
            // As in the classic run, a refused login stops the run before the account gets locked.
            FLoginRefusal = delivery.Reply.Text().isEmpty() ? delivery.Message : delivery.Reply.Text();
            // Only the pool is canceled, not the run: FCanceled stays as it was, and the closing
            // lines name the refused login instead of the user.
            if (FPooled)
                FPooled->Cancel();
        }
    };
    hooks.RateLimitWait = [this](qint64 msLeft) {
        emit waitingForRateLimit(msLeft);
        Wait(MailingStanding::Wait::RateLimit, msLeft);
    };
    hooks.RetryWait = [this](qint64 msLeft) { Wait(MailingStanding::Wait::Retry, msLeft); };

    if (FJournal)
        FJournal->Journal().SetGrouped(true);
    // Declared before the pool, so it runs after the pool has been destroyed. When an exception
    // ends the run, reports whose journal entries were not committed are dropped here instead of
    // being told as facts.
    const auto ungroup = qScopeGuard([this] {
        FUnreported.clear();
        if (!FJournal)
            return;
        try {
            FJournal->Journal().SetGrouped(false);
        } catch (const EJournalError &e) {
            // Only reached while a failure leaves the run; that one is the one reported.
            qWarning("%s", qPrintable(e.message()));
        }
    });
    // The hooks hold references to building, which is declared earlier and so outlives the pool.
    PooledDelivery pooled(FJob.Delivery, FleetOf(connection), std::move(hooks));
    connect(&pooled, &PooledDelivery::serverSetAside, this, [this](const QString &server, qint64 pauseMs, const QString &reason) {
        const auto log = [this, server, pauseMs, reason] {
            Log(QStringLiteral("     Server set aside for %1 s: %2").arg((pauseMs + 999) / 1000).arg(server));
            Log(ReasonLine(reason));
        };
        // In its place among the outcomes that wait for the journal.
        if (FJournal)
            FUnreported.push_back(log);
        else
            log();
    });
    // Valid only while the pool lives: Cancel(), the Done hook and UpdateEstimate() use it. The
    // guard below is destroyed before the pool, so the pointer never outlasts it.
    FPooled = &pooled;
    const auto release = qScopeGuard([this] { FPooled = nullptr; });
    // A cancel may have come before the pool existed, for instance while a password was being
    // asked.
    if (FCanceled)
        pooled.Cancel();
    pooled.Run(int(FJob.Recipients.size()));
    // Those the pool never got to are recorded as not tried, as in the classic loop. FCanceled is
    // left alone in this case, because the pool also counts as canceled after a refused login.
    if (!FLoginRefusal.isEmpty()) {
        for (const int index : pooled.Untried()) {
            RecipientOutcome notTried;
            notTried.Index = index;
            notTried.Person = FJob.Recipients.at(index);
            notTried.Result = RecipientOutcome::Kind::NotTried;
            notTried.Reason = FLoginRefusal;
            notTried.When = Now();
            Record(notTried);
        }
    } else {
        // A No to the question after failures in a row ends the run as Cancel does.
        FCanceled = FCanceled || pooled.Canceled();
    }
    // Has to come before the closing lines: the counts change only in Report(), so outcomes still
    // waiting would be missing from the number of errors.
    CommitAndReport();
    LogClosing();
}

// Without a server list the main server is the whole fleet. Otherwise each listed server starts as
// a copy of the main settings and replaces only what it states itself: no security, an empty user
// name or zero connections mean the main server's value.
QList<FleetServer> MailingRun::FleetOf(const TDeliverySettings &main) const
{
    if (FJob.Servers.isEmpty())
        return {FleetServer{main, 1}};
    QList<FleetServer> fleet;
    for (const SubmissionServer &server : FJob.Servers) {
        FleetServer member{main, server.Weight};
        member.Settings.Server = server.Server;
        member.Settings.Security = server.Security.value_or(main.Security);
        member.Settings.Username = server.Username.isEmpty() ? main.Username : server.Username;
        if (server.Connections > 0)
            member.Settings.Connections = server.Connections;
        // The handler copied from the main settings returns the main password whatever account it
        // is asked for, so a server with a login needs one of its own.
        if (!member.Settings.Username.isEmpty() && FClient.OnPassword) {
            // Each server's password from the secret store, asked here once as for the main one.
            const std::optional<QString> password =
                FClient.OnPassword(TSmtpPasswords::AccountKey(member.Settings.Username, member.Settings.Server));
            member.Settings.OnPassword = [password](const QString &) { return password; };
        }
        fleet << member;
    }
    return fleet;
}

// The delay is shown in the largest unit that fits and is never understated: 45 s stays "45 s", 90
// s becomes "2 min", 5400 s becomes "90 min" because it is no whole number of hours, and 7200 s
// becomes "2 h".
QString MailingRun::RetryText(const QString &reason, int retry, int retries, qint64 delayMs)
{
    const qint64 seconds = (delayMs + 999) / 1000;
    QString delay;
    if (seconds < 60)
        delay = QStringLiteral("%1 s").arg(seconds);
    else if (seconds < 3600 || seconds % 3600 != 0)
        delay = QStringLiteral("%1 min").arg((seconds + 59) / 60);
    else
        delay = QStringLiteral("%1 h").arg(seconds / 3600);
    return QStringLiteral("%1 \u2014 retry %2 of %3 in %4").arg(reason).arg(retry).arg(retries).arg(delay);
}

QString MailingRun::RateLimitWaitText(qint64 msLeft)
{
    return QCoreApplication::translate("MailingRun", "Waiting for the rate limit: next message in %1 s").arg((msLeft + 999) / 1000);
}

// The journal learns of the outcome before anybody else. While it is grouped, the entry is not yet
// committed, so the report waits in FUnreported with its own copy of the outcome.
void MailingRun::Record(const RecipientOutcome &outcome)
{
    if (FJournal)
        FJournal->MarkOutcome(outcome, outcome.Result == RecipientOutcome::Kind::Accepted ? FClient.EndOfDataReply() : QString());
    if (FJournal && FJournal->Journal().Grouped())
        FUnreported.push_back([this, outcome] { Report(outcome); });
    else
        Report(outcome);
}

void MailingRun::CommitAndReport()
{
    // If the commit fails, the exception leaves before a single report is made, so nothing is
    // announced that the journal does not hold.
    if (FJournal)
        FJournal->Journal().Commit();
    // A report may log, and a failing log escapes: what follows it stays unreported.
    std::vector<std::function<void()>> waiting = std::exchange(FUnreported, {});
    for (const auto &report : waiting)
        report();
}

// The only place where the counts change. The signal comes last, so that listeners receive a
// standing that already includes this outcome.
void MailingRun::Report(const RecipientOutcome &outcome)
{
    FOutcomes.append(outcome);
    FStanding.Waiting = MailingStanding::Wait::None;
    switch (outcome.Result) {
    case RecipientOutcome::Kind::Accepted:
        ++FStanding.Sent;
        Log(QStringLiteral("     Sent to: ") + outcome.Person.Quoted());
        if (!outcome.Server.isEmpty())
            Log(ReasonLine(QStringLiteral("through ") + outcome.Server));
        WriteBackAccepted(outcome);
        break;
    // A message canceled on its way counts as failed, since it did not reach the recipient.
    case RecipientOutcome::Kind::Refused:
    case RecipientOutcome::Kind::Failed:
    case RecipientOutcome::Kind::Canceled:
        ++FStanding.Failed;
        Log(QStringLiteral("     Error sending: ") + outcome.Person.Quoted());
        Log(ReasonLine(outcome.Reason));
        if (!outcome.Server.isEmpty())
            Log(ReasonLine(QStringLiteral("through ") + outcome.Server));
        break;
    case RecipientOutcome::Kind::Uncertain:
        // The reason line says that it is uncertain.
        ++FStanding.Uncertain;
        Log(QStringLiteral("     Error sending: ") + outcome.Person.Quoted());
        Log(ReasonLine(outcome.Reason));
        break;
    // Counted as failed too, but without a reason line: the reason is the same for each of them,
    // and LogClosing() gives it once.
    case RecipientOutcome::Kind::NotTried:
        ++FStanding.Failed;
        Log(QStringLiteral("     Not sent: ") + outcome.Person.Quoted());
        break;
    }
    UpdateEstimate();
    emit recipientDone(outcome, FStanding);
}

// The mail has been accepted by now, so a failing write-back is only logged. Letting it through
// would end the run, or make a delivered message look like a failure.
void MailingRun::WriteBackAccepted(const RecipientOutcome &outcome)
{
    if (!FSeams.WriteBack)
        return;
    try {
        FSeams.WriteBack(outcome.When, outcome.Person.Email);
    } catch (const Exception &e) {
        Log(QStringLiteral("     Write-back failed: ") + e.message());
    }
}

// Projects the average pace so far onto the rest: 20 of 100 done after 60 s gives 60000 * 80 / 20
// = 240000 ms, shown as 4:00. Before the first one is done there is no pace, and left stays -1.
void MailingRun::UpdateEstimate()
{
    const qint64 done = FStanding.Done();
    qint64 left = -1;
    if (done > 0 && FSinceStart.isValid())
        left = FSinceStart.elapsed() * (FStanding.Total - done) / done;
    // The pace so far says little while the rate limit or a retry holds the rest back.
    const qint64 least = FPooled ? FPooled->LeastMsLeft() : 0;
    // The longer of the two wins: a pace that promises 10 s gives way to a pool that needs at
    // least 30 s. When neither has anything to say, the earlier value stays.
    if (least > 0 || left >= 0)
        FStanding.MsLeft = std::max(left, least);
}

// Makes the wait part of the standing, from which WaitText() forms its line. The next recipient
// started or reported sets it back to None.
void MailingRun::Wait(MailingStanding::Wait kind, qint64 ms)
{
    FStanding.Waiting = kind;
    FStanding.WaitMs = ms;
    UpdateEstimate();
    emit waiting(FStanding);
}
