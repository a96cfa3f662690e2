/*
 * Appends bytes to a file through a POSIX descriptor that is opened on the first write and kept.
 * Appended data either waits in memory while held or goes straight to the write loop, which
 * rotates first when the size limit would be passed. The descriptor and the tracked size belong
 * together: opening sets both and closing resets both. Closing also ends a hold and writes what
 * waits.
 */
#include "core/log/LogFileWriter.h"

#include "core/log/LogFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr mode_t OwnerOnly = S_IRUSR | S_IWUSR;

} // namespace

LogFileWriter::LogFileWriter(const QString &path) : m_path(path) {}

LogFileWriter::~LogFileWriter()
{
    // A destructor must not let the exception out, so a failed last write ends as a warning.
    if (!m_waiting.isEmpty()) {
        try {
            write(std::exchange(m_waiting, QByteArray()));
        } catch (const EInOutError &error) {
            qWarning("%s", qPrintable(error.message()));
        }
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

QString LogFileWriter::rotatedPath(int n) const
{
    return m_path + QLatin1Char('.') + QString::number(n);
}

void LogFileWriter::open()
{
    const QByteArray name = QFile::encodeName(m_path);
    // Root may write any file: a file without write bits is taken as read-only for everyone.
    struct stat info{};
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw LogFile::writeError(m_path, QStringLiteral("the file is read-only"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, OwnerOnly);
    if (fd < 0)
        throw LogFile::writeError(m_path, qt_error_string(errno));
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw LogFile::writeError(m_path, qt_error_string(error));
    }
    m_fd = fd;
    // Bytes already in the file count towards the rotation size.
    m_size = info.st_size;
}

void LogFileWriter::append(const QByteArray &data)
{
    if (m_held) {
        m_waiting += data;
        return;
    }
    write(data);
}

void LogFileWriter::hold()
{
    m_held = true;
}

void LogFileWriter::letGo()
{
    m_held = false;
    if (m_waiting.isEmpty())
        return;
    // The buffer is emptied before the write, because write may rotate or close, which calls letGo
    // again; bytes still in it would then be written twice.
    const QByteArray waiting = std::exchange(m_waiting, QByteArray());
    write(waiting);
}

void LogFileWriter::write(const QByteArray &data)
{
    if (m_fd < 0)
        open();
    // With a limit of 100 and 90 bytes in the file, 20 more rotate first, while 10 more still fit.
    // An empty file takes a block of any size whole.
    if (m_size > 0 && m_size + data.size() > m_rotationSize)
        rotate();
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(m_fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Taken before close, which may change errno.
            const int error = n < 0 ? errno : ENOSPC;
            close();
            throw LogFile::writeError(m_path, qt_error_string(error));
        }
        written += n;
        m_size += n;
    }
}

void LogFileWriter::rotate()
{
    if (m_fd < 0)
        open();
    // An empty file holds no record worth keeping.
    if (m_size == 0)
        return;
    close();
    rotateFiles();
    open();
}

void LogFileWriter::rotateFiles()
{
    // The oldest goes first so that no file is overwritten before it has moved: .2 to .3, .1 to
    // .2, then the log itself to .1. A missing source is skipped, as when fewer rotations exist
    // yet.
    const auto renameFile = [](const QString &from, const QString &to) {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0 && errno != ENOENT)
            throw LogFile::writeError(to, qt_error_string(errno));
    };
    // rename replaces the oldest kept file; the others move one place down.
    for (int n = KeptRotations - 1; n >= 1; --n)
        renameFile(rotatedPath(n), rotatedPath(n + 1));
    renameFile(m_path, rotatedPath(1));
}

void LogFileWriter::close()
{
    // What waits belongs to the file it was logged for.
    letGo();
    if (m_fd < 0)
        return;
    // The descriptor is forgotten before it is closed, so a failing close is never tried again on
    // a number the system may have given to another file.
    const int fd = m_fd;
    m_fd = -1;
    m_size = 0;
    if (::close(fd) != 0 && errno != EINTR)
        throw LogFile::writeError(m_path, qt_error_string(errno));
}
