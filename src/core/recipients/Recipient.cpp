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
    return QLatin1Char('"') + Firstname + QLatin1Char(' ') + Lastname + QStringLiteral(": ") + Email + QLatin1Char('"');
}
