/*
 * Carries one mailing from its job and recipient list to a logged, journaled and counted result.
 * SetJournal and SetSuppressed thin out the list, Prepare sets up the message, and Run then sends,
 * either handing each message to a delivery of the caller's or through a PooledDelivery whose
 * hooks call back into the run. Each outcome passes through Record, which marks it in the journal,
 * to Report, which counts, logs and signals it. While the journal groups its changes, reports wait
 * in m_unreported until CommitAndReport has committed. The list must not change once Run has
 * begun, since recipients are known by their index in it.
 */
#include "core/run/MailingRun.h"

#include "core/run/MailingJournal.h"
#include "core/run/MessageStamp.h"
#include "core/run/RecipientMessage.h"
#include "core/run/PooledDelivery.h"
#include "core/audience/SuppressionGate.h"
#include "core/mail/EMessageError.h"
#include "core/mail/DkimSigner.h"
#include "core/mail/MailMessage.h"
#include "core/smtp/DeliveryOutcome.h"
#include "core/smtp/SmtpPasswords.h"
#include "core/smtp/SmtpReply.h"
#include "core/smtp/SmtpClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHostInfo>
#include <QLocale>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Gives "m:ss" below an hour and "h:mm:ss" from there on: 65000 ms reads 1:05, 3725000 ms reads
// 1:02:05.
QString clockText(qint64 ms)
{
    // Rounds up, so a remainder of 1 ms still shows 0:01 and 0:00 appears only when nothing is
    // left.
    const qint64 seconds = (ms + 999) / 1000;
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// Messages to build in on several threads at once, each set up like the run's own (sender,
// common attachment, signer, ...): a build takes one, fills it in and gives it back.
class MessageDrafts
{
public:
    // The model is itself the first of the count messages, so a count of 1 makes no copy. It is
    // not owned here and has to outlive the drafts.
    MessageDrafts(MailMessage &model, int count)
    {
        // Take draws from the back, so at first the model is lent only once the copies are out.
        m_free.push_back(&model);
        for (int i = 1; i < count; ++i) {
            auto copy = RecipientMessage::Draft(model);
            // The plain pointer stays valid when m_copies grows: that moves the unique_ptrs, not
            // the messages they own.
            m_free.push_back(copy.get());
            m_copies.push_back(std::move(copy));
        }
    }

    // Holds one message for the length of a scope and gives it back even when the build throws;
    // otherwise a thread waiting in Take could wait forever. Copying is ruled out because two
    // leases would give the same message back twice.
    class Lease
    {
    public:
        explicit Lease(MessageDrafts &drafts) : m_drafts(drafts), m_message(drafts.Take()) {}
        ~Lease() { m_drafts.Give(m_message); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        MailMessage &operator*() const { return *m_message; }
        MailMessage *operator->() const { return m_message; }

    private:
        MessageDrafts &m_drafts;
        MailMessage *m_message;
    };

private:
    // Blocks while every message is lent out, so too few drafts slow the builds down but do not
    // fail them.
    MailMessage *Take()
    {
        QMutexLocker lock(&m_mutex);
        // The test is repeated after each wake-up, since another thread may have taken the message
        // before this one had the mutex again.
        while (m_free.empty())
            m_given.wait(&m_mutex);
        MailMessage *message = m_free.back();
        m_free.pop_back();
        return message;
    }
    // One message given back can serve one waiting thread, so waking one is enough.
    void Give(MailMessage *message)
    {
        QMutexLocker lock(&m_mutex);
        m_free.push_back(message);
        m_given.wakeOne();
    }

    // Guards m_free. m_copies needs no lock, as it changes only in the constructor.
    QMutex m_mutex;
    QWaitCondition m_given;
    std::vector<MailMessage *> m_free;
    std::vector<std::unique_ptr<MailMessage>> m_copies;
};

// The login's password, shared by the sessions of a run.
struct SharedPassword
{
    // Held while the password is being asked for, so that sessions logging in at the same time
    // wait for that answer instead of asking again.
    QMutex Mutex;
    // Tells "asked, but none was given" from "not asked yet"; Value is empty in both cases.
    // Clearing it makes the next login ask anew.
    bool Known = false;
    std::optional<QString> Value;
};

} // namespace

QString MailingStanding::RecipientText() const
{
    return QCoreApplication::translate("MailingRun", "Recipient %L1 of %L2").arg(Current).arg(Total);
}

// Uncertain recipients are named only when there are some, so the usual text has just the two
// counts.
QString MailingStanding::CountsText() const
{
    QString text = QCoreApplication::translate("MailingRun", "Sent: %L1   Failed: %L2").arg(Sent).arg(Failed);
    if (Uncertain > 0)
        text += QCoreApplication::translate("MailingRun", "   Uncertain: %L1").arg(Uncertain);
    return text;
}

QString MailingStanding::OutcomeText() const
{
    QString text = QCoreApplication::translate("MailingRun", "%L1 sent, %L2 failed").arg(Sent).arg(Failed);
    if (Uncertain > 0)
        text += QCoreApplication::translate("MailingRun", ", %L1 uncertain").arg(Uncertain);
    return text;
}

// A negative MsLeft means that there is no estimate yet.
QString MailingStanding::TimeLeftText() const
{
    if (MsLeft < 0)
        return QCoreApplication::translate("MailingRun", "Time left: estimating ...");
    return QCoreApplication::translate("MailingRun", "Time left: ") + clockText(MsLeft);
}

// Text of nothing but white space counts as empty, yet a letter with pictures alone does not.
bool MailingJob::EmptyText() const
{
    return MailText.trimmed().isEmpty() && MailPictures.isEmpty();
}

// Returns an empty string when the run is not waiting. Seconds are rounded up: 1200 ms left reads
// 2 s.
QString MailingStanding::WaitText() const
{
    const qint64 seconds = (WaitMs + 999) / 1000;
    switch (Waiting) {
    case Wait::RateLimit:
        return MailingRun::RateLimitWaitText(WaitMs);
    case Wait::Retry:
        return QCoreApplication::translate("MailingRun", "Waiting to try again: next attempt in %L1 s").arg(seconds);
    case Wait::None:
        break;
    }
    return QString();
}

// The builder is made from m_job, not from the parameter, which has been moved from by then. This
// needs m_job to be declared ahead of m_builder, because members are initialized in the order of
// their declaration.
MailingRun::MailingRun(MailingJob job, SmtpClient &client, MailMessage &message, MailingRunSeams seams)
    : m_job(std::move(job)), m_builder(std::make_unique<RecipientMessage>(m_job)), m_client(client), m_message(message), m_seams(std::move(seams)),
      m_hostName(QHostInfo::localHostName())
{
    m_standing.Total = int(m_job.Recipients.size());
}

// Defined here, where RecipientMessage is a complete type, as the unique_ptr needs for deleting
// it.
MailingRun::~MailingRun() = default;

QString MailingRun::OpeningStamp(const QDateTime &now)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long time without the zone name that Qt's long format adds.
    timeFormat.remove(QLatin1Char('t'));
    // Trimming takes off the blank left where the zone name stood at an end of the format.
    return QStringLiteral("###### ") + locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), timeFormat.trimmed()) + QStringLiteral(" ######");
}

