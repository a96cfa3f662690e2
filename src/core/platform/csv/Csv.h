#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// RFC 4180, as the program's CSV files are written and read.
namespace Csv {

// A field as it goes into a record: quoted, its quotes doubled, when it holds a comma, a quote
// or a line break; UTF-8. One that a spreadsheet would take for a formula (it begins with =, +,
// -, @, a tab or CR) gets a leading apostrophe.
QByteArray Field(const QString &value);
// The records of a file: quoted fields may hold commas, quotes ("") and line breaks; CR LF,
// LF or CR end a record; empty lines are left out.
QList<QStringList> Records(const QByteArray &csv);

} // namespace Csv
