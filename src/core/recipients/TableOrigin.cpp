/*
 * Decides from the columns' origins whether a result can be written back, and supplies the UPDATE
 * text and key values for doing so. Of() settles on one table, looks up its primary key and finds
 * each key column in the result; a step that fails returns an origin with a reason, and having a
 * reason is what makes it read-only. UpdateStatement() and KeyValues() both follow key order, so
 * markers and values fit together.
 */
#include "core/recipients/TableOrigin.h"

#include "core/platform/Exceptions.h"

namespace {

// A name in the source's quotes, a quote inside it doubled (a source without quotes takes it as it is).
QString quotedName(const QString &name, const QString &quote)
{
    if (quote.isEmpty())
        return name;
    // The name is copied because replace() works in place. With a double quote as the quote,
    // my"col becomes "my""col".
    return quote + QString(name).replace(quote, quote + quote) + quote;
}

} // namespace

TableOrigin TableOrigin::ReadOnly(const QString &reason)
{
    TableOrigin origin;
    origin.m_reason = reason;
    return origin;
}

TableOrigin TableOrigin::Of(const QVector<OdbcStatement::ColumnOrigin> &origins, const KeyLookup &primaryKey)
{
    TableOrigin origin;
    bool found = false;
    for (const OdbcStatement::ColumnOrigin &column : origins) {
        // Computed columns get an entry too, so that a position here equals the column number in
        // the result.
        origin.m_columns << (column.Table.isEmpty() ? QString() : column.Column);
        if (column.Table.isEmpty())
            continue;
        // The first column with a table sets what the others must match. The schema counts as
        // well: tables of one name in two schemas are two tables.
        if (!found) {
            origin.m_schema = column.Schema;
            origin.m_table = column.Table;
            found = true;
        } else if (column.Table != origin.m_table || column.Schema != origin.m_schema) {
            return ReadOnly(QStringLiteral("The result comes from more than one table (%1 and %2), so it is read-only.")
                                .arg(origin.m_table, column.Table));
        }
    }
    if (!found)
        return ReadOnly(QStringLiteral("The database does not say which table the result comes from, so it is read-only."));

    QStringList key;
    // A failed look-up costs only the editing; the result can still be shown.
    try {
        key = primaryKey(origin.m_schema, origin.m_table);
    } catch (const Exception &error) {
        return ReadOnly(QStringLiteral("The primary key of %1 cannot be read (%2), so the result is read-only.")
                            .arg(origin.m_table, error.message()));
    }
    if (key.isEmpty())
        return ReadOnly(QStringLiteral("The table %1 has no primary key, so its rows are read-only.").arg(origin.m_table));
    // With the columns Name, (computed), Id and the key ID, the position found is 2. If a key
    // column was selected twice, the first one is used.
    for (const QString &name : key) {
        int at = -1;
        for (int i = 0; i < origin.m_columns.size() && at < 0; ++i)
            if (origin.m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
                at = i;
        // Part of a key could match several rows, so one missing column makes the whole result
        // read-only.
        if (at < 0)
            return ReadOnly(QStringLiteral("The result does not hold %1, the primary key of %2, so it is read-only.")
                                .arg(key.join(QStringLiteral(", ")), origin.m_table));
        origin.m_keyColumns << at;
    }
    origin.m_keyNames = key;
    return origin;
}

bool TableOrigin::ColumnEditable(int column) const
{
    return Editable() && column >= 0 && column < m_columns.size() && !m_columns.at(column).isEmpty();
}

// The column must be one that ColumnEditable() accepts, as its name is fetched without a check.
QString TableOrigin::UpdateStatement(int column, const QString &quote) const
{
    QStringList conditions;
    for (const QString &name : m_keyNames)
        conditions << quotedName(name, quote) + QStringLiteral(" = ?");
    const QString table = m_schema.isEmpty() ? quotedName(m_table, quote)
                                             : quotedName(m_schema, quote) + QLatin1Char('.') + quotedName(m_table, quote);
    // One arg() call fills all three places in a single pass, so a %2 inside a name is not taken
    // for a place marker.
    return QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
        .arg(table, quotedName(m_columns.at(column), quote), conditions.join(QStringLiteral(" AND ")));
}

QStringList TableOrigin::KeyValues(const QStringList &row) const
{
    QStringList values;
    // A row that is too short yields empty values, which keeps their number equal to that of the
    // key markers.
    for (int column : m_keyColumns)
        values << row.value(column);
    return values;
}
