#include "core/journal/SendJournal.h"

#include "core/journal/SqliteStatement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The journal's layout, in user_version: 0 for the files of the first versions. Raised with every
// change of the tables; a file of a later format is never read or written, one of an earlier
// format gains the columns it lacks (each with its default).
constexpr int FormatVersion = 1;

const char *const MailingTable = "mailing ("
                                 " id INTEGER PRIMARY KEY,"
                                 " identity TEXT NOT NULL UNIQUE,"
                                 " sender TEXT NOT NULL,"
                                 " subject TEXT NOT NULL,"
                                 " sql TEXT NOT NULL,"
                                 " created TEXT NOT NULL)";
const char *const RecipientTable = "recipient ("
                                   " mailing INTEGER NOT NULL REFERENCES mailing(id),"
                                   " key TEXT NOT NULL,"
                                   " address TEXT NOT NULL,"
                                   " firstname TEXT NOT NULL DEFAULT '',"
                                   " lastname TEXT NOT NULL DEFAULT '',"
                                   " info TEXT NOT NULL DEFAULT '',"
                                   " state TEXT NOT NULL,"
                                   " reason TEXT NOT NULL DEFAULT '',"
                                   " time TEXT NOT NULL DEFAULT '',"
                                   " message_id TEXT NOT NULL DEFAULT '',"
                                   " server TEXT NOT NULL DEFAULT '',"
                                   " PRIMARY KEY (mailing, key))";

struct Column
{
    QString name;
    QString type;
    bool notNull = false;
    QVariant defaultValue;
};

constexpr const char *StateNames[] = {"pending", "sending", "accepted", "refused", "failed", "uncertain"};

template <typename Text>
JournalState stateFromName(const Text &name)
{
    for (int i = 0; i < int(std::size(StateNames)); ++i) {
        if (name == QLatin1String(StateNames[i]))
            return JournalState(i);
    }
    // An unknown word in the file cannot tell whether the mail went out.
    return JournalState::Uncertain;
}

