/*
 * Writes a private set of ODBC files into a scratch folder and points this process's environment
 * at them, so that ODBC connections opened afterwards, here or in children that inherit the
 * environment, find the SQLite data source.
 */
#include "BenchDataSource.h"

#include <QFile>
#include <QStringList>

namespace {

QString sqliteDriverPath()
{
    const QStringList candidates = {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"),
                                    QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"),
                                    QStringLiteral("/usr/lib/odbc/libsqlite3odbc.so")};
    for (const QString &path : candidates)
        if (QFile::exists(path))
            return path;
    // With no candidate on disk, the bare file name leaves the search to the dynamic loader.
    return QStringLiteral("libsqlite3odbc.so");
}

void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
}

} // namespace

namespace BenchDataSource {

void registerSqlite(const QString &dir, const QString &dataSource, const QString &databaseFile)
{
    writeFile(dir + QStringLiteral("/odbcinst.ini"), QStringLiteral("[SQLite3]\nDriver=%1\n").arg(sqliteDriverPath()));
    // Left empty, so that user-odbc.ini alone defines a data source.
    writeFile(dir + QStringLiteral("/odbc.ini"), QString());
    writeFile(dir + QStringLiteral("/user-odbc.ini"),
              QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2/%3\nStepAPI=1\n").arg(dataSource, dir, databaseFile));
    qputenv("ODBCSYSINI", QFile::encodeName(dir));
    qputenv("ODBCINI", QFile::encodeName(dir + QStringLiteral("/user-odbc.ini")));
}

} // namespace BenchDataSource
