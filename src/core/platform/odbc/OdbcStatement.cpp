/*
 * Runs one SQL statement over an ODBC handle that is allocated on demand and may be freed by the
 * connection at any Disconnect. The order is Prepare, SetParameters if there are parameters,
 * Execute, then Fetch for each row, with the flags m_prepared, m_executed and m_onRow guarding the
 * steps. Column values are not read by Fetch but on first request, left to right, and kept until
 * the next row. Failures pass through fail, which records the text for LastError before throwing.
 */
#include "core/platform/odbc/OdbcStatement.h"

#include "core/platform/odbc/OdbcConnection.h"

#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

OdbcStatement::OdbcStatement(OdbcConnection &connection) : m_connection(&connection)
{
    // The connection keeps this object's address, to free its handle on Disconnect and to clear
    // m_connection when it is destroyed first.
    connection.attach(this);
}

OdbcStatement::~OdbcStatement()
{
    freeHandle();
    if (m_connection)
        m_connection->detach(this);
}

void OdbcStatement::fail(const EODBCError &error)
{
    m_lastError = error.message();
    throw error;
}

// Connects and allocates as needed, since a Disconnect since the last use will have freed the
// handle. A null m_connection means the connection object has been destroyed.
SQLHSTMT OdbcStatement::ensureHandle()
{
    if (!m_connection)
        fail(EODBCError(QStringLiteral("The statement has no connection"), QString()));
    try {
        m_connection->Connect();
    } catch (const EODBCError &error) {
        fail(error);
    }
    if (m_hstmt == SQL_NULL_HSTMT) {
        SQLHDBC hdbc = m_connection->handle();
        const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &m_hstmt);
        if (!SQL_SUCCEEDED(rc)) {
            // Reset so that later calls see no handle; the diagnostics are then read from the
            // connection, the parent of the failed allocation.
            m_hstmt = SQL_NULL_HSTMT;
            try {
                Odbc::check(rc, SQL_HANDLE_DBC, hdbc, "Could not allocate an ODBC statement handle");
            } catch (const EODBCError &error) {
                fail(error);
            }
        }
    }
    return m_hstmt;
}

// Also called by the connection. It resets what depended on the handle; m_sql stays, but parameter
// bindings die with the handle, so after a reconnect both Prepare and SetParameters are needed
// again.
void OdbcStatement::freeHandle()
{
    if (m_hstmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
        m_hstmt = SQL_NULL_HSTMT;
    }
    m_prepared = m_executed = m_onRow = false;
    m_columnNames.clear();
    m_origins.clear();
    m_values.clear();
    m_nulls.clear();
    m_read = 0;
}

// SQL_CLOSE drops the cursor and its pending rows but keeps the prepared statement and the
// bindings, and it is no error when no cursor is open.
void OdbcStatement::Close()
{
    if (m_hstmt != SQL_NULL_HSTMT)
        SQLFreeStmt(m_hstmt, SQL_CLOSE);
    m_executed = m_onRow = false;
}

void OdbcStatement::Prepare()
{
    SQLHSTMT h = ensureHandle();
    // Preparing on a handle with an open cursor is a sequence error. m_prepared is cleared next,
    // so that a failed prepare cannot leave Execute running older text.
    Close();
    m_prepared = false;
    m_columnNames.clear();
    try {
        Odbc::check(SQLPrepareW(h, Odbc::wide(m_sql), SQL_NTS), SQL_HANDLE_STMT, h, "Could not prepare the statement");
    } catch (const EODBCError &error) {
        fail(error);
    }
    m_prepared = true;
    m_lastError.clear();
}