// The file is created owner-only before SQLite opens it; SQLite gives its -wal and -shm files the same mode.
void createPrivately(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// zone: Qt::UTC where nobody shows the time, which spares a zone lookup per entry.
QDateTime stampValue(const QVariant &value, Qt::TimeSpec zone = Qt::LocalTime)
{
    bool isNumber = false;
    const qint64 ms = value.toLongLong(&isNumber);
    if (isNumber)
        return QDateTime::fromMSecsSinceEpoch(ms, zone);
    // A time written as text (ISO 8601) is read as such.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Binds an empty text as '' rather than NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

void addUtf8(QCryptographicHash &hash, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

} // namespace

QString journalStateName(JournalState state)
{
    return QLatin1String(StateNames[int(state)]);
}

SendJournal::SendJournal(const QString &path)
    : m_path(path), m_connection(QStringLiteral("journal-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    try {
        Open();
    } catch (...) {
        Close();
        throw;
    }
}

void SendJournal::Open()
{
    createPrivately(m_path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // A second program waiting on the file gets it within a few seconds instead of an error.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        Fail(QStringLiteral("open"), db.lastError().text());
    // Read before anything is written: a journal of a later version stays as it is.
    const int version = Value(QStringLiteral("PRAGMA user_version")).toInt();
    if (version > FormatVersion)
        Refuse(QStringLiteral("was written by a newer version of Lettrovia (journal format %1, this version knows up to %2)")
                   .arg(version)
                   .arg(FormatVersion));
    // Small pages for a new file: each commit of a run writes one or two of them to the WAL.
    Exec(QStringLiteral("PRAGMA page_size=1024"));
    CheckFormat(version);
    // WAL with synchronous NORMAL: a killed process loses no committed entry; a power failure may
    // lose the last ones but leaves a consistent file.
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // A checkpoint syncs the disk twice: every 16 MB of WAL instead of every 1,000 pages keeps
    // that out of all but every few thousandth commit. Afterwards the WAL shrinks back to 4 MB.
    Exec(QStringLiteral("PRAGMA wal_autocheckpoint=16384"));
    Exec(QStringLiteral("PRAGMA journal_size_limit=4194304"));
    // A run that died left these: each may have arrived (looked for only where the file has them).
    if (m_sendingFound)
        Exec(QStringLiteral("UPDATE recipient SET state = 'uncertain' WHERE state = 'sending'"));
}

void SendJournal::CheckFormat(int version)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const auto columnsOf = [this, &db](const QString &schema, const QString &table) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, table)))
            Fail(QStringLiteral("read its layout"), q.lastError().text());
        QList<Column> columns;
        while (q.next())
            columns.append(Column{q.value(1).toString(), q.value(2).toString(), q.value(3).toBool(), q.value(4)});
        return columns;
    };
    const auto named = [](const QList<Column> &columns, const QString &name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&name](const Column &c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
    };

    // The layout this version writes, made in memory, is what the file's tables are held against;
    // nothing is written to the file before it has passed.
    Exec(QStringLiteral("ATTACH DATABASE ':memory:' AS known"));
    Exec(QStringLiteral("CREATE TABLE known.") + QLatin1String(MailingTable));
    Exec(QStringLiteral("CREATE TABLE known.") + QLatin1String(RecipientTable));
    QStringList migration;
    bool hasRecipients = false;
    for (const QString &table : {QStringLiteral("mailing"), QStringLiteral("recipient")}) {
        const QList<Column> known = columnsOf(QStringLiteral("known"), table);
        const QList<Column> found = columnsOf(QStringLiteral("main"), table);
        if (found.isEmpty())
            continue; // a new file
        hasRecipients = hasRecipients || table == QLatin1String("recipient");
        for (const Column &column : found) {
            if (!named(known, column.name))
                Refuse(QStringLiteral("has a column this version does not know (%1.%2)").arg(table, column.name));
        }
        for (const Column &column : known) {
            if (named(found, column.name))
                continue;
            // A column added since the file was written gets its default; one without a default
            // cannot have been missing from a journal of this program.
            if (column.defaultValue.isNull())
                Refuse(QStringLiteral("lacks the column %1.%2").arg(table, column.name));
            migration << QStringLiteral("ALTER TABLE main.%1 ADD COLUMN %2 %3 %4 DEFAULT %5")
                             .arg(table, column.name, column.type,
                                  column.notNull ? QStringLiteral("NOT NULL") : QString(),
                                  column.defaultValue.toString());
        }
    }
    Exec(QStringLiteral("DETACH DATABASE known"));
    if (hasRecipients) {
        // A state this version does not know cannot tell whether the mail went out.
        QSqlQuery states(db);
        if (!states.exec(QStringLiteral("SELECT DISTINCT state FROM main.recipient")))
            Fail(QStringLiteral("read"), states.lastError().text());
        m_sendingFound = false;
        while (states.next()) {
            const QString state = states.value(0).toString();
            m_sendingFound = m_sendingFound || state == QLatin1String("sending");
            const bool knownState = std::any_of(std::begin(StateNames), std::end(StateNames),
                                                [&state](const char *name) { return state == QLatin1String(name); });
            if (!knownState)
                Refuse(QStringLiteral("holds a recipient state this version does not know (\"%1\")").arg(state));
        }
    }

    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS main.") + QLatin1String(MailingTable));
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS main.") + QLatin1String(RecipientTable));
    for (const QString &statement : migration)
        Exec(statement);
    if (version < FormatVersion)
        Exec(QStringLiteral("PRAGMA user_version = %1").arg(FormatVersion));
}

SendJournal::~SendJournal()
{
    Close();
}

void SendJournal::Close()
{
    if (m_groupOpen) {
        // What waits is true of the recipients: it is kept, not rolled back.
        QString error;
        if (!RunOften(m_commit, "COMMIT", error))
            qWarning("The send journal %s could not commit its last changes: %s", qPrintable(m_path), qPrintable(error));
        m_groupOpen = false;
    }
    m_markServer.reset();
    m_markUpdate.reset();
    m_markRow.reset();
    m_markInsert.reset();
    m_begin.reset();
    m_commit.reset();
    m_rollback.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QByteArray SendJournal::Identity(const QString &senderAddress, const QString &subject, const QString &mailText,
                                 const QString &attachmentPath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addUtf8(hash, senderAddress.toLower());
    addUtf8(hash, subject);
    addUtf8(hash, mailText);
    if (!attachmentPath.isEmpty()) {
        QFile file(attachmentPath);
        if (!file.open(QIODevice::ReadOnly))
            throw EFOpenError(attachmentPath);
        hash.addData(QByteArrayLiteral("attachment:"));
        if (!hash.addData(&file))
            throw EInOutError(QStringLiteral("Cannot read file %1").arg(attachmentPath));
    }
    return hash.result().toHex();
}

QString SendJournal::AddressKey(const QString &address)
{
    return address.trimmed().toLower();
}

qint64 SendJournal::OpenMailing(const QByteArray &identity, const QString &senderAddress, const QString &subject,
                                const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO mailing (identity, sender, subject, sql, created) VALUES (?, ?, ?, ?, ?) "
                                  "ON CONFLICT(identity) DO UPDATE SET sql = excluded.sql")))
        Fail(QStringLiteral("prepare"), q.lastError().text());
    q.addBindValue(QString::fromLatin1(identity));
    q.addBindValue(text(senderAddress));
    q.addBindValue(text(subject));
    q.addBindValue(text(sql));
    q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (!q.exec())
        Fail(QStringLiteral("record the mailing"), q.lastError().text());
    if (!q.prepare(QStringLiteral("SELECT id FROM mailing WHERE identity = ?")))
        Fail(QStringLiteral("prepare"), q.lastError().text());
    q.addBindValue(QString::fromLatin1(identity));
    if (!q.exec() || !q.next())
        Fail(QStringLiteral("read the mailing"), q.lastError().text());
    return q.value(0).toLongLong();
}

