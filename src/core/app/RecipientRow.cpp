/*
 * Copies the query's current row into a recipient store; the column names and the positions of the
 * four named fields are looked up once, in the constructor, and serve every row.
 */
#include "app/RecipientRow.h"

#include "platform/Exceptions.h"
#include "platform/ResultRows.h"

RecipientRow::RecipientRow(ResultRows &query, const QString &firstname, const QString &lastname, const QString &email,
                           const QString &info)
    : FQuery(query), FFields{query.ColumnIndex(firstname), query.ColumnIndex(lastname), query.ColumnIndex(email),
                             query.ColumnIndex(info)},
      FColumnNames(query.ColumnNames())
{
}

QString RecipientRow::Value(int column) const
{
    // A column that cannot be read counts as empty, so that one bad value does not lose the whole
    // row.
    try {
        return FQuery.ColValue(column);
    } catch (const Exception &) {
        return QString();
    }
}

void RecipientRow::AppendTo(RecipientStore &list, qint32 id) const
{
    // The buffer is kept from row to row, and each slot is overwritten below, so nothing of the
    // previous row remains.
    FValues.resize(FColumnNames.size());
    for (int c = 0; c < FColumnNames.size(); ++c)
        FValues[c] = Value(c);
    // The named fields are their columns' texts: a long list holds each value once.
    list.appendRow(id, FColumnNames, FFields, FValues);
}