void OdbcStatement::Execute()
{
    if (!m_prepared || m_hstmt == SQL_NULL_HSTMT)
        fail(EODBCError(QStringLiteral("The statement is not prepared"), QString()));
    // Lets a prepared statement run repeatedly: a cursor left open by the last run would make
    // SQLExecute fail.
    Close();
    m_columnNames.clear();
    try {
        // One set of parameters (those of SetParameters, if any).
        SQLSetStmtAttr(m_hstmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        const SQLRETURN rc = SQLExecute(m_hstmt);
        // A searched UPDATE or DELETE that touched no row answers "no data".
        if (rc != SQL_NO_DATA)
            Odbc::check(rc, SQL_HANDLE_STMT, m_hstmt, "Could not execute the statement");
        readColumnNames();
    } catch (const EODBCError &error) {
        // The error already holds its text, so closing the cursor cannot lose the diagnostics.
        Close();
        fail(error);
    }
    m_executed = true;
    m_lastError.clear();
}

int OdbcStatement::ParameterCount()
{
    if (!m_prepared || m_hstmt == SQL_NULL_HSTMT)
        fail(EODBCError(QStringLiteral("The statement is not prepared"), QString()));
    SQLSMALLINT count = 0;
    try {
        Odbc::check(SQLNumParams(m_hstmt, &count), SQL_HANDLE_STMT, m_hstmt, "Could not count the statement's parameters");
    } catch (const EODBCError &error) {
        fail(error);
    }
    return count;
}

void OdbcStatement::SetParameters(const QStringList &values)
{
    if (!m_prepared || m_hstmt == SQL_NULL_HSTMT)
        fail(EODBCError(QStringLiteral("The statement is not prepared"), QString()));
    // The driver still points into the old buffers, so the bindings go before the buffers are
    // cleared.
    SQLFreeStmt(m_hstmt, SQL_RESET_PARAMS);
    m_parameterValues.clear();
    // Both vectors get their full size before anything is bound. The driver keeps the addresses of
    // these elements until SQLExecute reads them, and a vector growing later would move them,
    // including short strings stored inside the string object.
    m_parameterLengths.assign(values.size(), 0);
    m_parameterValues.reserve(values.size());
    for (const QString &value : values)
        m_parameterValues.emplace_back(reinterpret_cast<const char16_t *>(value.utf16()), value.size());
    try {
        for (std::size_t i = 0; i < m_parameterValues.size(); ++i) {
            std::u16string &buffer = m_parameterValues[i];
            // Length in bytes, column size in characters: "abc" gives 6 and 3, an empty text 0 and
            // 1. Values go as text, never as NULL.
            m_parameterLengths[i] = SQLLEN(buffer.size() * sizeof(SQLWCHAR));
            // A column size of at least 1: some drivers refuse 0 for an empty text.
            const SQLULEN columnSize = std::max<SQLULEN>(1, buffer.size());
            Odbc::check(SQLBindParameter(m_hstmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                         columnSize, 0, buffer.data(), m_parameterLengths[i], &m_parameterLengths[i]),
                        SQL_HANDLE_STMT, m_hstmt, "Could not bind a parameter");
        }
    } catch (const EODBCError &error) {
        fail(error);
    }
    m_lastError.clear();
}

void OdbcStatement::readColumnNames()
{
    SQLSMALLINT count = 0;
    Odbc::check(SQLNumResultCols(m_hstmt, &count), SQL_HANDLE_STMT, m_hstmt, "Could not read the result's columns");
    QStringList names;
    for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(count); ++column) {
        QVarLengthArray<SQLWCHAR, 256> name(256);
        SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        // The reported length leaves out the terminator. A name of 300 characters does not fit in
        // 256, so the buffer grows to 301 and the second round succeeds.
        for (;;) {
            Odbc::check(SQLDescribeColW(m_hstmt, column, name.data(), SQLSMALLINT(name.size()), &length, &type, &size,
                                        &digits, &nullable),
                        SQL_HANDLE_STMT, m_hstmt, "Could not read a column name");
            if (length < name.size())
                break;
            name.resize(length + 1);
        }
        // Up to the terminator: the reported length may fall short for non-ASCII names.
        names << Odbc::fromWide(name.data(), Odbc::terminatedLength(name.data(), name.size() - 1));
    }
    // Assigned only when all names are read, so a failure leaves the list empty as Execute set it.
    m_columnNames = names;
    m_origins.clear();
    for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(count); ++column) {
        // A driver that cannot tell leaves the texts empty: the result then counts as of no one table.
        const auto attribute = [this, column](SQLUSMALLINT field) {
            // SQLColAttributeW takes its size in bytes, unlike SQLDescribeColW, which counts
            // characters. Passing one character less keeps the last element zero.
            SQLWCHAR text[512] = {};
            SQLSMALLINT bytes = 0;
            if (!SQL_SUCCEEDED(SQLColAttributeW(m_hstmt, column, field, text, SQLSMALLINT(sizeof text - sizeof text[0]), &bytes, nullptr)))
                return QString();
            return Odbc::fromWide(text, Odbc::terminatedLength(text, qsizetype(std::size(text)) - 1));
        };
        m_origins.append({attribute(SQL_DESC_SCHEMA_NAME), attribute(SQL_DESC_BASE_TABLE_NAME), attribute(SQL_DESC_BASE_COLUMN_NAME)});
    }
}

