#include "core/mail/TempFileStream.h"

#include "core/platform/Exceptions.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

TempFileStream::TempFileStream()
    : QTemporaryFile(QDir::tempPath() + QStringLiteral("/msXXXXXX"))
{
    // The file is never removed by name: it has none, or loses it below.
    setAutoRemove(false);
    if (!open())
        throw EFCreateError(fileTemplate());
    // Qt opens the file without a name (O_TMPFILE) where the file system allows it; on
    // others it has one from the start, which is removed at once.
    struct stat status {};
    if (::fstat(handle(), &status) != 0)
        throw EFCreateError(fileTemplate());
    if (status.st_nlink > 0) {
        const QString name = QTemporaryFile::fileName();
        if (::unlink(QFile::encodeName(name).constData()) != 0)
            throw EFCreateError(name);
    }
}

TempFileStream::~TempFileStream() = default;

QString TempFileStream::fileName() const
{
    // QTemporaryFile::fileName would link a nameless file into the folder.
    if (!isOpen())
        return QString();
    return QStringLiteral("/proc/self/fd/%1").arg(handle());
}
