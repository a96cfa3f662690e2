/*
 * Turns log lines into the bytes of the log file and back, and replaces a whole file by given
 * lines. Loading and decoding read the bytes in one way, and encoding and rewriting share one
 * written form. No state is kept between calls.
 */
#include "core/log/LogFile.h"

#include "core/platform/Exceptions.h"
#include "core/platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A missing file counts as writable, so that rewrite can create it.
bool hasWriteBits(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists()
           || (info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace

namespace LogFile {

QByteArray encode(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

QStringList load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode(file.readAll());
}

QStringList decode(const QByteArray &data)
{
    const QString text = TextDecoding::decodeUtf8OrWindows1252(data);
    // Splitting "a\r\nb\r\n" at LF gives "a\r", "b\r" and an empty piece; the empty piece is
    // dropped, then the CRs. Blank lines in between stay.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

void rewrite(const QString &path, const QStringList &lines)
{
    if (!hasWriteBits(path))
        throw writeError(path, QStringLiteral("the file is read-only"));
    const QByteArray data = encode(lines);
    // Written to a new file that replaces the old one only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw writeError(path, file.errorString());
    // Until commit succeeds the old file stays in place, so a short write loses none of its lines.
    if (file.write(data) != data.size() || !file.commit())
        throw writeError(path, file.errorString());
}

EInOutError writeError(const QString &path, const QString &reason)
{
    return EInOutError(QStringLiteral("I/O error writing %1: %2").arg(path, reason));
}

QString oneLine(const QString &text)
{
    QString out = text;
    // The two Unicode separators are not in the control category and need their own test. Each
    // character is replaced singly, so CR LF becomes two blanks.
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

QString clearedLine(const QDateTime &now)
{
    return QStringLiteral("Logg Cleared ") + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace LogFile
