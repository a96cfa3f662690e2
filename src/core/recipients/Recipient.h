#pragma once

#include <QString>
#include <QStringList>

// One recipient: the row's position in its query, the three texts a mail needs and every
// column of the row (the names are shared by all rows of one result).
struct Recipient
{
    qint32 ID = 0;
    QString Lastname;
    QString Firstname;
    QString Email;
    // The configured info column's text (the result list shows it; the failure report keeps it).
    QString Info;
    QStringList ColumnNames;
    QStringList ColumnValues;

    // The value of the column named so (without regard to case); empty when the row has none.
    QString Column(const QString &name) const;
    bool HasColumn(const QString &name) const { return ColumnNames.contains(name, Qt::CaseInsensitive); }
    // The recipient as the log names it: "Firstname Lastname: email" in double quotes.
    QString Quoted() const;
};