// Names the server with its port in any case, so that the person confirming sees where the mail
// goes. The counts are formatted with the system locale set up here, hence %1 and not %L1.
QString MailingRun::ConfirmationText(int recipients, const QString &server, SmtpSecurity security, int suppressed)
{
    QLocale locale = QLocale::system();
    // The C locale leaves out the group separator unless asked: "1,234", not "1234".
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    QString where = server.trimmed();
    // A colon means that the entry names its port, and it stays as it is. Without one, "mail"
    // becomes "mail:25" when the security mode implies no port.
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

// Unlike OutcomeText, this is neither translated nor given group separators, so its wording does
// not depend on the user's language.
QString MailingRun::SummaryText() const
{
    QString text = QStringLiteral("%1 sent, %2 failed").arg(m_standing.Sent).arg(m_standing.Failed);
    if (m_standing.Uncertain > 0)
        text += QStringLiteral(", %1 uncertain").arg(m_standing.Uncertain);
    return text;
}

// An empty result means that everything went out and there is nothing to tell. A stopped run gets
// a text in any case: 1 sent, 0 failed and 4 not tried give "Mailing stopped: 1 message sent, 0
// failed, 4 not tried."
QString MailingRun::ClosingText(int sent, int failed, int notTried, bool stopped, int uncertain)
{
    QString messages = QCoreApplication::translate("MailingRun", "%L1 %2 sent, %L3 failed")
                           .arg(sent)
                           .arg(sent == 1 ? QCoreApplication::translate("MailingRun", "message") : QCoreApplication::translate("MailingRun", "messages"))
                           .arg(failed);
    if (uncertain > 0)
        messages += QCoreApplication::translate("MailingRun", ", %L1 uncertain").arg(uncertain);
    if (stopped)
        return QCoreApplication::translate("MailingRun", "Mailing stopped: %1, %L2 not tried.").arg(messages).arg(notTried);
    if (failed == 0 && uncertain == 0 && notTried == 0)
        return QString();
    return QCoreApplication::translate("MailingRun", "Mailing done: %1.").arg(messages);
}

QString MailingRun::ClosingText() const
{
    // The standing counts the recipients not tried among the failed.
    const int failed = m_standing.Failed - m_notTried;
    // Worked out from the total instead of taken from m_notTried, because a run the user cancels
    // may leave recipients without any outcome. With 10 recipients, 4 sent, 1 failed and 1
    // uncertain, 4 were not tried although m_notTried is 0.
    const int notTried = m_standing.Total - m_standing.Sent - failed - m_standing.Uncertain;
    // A refused login does not set m_canceled, so it is asked for separately to count as a stop.
    return ClosingText(m_standing.Sent, failed, notTried, m_canceled || !m_loginRefusal.isEmpty(), m_standing.Uncertain);
}

// Without a log seam the line is dropped. An exception from the seam passes through to the caller.
void MailingRun::Log(const QString &line) const
{
    if (m_seams.Log)
        m_seams.Log(line);
}

QDateTime MailingRun::Now() const
{
    return m_seams.Clock ? m_seams.Clock() : m_clock.Now();
}

// Without a journal the list stays whole. With skipSentBefore, everybody for whom HasHad is true
// moves to m_skipped, which Run names in the log. It may be called before or after SetSuppressed,
// as each works on what the other left; a recipient both would remove is listed by whichever came
// first.
void MailingRun::SetJournal(MailingJournal *journal, bool skipSentBefore)
{
    m_journal = journal;
    // Kept for MarkPending: a run that does not skip sends to everybody again, so earlier entries
    // must stop counting.
    m_anew = !skipSentBefore;
    if (journal)
        m_job.TokenMailing = journal->Mailing();
    if (!journal || !skipSentBefore)
        return;
    RecipientStore remaining;
    for (const Recipient &p : std::as_const(m_job.Recipients)) {
        if (journal->HasHad(p))
            m_skipped << p;
        else
            remaining << p;
    }
    m_job.Recipients = remaining;
    // The total has to follow the shortened list, since the time estimate and the closing text are
    // reckoned from it.
    m_standing.Total = int(m_job.Recipients.size());
}

// The keys must be made by SendJournal::AddressKey, as the lookup makes them; the values are the
// reasons to log. All recipients whose address gives the same key are taken out.
void MailingRun::SetSuppressed(const QHash<QString, QString> &reasonByKey)
{
    if (reasonByKey.isEmpty())
        return;
    RecipientStore remaining;
    for (const Recipient &p : std::as_const(m_job.Recipients)) {
        const auto reason = reasonByKey.constFind(SendJournal::AddressKey(p.Email));
        if (reason != reasonByKey.constEnd())
            m_suppressed.append({p, reason.value()});
        else
            remaining << p;
    }
    m_job.Recipients = remaining;
    m_standing.Total = int(m_job.Recipients.size());
}

// False means that the mailing cannot go out, and the log says why. m_signingError is set only
// when the signer failed, which tells that case from a missing attachment. Exceptions other than
// EDkimError leave the method.
bool MailingRun::Prepare()
{
    Log(OpeningStamp(Now()));
    Log(QStringLiteral("  Trying to Execute ..."));
    Log(QStringLiteral("     Subject: \"") + m_job.Subject + QLatin1Char('"'));
    Log(QStringLiteral("     SQL: \"") + m_job.Query + QLatin1Char('"'));

    // The message comes from the caller and may still carry attachments from an earlier use.
    m_message.Attachments().Clear();
    if (!m_job.Attachment.isEmpty() && !QFileInfo::exists(m_job.Attachment)) {
        Log(QStringLiteral("     ERROR: Attachmentfile not found!"));
        return false;
    }
    try {
        m_builder->Prepare(m_message);
        // Skipping and suppressing can empty the list, and first() needs at least one recipient.
        if (!m_job.Recipients.isEmpty())
            m_builder->PrepareText(m_job.Recipients.first());
    } catch (const EDkimError &e) {
        m_signingError = e.message();
        Log(QStringLiteral("     ERROR: ") + m_signingError);
        return false;
    }
    return true;
}

// Logs who is left out, enters the remaining recipients in the journal as pending and sends. An
// EJournalError ends the run and reaches the caller.
void MailingRun::Run()
{
    // Must precede the sending: the drafts for the other threads are copied from this message, and
    // StampMessage makes the Message-ID from its sender address.
    m_message.Sender().SetName(m_job.SenderName);
    m_message.Sender().SetAddress(m_job.SenderAddress);

    for (const auto &[p, reason] : std::as_const(m_suppressed))
        Log(QStringLiteral("     Skipped, ") + reason + QStringLiteral(": ") + p.Email);
    for (const Recipient &p : std::as_const(m_skipped))
        Log(QStringLiteral("     Skipped, sent before: ") + p.Quoted());
    // Lets go of the journal on every way out, by exception too. It is set up before Hold(true),
    // so it also acts when that call or MarkPending throws.
    struct HoldJournal
    {
        MailingJournal *journal;
        ~HoldJournal()
        {
            if (!journal)
                return;
            // An exception leaving a destructor would end the program, so a journal error is only
            // written as a warning here.
            try {
                journal->Journal().Hold(false);
            } catch (const EJournalError &e) {
                // The lock ends with the connection at the latest; nothing written is lost.
                qWarning("%s", qPrintable(e.message()));
            }
        }
    } holdJournal{m_journal};
    if (m_journal) {
        // Before the journal is held: the skips go into its events table over a connection of their own.
        SuppressionGate::RecordSkips(m_journal->Journal().Path(), m_journal->Mailing(), m_suppressed);
        // Everybody still on the list has a pending entry before the first message goes, so a run
        // that breaks off leaves a record of whom it had not reached.
        m_journal->Journal().Hold(true);
        m_journal->MarkPending(m_job.Recipients, m_anew);
    }

    // The pace for the time estimate is measured from here, so the journal's preparation does not
    // count.
    m_sinceStart.start();
    // A dry run hands every message to its own delivery; every other run goes through the pool,
    // the classic one as one connection with one message each.
    if (m_seams.Deliver)
        RunHandedOn();
    else
        RunPooled();
}

// Builds, delivers and records one message after the other in the calling thread. A Cancel takes
// effect before the next recipient; the message under way is finished and recorded.
void MailingRun::RunHandedOn()
{
    for (int i = 0; i < m_job.Recipients.size() && !m_canceled; ++i) {
        const Recipient &person = m_job.Recipients.at(i);
        m_standing.Current = i + 1;
        emit recipientStarting(m_standing, person);
        RecipientOutcome outcome;
        outcome.Index = i;
        outcome.Person = person;
        outcome.When = Now();
        // A message that cannot be built or delivered costs only this recipient: the failure
        // becomes the outcome and the loop goes on.
        try {
            BuildMessage(outcome);
            m_seams.Deliver(m_message);
            outcome.Result = RecipientOutcome::Kind::Accepted;
        } catch (const EJournalError &) {
            // Without a working journal the run could no longer record who got the mail, so this
            // error is not turned into one recipient's failure.
            throw;
        } catch (...) {
            // The exception is not passed along but picked up as the one being handled, so this
            // call has to stay inside the handler.
            TakeDeliveryOutcome(outcome, DeliveryOutcome::FromCurrentException(false, false));
        }
        emit messageProgress(100);
        Record(outcome, QString());
    }
    LogClosing();
}

// Expects all outcomes to have been through Report, because the error count is taken from
// m_standing.
void MailingRun::LogClosing()
{
    // Otherwise the last estimate would stay standing after the end.
    m_standing.MsLeft = 0;

    if (m_canceled)
        Log(QStringLiteral("  CANCELED - Mailing stopped by user"));
    if (!m_loginRefusal.isEmpty())
        Log(QStringLiteral("  STOPPED - The mail server refused the login: ") + m_loginRefusal);
    // An uncertain recipient is no success either: the run could not make sure of it.
    const int errors = m_standing.Failed + m_standing.Uncertain;
    if (errors == 0)
        Log(QStringLiteral("  OK - Operation successfull"));
    else
        Log(QStringLiteral("  ERROR - ") + QString::number(errors) + QStringLiteral(" Errors while sending mail!"));
    Log(QString());
}

// The flag alone stops RunHandedOn at its next recipient. A running pool is told directly; if
// there is none yet, RunPooled looks at the flag once it has made one.
void MailingRun::Cancel()
{
    m_canceled = true;
    if (m_pooled)
        m_pooled->Cancel();
}

// Stores the Message-ID in the outcome before checking the address, so that a recipient refused
// here has one in the report too. Returns the whole header line for the builder.
QString MailingRun::StampMessage(RecipientOutcome &outcome)
{
    const QString sender = m_message.Sender().Address();
    const QString idLine =
        m_seams.MessageId ? m_seams.MessageId(sender) : MessageStamp::messageIdHeader(sender, m_hostName);
    // Drops the header's name up to the first blank: "Message-ID: <x>" leaves "<x>".
    outcome.MessageId = idLine.section(QLatin1Char(' '), 1);
    // Said of the row, where the user can mend it, rather than as the message's missing recipient.
    if (outcome.Person.Email.trimmed().isEmpty())
        throw EMessageError(QStringLiteral("This recipient's row has no e-mail address"));
    return idLine;
}

// Stamps and builds in one go for RunHandedOn. The pooled run keeps the two apart, so that the
// building can happen in a session's thread.
void MailingRun::BuildMessage(RecipientOutcome &outcome)
{
    const QString idLine = StampMessage(outcome);
    m_builder->Build(m_message, outcome.Person, outcome.When, idLine);
}

// Turns a final delivery result into the recipient's outcome. The verdict settles accepted and
// uncertain first; the rest are told apart by the delivery result. A temporary failure that gets
// here has no further try, so it ends as refused or failed.
void MailingRun::TakeDeliveryOutcome(RecipientOutcome &outcome, const DeliveryOutcome &delivery)
{
    using MessageVerdict = DeliveryOutcome::MessageVerdict;
    outcome.Reason = delivery.Message;
    switch (delivery.Verdict()) {
    case MessageVerdict::Accepted:
        outcome.Result = RecipientOutcome::Kind::Accepted;
        outcome.Reason.clear();
        return;
    case MessageVerdict::Uncertain:
        outcome.Result = RecipientOutcome::Kind::Uncertain;
        outcome.Reason = UncertainText(delivery.Message);
        return;
    case MessageVerdict::Refused:
    case MessageVerdict::Temporary:
        break;
    }
    // Only a refusal takes over the reply codes; for a canceled or failed delivery those fields
    // stay as they were.
    if (delivery.Result == DeliveryOutcome::DeliveryResult::Canceled) {
        outcome.Result = RecipientOutcome::Kind::Canceled;
    } else if (delivery.Result == DeliveryOutcome::DeliveryResult::Refused) {
        outcome.Result = RecipientOutcome::Kind::Refused;
        outcome.ReplyCode = delivery.Reply.Code;
        outcome.EnhancedCode = delivery.Reply.EnhancedCode;
    } else {
        outcome.Result = RecipientOutcome::Kind::Failed;
    }
}

// Gives the count and then one recipient per line. An empty list still yields the sentence, with a
// count of 0.
QString MailingRun::UncertainSummary(const QList<Recipient> &uncertain)
{
    QStringList names;
    for (const Recipient &p : uncertain)
        names << p.Quoted();
    return QCoreApplication::translate("MailingRun", "%L1 %2 may have received the mail: the connection broke before the server's answer, so they "
                          "are not sent again:\n")
               .arg(names.size())
               .arg(names.size() == 1 ? QCoreApplication::translate("MailingRun", "recipient") : QCoreApplication::translate("MailingRun", "recipients"))
           + names.join(QLatin1Char('\n'));
}

QString MailingRun::UncertainText(const QString &reason)
{
    return reason + QStringLiteral(" \u2014 uncertain: the message went out, the server's answer never came; it is not sent again");
}

// Translates the job into connection settings and hooks, lets the pool run and records what it
// left untried. The hooks use m_standing and the building map without a lock, so they belong in
// the run's thread; only the password callback and a message's Build are made to be called from a
// session's thread.
void MailingRun::RunPooled()
{
    const DeliveryOptions delivery = m_job.Delivery.Bounded();
    DeliverySettings connection;
    connection.Server = m_job.Server;
    connection.DefaultPort = m_client.DefaultPort();
    connection.TimeOut = m_client.TimeOut();
    connection.TraceFile = m_client.TraceFile();
    connection.Security = m_job.Security;
    connection.Username = m_job.Username;
    connection.Connections = delivery.Connections;
    connection.MessagesPerConnection = delivery.MessagesPerConnection;
    // Only one message at a time shows how far it is.
    connection.ReportProgress = delivery.Connections == 1;
    const QString account = SmtpPasswords::AccountKey(m_job.Username, m_job.Server);
    // The sessions run in threads of their own: the password is asked in the run's thread, once
    // the first session needs it (after the server's certificate and STARTTLS were checked), and
    // handed to all of them; a new one after a refused login replaces it.
    auto password = std::make_shared<SharedPassword>();
    // Copied into the password callback below, so it remains valid for as long as a session keeps
    // the settings.
    const auto askPassword = [this](const QString &key) { return PasswordFor(key); };
    if (!m_job.Username.isEmpty()) {
        // The first session to need the password asks while holding the mutex, and the others then
        // find the answer. Across threads the question is a blocking queued call, so the run's
        // thread has to be processing events for it to be answered.
        connection.OnPassword = [this, password, askPassword](const QString &key) {
            QMutexLocker lock(&password->Mutex);
            if (!password->Known) {
                std::optional<QString> given;
                // A blocking queued call to one's own thread would wait for itself forever, so
                // there the question is put directly.
                if (QThread::currentThread() == thread())
                    given = askPassword(key);
                else
                    QMetaObject::invokeMethod(this, [&given, &askPassword, &key] { given = askPassword(key); },
                                              Qt::BlockingQueuedConnection);
                // A missing password is kept as well, so a declined question is not repeated by
                // each session.
                password->Value = given;
                password->Known = true;
            }
            return password->Value;
        };
    }

    // Each recipient's outcome as it was built: its time and Message-ID, until it is final.
    std::unordered_map<int, RecipientOutcome> building;
    PooledDeliveryHooks hooks;
    hooks.Steady = m_seams.Steady;
    hooks.Wait = m_seams.Wait;
    hooks.GoOnAfterFailures = m_seams.GoOnAfterFailures;
    // With servers of their own in the job, this may already ask for their passwords, before any
    // session starts.
    const QList<FleetServer> fleet = FleetOf(connection);
    // Each session builds its messages in its own thread. A test's boundary generator draws the
    // boundaries in the recipients' order: then each message is built here as its turn comes.
    const bool inOrder = bool(m_message.BoundaryGenerator());
    // Counts the sessions that may build at the same time. Two servers with one connection each
    // make 2 sessions, and so 3 drafts with the one added below.
    int sessions = 0;
    for (const FleetServer &server : fleet)
        sessions += std::clamp(server.Settings.Connections, 1, DeliveryPool::MaxConnections);
    // One more for this thread, which builds ahead while a single connection is busy.
    auto drafts = std::make_shared<MessageDrafts>(m_message, inOrder ? 1 : sessions + 1);
    // Splits a message in two: time and Message-ID are fixed here, in the order the pool asks,
    // while the costly text is left to Build. Build captures copies of the person, time and header
    // line, because the map entry may be gone when it runs. An exception from StampMessage leaves
    // the entry in the map for Done to find.
    hooks.Prepare = [this, &building, drafts, inOrder](int index) {
        // Creates the entry if there is none. A message that was returned and is prepared again
        // gets a new time and Message-ID.
        RecipientOutcome &outcome = building[index];
        outcome.Index = index;
        outcome.Person = m_job.Recipients.at(index);
        outcome.When = Now();
        const QString idLine = StampMessage(outcome);
        PreparedMessage prepared;
        prepared.Build = [builder = m_builder.get(), drafts, person = outcome.Person, when = outcome.When,
                          idLine](PreparedMessage &message) {
            // The builder is shared by all threads at once; the draft is the part that belongs to
            // this build alone.
            const MessageDrafts::Lease draft(*drafts);
            builder->Build(*draft, person, when, idLine);
            draft->Validate();
            message.Envelope = SmtpClient::MessageEnvelope::Of(*draft);
            // Room for about what this thread's last message took: the text grows in one step
            // instead of a few dozen.
            thread_local qsizetype lastSize = 0;
            // After a text of 80000 bytes this reserves 80000 + 10000 + 1024 = 91024. A thread's
            // first message starts with 1024.
            message.Text.reserve(lastSize + lastSize / 8 + 1024);
            QBuffer text(&message.Text);
            text.open(QIODevice::WriteOnly);
            draft->WriteToStream(text);
            lastSize = message.Text.size();
        };
        // Builds at once and leaves Build empty, so that a session does not build the message a
        // second time and draw further boundaries.
        if (inOrder)
            std::exchange(prepared.Build, nullptr)(prepared);
        return prepared;
    };
    // With one connection the bar shows the message under way; with several, 0 when one
    // starts and 100 when one is done.
    const bool oneAtATime = delivery.Connections == 1;
    // Person, Message-ID and time come from the map, so the journal entry matches the message as
    // it was built.
    hooks.Sending = [this, &building](int index) {
        // Once this is kept the session may send the text: a crash from here on leaves it uncertain.
        if (m_journal)
            m_journal->MarkSending(building[index].Person, building[index].MessageId, building[index].When);
    };
    // Dropping the entry makes Done treat the recipient as not built if the run ends before
    // another try.
    hooks.Returned = [this, &building](int index) {
        if (m_journal)
            m_journal->MarkReturned(building[index].Person);
        building.erase(index);
    };
    hooks.Starting = [this](int index) {
        m_standing.Current = index + 1;
        m_standing.Waiting = MailingStanding::Wait::None;
        emit recipientStarting(m_standing, m_job.Recipients.at(index));
        emit messageProgress(0);
    };
    // With several connections this hook stays unset, since the percentages of different messages
    // would mix in one bar.
    if (oneAtATime)
        hooks.Progress = [this](int, int percent) { emit messageProgress(percent); };
    const int retries = delivery.Retries;
    // A retry is only logged, not counted: the recipient has no outcome until Done.
    hooks.Retrying = [this, &building, retries](int index, const DeliveryOutcome &delivery, int retry, qint64 delayMs) {
        // Person and text are captured now, because the log line may be written later, when the
        // entry in building is gone.
        const auto log = [this, person = building[index].Person, line = RetryText(delivery.Message, retry, retries, delayMs)] {
            Log(QStringLiteral("     Error sending: ") + person.Quoted());
            Log(ReasonLine(line));
        };
        // In its place among the outcomes that wait for the journal.
        if (m_journal)
            m_unreported.push_back(log);
        else
            log();
    };
    // One more login only with a password the user gives anew; a second refusal, or a stored
    // password refused, stops the run before the account gets locked.
    bool loginAskedAgain = false;
    // Keeps the answer to the single question, so that other sessions refused with the old
    // password may log in again without a further one.
    bool newPassword = false;
    std::unordered_set<int> loggedInAgain;
    // If message 0 is refused, the user is asked, and a new password lets it try once more. If
    // message 1 is then refused with the old password, it tries again without a question. Should
    // message 0 be refused a second time, the answer is False and Done stops the run.
    hooks.LoginAgain = [&, account](int index, const DeliveryOutcome &) {
        if (!m_seams.PasswordAgain || !m_loginRefusal.isEmpty() || loggedInAgain.count(index))
            return false;
        if (!loginAskedAgain) {
            loginAskedAgain = true;
            newPassword = m_seams.PasswordAgain(account);
            if (newPassword) {
                QMutexLocker lock(&password->Mutex);
                // The next login fetches the password anew instead of reusing the refused one.
                password->Known = false;
            }
        }
        // Cancel may have come while the question was open.
        if (!newPassword || m_canceled)
            return false;
        loggedInAgain.insert(index);
        return true;
    };
    // Many small journal changes are written as one: the "sending" entries before their
    // messages go to a connection, the outcomes before the run tells of them.
    hooks.Commit = [this] {
        if (m_journal)
            m_journal->Journal().Commit();
    };
    // Lets the pool decide when waiting outcomes are committed and told.
    hooks.Report = [this] { CommitAndReport(); };
    hooks.Done = [this, &building](int index, const DeliveryOutcome &delivery) {
        RecipientOutcome outcome;
        // There is no entry when the recipient was never prepared or the message was returned; the
        // outcome then has no Message-ID and takes the present time.
        const auto built = building.find(index);
        if (built != building.end()) {
            outcome = std::move(built->second);
            building.erase(built);
        }
        outcome.Index = index;
        outcome.Person = m_job.Recipients.at(index);
        if (!outcome.When.isValid())
            outcome.When = Now();
        TakeDeliveryOutcome(outcome, delivery);
        // The server is named only when the job lists several to choose from, so Report adds no
        // "through" line for the usual single one.
        if (!m_job.Servers.isEmpty())
            outcome.Server = delivery.Server;
        emit messageProgress(100);
        if (!m_loginRefusal.isEmpty() && outcome.Result == RecipientOutcome::Kind::Canceled) {
            // Stopped by the refused login, not by the user.
            outcome.Result = RecipientOutcome::Kind::NotTried;
            outcome.Reason = m_loginRefusal;
        }
        Record(outcome, delivery.EndOfDataReply);
        // Comes after Record, so the recipient whose login was refused keeps its own reason, and
        // canceled outcomes that follow become not tried. The first refusal is the one kept.
        if (delivery.LoginRefused && m_loginRefusal.isEmpty()) {
            // A refused login stops the run before the account gets locked.
            m_loginRefusal = delivery.Reply.Text().isEmpty() ? delivery.Message : delivery.Reply.Text();
            if (m_pooled)
                m_pooled->Cancel();
        }
    };
    hooks.RateLimitWait = [this](qint64 msLeft) {
        emit waitingForRateLimit(msLeft);
        Wait(MailingStanding::Wait::RateLimit, msLeft);
    };
    hooks.RetryWait = [this](qint64 msLeft) { Wait(MailingStanding::Wait::Retry, msLeft); };

    // One message at a time over one connection per message reports each outcome before the
    // next recipient starts: its journal changes are not grouped.
    const bool oneByOne = delivery.Connections == 1 && delivery.MessagesPerConnection == 1 && m_job.Servers.isEmpty();
    // From here on Record queues its reports instead of making them, until CommitAndReport runs.
    if (m_journal && !oneByOne)
        m_journal->Journal().SetGrouped(true);
    // Declared ahead of the pool, so it runs after the pool is destroyed. After a normal end
    // m_unreported is empty already; after a failure the reports still waiting are dropped, as
    // their changes may not have been committed.
    const auto ungroup = qScopeGuard([this] {
        m_unreported.clear();
        if (!m_journal)
            return;
        try {
            m_journal->Journal().SetGrouped(false);
        } catch (const EJournalError &e) {
            // Only reached while a failure leaves the run; that one is the one reported.
            qWarning("%s", qPrintable(e.message()));
        }
    });
    // The hooks refer to locals such as building and loggedInAgain. Those are declared earlier and
    // therefore outlive the pool.
    PooledDelivery pooled(delivery, fleet, std::move(hooks));
    connect(&pooled, &PooledDelivery::serverSetAside, this, [this](const QString &server, qint64 pauseMs, const QString &reason) {
        const auto log = [this, server, pauseMs, reason] {
            Log(QStringLiteral("     Server set aside for %1 s: %2").arg((pauseMs + 999) / 1000).arg(server));
            Log(ReasonLine(reason));
        };
        // In its place among the outcomes that wait for the journal.
        if (m_journal)
            m_unreported.push_back(log);
        else
            log();
    });
    m_pooled = &pooled;
    // Declared after the pool, so the pointer is cleared before the pool goes and Cancel cannot
    // reach a destroyed one.
    const auto release = qScopeGuard([this] { m_pooled = nullptr; });
    // A Cancel that came before m_pooled was set has only left the flag.
    if (m_canceled)
        pooled.Cancel();
    pooled.Run(int(m_job.Recipients.size()));
    // After a refused login, those never begun get an outcome of their own, with the refusal as
    // its reason. After a user's cancel they get none, and ClosingText works out their number.
    if (!m_loginRefusal.isEmpty()) {
        for (const int index : pooled.Untried()) {
            RecipientOutcome notTried;
            notTried.Index = index;
            notTried.Person = m_job.Recipients.at(index);
            notTried.Result = RecipientOutcome::Kind::NotTried;
            notTried.Reason = m_loginRefusal;
            notTried.When = Now();
            Record(notTried, QString());
        }
    } else {
        // A No to the question after failures in a row ends the run as Cancel does.
        m_canceled = m_canceled || pooled.Canceled();
    }
    // Has to come before LogClosing: outcomes still waiting are not in the counts until they are
    // reported.
    CommitAndReport();
    LogClosing();
}

// The run's own seam goes before the client's handler. No value means that nobody can be asked or
// that no password was given.
std::optional<QString> MailingRun::PasswordFor(const QString &account) const
{
    if (m_seams.Password)
        return m_seams.Password(account);
    if (m_client.OnPassword)
        return m_client.OnPassword(account);
    return std::nullopt;
}

// Without servers in the job the main connection is the whole fleet, with weight 1.
QList<FleetServer> MailingRun::FleetOf(const DeliverySettings &main) const
{
    if (m_job.Servers.isEmpty())
        return {FleetServer{main, 1}};
    QList<FleetServer> fleet;
    for (const SubmissionServer &server : m_job.Servers) {
        // Starts as a copy of the main connection, so whatever the server's entry leaves open,
        // such as time-out or trace file, is taken from there.
        FleetServer member{main, server.Weight};
        member.Settings.Server = server.Server;
        member.Settings.Security = server.Security.value_or(main.Security);
        member.Settings.Username = server.Username.isEmpty() ? main.Username : server.Username;
        // A count of 0 leaves the main connection's number in place.
        if (server.Connections > 0)
            member.Settings.Connections = server.Connections;
        // Without anyone to ask, the password callback copied from the main connection stays.
        // Otherwise the answer is captured by value, and sessions need not come back to the run's
        // thread for it.
        if (!member.Settings.Username.isEmpty() && (m_seams.Password || m_client.OnPassword)) {
            // Each server's password from the secret store, asked here once as for the main one.
            const std::optional<QString> password =
                PasswordFor(SmtpPasswords::AccountKey(member.Settings.Username, member.Settings.Server));
            member.Settings.OnPassword = [password](const QString &) { return password; };
        }
        fleet << member;
    }
    return fleet;
}

// Picks the unit from the rounded-up seconds: 45000 ms reads "45 s", 90000 ms "2 min", 3600000 ms
// "1 h". From an hour on, only full hours are shown as such, so 5400000 ms reads "90 min".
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
    return QCoreApplication::translate("MailingRun", "Waiting for the rate limit: next message in %L1 s").arg((msLeft + 999) / 1000);
}

