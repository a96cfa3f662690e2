#pragma once

#include "core/letter/LocalClock.h"
#include "core/settings/Settings.h"
#include "core/recipients/RecipientStore.h"
#include "core/mail/RelatedPart.h"
#include "core/smtp/SmtpSecurity.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct FleetServer;
struct DeliverySettings;
class MailingJournal;
class RecipientMessage;
class PooledDelivery;
class MailMessage;
class SmtpClient;
struct DeliveryOutcome;

// What one mailing run sends: the recipients (a copy that shares the rows until one side changes
// them), the texts, the attachment, the sender and the mail server.
struct MailingJob
{
    RecipientStore Recipients;
    QString Subject;
    // The plain mail text with its placeholders.
    QString MailText;
    // The same text as HTML (from a formatted mail text), placeholders left in, and the pictures
    // it refers to by cid:. Empty: the messages carry the plain text alone.
    QString MailHtml;
    QList<RelatedPart> MailPictures;
    // Empty: no attachment.
    QString Attachment;
    // The statement that chose the recipients; only logged.
    QString Query;
    QString SenderName;
    QString SenderAddress;
    // "host" or "host:port".
    QString Server;
    SmtpSecurity Security = SmtpSecurity::None;
    QString Username;
    // The column whose value names the recipient's own attachment; empty: none.
    QString AttachmentColumn;
    // The only folder personal attachments are taken from; empty: none are sent.
    QString AttachmentFolder;
    // The largest personal attachment in bytes.
    qint64 AttachmentLimit = qint64(MailSettings::DefaultAttachmentMaxMB) * 1024 * 1024;
    // The List-Unsubscribe addresses with placeholders; empty: no such header.
    QString ListUnsubscribe;
    // Connections, rate limit and retries; the classic values send through the client itself.
    DeliveryOptions Delivery;

    // True when the letter gives a reader nothing: its plain text is blank and it has no picture.
    bool EmptyText() const;
    // The secret of the recipients' tokens (%%TOKEN%%, the bounce address); empty: no tokens.
    QByteArray TokenSecret;
    // The mailing the tokens name: its number in the send journal (set by MailingRun::SetJournal).
    qint64 TokenMailing = 0;
    // The envelope sender; with a token secret its local part gets "+TOKEN". Empty: the sender.
    QString BounceAddress;
    // DKIM signing; empty: unsigned messages.
    DkimSettings Dkim;
    // The submission servers the messages are spread over; empty: Server alone.
    QList<SubmissionServer> Servers;
};

// What the run needs from outside, so that a test can fix the clock, the Message-IDs and the log.
struct MailingRunSeams
{
    // Takes each log line; may throw (a log file that fails stops the run).
    std::function<void(const QString &line)> Log;
    // Called with true before the run logs a round of outcomes and with false after it (may
    // throw as Log does): the lines may be written together. Unset: each goes as it comes.
    std::function<void(bool held)> HoldLog;
    // The wall clock: placeholders, Date header and the log's opening stamp. Default: local time.
    std::function<QDateTime()> Clock;
    // The "Message-ID: <...>" header line of the next message. Default: MessageStamp's.
    std::function<QString(const QString &senderAddress)> MessageId;
    // Gives the login's password for an account, in the run's thread. Unset: the client's OnPassword.
    std::function<std::optional<QString>(const QString &account)> Password;
    // Called after the server refused the login: true when a new password was given and the
    // login may be tried once more. Unset: a refused login stops the run.
    std::function<bool(const QString &account)> PasswordAgain;
    // The write-back after each accepted recipient (see WriteBack); what it throws is logged
    // and stops nothing. Unset: none.
    std::function<void(const QDateTime &when, const QString &address)> WriteBack;
    // Hands the finished message on instead of the SMTP client's Send (a dry run writes it to a
    // file); throws as Send does. Unset: the client sends it.
    std::function<void(MailMessage &message)> Deliver;
    // The pooled delivery's steady clock in milliseconds (rate limit, retries). Default: a monotonic timer.
    std::function<qint64()> Steady;
    // Waits up to ms on that clock, may return early. Default: the event loop.
    std::function<void(qint64 ms)> Wait;
    // Asked after DeliveryOptions::PauseAfterFailures failures in a row: true goes on, false
    // ends the run as Cancel does. Unset: the run goes on.
    std::function<bool(int failuresInRow)> GoOnAfterFailures;
};

// How one recipient's mail ended.
struct RecipientOutcome
{
    // Canceled: the send was interrupted by Cancel; NotTried: the run stopped before it;
    // Uncertain: the end of data went out and the server's verdict never came (see UncertainText).
    enum class Kind { Accepted, Refused, Failed, Canceled, NotTried, Uncertain };