qint64 OdbcStatement::RowCount()
{
    if (!m_executed)
        fail(EODBCError(QStringLiteral("The statement has not been executed"), QString()));
    SQLLEN count = 0;
    try {
        Odbc::check(SQLRowCount(m_hstmt, &count), SQL_HANDLE_STMT, m_hstmt, "Could not count the rows changed");
    } catch (const EODBCError &error) {
        fail(error);
    }
    return count;
}

bool OdbcStatement::Fetch()
{
    if (!m_executed)
        fail(EODBCError(QStringLiteral("The statement has not been executed"), QString()));
    // Cleared first, so that after the last row or a failed fetch ColValue refuses to read instead
    // of giving the old row's values.
    m_onRow = false;
    // No columns means no result set, and SQLFetch would then report an invalid cursor state.
    if (m_columnNames.isEmpty())
        return false;
    const SQLRETURN rc = SQLFetch(m_hstmt);
    if (rc == SQL_NO_DATA)
        return false;
    try {
        Odbc::check(rc, SQL_HANDLE_STMT, m_hstmt, "Could not fetch the next row");
    } catch (const EODBCError &error) {
        fail(error);
    }
    // One slot per column, to be filled by readUpTo; m_read at 0 marks all of them as not yet
    // read.
    m_values.fill(QString(), m_columnNames.size());
    m_nulls.fill(true, m_columnNames.size());
    m_read = 0;
    m_onRow = true;
    return true;
}

int OdbcStatement::ColumnIndex(const QString &name) const
{
    // When two columns share a name, the first one wins; the other can be reached by index.
    for (int i = 0; i < m_columnNames.size(); ++i)
        if (m_columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void OdbcStatement::readUpTo(int index)
{
    // Wide text in pieces: the buffer's last character is always the terminator.
    SQLWCHAR buffer[1024];
    // The size in bytes covers the terminator, the size in characters does not: 2048 bytes hold up
    // to 1023 characters of text.
    const SQLLEN bufferBytes = sizeof buffer;
    const qsizetype bufferChars = sizeof buffer / sizeof buffer[0] - 1;
    // Columns before the wanted one are read as well, because many drivers cannot go back to them
    // later. With m_read at 1 and index 3, columns 2, 3 and 4 are fetched, and a later request for
    // index 2 is served from m_values.
    while (m_read <= index) {
        const SQLUSMALLINT column = SQLUSMALLINT(m_read + 1);
        QString value;
        bool isNull = false;
        // One round per piece: if the driver fills the buffer each time, a text of 2500 characters
        // arrives as 1023, 1023 and 454, and the last piece comes without 01004.
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = SQLGetData(m_hstmt, column, SQL_C_WCHAR, buffer, bufferBytes, &indicator);
            // Nothing is left of this column, so the value gathered so far is complete.
            if (rc == SQL_NO_DATA)
                break;
            Odbc::check(rc, SQL_HANDLE_STMT, m_hstmt, "Could not read a column value");
            if (indicator == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            // The text runs to its terminator. The byte count beside it is not to be
            // trusted: MariaDB's driver reports too few bytes for non-ASCII text, and a
            // driver may end a piece early rather than split a surrogate pair.
            value.append(Odbc::fromWide(buffer, Odbc::terminatedLength(buffer, bufferChars)));
            // Only a value the driver says it cut (01004) has a further piece.
            if (rc != SQL_SUCCESS_WITH_INFO || !Odbc::hasState(SQL_HANDLE_STMT, m_hstmt, "01004"))
                break;
        }
        // Stored before m_read moves on, so columns below m_read always have both value and null
        // flag.
        m_values[m_read] = value;
        m_nulls[m_read] = isNull;
        ++m_read;
    }
}

QString OdbcStatement::ColValue(int index)
{
    if (!m_onRow)
        fail(EODBCError(QStringLiteral("No current row"), QString()));
    if (index < 0 || index >= m_columnNames.size())
        fail(EODBCError(QStringLiteral("Column index %1 out of range").arg(index), QString()));
    // A column must not be asked for twice: once its value is fully delivered, SQLGetData answers
    // "no data" and the text would come out empty.
    if (index >= m_read) {
        try {
            readUpTo(index);
        } catch (const EODBCError &error) {
            fail(error);
        }
    }
    return m_values.at(index);
}

bool OdbcStatement::IsNull(int index)
{
    // Called for its effect: it checks row and index and reads the column. Until then the null
    // flag is just the true that Fetch filled in.
    ColValue(index);
    return m_nulls.at(index);
}

QString OdbcStatement::ColByName(const QString &name)
{
    const int index = ColumnIndex(name);
    if (index < 0)
        fail(EODBCError(QStringLiteral("Field '%1' not found").arg(name), QString()));
    return ColValue(index);
}
