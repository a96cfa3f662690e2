/*
 * Turns suppression entries into CSV text and back. Write puts out a heading and six columns per
 * entry. Read lets Records split the text into plain fields, then checks and converts each record;
 * a record without a usable address is noted as a problem and the rest are still read.
 */
#include "app/SuppressionCsv.h"

#include "mail/MailboxSyntax.h"

namespace {

QByteArray field(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too: a"b becomes "a""b".
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

namespace SuppressionCsv {

QByteArray Write(const QList<SuppressionEntry> &entries)
{
    QByteArray out = "address,reason,soft bounces,time,message,mailing\r\n";
    for (const SuppressionEntry &e : entries) {
        // A mailing number of 0 or less is written as an empty field, which Read turns back into
        // 0.
        out += field(e.Address) + ',' + field(suppressionReasonName(e.Reason)) + ',' + QByteArray::number(e.SoftBounces)
               + ',' + field(e.Time.toString(Qt::ISODate)) + ',' + field(e.SourceMessage) + ','
               + (e.SourceMailing > 0 ? QByteArray::number(e.SourceMailing) : QByteArray()) + "\r\n";
    }
    return out;
}

QList<QStringList> Records(const QByteArray &csv)
{
    const QString text = QString::fromUtf8(csv);
    QList<QStringList> records;
    QStringList record;
    QString current;
    bool quoted = false;
    // Tells a record that has begun from a blank line: a lone comma or an empty pair of quotes
    // sets it although no text has been collected.
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes inside a quoted field stand for one, and the second is skipped; a
                // single quote ends the quoted part. Commas and line breaks in between are
                // ordinary text.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    current += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            record << current;
            current.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // Blank lines give no record, but "a," gives two fields, the second one empty.
            if (any || !current.isEmpty()) {
                record << current;
                records << record;
            }
            record.clear();
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    // The last record may lack a line break; a quoted field left open at the end is kept with what
    // it has.
    if (any || !current.isEmpty()) {
        record << current;
        records << record;
    }
    return records;
}

ReadResult Read(const QByteArray &csv)
{
    ReadResult result;
    QList<QStringList> records = Records(csv.startsWith("\xEF\xBB\xBF") ? csv.mid(3) : csv);
    int line = 1;
    // A first field without "@" marks the heading. A file without a heading starts with data, and
    // its first record has number 1 instead of 2.
    if (!records.isEmpty() && !records.first().value(0).contains(QLatin1Char('@'))) {
        records.removeFirst();
        ++line;
    }
    for (const QStringList &r : std::as_const(records)) {
        // Counted up before the checks, so that rejected records keep their number as well.
        const int number = line++;
        const QString address = r.value(0).trimmed();
        if (address.isEmpty()) {
            result.Problems << QStringLiteral("line %1: no address").arg(number);
            continue;
        }
        if (!MailboxSyntax::isMailbox(address)) {
            result.Problems << QStringLiteral("line %1: not an address: %2").arg(number).arg(address);
            continue;
        }
        SuppressionEntry e;
        e.Address = address;
        // value() gives an empty string past the end of a record, so a bare list of addresses can
        // be read: the reason becomes AddedByHand, the counts 0 and the time now.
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
