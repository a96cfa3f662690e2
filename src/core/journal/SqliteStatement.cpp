/*
 * Runs prepared SQLite statements through the C API on a connection that QtSql has opened and
 * still owns. HandleOf takes the raw handle out of the driver, and the constructor prepares the
 * SQL on it. After that, values are bound and the statement is run with Step, or read row by row
 * with NextRow and the column readers. Both ways end with a reset and cleared bindings, so values
 * must be bound anew before each run.
 */
#include "core/journal/SqliteStatement.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

sqlite3 *SqliteStatement::HandleOf(const QString &connectionName)
{
    // The false keeps QtSql from opening the connection as a side effect of this lookup.
    const QVariant handle = QSqlDatabase::database(connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so its data is the address of a sqlite3*.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    // Without a handle m_statement stays null, which Prepared reports and Error puts into words.
    if (!m_db)
        return;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::BindText(int position, const QString &value)
{
    // SQLITE_TRANSIENT: the bytes are copied, so that the QString may go before Step.
    static const char16_t empty[] = u"";
    // SQLite binds a null pointer as NULL, so a null string gets a real pointer and length 0.
    const void *data = value.isNull() ? static_cast<const void *>(empty) : static_cast<const void *>(value.utf16());
    // The length is in bytes, two for each UTF-16 unit: "abc" gives 6.
    sqlite3_bind_text16(m_statement, position, data, int(value.size() * 2), SQLITE_TRANSIENT);
}

void SqliteStatement::BindInt(int position, qint64 value)
{
    sqlite3_bind_int64(m_statement, position, value);
}

bool SqliteStatement::Step()
{
    // The result is kept before the reset. A row counts as success too, but the reset drops it
    // unread.
    const int result = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return result == SQLITE_DONE || result == SQLITE_ROW;
}

int SqliteStatement::Changes() const
{
    // SQLite counts per connection, so another write on it before this call would replace the
    // number.
    return sqlite3_changes(m_db);
}

QString SqliteStatement::Error() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not an SQLite connection");
}

bool SqliteStatement::NextRow()
{
    const int result = sqlite3_step(m_statement);
    // No reset here: the column readers need the statement to stay on its row.
    if (result == SQLITE_ROW)
        return true;
    // Set anew at each end of a query, so a clean end clears an earlier failure.
    m_failed = result != SQLITE_DONE;
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    return false;
}

QByteArrayView SqliteStatement::Utf8At(int column) const
{
    // The text is asked for first, as this call may convert the value and so settle its byte
    // count. A NULL column gives an empty view.
    const unsigned char *text = sqlite3_column_text(m_statement, column);
    return QByteArrayView(reinterpret_cast<const char *>(text), text ? sqlite3_column_bytes(m_statement, column) : 0);
}

bool SqliteStatement::IsIntegerAt(int column) const
{
    // Ask this before reading the column as text, since a conversion leaves the reported type
    // undefined.
    return sqlite3_column_type(m_statement, column) == SQLITE_INTEGER;
}

qint64 SqliteStatement::IntAt(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::TextAt(int column) const
{
    const void *text = sqlite3_column_text16(m_statement, column);
    const int bytes = sqlite3_column_bytes16(m_statement, column);
    // Bytes become UTF-16 units: 6 bytes are 3 characters of "abc". An SQL NULL comes back as a
    // null QString.
    return text ? QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2) : QString();
}
