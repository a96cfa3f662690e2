/*
 * Loads a CSV file into a private in-memory SQLite database and runs SQL on that copy. The
 * constructor reads the file, creates a table with one TEXT column per CSV column and inserts the
 * rows. Open() then runs a statement and wraps its result in a TableRows object, which callers
 * read through Rows(). Everything goes through a named Qt connection, looked up again by name
 * whenever it is needed and removed in the destructor.
 */
#include "core/platform/csv/CsvDatabase.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// An SQL identifier in double quotes, a quote in it doubled: a file's names never become SQL.
QString quoted(const QString &name)
{
    // The copy is needed because replace() changes the string it is called on. A column a"b
    // becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString nextConnectionName()
{
    // Qt replaces a connection when its name is added again, so each object needs its own name.
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("lettrovia-csv-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString errorText(const QSqlError &error)
{
    // The database's own message is preferred; text() would put the driver's wording in with it.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

} // namespace

class CsvDatabase::TableRows : public ResultRows
{
public:
    // Column names are taken once here, so they can be asked for before the first Fetch().
    explicit TableRows(QSqlQuery query) : m_query(std::move(query))
    {
        const QSqlRecord record = m_query.record();
        for (int i = 0; i < record.count(); ++i)
            m_columns << record.fieldName(i);
    }

    bool Fetch() override
    {
        if (m_query.next())
            return true;
        // next() returns false both at the end and on failure; only the error tells a finished
        // result from one cut short.
        if (m_query.lastError().isValid())
            throw Exception(errorText(m_query.lastError()));
        return false;
    }
    QStringList ColumnNames() const override { return m_columns; }
    int ColumnIndex(const QString &name) const override
    {
        // When names differ only in case or repeat, the leftmost column wins.
        for (int i = 0; i < m_columns.size(); ++i)
            if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QString ColValue(int index) override
    {
        // The message counts from 1: index 2 in a result of two columns is reported as column 3.
        if (index < 0 || index >= m_columns.size())
            throw Exception(QStringLiteral("No column %1 in the result").arg(index + 1));
        const QVariant value = m_query.value(index);
        return value.isNull() ? QString() : value.toString();
    }

private:
    QSqlQuery m_query;
    QStringList m_columns;
};

CsvDatabase::CsvDatabase(const QString &path) : m_connection(nextConnectionName())
{
    const CsvTable table = CsvTable::read(path);
    m_table = table.Name;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        throw Exception(QStringLiteral("Cannot open an in-memory database for %1: %2").arg(path, errorText(db.lastError())));

    QStringList columns;
    QStringList marks;
    for (const QString &column : table.Columns) {
        columns << quoted(column) + QStringLiteral(" TEXT");
        marks << QStringLiteral("?");
    }
    QSqlQuery create(db);
    // Both texts go into one arg() call, so a %2 inside a table name is left alone and not taken
    // for the second placeholder.
    if (!create.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(m_table), columns.join(QStringLiteral(", ")))))
        throw ECsvError(QStringLiteral("%1 cannot be a table: %2").arg(path, errorText(create.lastError())));
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoted(m_table), marks.join(QStringLiteral(", "))));
    for (const QStringList &row : table.Rows) {
        // Values are bound by position, one mark per column, so a row must have as many cells as
        // the table has columns.
        for (int i = 0; i < row.size(); ++i)
            insert.bindValue(i, row.at(i));
        if (!insert.exec())
            throw ECsvError(QStringLiteral("%1 cannot be loaded: %2").arg(path, errorText(insert.lastError())));
    }
    db.commit();
    // The statement reads the copy; nothing it runs can change it or write elsewhere.
    QSqlQuery readOnly(db);
    // Must come after the load, since SQLite refuses CREATE and INSERT while this is on.
    readOnly.exec(QStringLiteral("PRAGMA query_only = ON"));
}

CsvDatabase::~CsvDatabase()
{
    // The query inside the rows uses the connection and must be gone before removeDatabase().
    m_rows.reset();
    {
        // The inner block ends this handle's life too; Qt warns and breaks queries still in use
        // when a connection is removed under them.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool CsvDatabase::IsCsvSource(const QString &datasource)
{
    return datasource.trimmed().endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

QStringList CsvDatabase::ColumnsOf(const QString &path)
{
    return CsvTable::read(path).Columns;
}

bool CsvDatabase::Open(const QString &sql)
{
    // The old result is dropped even if the new statement fails, so a reference from an earlier
    // Rows() is invalid after any Open(), and Rows() throws after a failed one.
    m_rows.reset();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Has to be set before exec(); it spares Qt from caching rows that are only read forward.
    query.setForwardOnly(true);
    if (!query.exec(sql)) {
        m_lastError = errorText(query.lastError());
        return false;
    }
    m_lastError.clear();
    m_rows = std::make_unique<TableRows>(std::move(query));
    return true;
}

ResultRows &CsvDatabase::Rows()
{
    if (!m_rows)
        throw Exception(QStringLiteral("No statement has run on %1").arg(m_table));
    return *m_rows;
}
