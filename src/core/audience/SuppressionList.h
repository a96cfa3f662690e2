#pragma once

#include "core/journal/SendJournal.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Why an address gets no more mail.
enum class SuppressionReason {
    Unsubscribed, // asked to be taken off the list
    HardBounce,   // a 5.x.x delivery status: the address does not exist
    SoftBounces,  // too many 4.x.x delivery statuses within a while
    Complaint,    // marked the mail as spam (a feedback report)
    AddedByHand,  // entered or imported by the user
};

struct SuppressionEntry
{
    QString Address;
    SuppressionReason Reason = SuppressionReason::AddedByHand;
    // Soft bounces counted when the address was suppressed for them.
    int SoftBounces = 0;
    QDateTime Time;
    // Where it came from: the Message-ID of the report or request, and the mailing it answered
    // (its number in the send journal, 0 when none).
    QString SourceMessage;
    qint64 SourceMailing = 0;
};

// "unsubscribed", "hard bounce", "soft bounces", "complaint", "added by hand": the word in the
// log, the CSV file and the write-back.
QString suppressionReasonName(SuppressionReason reason);
// The reason of a name; nullopt for a word that is none.
std::optional<SuppressionReason> suppressionReasonOf(const QString &name);
// The reason as a skip line shows it: "hard bounce", "3 soft bounces", ...
QString suppressionReasonText(const SuppressionEntry &entry);
// The reason as the suppression window shows it, in the user's language and digits.
QString suppressionReasonLabel(const SuppressionEntry &entry);

// The addresses that get no more mail, kept in an SQLite file (owner-only) beside the send
// journal, and what the mailbox processing remembers: the soft bounces counted so far and the
// messages already processed. Addresses are compared without regard to case.
class SuppressionList
{
public:
    // Opens or creates the list. Raises EJournalError.
    explicit SuppressionList(const QString &path);
    ~SuppressionList();
    SuppressionList(const SuppressionList &) = delete;
    SuppressionList &operator=(const SuppressionList &) = delete;

    // Adds the address or, when it is there already, keeps the entry that was first.
    // False when it was there already.
    bool Add(const SuppressionEntry &entry);
    // False when the address was not in the list.
    bool Remove(const QString &address);
    std::optional<SuppressionEntry> Find(const QString &address) const;
    // Every entry whose address contains filter (any case), by address.
    QList<SuppressionEntry> Entries(const QString &filter = QString()) const;
    int Count() const;
    // Every suppressed address key (SendJournal::AddressKey) with its skip reason text.
    QHash<QString, QString> Reasons() const;

    // Counts one soft bounce of the address; when limit of them fall within days before when,
    // the address is suppressed (SoftBounces) and true returned.
    bool AddSoftBounce(const QString &address, const QDateTime &when, const QString &sourceMessage,
                       qint64 mailing, int limit, int days);
    int SoftBounceCount(const QString &address) const;

    // Whether a message of the mailbox (its key: a digest of its bytes) was processed before.
    bool WasProcessed(const QByteArray &messageKey) const { return ProcessedOutcome(messageKey).has_value(); }
    // What MarkProcessed noted for the message; nullopt for one not seen before.
    std::optional<QString> ProcessedOutcome(const QByteArray &messageKey) const;
    void MarkProcessed(const QByteArray &messageKey, const QString &outcome);

    const QString &Path() const { return m_path; }

private:
    void Exec(const QString &sql) const;
    [[noreturn]] void Fail(const QString &what, const QString &detail) const;

    QString m_path;
    QString m_connection;
};
