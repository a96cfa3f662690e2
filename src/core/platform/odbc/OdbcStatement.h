#pragma once

#include "core/platform/ResultRows.h"
#include "core/platform/odbc/OdbcCall.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <string>
#include <vector>

class OdbcConnection;

// An ODBC statement on a connection: SQL text, prepare, execute, forward fetch, and the
// current row's values as text by case-insensitive column name.
//
// The cursor is forward-only: rows stream from the driver as they are fetched. (A
// keyset or static cursor makes the SQLite and PostgreSQL drivers read the whole
// result before the first row.)
class OdbcStatement : public ResultRows
{
public:
    // Where a result column comes from, as the driver tells it: empty texts where it does not
    // know or the column is computed.
    struct ColumnOrigin
    {
        QString Schema;
        QString Table;
        QString Column;
    };

    explicit OdbcStatement(OdbcConnection &connection);
    ~OdbcStatement() override;
    OdbcStatement(const OdbcStatement &) = delete;
    OdbcStatement &operator=(const OdbcStatement &) = delete;

    OdbcConnection *Connection() const { return m_connection; }

    QString SQL() const { return m_sql; }
    void SetSQL(const QString &sql) { m_sql = sql; }

    // Connects if needed, closes any open cursor and prepares the SQL text.
    void Prepare();
    // Closes any open cursor and executes the prepared statement; the result's
    // column names are known afterwards.
    void Execute();
    // The number of "?" parameters of the prepared statement (SQLNumParams).
    int ParameterCount();
    // Binds the values to parameters 1..n as wide text; they stay bound for later executions
    // until the next call. The statement must be prepared.
    void SetParameters(const QStringList &values);
    // Moves to the next row: true if one came, false at the end of the result (and
    // for a statement that returns no result set).
    bool Fetch() override;
    // Closes the cursor; the prepared statement stays.
    void Close();

    // The result's column names, in column order.
    QStringList ColumnNames() const override { return m_columnNames; }
    int ColumnCount() const { return int(m_columnNames.size()); }
    // The column's index for a name compared without regard to case, or -1.
    int ColumnIndex(const QString &name) const override;
    // The current row's value of the named column as text; NULL gives an empty text.
    // Throws EODBCError for a name the result does not have or a failed read.
    QString ColByName(const QString &name);
    // The same by index from 0.
    QString ColValue(int index) override;
    // True when the current row's value is NULL.
    bool IsNull(int index);
    // The origins of the result's columns, in column order (known after Execute).
    QVector<ColumnOrigin> ColumnOrigins() const { return m_origins; }
    // The number of rows the last executed UPDATE, INSERT or DELETE touched (SQLRowCount).
    qint64 RowCount();

    // The text of the last failed operation, empty after each one that succeeded.
    QString LastError() const { return m_lastError; }

private:
    friend class OdbcConnection;
    SQLHSTMT ensureHandle();
    void freeHandle();
    void readColumnNames();
    void readUpTo(int index);
    [[noreturn]] void fail(const EODBCError &error);

    OdbcConnection *m_connection;
    SQLHSTMT m_hstmt = SQL_NULL_HSTMT;
    QString m_sql;
    QString m_lastError;
    bool m_prepared = false;
    bool m_executed = false;
    bool m_onRow = false;
    QStringList m_columnNames;
    QVector<ColumnOrigin> m_origins;
    // Values of the current row read so far; SQLGetData goes left to right.
    QVector<QString> m_values;
    QVector<bool> m_nulls;
    // The bound parameters' UTF-16 buffers and lengths, owned here while the driver points at them.
    std::vector<std::u16string> m_parameterValues;
    std::vector<SQLLEN> m_parameterLengths;
    int m_read = 0;
};