QList<JournalEntry> SendJournal::Entries(qint64 mailing) const
{
    return Entries(mailing, {JournalState::Pending, JournalState::Sending, JournalState::Accepted,
                             JournalState::Refused, JournalState::Failed, JournalState::Uncertain});
}

QList<JournalEntry> SendJournal::Entries(qint64 mailing, const QList<JournalState> &states) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT address, firstname, lastname, info, state, reason, time, message_id, server "
                                  "FROM recipient WHERE mailing = ? ORDER BY rowid")))
        Fail(QStringLiteral("prepare"), q.lastError().text());
    q.addBindValue(mailing);
    if (!q.exec())
        Fail(QStringLiteral("read"), q.lastError().text());
    QList<JournalEntry> entries;
    while (q.next()) {
        JournalEntry e;
        e.Address = q.value(0).toString();
        e.Firstname = q.value(1).toString();
        e.Lastname = q.value(2).toString();
        e.Info = q.value(3).toString();
        e.State = stateFromName(q.value(4).toString());
        e.Reason = q.value(5).toString();
        e.Time = stampValue(q.value(6));
        e.MessageId = q.value(7).toString();
        e.Server = q.value(8).toString();
        if (states.contains(e.State))
            entries.append(e);
    }
    return entries;
}

QHash<QString, SendJournal::Standing> SendJournal::Standings(qint64 mailing) const
{
    // On SQLite itself: a run reads this for every recipient before it starts.
    // The row numbers come along: the run's first mark needs them, and reading them here
    // spares it a second pass over every entry.
    SqliteStatement q(SqliteStatement::HandleOf(m_connection),
                      QStringLiteral("SELECT key, state, time, rowid FROM recipient WHERE mailing = ?"));
    if (!q.Prepared())
        Fail(QStringLiteral("prepare"), q.Error());
    q.BindInt(1, mailing);
    m_rowsMailing = -1;
    m_rows.clear();
    QHash<QString, Standing> standings;
    while (q.NextRow()) {
        const QString key = q.TextAt(0);
        Standing &standing = standings[key];
        standing.State = stateFromName(QLatin1StringView(q.Utf8At(1)));
        standing.Time = q.IsIntegerAt(2) ? QDateTime::fromMSecsSinceEpoch(q.IntAt(2), Qt::UTC) : stampValue(q.TextAt(2), Qt::UTC);
        m_rows.insert(key, q.IntAt(3));
    }
    if (q.Failed())
        Fail(QStringLiteral("read"), q.Error());
    m_rowsMailing = mailing;
    m_rowsStale = false;
    return standings;
}

void SendJournal::MarkPending(qint64 mailing, const QList<JournalEntry> &entries, bool anew)
{
    // Only a new entry starts pending; one that has an outcome keeps it until the run writes a
    // new one, unless the run starts the mailing anew for it. On SQLite itself: a run writes
    // this for every recipient before it starts.
    SqliteStatement q(SqliteStatement::HandleOf(m_connection),
                      QStringLiteral("INSERT INTO recipient (mailing, key, address, firstname, lastname, info, state) "
                                     "VALUES (?, ?, ?, ?, ?, ?, 'pending') ON CONFLICT(mailing, key) DO ")
                          + (anew ? QStringLiteral("UPDATE SET state = 'pending', reason = '', time = '', message_id = ''")
                                  : QStringLiteral("NOTHING")));
    if (!q.Prepared())
        Fail(QStringLiteral("prepare"), q.Error());
    // Grouped changes go first: the entries' own transaction cannot nest in theirs.
    InOwnTransaction([&] {
        for (const JournalEntry &e : entries) {
            q.BindInt(1, mailing);
            q.BindText(2, AddressKey(e.Address));
            q.BindText(3, e.Address);
            q.BindText(4, e.Firstname);
            q.BindText(5, e.Lastname);
            q.BindText(6, e.Info);
            if (!q.Step())
                Fail(QStringLiteral("write"), q.Error());
        }
        return true;
    });
    m_rowsStale = true;
}

