#include "app/RecipientRow.h"

#include "platform/Exceptions.h"
#include "platform/ResultRows.h"

RecipientRow::RecipientRow(ResultRows &query, const QString &firstname, const QString &lastname, const QString &email,
                           const QString &info)
    : FQuery(query), FFirstname(query.ColumnIndex(firstname)), FLastname(query.ColumnIndex(lastname)),
      FEmail(query.ColumnIndex(email)), FInfo(query.ColumnIndex(info)), FColumnNames(query.ColumnNames())
{
}

QString RecipientRow::Value(int column) const
{
    if (column < 0)
        return QString();
    try {
        return FQuery.ColValue(column);
    } catch (const Exception &) {
        return QString();
    }
}

void RecipientRow::Fill(TPerson &person) const
{
    person.Firstname = Value(FFirstname);
    person.Lastname = Value(FLastname);
    person.Email = Value(FEmail);
    person.Info = Value(FInfo);
    person.ColumnNames = FColumnNames;
    person.ColumnValues.clear();
    person.ColumnValues.reserve(FColumnNames.size());
    for (int c = 0; c < FColumnNames.size(); ++c)
        person.ColumnValues << Value(c);
}
