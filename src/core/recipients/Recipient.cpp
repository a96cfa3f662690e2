#include "core/recipients/Recipient.h"

QString Recipient::Column(const QString &name) const
{
    for (qsizetype i = 0; i < ColumnNames.size() && i < ColumnValues.size(); ++i)
        if (ColumnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return ColumnValues.at(i);
    return QString();
}

QString Recipient::Quoted() const
{
    // Once per recipient of a run in its log: built in one piece.
    QString quoted;
    quoted.reserve(Firstname.size() + Lastname.size() + Email.size() + 5);
    quoted += QLatin1Char('"');
    quoted += Firstname;
    quoted += QLatin1Char(' ');
    quoted += Lastname;
    quoted += QLatin1String(": ");
    quoted += Email;
    quoted += QLatin1Char('"');
    return quoted;
}