bool SendJournal::ResetMailing(qint64 mailing, qsizetype entries)
{
    SqliteStatement q(SqliteStatement::HandleOf(m_connection),
                      QStringLiteral("UPDATE recipient SET state = 'pending', reason = '', time = '', message_id = '' "
                                     "WHERE mailing = ?"));
    if (!q.Prepared())
        Fail(QStringLiteral("prepare"), q.Error());
    // Every row keeps its number: the rows read before still hold.
    return InOwnTransaction([&] {
        q.BindInt(1, mailing);
        if (!q.Step())
            Fail(QStringLiteral("write"), q.Error());
        return q.Changes() == entries;
    });
}

void SendJournal::ReadRows(qint64 mailing)
{
    m_rowsMailing = -1;
    m_rowsStale = false;
    m_rows.clear();
    SqliteStatement q(SqliteStatement::HandleOf(m_connection), QStringLiteral("SELECT key, rowid FROM recipient WHERE mailing = ?"));
    if (!q.Prepared())
        Fail(QStringLiteral("prepare"), q.Error());
    q.BindInt(1, mailing);
    while (q.NextRow())
        m_rows.insert(q.TextAt(0), q.IntAt(1));
    if (q.Failed())
        Fail(QStringLiteral("read"), q.Error());
    m_rowsMailing = mailing;
}

bool SendJournal::PrepareOnce(std::unique_ptr<SqliteStatement> &statement, const QString &sql, QString &error)
{
    if (statement)
        return true;
    statement = std::make_unique<SqliteStatement>(SqliteStatement::HandleOf(m_connection), sql);
    if (statement->Prepared())
        return true;
    error = statement->Error();
    statement.reset();
    return false;
}

SqliteStatement &SendJournal::PreparedOnce(std::unique_ptr<SqliteStatement> &statement, const QString &sql)
{
    QString error;
    if (!PrepareOnce(statement, sql, error))
        Fail(QStringLiteral("prepare"), error);
    return *statement;
}

bool SendJournal::RunOften(std::unique_ptr<SqliteStatement> &statement, const char *sql, QString &error)
{
    if (!PrepareOnce(statement, QString::fromLatin1(sql), error))
        return false;
    if (statement->Step())
        return true;
    error = statement->Error();
    return false;
}

bool SendJournal::InOwnTransaction(const std::function<bool()> &work)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    Commit();
    if (!db.transaction())
        Fail(QStringLiteral("begin"), db.lastError().text());
    bool keep = false;
    try {
        keep = work();
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!keep) {
        if (!db.rollback())
            Fail(QStringLiteral("roll back"), db.lastError().text());
        return false;
    }
    if (!db.commit())
        Fail(QStringLiteral("commit"), db.lastError().text());
    return true;
}

void SendJournal::Mark(qint64 mailing, const JournalEntry &entry)
{
    MarkState(mailing, entry);
    if (entry.Server.isEmpty())
        return;
    if (!m_markServer) {
        m_markServer = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
        m_markServer->prepare(QStringLiteral("UPDATE recipient SET server = ? WHERE mailing = ? AND key = ?"));
    }
    m_markServer->addBindValue(entry.Server);
    m_markServer->addBindValue(mailing);
    m_markServer->addBindValue(AddressKey(entry.Address));
    if (!m_markServer->exec())
        Fail(QStringLiteral("write"), m_markServer->lastError().text());
}

