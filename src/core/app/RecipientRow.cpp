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
    person.ColumnNames = FColumnNames;
    person.ColumnValues.clear();
    person.ColumnValues.reserve(FColumnNames.size());
    for (int c = 0; c < FColumnNames.size(); ++c)
        person.ColumnValues << Value(c);
    // The named fields share their columns' text: a long list holds each value once.
    const auto named = [&person, this](int column) {
        return column >= 0 && column < person.ColumnValues.size() ? person.ColumnValues.at(column) : Value(column);
    };
    person.Firstname = named(FFirstname);
    person.Lastname = named(FLastname);
    person.Email = named(FEmail);
    person.Info = named(FInfo);
}