    int Index = 0; // from 0, in the run's recipient order
    Recipient Person;
    Kind Result = Kind::Failed;
    // A refusal's reply code and enhanced code (0 and empty otherwise).
    int ReplyCode = 0;
    QString EnhancedCode;
    // The server's reply line or the transport error; empty when accepted.
    QString Reason;
    QDateTime When;
    // The Message-ID the message carried (with its angle brackets).
    QString MessageId;
    // The submission server that took or refused it, when the run has several; else empty.
    QString Server;
};

// Where a run stands, after each recipient and before the next.
struct MailingStanding
{
    int Current = 0; // 1-based number of the recipient being sent (or last sent); 0 before the first
    int Total = 0;
    int Sent = 0;
    int Failed = 0;
    // Perhaps delivered: neither sent nor failed, and never sent again.
    int Uncertain = 0;
    // Estimated milliseconds left from the rate so far, never less than the rate limit and the
    // retries due still need; -1 until that is known.
    qint64 MsLeft = -1;
    // What the run waits for before its next message, and for how long.
    enum class Wait { None, RateLimit, Retry };
    Wait Waiting = Wait::None;
    qint64 WaitMs = 0;

    // The recipients with an outcome.
    int Done() const { return Sent + Failed + Uncertain; }
    // "Recipient 3 of 12".
    QString RecipientText() const;
    // "Sent: 2   Failed: 0", and "   Uncertain: 1" when there are such.
    QString CountsText() const;
    // "12 sent, 0 failed", and ", 1 uncertain" when there are such, in the user's language and
    // digits (MailingRun::SummaryText stays English for the scripts that read standard output).
    QString OutcomeText() const;
    // "Time left: 1:05" (h:mm:ss beyond an hour); "Time left: estimating ..." before a rate is known.
    QString TimeLeftText() const;
    // "Waiting for the rate limit: next message in 12 s", "Waiting to try again: next attempt in
    // 40 s"; empty while messages go.
    QString WaitText() const;
};

// One mailing run: one personalised message per recipient through the given SMTP client, with
// the log lines of the activity log. Display-free; the window wires its signals.
class MailingRun : public QObject
{
    Q_OBJECT

public:
    // client sends message (both outlive the run); the run fills message anew per recipient.
    MailingRun(MailingJob job, SmtpClient &client, MailMessage &message, MailingRunSeams seams);
    ~MailingRun() override;

    // Keeps the run's steps in the journal (which outlives the run). With skipSentBefore the
    // recipients the journal has as accepted or uncertain are left out, each with a log line (the
    // run continues the latest one); without it the run sends to all of them anew.
    // Call before Prepare; Standing().Total counts the recipients that remain.
    void SetJournal(MailingJournal *journal, bool skipSentBefore);
    // The recipients left out by SetJournal.
    const QList<Recipient> &Skipped() const { return m_skipped; }
    // Leaves out the recipients whose address key (SendJournal::AddressKey) has a reason, each
    // with the log line "Skipped, <reason>: <address>". Call before Prepare.
    void SetSuppressed(const QHash<QString, QString> &reasonByKey);
    // The recipients left out by SetSuppressed, each with its reason.
    const QList<QPair<Recipient, QString>> &Suppressed() const { return m_suppressed; }

    // Logs the opening lines and checks the attachment and the signing key; false (with the log
    // line) when the attachment is missing or no signature can be made, in which case nothing is sent.
    bool Prepare();
    // Why Prepare refused a signed run (the signer's reason); empty otherwise.
    const QString &SigningError() const { return m_signingError; }
    // Sends to every recipient until done, cancelled or stopped by a refused login. Failures of
    // single recipients are outcomes; a failing log sink escapes.
    void Run();
    // Stops after the current recipient and interrupts its send (a stalled one too).
    void Cancel();

    bool Canceled() const { return m_canceled; }
    // Set when a refused login stopped the run: the server's reply line.
    const QString &LoginRefusal() const { return m_loginRefusal; }
    const MailingStanding &Standing() const { return m_standing; }
    // The recipients left uncertain, in the order their outcomes came. Every other outcome goes
    // to the journal and the counters as it happens and is not kept.
    const QList<Recipient> &Uncertain() const { return m_uncertain; }
    // "12 sent, 0 failed", and ", 1 uncertain" when there are such.
    QString SummaryText() const;
    // The box at the end of a run that did not reach everybody: "Mailing stopped: 1 message
    // sent, 2 failed, 9 not tried." when it was stopped, else "Mailing done: 10 messages sent,
    // 2 failed."; empty when every message was accepted.
    QString ClosingText() const;
    static QString ClosingText(int sent, int failed, int notTried, bool stopped, int uncertain = 0);

