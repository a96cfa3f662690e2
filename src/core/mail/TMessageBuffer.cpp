/*
 * Holds a message in memory and changes over to a file, once and for good, when a write would pass
 * the limit. Reads, writes, seeks and size go through whichever store is current.
 */
#include "mail/TMessageBuffer.h"

#include "mail/TTempFileStream.h"
#include "platform/Exceptions.h"

TMessageBuffer::TMessageBuffer(qint64 memoryLimit, TFileFactory fileFactory)
    : FMemoryLimit(memoryLimit), FFileFactory(std::move(fileFactory)), FMemory(&FBytes)
{
    FMemory.open(QIODevice::ReadWrite);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (FMemoryLimit <= 0)
        MoveToFile();
}

TMessageBuffer::~TMessageBuffer() = default;

QIODevice &TMessageBuffer::Current()
{
    return FFile ? *FFile : static_cast<QIODevice &>(FMemory);
}

qint64 TMessageBuffer::size() const
{
    return FFile ? FFile->size() : FMemory.size();
}

bool TMessageBuffer::seek(qint64 pos)
{
    if (!Current().seek(pos))
        return false;
    // The base class keeps a position of its own, which must follow the store's.
    return QIODevice::seek(pos);
}

qint64 TMessageBuffer::readData(char *data, qint64 maxSize)
{
    return Current().read(data, maxSize);
}

qint64 TMessageBuffer::writeData(const char *data, qint64 size)
{
    // With a limit of 100 and position 90, 10 bytes stay in memory and 11 move to the file.
    if (!FFile && FMemory.pos() + size > FMemoryLimit)
        MoveToFile();
    return Current().write(data, size);
}

void TMessageBuffer::MoveToFile()
{
    std::unique_ptr<QIODevice> file = FFileFactory ? FFileFactory() : std::make_unique<TTempFileStream>();
    const qint64 at = FMemory.pos();
    if (!FBytes.isEmpty() && file->write(FBytes) != FBytes.size())
        throw EInOutError(QStringLiteral("Stream write error"));
    if (!file->seek(at))
        throw EInOutError(QStringLiteral("Stream write error"));
    // Set only after copy and seek succeeded, so a failure above leaves the memory store in use.
    FFile = std::move(file);
    FMemory.close();
    FBytes = QByteArray();
}
