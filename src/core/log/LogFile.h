#pragma once

#include "core/platform/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The log file: one logged line per text line, each ended by CR LF.
namespace LogFile {

// The lines of the file (UTF-8, else Windows-1252); empty when it cannot be read.
QStringList load(const QString &path);
// The lines of a file's content, as load reads them.
QStringList decode(const QByteArray &data);
// Replaces the file by the given lines; throws EInOutError when it cannot be written.
void rewrite(const QString &path, const QStringList &lines);
// The bytes of the file holding exactly these lines (UTF-8, CR LF).
QByteArray encode(const QStringList &lines);

// The error of a log file that cannot be written.
EInOutError writeError(const QString &path, const QString &reason);

// A line fit for the log: every control character (CR and LF included) becomes a blank.
QString oneLine(const QString &text);
// "Logg Cleared dd.mm.yyyy hh:mm:ss".
QString clearedLine(const QDateTime &now);

} // namespace LogFile