// The journal comes first, so a journal error keeps the outcome from being reported as if it were
// recorded. The server's reply is passed on only for an accepted message.
void MailingRun::Record(const RecipientOutcome &outcome, const QString &endOfDataReply)
{
    if (m_journal)
        m_journal->MarkOutcome(outcome, outcome.Result == RecipientOutcome::Kind::Accepted ? endOfDataReply : QString());
    // The outcome is copied into the waiting report, since the caller's goes out of scope before
    // it runs.
    if (m_journal && m_journal->Journal().Grouped())
        m_unreported.push_back([this, outcome] { Report(outcome); });
    else
        Report(outcome);
}

// If the commit throws, none of the waiting outcomes is told. Reports run in the order in which
// they were queued, together with the retry and server lines between them.
void MailingRun::CommitAndReport()
{
    if (m_journal)
        m_journal->Journal().Commit();
    // A report may log, and a failing log escapes: what follows it stays unreported.
    std::vector<std::function<void()>> waiting = std::exchange(m_unreported, {});
    if (waiting.empty())
        return;
    // Without this seam each line goes to the log as it comes; with it, the batch is put between a
    // hold and its release.
    if (!m_seams.HoldLog) {
        for (const auto &report : waiting)
            report();
        return;
    }
    m_seams.HoldLog(true);
    try {
        for (const auto &report : waiting)
            report();
    } catch (...) {
        // The lines logged before the failure still go; the failure is the one reported.
        try {
            m_seams.HoldLog(false);
        } catch (const Exception &e) {
            qWarning("%s", qPrintable(e.message()));
        }
        // Goes on with the report's own exception, not the one from letting go of the log.
        throw;
    }
    m_seams.HoldLog(false);
}

