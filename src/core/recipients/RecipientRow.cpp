/*
 * Copies the current row of a query into a RecipientStore. The column positions and names are
 * taken once in the constructor, so a RecipientRow fits only the result it was made for.
 */
#include "core/recipients/RecipientRow.h"

#include "core/platform/Exceptions.h"
#include "core/platform/ResultRows.h"

RecipientRow::RecipientRow(ResultRows &query, const QString &firstname, const QString &lastname, const QString &email,
                           const QString &info)
    : m_query(query), m_fields{query.ColumnIndex(firstname), query.ColumnIndex(lastname), query.ColumnIndex(email),
                             query.ColumnIndex(info)},
      m_columnNames(query.ColumnNames())
{
}

QString RecipientRow::Value(int column) const
{
    try {
        return m_query.ColValue(column);
    } catch (const Exception &) {
        // A null text, which the store keeps apart from an empty one.
        return QString();
    }
}

void RecipientRow::AppendTo(RecipientStore &list, qint32 id) const
{
    m_values.resize(m_columnNames.size());
    // Values must stay in column order, because m_fields refers to them by index.
    for (int c = 0; c < m_columnNames.size(); ++c)
        m_values[c] = Value(c);
    // The named fields are their columns' texts: a long list holds each value once.
    list.appendRow(id, m_columnNames, m_fields, m_values);
}
