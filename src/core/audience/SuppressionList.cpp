/*
 * Keeps the suppressed addresses, the soft bounce history and the processed messages in three
 * tables of one SQLite file. Rows about an address are found by the key from
 * SendJournal::AddressKey, so spellings that give one key share one entry. AddSoftBounce records a
 * bounce, then counts the recent ones and goes through Add once the limit is reached. The methods
 * fetch the connection by the name made in the constructor, and a failed query ends in Fail, which
 * throws.
 */
#include "core/audience/SuppressionList.h"

#include "core/journal/PrivateDatabase.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Indexed by the enum's value, so the order must follow SuppressionReason. The words are also
// stored in the reason column: after a change here, rows with the old word would read as added by
// hand.
constexpr const char *ReasonNames[] = {"unsubscribed", "hard bounce", "soft bounces", "complaint", "added by hand"};

// A null QString would be bound as SQL NULL, which the NOT NULL columns refuse; with INSERT OR
// IGNORE the row would even be dropped without an error.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

SuppressionEntry entryOf(const QSqlQuery &q)
{
    SuppressionEntry e;
    e.Address = q.value(0).toString();
    e.Reason = suppressionReasonOf(q.value(1).toString()).value_or(SuppressionReason::AddedByHand);
    e.SoftBounces = q.value(2).toInt();
    e.Time = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong());
    e.SourceMessage = q.value(4).toString();
    e.SourceMailing = q.value(5).toLongLong();
    return e;
}

// entryOf reads these columns by position and Add binds its values in this order after the key, so
// a change here must be made in all three places.
const QString Columns = QStringLiteral("address, reason, soft_bounces, time, source_message, source_mailing");

} // namespace

QString suppressionReasonName(SuppressionReason reason)
{
    return QLatin1String(ReasonNames[int(reason)]);
}

std::optional<SuppressionReason> suppressionReasonOf(const QString &name)
{
    const QString word = name.trimmed().toLower();
    for (int i = 0; i < int(std::size(ReasonNames)); ++i)
        if (word == QLatin1String(ReasonNames[i]))
            return SuppressionReason(i);
    return std::nullopt;
}

// An entry can have the reason SoftBounces with a count of 0, for example from a CSV file with an
// empty count; it then gets the plain name instead of "0 soft bounces".
QString suppressionReasonText(const SuppressionEntry &entry)
{
    if (entry.Reason == SuppressionReason::SoftBounces && entry.SoftBounces > 0)
        return QStringLiteral("%1 soft bounces").arg(entry.SoftBounces);
    return suppressionReasonName(entry.Reason);
}

QString suppressionReasonLabel(const SuppressionEntry &entry)
{
    switch (entry.Reason) {
    case SuppressionReason::Unsubscribed:
        return QCoreApplication::translate("SuppressionList", "unsubscribed");
    case SuppressionReason::HardBounce:
        return QCoreApplication::translate("SuppressionList", "hard bounce");
    case SuppressionReason::SoftBounces:
        return entry.SoftBounces > 0 ? QCoreApplication::translate("SuppressionList", "%L1 soft bounces").arg(entry.SoftBounces)
                                     : QCoreApplication::translate("SuppressionList", "soft bounces");
    case SuppressionReason::Complaint:
        return QCoreApplication::translate("SuppressionList", "complaint");
    case SuppressionReason::AddedByHand:
        break;
    }
    return QCoreApplication::translate("SuppressionList", "added by hand");
}

// The random part keeps the name unique in Qt's program-wide table of connections, so two lists
// can be open at once, even on the same file.
SuppressionList::SuppressionList(const QString &path)
    : m_path(path), m_connection(QStringLiteral("suppression-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    openPrivateDatabase(path, m_connection);
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // The CREATE statements run at each opening and leave existing tables as they are, so a column
    // added here would not reach a file made earlier.
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS suppressed ("
                        " key TEXT PRIMARY KEY,"
                        " address TEXT NOT NULL,"
                        " reason TEXT NOT NULL,"
                        " soft_bounces INTEGER NOT NULL DEFAULT 0,"
                        " time INTEGER NOT NULL,"
                        " source_message TEXT NOT NULL DEFAULT '',"
                        " source_mailing INTEGER NOT NULL DEFAULT 0)"));
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS soft_bounce ("
                        " key TEXT NOT NULL,"
                        " time INTEGER NOT NULL,"
                        " source_message TEXT NOT NULL DEFAULT '',"
                        " source_mailing INTEGER NOT NULL DEFAULT 0)"));
    Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS soft_bounce_key ON soft_bounce(key)"));
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS processed ("
                        " message_key BLOB PRIMARY KEY,"
                        " outcome TEXT NOT NULL,"
                        " time INTEGER NOT NULL)"));
}

