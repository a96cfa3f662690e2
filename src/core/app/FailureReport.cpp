#include "app/FailureReport.h"

#include "app/Csv.h"

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, and its quotes doubled.
QByteArray field(const QString &value)
{
    return Csv::Field(value);
}

} // namespace

namespace FailureReport {

QByteArray Csv(const QList<JournalEntry> &entries)
{
    QByteArray out = "address,first name,last name,info,state,reason,time\r\n";
    for (const JournalEntry &e : entries) {
        const QString time = e.Time.isValid() ? e.Time.toString(Qt::ISODate) : QString();
        out += field(e.Address) + ',' + field(e.Firstname) + ',' + field(e.Lastname) + ',' + field(e.Info) + ','
               + field(journalStateName(e.State)) + ',' + field(e.Reason) + ',' + field(time) + "\r\n";
    }
    return out;
}

} // namespace FailureReport