    // "###### <short date> <long time> ######" in the system locale.
    static QString OpeningStamp(const QDateTime &now);
    // "Start mailing?\n1,234 recipients through mail.example.org:587".
    // With suppressed > 0 a third line: "2 suppressed addresses skipped".
    static QString ConfirmationText(int recipients, const QString &server, SmtpSecurity security, int suppressed = 0);
    // Why no mail of a job without a sender address can go out, and where the window sets one.
    static QString NoSenderText();
    // The indented line with the reason behind an "Error sending" line.
    static QString ReasonLine(const QString &reason) { return QStringLiteral("          ") + reason; }
    // The reason of an uncertain recipient: what broke, and that the message is not sent again.
    static QString UncertainText(const QString &reason);
    // "2 recipients may have received the mail ...", naming them.
    static QString UncertainSummary(const QList<Recipient> &uncertain);
    // "451 4.7.1 Try again later — retry 2 of 3 in 4 min".
    static QString RetryText(const QString &reason, int retry, int retries, qint64 delayMs);
    // "Waiting for the rate limit: next message in 12 s".
    static QString RateLimitWaitText(qint64 msLeft);

signals:
    // Before recipient n (Standing().Current) is sent.
    void recipientStarting(const MailingStanding &standing, const Recipient &person);
    // The current message's share sent, 0..100.
    void messageProgress(int percent);
    void recipientDone(const RecipientOutcome &outcome, const MailingStanding &standing);
    // The pooled delivery holds the next message back for the rate limit (RateLimitWaitText).
    void waitingForRateLimit(qint64 msLeft);
    // The run waits (Standing().Waiting) for the rate limit or a retry; sent about once a second
    // while the wait counts down, with the time left.
    void waiting(const MailingStanding &standing);

private:
    // The login's password for account, from Seams.Password or else the client.
    std::optional<QString> PasswordFor(const QString &account) const;
    // Hands every message to Seams.Deliver, one after the other.
    void RunHandedOn();
    // Fills the message for the recipient of outcome (text, headers, Date, Message-ID) and
    // notes its Message-ID there.
    void BuildMessage(RecipientOutcome &outcome);
    // The Message-ID line of outcome's message, its id noted in outcome; EMessageError for a
    // row without an address.
    QString StampMessage(RecipientOutcome &outcome);
    // The recipient's outcome from the delivery's, its verdict deciding the kind.
    static void TakeDeliveryOutcome(RecipientOutcome &outcome, const DeliveryOutcome &delivery);
    // The recipients through PooledDelivery, as Delivery asks.
    void RunPooled();
    // The servers of the pooled run: Servers, each with what it does not set taken from main; main alone without them.
    QList<FleetServer> FleetOf(const DeliverySettings &main) const;
    // The run's last log lines.
    void LogClosing();
    void Log(const QString &line) const;
    QDateTime Now() const;
    // Counts, journals, logs and reports the final outcome of a recipient.
    void Record(const RecipientOutcome &outcome, const QString &endOfDataReply);
    // Record's log lines, counts and signal: at once, or after the next commit of grouped journal changes.
    void Report(const RecipientOutcome &outcome);
    // Commits the grouped journal changes, then reports what waited for them, in order.
    void CommitAndReport();
    void WriteBackAccepted(const RecipientOutcome &outcome);
    void UpdateEstimate();
    void Wait(MailingStanding::Wait kind, qint64 ms);

    MailingJob m_job;
    // The default clock: local time without a look at the zone file per reading.
    mutable LocalClock m_clock;
    std::unique_ptr<RecipientMessage> m_builder;
    SmtpClient &m_client;
    MailMessage &m_message;
    MailingRunSeams m_seams;
    QString m_hostName;
    bool m_canceled = false;
    QString m_loginRefusal;
    QString m_signingError;
    MailingStanding m_standing;
    QList<Recipient> m_uncertain;
    // Recipients with the outcome NotTried.
    int m_notTried = 0;
    QElapsedTimer m_sinceStart;
    MailingJournal *m_journal = nullptr;
    QList<Recipient> m_skipped;
    // Set when the run goes to all its recipients again, whatever they had before.
    bool m_anew = false;
    QList<QPair<Recipient, QString>> m_suppressed;
    // Set while RunPooled runs.
    PooledDelivery *m_pooled = nullptr;
    // What waits for the journal's next commit before the run tells of it (grouped changes).
    std::vector<std::function<void()>> m_unreported;
};
