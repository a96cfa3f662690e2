/*
 * Keeps events such as bounces and complaints in a table of their own inside the send journal's
 * SQLite database, and looks up mailings and recipients in the journal's other tables. Each object
 * opens a connection under its own name; the methods fetch it by that name and the destructor
 * removes it. Events and recipients are matched by SendJournal::AddressKey, so both sides must use
 * the same key. A failed read or write of these tables ends in Fail, which throws EJournalError.
 */
#include "core/journal/JournalEvents.h"

#include "core/journal/PrivateDatabase.h"
#include "core/journal/SendJournal.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// The order must be that of the Event values, since Name uses the value as index and Entries turns
// the index back into the value. The words are stored in the database: after changing one, Entries
// would skip the rows that hold the old word.
constexpr const char *EventNames[] = {"skipped", "bounced", "soft bounce", "complained", "unsubscribed"};

} // namespace

QString JournalEvents::Name(Event event)
{
    return QLatin1String(EventNames[int(event)]);
}

// Qt's connection names are shared by the whole process; the UUID keeps two objects on the same
// journal from taking over each other's connection.
JournalEvents::JournalEvents(const QString &journalPath)
    : m_path(journalPath), m_connection(QStringLiteral("events-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    QSqlQuery q(openPrivateDatabase(journalPath, m_connection));
    // Only additions: a table of its own, so a journal without it is read as before.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS recipient_event ("
                               " mailing INTEGER NOT NULL,"
                               " key TEXT NOT NULL,"
                               " address TEXT NOT NULL,"
                               " event TEXT NOT NULL,"
                               " detail TEXT NOT NULL DEFAULT '',"
                               " time INTEGER NOT NULL,"
                               " PRIMARY KEY (mailing, key, event))")))
        Fail(QStringLiteral("prepare"), q.lastError().text());
}

JournalEvents::~JournalEvents()
{
    {
        // The inner block ends the life of this handle before removeDatabase, which requires that
        // nothing uses the connection any more. The false keeps Qt from opening a closed
        // connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// One row is kept per mailing, address key and kind of event: a second "bounced" for the same
// recipient replaces the detail and time of the first, while "complained" gets a row beside it.
void JournalEvents::Record(const Entry &entry)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO recipient_event (mailing, key, address, event, detail, time)"
                             " VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(entry.Mailing);
    q.addBindValue(SendJournal::AddressKey(entry.Address));
    q.addBindValue(entry.Address.trimmed());
    q.addBindValue(Name(entry.What));
    // A null string would be bound as NULL, and the column is declared NOT NULL.
    q.addBindValue(entry.Detail.isNull() ? QStringLiteral("") : entry.Detail);
    // An event without a valid time is dated now. Milliseconds since the epoch do not depend on
    // the time zone and sort as numbers, which Entries relies on.
    q.addBindValue((entry.Time.isValid() ? entry.Time : QDateTime::currentDateTime()).toMSecsSinceEpoch());
    if (!q.exec())
        Fail(QStringLiteral("write"), q.lastError().text());
}

QList<JournalEvents::Entry> JournalEvents::Entries(qint64 mailing) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // The rowid settles the order of events that have the same millisecond.
    q.prepare(QStringLiteral("SELECT address, event, detail, time FROM recipient_event WHERE mailing = ? ORDER BY time, rowid"));
    q.addBindValue(mailing);
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    QList<Entry> entries;
    while (q.next()) {
        Entry e;
        e.Mailing = mailing;
        e.Address = q.value(0).toString();
        bool known = false;
        // The reverse of Name: the position of the stored word gives the Event value.
        for (int i = 0; i < int(std::size(EventNames)); ++i) {
            if (q.value(1).toString() == QLatin1String(EventNames[i])) {
                e.What = Event(i);
                known = true;
            }
        }
        if (!known)
            continue; // a word of a later version
        e.Detail = q.value(2).toString();
        e.Time = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong());
        entries << e;
    }
    return entries;
}

// Returns 0 when no mailing has got past "pending" for this address.
qint64 JournalEvents::LatestMailingOf(const QString &address) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // A journal not yet written by a run has no recipient table: no mailing then.
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'recipient'")) || !q.next())
        return 0;
    q.prepare(QStringLiteral("SELECT max(mailing) FROM recipient WHERE key = ? AND state <> 'pending'"));
    q.addBindValue(SendJournal::AddressKey(address));
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    // max() gives one row even when nothing matches; its NULL then becomes 0.
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Newest first, by id; empty while the journal has no mailing table.
QList<JournalEvents::Mailing> JournalEvents::Mailings() const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    QList<Mailing> mailings;
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'mailing'")) || !q.next())
        return mailings;
    if (!q.exec(QStringLiteral("SELECT id, subject, created FROM mailing ORDER BY id DESC")))
        Fail(QStringLiteral("read"), q.lastError().text());
    while (q.next())
        mailings << Mailing{q.value(0).toLongLong(), q.value(1).toString(),
                            QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs)};
    return mailings;
}

// Unlike LatestMailingOf this also finds recipients still pending, as the state is not asked for.
bool JournalEvents::HadRecipient(qint64 mailing, const QString &address) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'recipient'")) || !q.next())
        return false;
    q.prepare(QStringLiteral("SELECT 1 FROM recipient WHERE mailing = ? AND key = ?"));
    q.addBindValue(mailing);
    q.addBindValue(SendJournal::AddressKey(address));
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    return q.next();
}

// Does not return, so callers need no exit after it. what is a verb that completes "could not".
// The three values are filled in with one arg call, so a percent sign in the path or the detail is
// not taken for a placeholder.
void JournalEvents::Fail(const QString &what, const QString &detail) const
{
    throw EJournalError(QStringLiteral("The send journal %1 could not %2: %3").arg(m_path, what, detail));
}
