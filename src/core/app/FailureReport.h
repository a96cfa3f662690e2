#pragma once

#include "app/SendJournal.h"

#include <QByteArray>
#include <QList>

// The recipients a run did not reach, as CSV for a spreadsheet: UTF-8, a header line, RFC 4180
// quoting, CR LF line ends.
namespace FailureReport {

QByteArray Csv(const QList<JournalEntry> &entries);

} // namespace FailureReport
