/*
 * Turns suppression entries into CSV bytes and back. Write puts out the columns in the order in
 * which Read takes them by position, so the two must change together. Read fills in defaults for
 * missing columns and reports unusable records instead of stopping.
 */
#include "core/audience/SuppressionCsv.h"

#include "core/platform/csv/Csv.h"
#include "core/mail/MailboxSyntax.h"

#include <QCoreApplication>

using Csv::Field;

namespace SuppressionCsv {

QByteArray Write(const QList<SuppressionEntry> &entries)
{
    QByteArray out = "address,reason,soft bounces,time,message,mailing\r\n";
    for (const SuppressionEntry &e : entries) {
        out += Field(e.Address) + ',' + Field(suppressionReasonName(e.Reason)) + ',' + QByteArray::number(e.SoftBounces)
               + ',' + Field(e.Time.toString(Qt::ISODate)) + ',' + Field(e.SourceMessage) + ','
               + (e.SourceMailing > 0 ? QByteArray::number(e.SourceMailing) : QByteArray()) + "\r\n";
    }
    return out;
}

ReadResult Read(const QByteArray &csv)
{
    ReadResult result;
    QList<QStringList> records = Csv::Records(csv.startsWith("\xEF\xBB\xBF") ? csv.mid(3) : csv);
    int line = 1;
    if (!records.isEmpty() && !records.first().value(0).contains(QLatin1Char('@'))) {
        records.removeFirst();
        ++line;
    }
    for (const QStringList &r : std::as_const(records)) {
        const int number = line++;
        const QString address = r.value(0).trimmed();
        if (address.isEmpty()) {
            result.Problems << QCoreApplication::translate("SuppressionCsv", "line %1: no address").arg(number);
            continue;
        }
        if (!MailboxSyntax::isMailbox(address)) {
            result.Problems << QCoreApplication::translate("SuppressionCsv", "line %1: not an address: %2").arg(number).arg(address);
            continue;
        }
        SuppressionEntry e;
        e.Address = address;
        // value() gives an empty string for a column that is not there, which is how a file of
        // addresses alone gets through: no reason word, 0 bounces, mailing 0.
        e.Reason = suppressionReasonOf(r.value(1)).value_or(SuppressionReason::AddedByHand);
        e.SoftBounces = r.value(2).toInt();
        e.Time = QDateTime::fromString(r.value(3).trimmed(), Qt::ISODate);
        if (!e.Time.isValid())
            e.Time = QDateTime::currentDateTime();
        e.SourceMessage = r.value(4);
        e.SourceMailing = r.value(5).toLongLong();
        result.Entries << e;
    }
    return result;
}

} // namespace SuppressionCsv
