#pragma once

#include "core/platform/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QSqlQuery;
class SqliteStatement;
class QVariant;

// The journal could not be opened, read or written.
class EJournalError : public Exception
{
public:
    using Exception::Exception;
};

// Where one recipient of a mailing stands.
enum class JournalState {
    Pending,   // listed for the run, not yet tried
    Sending,   // the end of data is on its way; replaced by the outcome
    Accepted,  // the server took the message
    Refused,   // the server refused it for good (5xx)
    Failed,    // not delivered: connection, time-out, message check, cancel
    Uncertain, // the end of data went out and no verdict came (a break, or a crash): it may have arrived
};

QString journalStateName(JournalState state);

struct JournalEntry
{
    QString Address;
    QString Firstname;
    QString Lastname;
    QString Info;
    JournalState State = JournalState::Pending;
    // The server's reply for accepted and refused entries, the failure's text for failed ones.
    QString Reason;
    QDateTime Time;
    QString MessageId;
    // The submission server that took or refused the message, when a run has several; else empty.
    QString Server;
};

// Who already has a mailing, kept in an SQLite database (WAL mode) beside the log file. A mailing is
// known by its sender, subject, mail text and attachment (see Identity); every change of a
// recipient's state is committed before the dialogue goes on, so a killed process loses no entry.
// The file carries its format (user_version): a journal of an earlier format is brought up to
// date, one of a later format, or with a column or a state this version does not know, is refused.
class SendJournal
{
public:
    // Opens or creates the journal; entries left "sending" by a run that died become "uncertain".
    // EJournalError naming the file and what is wrong with it when it cannot be used.
    explicit SendJournal(const QString &path);
    ~SendJournal();
    SendJournal(const SendJournal &) = delete;
    SendJournal &operator=(const SendJournal &) = delete;

    // The identity of a mailing: a digest of the sender's address, the subject, the mail text and
    // the attachment's bytes (none when attachmentPath is empty). The SQL statement is not part of
    // it, so a corrected query still knows who has the letter. Raises EFOpenError for an
    // attachment that cannot be read.
    static QByteArray Identity(const QString &senderAddress, const QString &subject, const QString &mailText,
                               const QString &attachmentPath);
    // The key under which an address is kept: addresses differing only in case are one person.
    static QString AddressKey(const QString &address);

    // The mailing's number, creating its record on first use; the statement is recorded as the last one used.
    qint64 OpenMailing(const QByteArray &identity, const QString &senderAddress, const QString &subject,
                       const QString &sql);
    // Every entry of the mailing, in the order they were first written.
    QList<JournalEntry> Entries(qint64 mailing) const;
    // The mailing's entries in the given states.
    QList<JournalEntry> Entries(qint64 mailing, const QList<JournalState> &states) const;
    // Where each of the mailing's recipients stands, by address key (AddressKey): only the
    // state and its time, read in a fraction of what whole entries take.
    struct Standing
    {
        JournalState State = JournalState::Pending;
        QDateTime Time;
    };
    QHash<QString, Standing> Standings(qint64 mailing) const;

    // Writes the entries as pending, in one transaction; an entry already accepted keeps its state
    // unless anew (the mailing goes to these recipients again: their earlier outcome is history).
    void MarkPending(qint64 mailing, const QList<JournalEntry> &entries, bool anew = false);
    // Every entry of the mailing pending again, as MarkPending anew does, in one statement and
    // one transaction; only when the mailing has exactly `entries` entries, else nothing changes
    // and false: an entry came that the caller does not know of.
    bool ResetMailing(qint64 mailing, qsizetype entries);
    // The entry's new state, reason, time and Message-ID (and its server when set), committed
    // before this returns unless the changes are grouped.
    void Mark(qint64 mailing, const JournalEntry &entry);
    // While grouped, Mark's changes collect in one transaction until Commit writes them at once:
    // a run of many small changes pays one commit per group instead of one per change. Ending
    // the grouping commits what waits.
    void SetGrouped(bool grouped);
    bool Grouped() const { return m_grouped; }
    // Writes the grouped changes; nothing when none wait.
    void Commit();

    // While held the file stays locked to this program: a run's commits then skip the file
    // locking each one would otherwise do. Another program waits (busy time-out) until released.
    void Hold(bool hold);

    const QString &Path() const { return m_path; }

private:
    // Runs work in a transaction of its own, after the grouped changes are committed: kept when
    // work returns true, rolled back (and false) when it returns false, rolled back when it throws.
    bool InOwnTransaction(const std::function<bool()> &work);
    void Open();
    void Close();
    // Holds the file's tables against this version's layout; adds what an earlier format lacks.
    void CheckFormat(int version);
    void Exec(const QString &sql) const;
    QVariant Value(const QString &sql) const;
    [[noreturn]] void Refuse(const QString &what) const;
    // Mark without the server.
    void MarkState(qint64 mailing, const JournalEntry &entry);
    // Reads where each entry of the mailing is stored (by address key): a run's marks then find
    // their entry by its row number instead of through the key's index. Standings reads them
    // too; read again at the first mark after new entries were listed (MarkPending), once for
    // all of their slices.
    void ReadRows(qint64 mailing);
    // The statement prepared on first use and kept in statement; false with error when it cannot be.
    bool PrepareOnce(std::unique_ptr<SqliteStatement> &statement, const QString &sql, QString &error);
    // The same, raising EJournalError when it cannot be prepared.
    SqliteStatement &PreparedOnce(std::unique_ptr<SqliteStatement> &statement, const QString &sql);
    // Runs one of the statements the grouped marks use over and over (BEGIN, COMMIT, ROLLBACK),
    // prepared once; false with error when it failed.
    bool RunOften(std::unique_ptr<SqliteStatement> &statement, const char *sql, QString &error);
    [[noreturn]] void Fail(const QString &what, const QString &detail) const;

    QString m_path;
    QString m_connection;
    // Entries left "sending" by a run that died, as CheckFormat found them (true while unknown).
    bool m_sendingFound = true;
    std::unique_ptr<SqliteStatement> m_markUpdate;
    std::unique_ptr<SqliteStatement> m_markRow;
    std::unique_ptr<SqliteStatement> m_markInsert;
    std::unique_ptr<SqliteStatement> m_begin;
    std::unique_ptr<SqliteStatement> m_commit;
    std::unique_ptr<SqliteStatement> m_rollback;
    // The rows of one mailing by address key (ReadRows, Standings).
    mutable qint64 m_rowsMailing = -1;
    mutable bool m_rowsStale = false;
    mutable QHash<QString, qint64> m_rows;
    bool m_grouped = false;
    // Set while grouped changes wait in an open transaction.
    bool m_groupOpen = false;
    std::unique_ptr<QSqlQuery> m_markServer;
};