SuppressionList::~SuppressionList()
{
    {
        // Qt wants no QSqlDatabase object left for a connection when it is removed, hence the
        // inner block that ends db before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool SuppressionList::Add(const SuppressionEntry &entry)
{
    const QString key = SendJournal::AddressKey(entry.Address);
    if (key.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO suppressed (key, ") + Columns + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(key);
    q.addBindValue(entry.Address.trimmed());
    q.addBindValue(suppressionReasonName(entry.Reason));
    q.addBindValue(entry.SoftBounces);
    q.addBindValue((entry.Time.isValid() ? entry.Time : QDateTime::currentDateTime()).toMSecsSinceEpoch());
    q.addBindValue(text(entry.SourceMessage));
    q.addBindValue(entry.SourceMailing);
    if (!q.exec())
        Fail(QStringLiteral("write"), q.lastError().text());
    // An ignored insert is no error: it affects 0 rows, which is how a known key is told from a
    // new one.
    return q.numRowsAffected() > 0;
}

bool SuppressionList::Remove(const QString &address)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM suppressed WHERE key = ?"));
    q.addBindValue(SendJournal::AddressKey(address));
    if (!q.exec())
        Fail(QStringLiteral("write"), q.lastError().text());
    const bool removed = q.numRowsAffected() > 0;
    // Taken off by hand: earlier soft bounces no longer count towards the next suppression.
    q.prepare(QStringLiteral("DELETE FROM soft_bounce WHERE key = ?"));
    q.addBindValue(SendJournal::AddressKey(address));
    if (!q.exec())
        Fail(QStringLiteral("write"), q.lastError().text());
    return removed;
}

std::optional<SuppressionEntry> SuppressionList::Find(const QString &address) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM suppressed WHERE key = ?"));
    q.addBindValue(SendJournal::AddressKey(address));
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    if (!q.next())
        return std::nullopt;
    return entryOf(q);
}

QList<SuppressionEntry> SuppressionList::Entries(const QString &filter) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // instr() rather than LIKE: a "%" or "_" in the filter is a character, not a pattern.
    q.prepare(QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM suppressed WHERE instr(key, ?) > 0 ORDER BY key"));
    // instr() of an empty text is 1, so an empty filter matches every row; the NULL that a null
    // string would become would match none. The filter is lower-cased because it is compared with
    // the key, not with the address as written.
    q.addBindValue(text(filter.trimmed().toLower()));
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    QList<SuppressionEntry> entries;
    while (q.next())
        entries.append(entryOf(q));
    return entries;
}

int SuppressionList::Count() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM suppressed")) || !q.next())
        Fail(QStringLiteral("read"), q.lastError().text());
    return q.value(0).toInt();
}

QHash<QString, QString> SuppressionList::Reasons() const
{
    QHash<QString, QString> reasons;
    for (const SuppressionEntry &e : Entries())
        reasons.insert(SendJournal::AddressKey(e.Address), suppressionReasonText(e));
    return reasons;
}

// Inserts the bounce first, so that the count includes it. With limit 3, days 30 and when 31
// January 12:00, the window starts at 1 January 12:00; bounces on 10 and 20 January and this one
// give 3, and 3 < 3 is false, so the address is added with SoftBounces 3. A bounce exactly at the
// window's start is not counted, nor is one dated after when.
bool SuppressionList::AddSoftBounce(const QString &address, const QDateTime &when, const QString &sourceMessage,
                                    qint64 mailing, int limit, int days)
{
    const QString key = SendJournal::AddressKey(address);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO soft_bounce (key, time, source_message, source_mailing) VALUES (?, ?, ?, ?)"));
    q.addBindValue(key);
    q.addBindValue(when.toMSecsSinceEpoch());
    q.addBindValue(text(sourceMessage));
    q.addBindValue(mailing);
    if (!q.exec())
        Fail(QStringLiteral("write"), q.lastError().text());
    q.prepare(QStringLiteral("SELECT count(*) FROM soft_bounce WHERE key = ? AND time > ? AND time <= ?"));
    q.addBindValue(key);
    q.addBindValue(when.addDays(-qMax(1, days)).toMSecsSinceEpoch());
    q.addBindValue(when.toMSecsSinceEpoch());
    if (!q.exec() || !q.next())
        Fail(QStringLiteral("read"), q.lastError().text());
    const int within = q.value(0).toInt();
    // A limit of 0 or less acts as 1, so that the first bounce suppresses; days has the same lower
    // bound above.
    if (within < qMax(1, limit))
        return false;
    SuppressionEntry entry;
    entry.Address = address;
    entry.Reason = SuppressionReason::SoftBounces;
    entry.SoftBounces = within;
    entry.Time = when;
    entry.SourceMessage = sourceMessage;
    entry.SourceMailing = mailing;
    // False also when the address was suppressed earlier: Add keeps the old entry and its count.
    return Add(entry);
}

// Counts the whole history since the last Remove, without the time window of AddSoftBounce, so it
// can exceed the limit for an address that is not suppressed.
int SuppressionList::SoftBounceCount(const QString &address) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT count(*) FROM soft_bounce WHERE key = ?"));
    q.addBindValue(SendJournal::AddressKey(address));
    if (!q.exec() || !q.next())
        Fail(QStringLiteral("read"), q.lastError().text());
    return q.value(0).toInt();
}

std::optional<QString> SuppressionList::ProcessedOutcome(const QByteArray &messageKey) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT outcome FROM processed WHERE message_key = ?"));
    q.addBindValue(messageKey);
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    // No row means not seen; an empty outcome still comes back as a value, so WasProcessed is true
    // for it.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

void SuppressionList::MarkProcessed(const QByteArray &messageKey, const QString &outcome)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO processed (message_key, outcome, time) VALUES (?, ?, ?)"));
    q.addBindValue(messageKey);
    q.addBindValue(text(outcome));
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!q.exec())
        Fail(QStringLiteral("write"), q.lastError().text());
}

void SuppressionList::Exec(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql))
        Fail(QStringLiteral("prepare"), q.lastError().text());
}

void SuppressionList::Fail(const QString &what, const QString &detail) const
{
    // The arg() with three texts fills the places in one pass, so a "%2" inside the path is not
    // taken for a place.
    throw EJournalError(QStringLiteral("The suppression list %1 could not %2: %3").arg(m_path, what, detail));
}
