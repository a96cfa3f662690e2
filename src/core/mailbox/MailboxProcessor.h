#pragma once

#include "core/settings/AudienceSettings.h"
#include "core/audience/SuppressionList.h"
#include "core/mailbox/IncomingReport.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class ImapMailbox;
class JournalEvents;
class SendJournal;


// What the processing of the bounce mailbox is given besides the mailbox and the stores.
struct MailboxRules
{
    SuppressionSettings Suppression;
    // The local part of the List-Unsubscribe mailto: address before its "+", e.g. "unsubscribe";
    // empty: no unsubscribe address is known.
    QString UnsubscribeBase;
    // The local part of the bounce address, e.g. "bounce"; empty: none.
    QString BounceBase;
    // The secret of the recipients' tokens; empty: no token verifies.
    QByteArray TokenSecret;
    // Where handled messages go; empty: they stay, flagged.
    QString ProcessedFolder;
    // Larger messages are left as they are, with a log line.
    qint64 MaxMessageBytes = 10 * 1024 * 1024;
};

struct MailboxSeams
{
    std::function<void(const QString &line)> Log;
    // Run for each suppressing event (see SuppressionSettings::WriteBack); what it throws is logged.
    std::function<void(const QString &address, const QString &reason, const QDateTime &when)> WriteBack;
    std::function<QDateTime()> Clock;
};

// Reads the messages of the bounce mailbox not yet processed and acts on each: a delivery status
// notification suppresses a hard bounce at once and counts soft bounces, a complaint and a
// verified unsubscribe request suppress, and the journal gets the event beside the recipient's
// delivery. Handled messages are flagged and, when a folder is named, moved there; anything
// else is left for a person, unread if it was unread. Nothing is deleted, and a message seen
// before is never counted again.
class MailboxProcessor
{
public:
    // The keyword that marks a handled message in the mailbox.
    static QString ProcessedKeyword() { return QStringLiteral("$LettroviaProcessed"); }

    struct Totals
    {
        int Read = 0;
        int HardBounces = 0;
        int SoftBounces = 0;
        int Complaints = 0;
        int Unsubscribes = 0;
        int LeftForPerson = 0;
        int Problems = 0;
        // A failure of the mailbox itself (connection, login, a fetch broken off): processing stopped.
        QString Stopped;
    };

    MailboxProcessor(ImapMailbox &mailbox, SuppressionList &suppression, JournalEvents &events, SendJournal &journal,
                     MailboxRules rules, MailboxSeams seams);

    // Processes the mailbox once. Failures of single messages are logged and counted.
    Totals Run();
    // Acts on one message as Run does; true when it was a report or request that was handled.
    bool Handle(const QByteArray &message, Totals &totals);

    // "12 messages read: 3 hard bounces, 4 soft bounces, 1 complaint, 2 unsubscribed, 2 left for a person".
    static QString SummaryText(const Totals &totals);
    // SummaryText for the window's status line, in the user's language and digits (SummaryText
    // stays English: it goes to the log file and to standard output).
    static QString StatusText(const Totals &totals);

private:
    struct Recipient
    {
        qint64 Mailing = 0;
        QString Address;
    };
    // The recipient a token names, when it verifies.
    std::optional<Recipient> ByToken(const QString &token);
    // The first token behind base+ among the addresses; empty when none.
    static QString TokenAmong(const QStringList &addresses, const QString &base);
    bool HandleDeliveryStatus(const IncomingReport &report, Totals &totals);
    bool HandleComplaint(const IncomingReport &report, Totals &totals);
    bool HandleUnsubscribe(const IncomingReport &report, Totals &totals);
    // Suppresses with the journal event and the write-back.
    void Suppress(const Recipient &recipient, SuppressionReason reason, const IncomingReport &report);
    void Log(const QString &line) const;
    QDateTime Now() const;

    ImapMailbox &m_mailbox;
    SuppressionList &m_suppression;
    JournalEvents &m_events;
    SendJournal &m_journal;
    MailboxRules m_rules;
    MailboxSeams m_seams;
    // Per mailing: token -> address, made once.
    QHash<qint64, QHash<QString, QString>> m_tokens;
};
