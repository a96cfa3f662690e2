/*
 * Opens a file beneath a folder and later reads it by offset, both through raw descriptors. The
 * path is first reduced to a relative one by text alone, then walked one directory at a time, each
 * step relative to the descriptor of the step before. The last name is examined, opened and
 * compared with what was examined, and only then does its descriptor pass into the AttachmentFile
 * that closes it. A refusal returns early with its cause, and the local Descriptor objects close
 * whatever was open by then.
 */
#include "core/mail/AttachmentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes its descriptor when it goes, unless it was taken.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    // Gives up ownership: m_fd becomes -1, so the destructor closes nothing and the caller must
    // close the descriptor.
    int take()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Asks about the name itself, not its target. A failed lookup counts as no link.
bool isLinkIn(int folder, const QByteArray &name)
{
    struct stat info{};
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

AttachmentFile::Opened AttachmentFile::OpenInFolder(const QString &folder, const QString &path, qint64 maxSize)
{
    Opened result;
    result.Path = QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
    const auto refuse = [&result](Problem why, const QString &reason = QString()) {
        result.Why = why;
        result.Reason = reason;
        return result;
    };

    // An absolute path must lie under the folder, as written or as its links resolve.
    QString relative = QDir::cleanPath(path);
    if (QDir::isAbsolutePath(path)) {
        bool under = false;
        for (const QString &base : {QDir::cleanPath(folder), QFileInfo(folder).canonicalFilePath()}) {
            // The closing slash keeps siblings out: "/srv/mail" admits "/srv/mail/a.pdf" but not
            // "/srv/mailbox/a.pdf".
            const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
            // canonicalFilePath is empty for a folder that does not exist; its prefix would be "/"
            // and match every absolute path.
            if (!base.isEmpty() && relative.startsWith(prefix)) {
                relative = relative.mid(prefix.size());
                under = true;
                break;
            }
        }
        if (!under)
            return refuse(Problem::Outside);
    }
    // Cleaned of "." and "x/..": what is left of ".." leaves the folder. No link is followed
    // below, so the cleaned path is the one the file system walks.
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        return refuse(Problem::Outside);
    if (relative.isEmpty() || relative == QLatin1String("."))
        return refuse(Problem::NotRegular);

    // Opened without O_NOFOLLOW, so the folder itself may be reached through a link; the names
    // below it may not.
    Descriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        result.Path = folder;
        return refuse(Problem::FolderNotFound, systemReason(errno));
    }
    const QStringList parts = relative.split(QLatin1Char('/'));
    // For "a/b/c.pdf" this opens a, then b inside it, and leaves c.pdf for the steps below.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts.at(i));
        const int next = ::openat(directory.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Saved first, because the fstatat in isLinkIn may overwrite errno.
            const int error = errno;
            // With O_DIRECTORY, Linux can answer ENOTDIR for a link instead of ELOOP, so the name
            // is looked at again to tell a link from a plain file.
            if (error == ELOOP || isLinkIn(directory.get(), name))
                return refuse(Problem::Link);
            return refuse(error == ENOENT || error == ENOTDIR ? Problem::NotFound : Problem::Unreadable, systemReason(error));
        }
        directory.reset(next);
    }

    // Looked at first without opening it for reading, which a device or a FIFO could answer by
    // waiting or acting; then opened and held against what was looked at.
    const QByteArray name = QFile::encodeName(parts.constLast());
    // O_PATH together with O_NOFOLLOW yields a descriptor for a link itself, which is why the link
    // shows up in the mode below and not as an open error.
    Descriptor handle(::openat(directory.get(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (handle.get() < 0) {
        const int error = errno;
        return refuse(error == ENOENT || error == ENOTDIR ? Problem::NotFound : Problem::Unreadable, systemReason(error));
    }
    struct stat seen{};
    if (::fstat(handle.get(), &seen) != 0)
        return refuse(Problem::Unreadable, systemReason(errno));
    if (S_ISLNK(seen.st_mode))
        return refuse(Problem::Link);
    if (!S_ISREG(seen.st_mode))
        return refuse(Problem::NotRegular);
    if (seen.st_size > maxSize)
        return refuse(Problem::TooLarge);
    // The name may have changed since the look: O_NONBLOCK keeps a FIFO from blocking the open,
    // and O_NOCTTY keeps a terminal from becoming the controlling one.
    Descriptor file(::openat(directory.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ELOOP)
            return refuse(Problem::Link);
        return refuse(error == ENOENT ? Problem::NotFound : Problem::Unreadable, systemReason(error));
    }
    struct stat opened{};
    if (::fstat(file.get(), &opened) != 0)
        return refuse(Problem::Unreadable, systemReason(errno));
    // Swapped between the look and the open: whatever is there now is not what was checked.
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino || !S_ISREG(opened.st_mode))
        return refuse(Problem::NotRegular);
    // The same file may have grown since the first look. This later size is the one kept as the
    // limit for ReadAt.
    if (opened.st_size > maxSize)
        return refuse(Problem::TooLarge);
    result.File.reset(new AttachmentFile(file.take(), qint64(opened.st_size), result.Path));
    return result;
}

AttachmentFile::~AttachmentFile()
{
    ::close(m_fd);
}

// pread takes its own offset and leaves the descriptor's position alone, so concurrent calls do
// not disturb each other. It may deliver less than asked, hence the loop. After false the buffer
// may be partly filled.
bool AttachmentFile::ReadAt(qint64 offset, char *buffer, qint64 size) const
{
    if (offset < 0 || size < 0 || offset + size > m_size)
        return false;
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, buffer, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file now ends before the size recorded at opening.
        if (n <= 0)
            return false;
        buffer += n;
        offset += n;
        size -= n;
    }
    return true;
}
