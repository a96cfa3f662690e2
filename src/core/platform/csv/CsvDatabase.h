#pragma once

#include "core/platform/ResultRows.h"
#include "core/platform/csv/CsvTable.h"

#include <QString>
#include <QStringList>

#include <memory>

// A CSV file as a database without ODBC: the file's table in an in-memory SQLite database,
// named after the file's base name, every value text. The recipient query runs against it as
// against any data source; the copy is read-only, the file is never written.
class CsvDatabase
{
public:
    // Reads the file; throws EFOpenError or ECsvError (naming the line of a malformed row).
    explicit CsvDatabase(const QString &path);
    ~CsvDatabase();
    CsvDatabase(const CsvDatabase &) = delete;
    CsvDatabase &operator=(const CsvDatabase &) = delete;

    // True when a data-source setting names a CSV file rather than an ODBC data source.
    static bool IsCsvSource(const QString &datasource);
    // The column names of the file's first line; throws as the constructor does.
    static QStringList ColumnsOf(const QString &path);

    const QString &TableName() const { return m_table; }
    // Runs the statement; false with LastError() saying why. Its rows are Rows() afterwards.
    bool Open(const QString &sql);
    ResultRows &Rows();
    QString LastError() const { return m_lastError; }

private:
    class TableRows;

    QString m_connection;
    QString m_table;
    QString m_lastError;
    std::unique_ptr<TableRows> m_rows;
};
