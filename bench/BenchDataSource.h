#pragma once

#include <QString>

// A scratch SQLite data source for the benchmarks, registered in ODBC files of a scratch
// folder only (ODBCSYSINI/ODBCINI point there), never in the machine's own.
namespace BenchDataSource {

// Registers dataSource over the SQLite3 ODBC driver with the database file dir/databaseFile.
void registerSqlite(const QString &dir, const QString &dataSource, const QString &databaseFile);

} // namespace BenchDataSource
