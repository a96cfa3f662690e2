#pragma once

#include "core/journal/SendJournal.h"

#include <QByteArray>
#include <QList>

// The recipients a run did not reach, as CSV for a spreadsheet: UTF-8, a header line, RFC 4180
// quoting, CR LF line ends. A field that a spreadsheet would take for a formula (beginning with
// "=", "+", "-", "@", a tab or CR) is prefixed with "'".
namespace FailureReport {

QByteArray Csv(const QList<JournalEntry> &entries);
// Writes Csv(entries) to path, replacing the file only once complete; a new file is created
// owner-only (0600). EFCreateError when it cannot be written.
void Save(const QString &path, const QList<JournalEntry> &entries);

} // namespace FailureReport
