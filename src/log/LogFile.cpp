/*
 * Reads and writes the log as text lines, and keeps the in-memory log within its limit. There are
 * two ways to write: rewrite replaces the whole file through a temporary one, while append adds to
 * the end with plain system calls. Both refuse a file without write permission bits and report
 * failures as EInOutError, whereas load answers a failure with an empty list. ActivityLog does not
 * touch the file; its add tells the caller when the log was emptied.
 */
#include "LogFile.h"

#include "platform/Exceptions.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encode(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

// Looks at the permission bits, not at what this process may do, so a read-only file is refused
// even when running as root. A file that does not exist yet passes.
bool hasWriteBits(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists()
           || (info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

EInOutError ioError(const QString &path, const QString &reason)
{
    return EInOutError(QStringLiteral("I/O error writing %1: %2").arg(path, reason));
}

} // namespace

namespace LogFile {

QStringList load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = TextDecoding::decodeUtf8OrWindows1252(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    // The line end of the last line leaves an empty piece: "a\r\nb\r\n" splits into "a\r", "b\r"
    // and "". An empty file likewise gives no lines.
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
        throw ioError(path, QStringLiteral("the file is read-only"));
    const QByteArray data = encode(lines);
    // Written to a new file that replaces the old one only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ioError(path, file.errorString());
    if (file.write(data) != data.size() || !file.commit())
        throw ioError(path, file.errorString());
}

void append(const QString &path, const QStringList &lines)
{
    // Called once per recipient of a mailing run: one look at the file, then the bare
    // system calls (open, write, close), with nothing buffered in between.
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw ioError(path, QStringLiteral("the file is read-only"));
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it meanwhile.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        throw ioError(path, qt_error_string(errno));
    const QByteArray data = encode(lines);
    qsizetype written = 0;
    // write may take only part of the data, so the loop goes on from where it stopped.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is saved before close can change it. A write of 0 bytes sets no errno, so it
            // is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            throw ioError(path, qt_error_string(error));
        }
        written += n;
    }
    if (::close(fd) != 0 && errno != EINTR)
        throw ioError(path, qt_error_string(errno));
}

QString oneLine(const QString &text)
{
    QString out = text;
    // Characters are replaced one for one, so the length stays the same and CR LF becomes two
    // blanks.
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

bool ActivityLog::add(const QString &line, const QDateTime &now)
{
    bool cleared = false;
    // Tested before the line is added, so the log can reach 1001 lines; the next add empties it
    // and leaves two, the "Logg Cleared" line and the new one.
    if (m_lines.size() > MaxLines) {
        m_lines.clear();
        m_lines << LogFile::clearedLine(now);
        cleared = true;
    }
    m_lines << line;
    return cleared;
}

bool ActivityLog::add(const QString &line)
{
    // The condition must match the one in the other add, or the "Logg Cleared" line would be
    // written with an invalid time.
    return add(line, m_lines.size() > MaxLines ? QDateTime::currentDateTime() : QDateTime());
}
