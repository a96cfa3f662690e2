#pragma once

#include "core/platform/odbc/OdbcCall.h"

#include <QString>
#include <QStringList>

#include <vector>

class OdbcStatement;

// An ODBC connection to a data source by name, connected on demand through
// SQLDriverConnect and kept open until Disconnect. Its statements die with it.
class OdbcConnection
{
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;

    QString DataSource() const { return m_dataSource; }
    void SetDataSource(const QString &name) { m_dataSource = name; }

    // "DSN=<data source>;" and nothing else: the driver then reads every setting of
    // the data source (server, port, database, ...) from the ODBC files, as isql does.
    // (A DRIVER attribute beside it makes some drivers, MariaDB's among them, take the
    // string for a connection without a data source and ignore its settings.) A name
    // holding ';' or braces is put in braces.
    QString ConnectionString() const;

    // Connects unless already connected; throws EODBCError with the driver's text.
    void Connect();
    // Closes the connection (and frees its statements' handles) if it is open.
    void Disconnect();
    bool Connected() const { return m_connected; }

    // The primary key's columns of a table, in key order (SQLPrimaryKeys); empty when it has
    // none. Connects if needed; throws EODBCError.
    QStringList PrimaryKey(const QString &schema, const QString &table);
    // The character that quotes identifiers in SQL ('"', '`'); empty when the source has none.
    QString IdentifierQuote();

    // The text of the last failed connect, empty after a successful one.
    QString LastError() const { return m_lastError; }

    SQLHDBC handle() const { return m_hdbc; }

private:
    friend class OdbcStatement;
    void attach(OdbcStatement *statement);
    void detach(OdbcStatement *statement);

    QString m_dataSource;
    QString m_lastError;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    bool m_connected = false;
    std::vector<OdbcStatement *> m_statements;
};