// Here the counts in m_standing grow, once for each outcome. While the journal groups, they
// therefore lag behind what has been recorded.
void MailingRun::Report(const RecipientOutcome &outcome)
{
    m_standing.Waiting = MailingStanding::Wait::None;
    switch (outcome.Result) {
    case RecipientOutcome::Kind::Accepted:
        ++m_standing.Sent;
        Log(QStringLiteral("     Sent to: ") + outcome.Person.Quoted());
        if (!outcome.Server.isEmpty())
            Log(ReasonLine(QStringLiteral("through ") + outcome.Server));
        WriteBackAccepted(outcome);
        break;
    case RecipientOutcome::Kind::Refused:
    case RecipientOutcome::Kind::Failed:
    case RecipientOutcome::Kind::Canceled:
        ++m_standing.Failed;
        Log(QStringLiteral("     Error sending: ") + outcome.Person.Quoted());
        Log(ReasonLine(outcome.Reason));
        if (!outcome.Server.isEmpty())
            Log(ReasonLine(QStringLiteral("through ") + outcome.Server));
        break;
    case RecipientOutcome::Kind::Uncertain:
        // The reason line says that it is uncertain.
        ++m_standing.Uncertain;
        // Kept by name besides the count, because these people are to be listed after the run.
        m_uncertain.append(outcome.Person);
        Log(QStringLiteral("     Error sending: ") + outcome.Person.Quoted());
        Log(ReasonLine(outcome.Reason));
        break;
    case RecipientOutcome::Kind::NotTried:
        // Counted both as failed and as not tried; ClosingText takes them out of the failed again.
        // The reason is not logged here, since it is the refused login that LogClosing names once
        // for all.
        ++m_standing.Failed;
        ++m_notTried;
        Log(QStringLiteral("     Not sent: ") + outcome.Person.Quoted());
        break;
    }
    // Before the signal, so that its receivers get the new estimate along with the new counts.
    UpdateEstimate();
    emit recipientDone(outcome, m_standing);
}

