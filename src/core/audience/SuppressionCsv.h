#pragma once

#include "core/audience/SuppressionList.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// The suppression list as CSV (RFC 4180, UTF-8, a header line, CR LF line ends):
// address, reason, soft bounces, time (ISO 8601), message, mailing.
namespace SuppressionCsv {

QByteArray Write(const QList<SuppressionEntry> &entries);

struct ReadResult
{
    QList<SuppressionEntry> Entries;
    // "line 4: no address" for each line left out.
    QStringList Problems;
};
// Reads such a file, or one with only the address column (a header line is optional when the
// first field holds an '@'). A missing or unknown reason is "added by hand", a missing time now.
ReadResult Read(const QByteArray &csv);

} // namespace SuppressionCsv
