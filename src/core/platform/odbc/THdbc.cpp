/*
 * Opens and closes one ODBC connection by data source name and keeps a list of the statements that
 * use it. Connect allocates the handle on first use and Disconnect keeps it, so a later Connect
 * uses it again. The handle itself is freed only on destruction.
 */
#include "platform/odbc/THdbc.h"

#include "platform/odbc/THstmt.h"

#include <algorithm>

namespace {

// A connection-string value; braces keep ';' and '=' from starting another attribute.
QString attributeValue(const QString &value)
{
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) && !value.contains(QLatin1Char('}')))
        return value;
    QString quoted = value;
    // A closing brace inside the braces is written twice: a}b becomes {a}}b}.
    quoted.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + quoted + QLatin1Char('}');
}

} // namespace

THdbc::THdbc() = default;

THdbc::~THdbc()
{
    Disconnect();
    // The statements are not owned and may outlive the connection; without this they would keep a
    // pointer to a destroyed object.
    for (THstmt *statement : m_statements)
        statement->m_connection = nullptr;
    if (m_hdbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
}

QString THdbc::ConnectionString() const
{
    return QLatin1String("DSN=") + attributeValue(m_dataSource) + QLatin1Char(';');
}

void THdbc::Connect()
{
    if (m_connected)
        return;
    try {
        if (m_hdbc == SQL_NULL_HDBC) {
            SQLHENV env = Odbc::environment();
            // A failed allocation is looked up on the environment, as there is no connection
            // handle to ask yet.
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
    // Reached only on success; after a failed attempt the allocated handle stays for the next one.
    m_connected = true;
    m_lastError.clear();
}

void THdbc::Disconnect()
{
    // Statement handles belong to the connection, so they go first. freeHandle must not attach or
    // detach, which would change the vector during the loop.
    for (THstmt *statement : m_statements)
        statement->freeHandle();
    if (m_connected) {
        SQLDisconnect(m_hdbc);
        m_connected = false;
    }
}

void THdbc::attach(THstmt *statement)
{
    m_statements.push_back(statement);
}

void THdbc::detach(THstmt *statement)
{
    m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), statement), m_statements.end());
}
