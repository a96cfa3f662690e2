#pragma once

#include "core/platform/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A CSV file that cannot be read as a table; the message names the line.
class ECsvError : public Exception
{
public:
    using Exception::Exception;
};

// A CSV file read whole (RFC 4180: quoted fields with "" for a quote, line breaks inside quotes,
// CR LF or LF line ends): UTF-8 with or without byte-order mark, else Windows-1252; the
// delimiter (comma, semicolon or tab) is the one the first line uses most; the first row
// names the columns. Blank lines are skipped.
struct CsvTable
{
    // The file's base name ("members.csv" gives "members").
    QString Name;
    QStringList Columns;
    QList<QStringList> Rows;

    // Throws EFOpenError, or ECsvError naming the line of a malformed row.
    static CsvTable read(const QString &path);
    // The same from the file's bytes (path gives only the name and the messages).
    static CsvTable parse(const QByteArray &bytes, const QString &path);
};
