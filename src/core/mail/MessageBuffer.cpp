/*
 * Passes reads, writes and seeks to a memory buffer until a write would end past the limit, then
 * copies the bytes to a file and stays with it. The device itself is unbuffered, so its position
 * and that of the store behind it move together.
 */
#include "core/mail/MessageBuffer.h"

#include "core/mail/TempFileStream.h"
#include "core/platform/Exceptions.h"

MessageBuffer::MessageBuffer(qint64 memoryLimit, FileFactory fileFactory)
    : m_memoryLimit(memoryLimit), m_fileFactory(std::move(fileFactory)), m_memory(&m_bytes)
{
    m_memory.open(QIODevice::ReadWrite);
    QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (m_memoryLimit <= 0)
        MoveToFile();
}

MessageBuffer::~MessageBuffer() = default;

QIODevice &MessageBuffer::Current()
{
    return m_file ? *m_file : static_cast<QIODevice &>(m_memory);
}

qint64 MessageBuffer::size() const
{
    return m_file ? m_file->size() : m_memory.size();
}

bool MessageBuffer::seek(qint64 pos)
{
    if (!Current().seek(pos))
        return false;
    return QIODevice::seek(pos);
}

qint64 MessageBuffer::readData(char *data, qint64 maxSize)
{
    return Current().read(data, maxSize);
}

qint64 MessageBuffer::writeData(const char *data, qint64 size)
{
    // What counts is where the write ends: with a limit of 10, 2 bytes at position 8 stay in
    // memory, 3 bytes move the text first.
    if (!m_file && m_memory.pos() + size > m_memoryLimit)
        MoveToFile();
    return Current().write(data, size);
}

void MessageBuffer::MoveToFile()
{
    std::unique_ptr<QIODevice> file = m_fileFactory ? m_fileFactory() : std::make_unique<TempFileStream>();
    const qint64 at = m_memory.pos();
    if (!m_bytes.isEmpty() && file->write(m_bytes) != m_bytes.size())
        throw EInOutError(QStringLiteral("Stream write error"));
    if (!file->seek(at))
        throw EInOutError(QStringLiteral("Stream write error"));
    // The file takes over only after copy and seek succeeded; an exception above leaves the memory
    // in use.
    m_file = std::move(file);
    m_memory.close();
    m_bytes = QByteArray();
}
