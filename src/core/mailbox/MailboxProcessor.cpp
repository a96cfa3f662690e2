/*
 * Works through the bounce mailbox and turns each new message into journal events and
 * suppressions. Run lists the folder, skips what is flagged or too large, fetches the rest and
 * passes the bytes to Handle, which parses them and picks the handler for a bounce, a complaint or
 * an unsubscribe request. The handlers find the recipient by a token in an address or by the
 * latest mailing to the address, record the event and suppress where due. Handle's result decides
 * whether Run flags and files the message or leaves it for a person. The outcome is stored under a
 * hash of the content, which keeps a message from being counted twice even when its flag is lost.
 */
#include "core/mailbox/MailboxProcessor.h"

#include "core/journal/JournalEvents.h"
#include "core/audience/RecipientToken.h"
#include "core/journal/SendJournal.h"
#include "core/mailbox/ImapMailbox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocale>

namespace {

QString described(const IncomingReport &report)
{
    // Only for log lines, so that a person can find the message again by its Message-ID.
    return report.MessageId.isEmpty() ? QStringLiteral("(no Message-ID)") : QLatin1Char('<') + report.MessageId + QLatin1Char('>');
}

bool sentToBase(const QStringList &addresses, const QString &base)
{
    if (base.isEmpty())
        return false;
    for (const QString &address : addresses) {
        const QString local = address.section(QLatin1Char('@'), 0, -2).section(QLatin1Char('+'), 0, 0);
        if (local.compare(base, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The mailbox and the stores are kept by reference and must outlive this object; the rules and
// seams are its own.
MailboxProcessor::MailboxProcessor(ImapMailbox &mailbox, SuppressionList &suppression, JournalEvents &events,
                                   SendJournal &journal, MailboxRules rules, MailboxSeams seams)
    : m_mailbox(mailbox), m_suppression(suppression), m_events(events), m_journal(journal), m_rules(std::move(rules)),
      m_seams(std::move(seams))
{
}

void MailboxProcessor::Log(const QString &line) const
{
    if (m_seams.Log)
        m_seams.Log(line);
}

QDateTime MailboxProcessor::Now() const
{
    // Without a clock seam the system's local time is used. All times recorded here come through
    // this method, so a given clock governs them all.
    return m_seams.Clock ? m_seams.Clock() : QDateTime::currentDateTime();
}

QString MailboxProcessor::SummaryText(const Totals &t)
{
    // Chooses the word by number: 1 gives "1 message", 0 and 12 give "0 messages" and "12
    // messages".
    const auto count = [](int n, const char *one, const char *many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // The first arg call fills %1 to %4 in one step, and the two after it fill %5 and %6 in turn.
    // Problems and Stopped do not appear in the text.
    return QStringLiteral("%1 read: %2, %3, %4, %5 unsubscribed, %6 left for a person")
        .arg(count(t.Read, "message", "messages"), count(t.HardBounces, "hard bounce", "hard bounces"),
             count(t.SoftBounces, "soft bounce", "soft bounces"), count(t.Complaints, "complaint", "complaints"))
        .arg(t.Unsubscribes)
        .arg(t.LeftForPerson);
}

QString MailboxProcessor::StatusText(const Totals &t)
{
    // Each number is written in the user's locale here; the two that are not paired with a noun
    // get the same through %L5 and %L6.
    const auto count = [](int n, const QString &one, const QString &many) {
        return QLocale().toString(n) + QLatin1Char(' ') + (n == 1 ? one : many);
    };
    return QCoreApplication::translate("MailboxProcessor", "%1 read: %2, %3, %4, %L5 unsubscribed, %L6 left for a person")
        .arg(count(t.Read, QCoreApplication::translate("MailboxProcessor", "message"), QCoreApplication::translate("MailboxProcessor", "messages")),
             count(t.HardBounces, QCoreApplication::translate("MailboxProcessor", "hard bounce"), QCoreApplication::translate("MailboxProcessor", "hard bounces")),
             count(t.SoftBounces, QCoreApplication::translate("MailboxProcessor", "soft bounce"), QCoreApplication::translate("MailboxProcessor", "soft bounces")),
             count(t.Complaints, QCoreApplication::translate("MailboxProcessor", "complaint"), QCoreApplication::translate("MailboxProcessor", "complaints")))
        .arg(t.Unsubscribes)
        .arg(t.LeftForPerson);
}

MailboxProcessor::Totals MailboxProcessor::Run()
{
    Totals totals;
    Log(QStringLiteral("  Processing mailbox ") + m_mailbox.FolderUrl());
    try {
        // The list is taken once before the loop. Moving messages away meanwhile does no harm,
        // because they are addressed by UID and not by position.
        for (const ImapMailbox::Message &m : m_mailbox.Messages()) {
            // A message with the keyword was handled earlier and is skipped without a fetch. IMAP
            // keywords do not depend on case, and a server may give them back in another one.
            if (m.Flags.contains(ProcessedKeyword(), Qt::CaseInsensitive))
                continue;
            if (m.Size > m_rules.MaxMessageBytes) {
                // Told once; the message is never fetched.
                const QByteArray tooLarge = QCryptographicHash::hash(
                    (m_mailbox.FolderUrl() + QStringLiteral("/;UID=%1;SIZE=%2").arg(m.Uid).arg(m.Size)).toUtf8(), QCryptographicHash::Sha256);
                if (m_suppression.WasProcessed(tooLarge))
                    continue;
                m_suppression.MarkProcessed(tooLarge, QStringLiteral("too large"));
                Log(QStringLiteral("     Left as it is, larger than %1 bytes: message %2 (%3 bytes)")
                        .arg(m_rules.MaxMessageBytes)
                        .arg(m.Uid)
                        .arg(m.Size));
                ++totals.Problems;
                continue;
            }
            QByteArray message;
            try {
                // Only the too-large error is caught here. Any other EMailboxError, such as a lost
                // connection, goes on to the outer catch and ends the run.
                message = m_mailbox.Fetch(m.Uid, m_rules.MaxMessageBytes);
            } catch (const EMessageTooLargeError &e) {
                // The server gave a smaller size than it sent: left as it is, the others go on.
                Log(QStringLiteral("     Left as it is, %1: message %2").arg(e.message()).arg(m.Uid));
                ++totals.Problems;
                // The attempt to fetch may have set \Seen, so it is taken off again, but only if
                // the message was unread when listed.
                if (!m.Flags.contains(QLatin1String("\\Seen"), Qt::CaseInsensitive))
                    m_mailbox.SetFlag(m.Uid, QStringLiteral("\\Seen"), false);
                continue;
            }
            // The key depends on the content alone, so a copy of the same message under another
            // UID is recognised too.
            const QByteArray key = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
            bool handled = false;
            const std::optional<QString> before = m_suppression.ProcessedOutcome(key);
            if (before) {
                // Read before: a handled one (its flag lost, or a copy of it) is only filed away
                // again; one left for a person or not understood is neither counted nor told again.
                handled = *before == QLatin1String("handled");
            } else {
                ++totals.Read;
                handled = Handle(message, totals);
                // Stored before the mailbox is touched: if flagging or moving then fails, the next
                // run finds "handled" and only files the message, without a second event or count.
                m_suppression.MarkProcessed(key, handled ? QStringLiteral("handled") : QStringLiteral("left"));
            }
            if (handled) {
                // The flag comes before the move, because the UID names the message only in this
                // folder and is of no use here once it has left.
                m_mailbox.SetFlag(m.Uid, ProcessedKeyword());
                if (!m_rules.ProcessedFolder.isEmpty())
                    m_mailbox.Move(m.Uid, m_rules.ProcessedFolder);
            } else if (!m.Flags.contains(QLatin1String("\\Seen"), Qt::CaseInsensitive)) {
                // Reading it marked it read: a person still sees it as new.
                m_mailbox.SetFlag(m.Uid, QStringLiteral("\\Seen"), false);
            }
        }
    } catch (const EMailboxError &e) {
        // What was done before the failure stands: the totals so far are still summed up in the
        // log and returned, with the reason in Stopped.
        totals.Stopped = e.message();
        Log(QStringLiteral("     ERROR: ") + e.message());
    }
    Log(QStringLiteral("  ") + SummaryText(totals));
    return totals;
}

// Decides and acts but does not touch the mailbox or the list of processed messages; that is left
// to Run. False means that the message stays where it is for a person, whether it was faulty,
// unknown or simply not a report.
bool MailboxProcessor::Handle(const QByteArray &message, Totals &totals)
{
    const IncomingReport report = IncomingReport::Parse(message);
    // A report with a Problem is stopped before its type is looked at, since Parse may have set
    // the type already while the contents are unusable.
    if (!report.Problem.isEmpty()) {
        Log(QStringLiteral("     Not read, %1: %2").arg(report.Problem, described(report)));
        ++totals.Problems;
        return false;
    }
    switch (report.Type) {
    case IncomingReport::Kind::DeliveryStatus:
        return HandleDeliveryStatus(report, totals);
    case IncomingReport::Kind::Complaint:
        return HandleComplaint(report, totals);
    case IncomingReport::Kind::Other:
        break;
    }
    // Asked before the bounce address, so a message sent to both is taken as an unsubscribe
    // request. The base matches with or without a token; HandleUnsubscribe tells the two cases
    // apart.
    if (sentToBase(report.SentTo, m_rules.UnsubscribeBase))
        return HandleUnsubscribe(report, totals);
    const QString bounceToken = TokenAmong(report.SentTo, m_rules.BounceBase);
    if (!bounceToken.isEmpty()) {
        // A bounce without a readable report, to the tagged envelope sender: the token names the
        // recipient, but not whether the failure lasts, so it counts as a soft bounce.
        const std::optional<Recipient> recipient = ByToken(bounceToken);
        if (!recipient) {
            Log(QStringLiteral("     Ignored, the token does not verify: ") + described(report));
            ++totals.Problems;
            return false;
        }
        IncomingReport::RecipientStatus status;
        status.Address = recipient->Address;
        // The leading 4 is what makes HandleDeliveryStatus count it as a soft bounce.
        status.Status = QStringLiteral("4.0.0");
        IncomingReport asReport = report;
        asReport.Recipients = {status};
        asReport.OriginalAddresses << report.SentTo;
        // The copy carries the one recipient named by the token. HandleDeliveryStatus finds the
        // same token in SentTo again and so takes over its mailing as well; it does not look at
        // Type, which is still Other.
        return HandleDeliveryStatus(asReport, totals);
    }
    // An ordinary mail, such as a reply or an inquiry. It is no Problem, and returning false makes
    // Run keep it unread if it was so.
    ++totals.LeftForPerson;
    return false;
}

QString MailboxProcessor::TokenAmong(const QStringList &addresses, const QString &base)
{
    // With no base configured there is no address to look for, and the callers go on as if no
    // token had been found.
    if (base.isEmpty())
        return QString();
    for (const QString &address : addresses) {
        const QString token = RecipientToken::TokenIn(address, base);
        if (!token.isEmpty())
            return token;
    }
    return QString();
}

std::optional<MailboxProcessor::Recipient> MailboxProcessor::ByToken(const QString &token)
{
    // The token itself tells its mailing, which limits the search to the recipients of that one
    // mailing. The address returned comes from the journal and not from the incoming mail.
    const std::optional<qint64> mailing = RecipientToken::MailingOf(token);
    if (!mailing || m_rules.TokenSecret.isEmpty())
        return std::nullopt;
    // The first token of a mailing makes the tokens for all its journal entries; later ones are
    // only looked up. The table lasts as long as this object, so entries journalled after it was
    // made are not in it.
    auto tokens = m_tokens.find(*mailing);
    if (tokens == m_tokens.end()) {
        const RecipientToken maker(m_rules.TokenSecret, *mailing);
        QHash<QString, QString> made;
        for (const JournalEntry &entry : m_journal.Entries(*mailing))
            made.insert(maker.Of(entry.Address), entry.Address);
        tokens = m_tokens.insert(*mailing, made);
    }
    // Trimmed and lower-cased, because mail systems on the way may change the case of an address.
    const auto found = tokens->constFind(token.trimmed().toLower());
    if (found == tokens->constEnd())
        return std::nullopt;
    // The lookup found it by its text; the check in constant time says it is the address's.
    if (!RecipientToken(m_rules.TokenSecret, *mailing).Verifies(token, found.value()))
        return std::nullopt;
    return Recipient{*mailing, found.value()};
}

// Judges each recipient of the report on its own, and returns true as soon as one bounce has been
// recorded, even if others in the same report were ignored.
bool MailboxProcessor::HandleDeliveryStatus(const IncomingReport &report, Totals &totals)
{
    // The token of the message that bounced, when it came back to the tagged bounce address or
    // its headers are quoted: it says which mailing, and vouches for the address.
    QString token = TokenAmong(report.SentTo, m_rules.BounceBase);
    // The address the report was sent to is asked first, then the quoted headers for a bounce
    // token, and last for an unsubscribe token. The first one found is used.
    if (token.isEmpty())
        token = TokenAmong(report.OriginalAddresses, m_rules.BounceBase);
    if (token.isEmpty())
        token = TokenAmong(report.OriginalAddresses, m_rules.UnsubscribeBase);
    // A token that does not verify counts as none here, and the recipients are then looked up by
    // their address.
    const std::optional<Recipient> tokened = token.isEmpty() ? std::nullopt : ByToken(token);
    bool any = false;
    for (const IncomingReport::RecipientStatus &status : report.Recipients) {
        if (!status.Status.startsWith(QLatin1Char('5')) && !status.Status.startsWith(QLatin1Char('4')))
            continue; // delivered, relayed or expanded: nothing to hold against the address
        Recipient recipient;
        if (tokened && SendJournal::AddressKey(tokened->Address) == SendJournal::AddressKey(status.Address))
            recipient = *tokened;
        else if (tokened && report.Recipients.size() == 1)
            // The report names the address as the remote server knew it (after forwarding):
            // the token says who it was.
            recipient = *tokened;
        else
            recipient = Recipient{m_events.LatestMailingOf(status.Address), status.Address};
        // Mailing 0 stands for an address that no mailing went to. Such a bounce is neither
        // recorded nor suppressed, and does not make the report a handled one.
        if (recipient.Mailing == 0) {
            Log(QStringLiteral("     Ignored, a bounce for an address never mailed: %1 (%2)").arg(status.Address, described(report)));
            ++totals.Problems;
            continue;
        }
        any = true;
        // The code and the server's words together, e.g. "5.1.1 smtp; 550 no such user"; trimming
        // removes the trailing space when there is no diagnostic.
        const QString detail = (status.Status + QLatin1Char(' ') + status.Diagnostic).trimmed();
        if (status.Status.startsWith(QLatin1Char('5'))) {
            ++totals.HardBounces;
            m_events.Record({recipient.Mailing, recipient.Address, JournalEvents::Event::Bounced, detail, Now()});
            Suppress(recipient, SuppressionReason::HardBounce, report);
        } else {
            ++totals.SoftBounces;
            m_events.Record({recipient.Mailing, recipient.Address, JournalEvents::Event::SoftBounce, detail, Now()});
            // One soft bounce need not suppress. The list is given the configured number and span
            // of days together with the Message-ID, and its answer decides whether the steps below
            // follow.
            const bool suppressed =
                m_suppression.AddSoftBounce(recipient.Address, Now(), report.MessageId, recipient.Mailing,
                                           m_rules.Suppression.SoftBounces, m_rules.Suppression.SoftBounceDays);
            Log(QStringLiteral("     Soft bounce %1: %2").arg(status.Status, recipient.Address));
            if (suppressed) {
                // Read back so that the log can give the reason in the entry's own terms; the
                // plain words serve if no entry is found.
                const std::optional<SuppressionEntry> entry = m_suppression.Find(recipient.Address);
                Log(QStringLiteral("     Suppressed, %1: %2").arg(entry ? suppressionReasonText(*entry) : QStringLiteral("soft bounces"),
                                                                  recipient.Address));
                // The entry exists already, so for this reason Suppress does nothing but the
                // write-back.
                Suppress(recipient, SuppressionReason::SoftBounces, report);
            }
        }
    }
    return any;
}

// Looks for tokens only in the headers of the message complained about, bounce address first,
// because SentTo merely says where the complaint itself was delivered.
bool MailboxProcessor::HandleComplaint(const IncomingReport &report, Totals &totals)
{
    QString token = TokenAmong(report.OriginalAddresses, m_rules.BounceBase);
    if (token.isEmpty())
        token = TokenAmong(report.OriginalAddresses, m_rules.UnsubscribeBase);
    std::optional<Recipient> recipient = token.isEmpty() ? std::nullopt : ByToken(token);
    // The address named in the report is the second choice, also when a token was there but did
    // not verify. It counts only if something was mailed to it; otherwise the complaint is ignored
    // as a problem.
    if (!recipient && !report.ComplainedAddress.isEmpty()) {
        const qint64 mailing = m_events.LatestMailingOf(report.ComplainedAddress);
        if (mailing > 0)
            recipient = Recipient{mailing, report.ComplainedAddress};
    }
    if (!recipient) {
        Log(QStringLiteral("     Ignored, a complaint about no address mailed from here: ") + described(report));
        ++totals.Problems;
        return false;
    }
    ++totals.Complaints;
    // The complaint's own Message-ID is kept as the detail, which leads from the journal back to
    // the mail.
    m_events.Record({recipient->Mailing, recipient->Address, JournalEvents::Event::Complained, report.MessageId, Now()});
    Suppress(*recipient, SuppressionReason::Complaint, report);
    return true;
}

// A token decides alone when there is one. Only a request to the plain address, without a token,
// falls back on the sender, who must have been mailed before.
bool MailboxProcessor::HandleUnsubscribe(const IncomingReport &report, Totals &totals)
{
    const QString token = TokenAmong(report.SentTo, m_rules.UnsubscribeBase);
    std::optional<Recipient> recipient;
    if (!token.isEmpty()) {
        recipient = ByToken(token);
        if (!recipient) {
            // A forged or garbled token unsubscribes nobody, not even the sender.
            Log(QStringLiteral("     Ignored, the token does not verify: %1 from %2").arg(described(report), report.From));
            ++totals.Problems;
            return false;
        }
    } else {
        // The request names no mailing, so the event is set down against the latest one that went
        // to the sender.
        const qint64 mailing = m_events.LatestMailingOf(report.From);
        if (mailing == 0) {
            Log(QStringLiteral("     Ignored, an unsubscribe request from an address never mailed: %1 (%2)")
                    .arg(report.From, described(report)));
            ++totals.Problems;
            return false;
        }
        recipient = Recipient{mailing, report.From};
    }
    ++totals.Unsubscribes;
    m_events.Record({recipient->Mailing, recipient->Address, JournalEvents::Event::Unsubscribed, report.MessageId, Now()});
    Suppress(*recipient, SuppressionReason::Unsubscribed, report);
    return true;
}

void MailboxProcessor::Suppress(const Recipient &recipient, SuppressionReason reason, const IncomingReport &report)
{
    // Soft bounces are in the list already (AddSoftBounce); the others are added here.
    if (reason != SuppressionReason::SoftBounces) {
        SuppressionEntry entry;
        entry.Address = recipient.Address;
        entry.Reason = reason;
        entry.Time = Now();
        entry.SourceMessage = report.MessageId;
        entry.SourceMailing = recipient.Mailing;
        // The log line depends on Add's answer, whereas the write-back below runs in either case,
        // so an address for which Add returns false is still passed on.
        if (m_suppression.Add(entry))
            Log(QStringLiteral("     Suppressed, %1: %2").arg(suppressionReasonName(reason), recipient.Address));
    }
    if (!m_seams.WriteBack)
        return;
    // A write-back that fails is only logged. The suppression and the journal event are already
    // stored, and the remaining recipients and messages are still processed.
    try {
        m_seams.WriteBack(recipient.Address, suppressionReasonName(reason), Now());
    } catch (const Exception &e) {
        Log(QStringLiteral("     Write-back failed: ") + e.message());
    }
}