// The mail is out by now, so a failed write-back is only logged: the recipient stays counted as
// sent and the run goes on.
void MailingRun::WriteBackAccepted(const RecipientOutcome &outcome)
{
    if (!m_seams.WriteBack)
        return;
    try {
        m_seams.WriteBack(outcome.When, outcome.Person.Email);
    } catch (const Exception &e) {
        Log(QStringLiteral("     Write-back failed: ") + e.message());
    }
}

// Projects the average pace so far onto the rest: 20 of 100 done after 60000 ms gives 60000 * 80 /
// 20 = 240000 ms. It stays at -1 until the first outcome, which also avoids dividing by zero.
void MailingRun::UpdateEstimate()
{
    const qint64 done = m_standing.Done();
    qint64 left = -1;
    if (done > 0 && m_sinceStart.isValid())
        left = m_sinceStart.elapsed() * (m_standing.Total - done) / done;
    // The pace so far says little while the rate limit or a retry holds the rest back.
    const qint64 least = m_pooled ? m_pooled->LeastMsLeft() : 0;
    // The longer of the two counts: a projection of 2000 ms with at least 5000 ms of waiting gives
    // 5000. When neither is known, MsLeft keeps its former value.
    if (least > 0 || left >= 0)
        m_standing.MsLeft = std::max(left, least);
}

// Puts the wait into the standing for WaitText and signals it. The state lasts until the next
// message starts or an outcome is reported, both of which set it back to None.
void MailingRun::Wait(MailingStanding::Wait kind, qint64 ms)
{
    m_standing.Waiting = kind;
    m_standing.WaitMs = ms;
    UpdateEstimate();
    emit waiting(m_standing);
}
