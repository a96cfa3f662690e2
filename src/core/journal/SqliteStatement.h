#pragma once

#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement on a connection QtSql opened (its driver's handle), for the
// journal's hottest writes: binding a value here costs a fraction of a bound QVariant.
// Values are bound by position (1-based); Step runs the statement and makes it ready again.
class SqliteStatement
{
public:
    // The SQLite handle of a QtSql connection, or nullptr when its driver is not SQLite.
    static sqlite3 *HandleOf(const QString &connectionName);

    SqliteStatement(sqlite3 *db, const QString &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // False with Error() when the statement could not be prepared.
    bool Prepared() const { return m_statement != nullptr; }
    // A null text is bound as '' (the journal keeps no NULL texts).
    void BindText(int position, const QString &value);
    void BindInt(int position, qint64 value);
    // Runs the statement to its end; false with Error() when it failed.
    bool Step();
    // Rows the last Step changed.
    int Changes() const;
    // Steps a query: true with a row to read (TextAt), false at its end, when the
    // statement is ready again, or on an error (Failed, Error).
    bool NextRow();
    bool Failed() const { return m_failed; }
    QString TextAt(int column) const;
    // The column's text as SQLite keeps it (UTF-8), valid until the next step.
    QByteArrayView Utf8At(int column) const;
    qint64 IntAt(int column) const;
    bool IsIntegerAt(int column) const;
    QString Error() const;

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    bool m_failed = false;
};
