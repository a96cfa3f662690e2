#include "mail/TTempFileStream.h"

#include "platform/Exceptions.h"

#include <QDir>

TTempFileStream::TTempFileStream()
    : QTemporaryFile(QDir::tempPath() + QStringLiteral("/msXXXXXX"))
{
    setAutoRemove(true);
    if (!open())
        throw EFCreateError(fileTemplate());
}

// QTemporaryFile closes and removes the file; a failure to remove stays silent.
TTempFileStream::~TTempFileStream() = default;
