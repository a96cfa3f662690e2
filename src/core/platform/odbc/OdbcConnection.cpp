/*
 * Manages one ODBC connection handle and the list of statements that depend on it. Connect
 * allocates the handle once and opens the data source; PrimaryKey and IdentifierQuote call it
 * first, so they work on a closed connection too. Statements enter and leave the list through
 * attach and detach, which lets Disconnect free their handles before the connection closes. The
 * connection handle itself survives a Disconnect or a failed connect and is used again by the next
 * Connect.
 */
#include "core/platform/odbc/OdbcConnection.h"

#include "core/platform/odbc/OdbcStatement.h"

#include <QMap>

#include <algorithm>
#include <iterator>

namespace {

// A connection-string value; braces keep ';' and '=' from starting another attribute.
QString attributeValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}')))
        return value;
    QString quoted = value;
    // A closing brace inside braces is doubled: a;b}c becomes {a;b}}c}.
    quoted.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + quoted + QLatin1Char('}');
}

} // namespace

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection()
{
    // The order matters: statement handles go first, then the statements lose their pointer here
    // so that their destructors do not call detach on a dead object, and the connection handle
    // goes last.
    Disconnect();
    for (OdbcStatement *statement : m_statements)
        statement->m_connection = nullptr;
    if (m_hdbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
}

QString OdbcConnection::ConnectionString() const
{
    return QLatin1String("DSN=") + attributeValue(m_dataSource) + QLatin1Char(';');
}

void OdbcConnection::Connect()
{
    if (m_connected)
        return;
    try {
        if (m_hdbc == SQL_NULL_HDBC) {
            SQLHENV env = Odbc::environment();
            // A failed allocation leaves its diagnostics on the parent handle, here the
            // environment.
            Odbc::check(SQLAllocHandle(SQL_HANDLE_DBC, env, &m_hdbc), SQL_HANDLE_ENV, env,
                        "Could not allocate an ODBC connection handle");
        }
        const QString connection = ConnectionString();
        SQLWCHAR completed[1024];
        SQLSMALLINT completedLength = 0;
        // Linux has no driver prompt: a data source with missing details fails here.
        const SQLRETURN rc = SQLDriverConnectW(m_hdbc, nullptr, Odbc::wide(connection), SQL_NTS, completed,
                                               SQLSMALLINT(sizeof completed / sizeof completed[0]),
                                               &completedLength, SQL_DRIVER_NOPROMPT);
        Odbc::check(rc, SQL_HANDLE_DBC, m_hdbc, "Could not connect to the data source");
    } catch (const EODBCError &error) {
        m_lastError = error.message();
        throw;
    }
    m_connected = true;
    m_lastError.clear();
}

void OdbcConnection::Disconnect()
{
    // SQLDisconnect drops the connection's statement handles itself, so they are freed and cleared
    // here first. The statements stay listed and can be prepared again, which reconnects.
    for (OdbcStatement *statement : m_statements)
        statement->freeHandle();
    if (m_connected) {
        SQLDisconnect(m_hdbc);
        m_connected = false;
    }
}

void OdbcConnection::attach(OdbcStatement *statement)
{
    m_statements.push_back(statement);
}

void OdbcConnection::detach(OdbcStatement *statement)
{
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), statement), m_statements.end());
}

QStringList OdbcConnection::PrimaryKey(const QString &schema, const QString &table)
{
    Connect();
    SQLHSTMT h = SQL_NULL_HSTMT;
    Odbc::check(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h), SQL_HANDLE_DBC, m_hdbc, "Could not allocate an ODBC statement handle");
    // Sorted by the column's position in the key, so values() gives key order whatever order the
    // rows arrive in.
    QMap<int, QString> key;
    try {
        Odbc::check(SQLPrimaryKeysW(h, nullptr, 0, schema.isEmpty() ? nullptr : Odbc::wide(schema), schema.isEmpty() ? 0 : SQL_NTS,
                                    Odbc::wide(table), SQL_NTS),
                    SQL_HANDLE_STMT, h, "Could not read the primary key");
        for (SQLRETURN rc = SQLFetch(h); rc != SQL_NO_DATA; rc = SQLFetch(h)) {
            Odbc::check(rc, SQL_HANDLE_STMT, h, "Could not read the primary key");
            SQLWCHAR name[512] = {};
            SQLLEN nameLength = 0;
            SQLSMALLINT sequence = 0;
            SQLLEN sequenceLength = 0;
            // Result column 4 is the column's name and 5 its position in the key, read in
            // ascending order as many drivers demand. The size passed is one character short of
            // the zeroed buffer, so the last element stays a terminator.
            Odbc::check(SQLGetData(h, 4, SQL_C_WCHAR, name, sizeof name - sizeof name[0], &nameLength), SQL_HANDLE_STMT, h,
                        "Could not read the primary key");
            Odbc::check(SQLGetData(h, 5, SQL_C_SSHORT, &sequence, 0, &sequenceLength), SQL_HANDLE_STMT, h,
                        "Could not read the primary key");
            key.insert(sequence, Odbc::fromWide(name, Odbc::terminatedLength(name, qsizetype(std::size(name)) - 1)));
        }
    } catch (const EODBCError &) {
        // This handle is not in m_statements, so both the failing and the normal path must free it
        // here.
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        throw;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return key.values();
}

QString OdbcConnection::IdentifierQuote()
{
    Connect();
    SQLWCHAR quote[8] = {};
    SQLSMALLINT bytes = 0;
    Odbc::check(SQLGetInfoW(m_hdbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote - sizeof quote[0], &bytes), SQL_HANDLE_DBC,
                m_hdbc, "Could not ask how identifiers are quoted");
    // ODBC reports a single blank when the source has no identifier quote; trimming makes that an
    // empty text.
    return Odbc::fromWide(quote, Odbc::terminatedLength(quote, qsizetype(std::size(quote)) - 1)).trimmed();
}