void SendJournal::MarkState(qint64 mailing, const JournalEntry &entry)
{
    // Prepared once, on SQLite itself: a run writes two entries per recipient, and each value
    // bound through QtSql costs more than the write. The usual case (the entry is there since
    // MarkPending) binds only what changes.
    SqliteStatement &update = PreparedOnce(
        m_markUpdate, QStringLiteral("UPDATE recipient SET state = ?, reason = ?, time = ?, message_id = ? WHERE mailing = ? AND key = ?"));
    if (m_grouped && !m_groupOpen) {
        QString error;
        if (!RunOften(m_begin, "BEGIN", error))
            Fail(QStringLiteral("begin"), error);
        m_groupOpen = true;
    }
    const QString key = AddressKey(entry.Address);
    // Times are kept as milliseconds since the epoch: formatting a date costs more than the write.
    const auto bindTime = [&entry](SqliteStatement &statement, int position) {
        if (entry.Time.isValid())
            statement.BindInt(position, entry.Time.toMSecsSinceEpoch());
        else
            statement.BindText(position, QString());
    };
    const auto bindChange = [&](SqliteStatement &statement) {
        statement.BindText(1, journalStateName(entry.State));
        statement.BindText(2, entry.Reason);
        bindTime(statement, 3);
        statement.BindText(4, entry.MessageId);
    };
    // Runs a bound write; true when it changed the entry.
    const auto changed = [this](SqliteStatement &statement) {
        if (!statement.Step())
            Fail(QStringLiteral("write"), statement.Error());
        return statement.Changes() > 0;
    };
    if (m_rowsStale || mailing != m_rowsMailing)
        ReadRows(mailing);
    if (const auto row = m_rows.constFind(key); row != m_rows.cend()) {
        // The row's mailing and key are checked too: a row number is only a shortcut.
        SqliteStatement &byRow = PreparedOnce(m_markRow, QStringLiteral("UPDATE recipient SET state = ?, reason = ?, time = ?, "
                                                                        "message_id = ? WHERE rowid = ? AND mailing = ? AND key = ?"));
        bindChange(byRow);
        byRow.BindInt(5, *row);
        byRow.BindInt(6, mailing);
        byRow.BindText(7, key);
        if (changed(byRow))
            return;
    }
    bindChange(update);
    update.BindInt(5, mailing);
    update.BindText(6, key);
    // Autocommit (not grouped): the statement is on disk (in the WAL) when it returns.
    if (changed(update))
        return;

    SqliteStatement &q = PreparedOnce(m_markInsert,
                                      QStringLiteral("INSERT INTO recipient (mailing, key, address, firstname, lastname, info, "
                                                     "state, reason, time, message_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.BindInt(1, mailing);
    q.BindText(2, key);
    q.BindText(3, entry.Address);
    q.BindText(4, entry.Firstname);
    q.BindText(5, entry.Lastname);
    q.BindText(6, entry.Info);
    q.BindText(7, journalStateName(entry.State));
    q.BindText(8, entry.Reason);
    bindTime(q, 9);
    q.BindText(10, entry.MessageId);
    if (!q.Step())
        Fail(QStringLiteral("write"), q.Error());
}

void SendJournal::SetGrouped(bool grouped)
{
    if (!grouped)
        Commit();
    m_grouped = grouped;
}

void SendJournal::Commit()
{
    if (!m_groupOpen)
        return;
    m_groupOpen = false;
    QString error;
    if (!RunOften(m_commit, "COMMIT", error)) {
        // The commit's error is the one to report; the rollback only ends the transaction.
        QString ignored;
        RunOften(m_rollback, "ROLLBACK", ignored);
        Fail(QStringLiteral("commit"), error);
    }
}

void SendJournal::Hold(bool hold)
{
    Exec(hold ? QStringLiteral("PRAGMA locking_mode=EXCLUSIVE") : QStringLiteral("PRAGMA locking_mode=NORMAL"));
    // The mode changes with the next access to the file.
    Exec(QStringLiteral("SELECT count(*) FROM mailing"));
}

void SendJournal::Exec(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql))
        Fail(QStringLiteral("prepare"), q.lastError().text());
}

QVariant SendJournal::Value(const QString &sql) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(sql) || !q.next())
        Fail(QStringLiteral("be read"), q.lastError().text());
    return q.value(0);
}

void SendJournal::Refuse(const QString &what) const
{
    throw EJournalError(QStringLiteral("The send journal %1 %2. Nothing was sent. Use the version of Lettrovia that "
                                       "wrote it, or move the file away to begin a new journal.")
                            .arg(m_path, what));
}

void SendJournal::Fail(const QString &what, const QString &detail) const
{
    throw EJournalError(QStringLiteral("The send journal %1 could not %2: %3").arg(m_path, what, detail));
}
