#pragma once

#include <QBuffer>
#include <QIODevice>

#include <functional>
#include <memory>

// The text of one message on its way to the server, readable and writable like a file: kept
// in memory while it is small, moved to a nameless temporary file once it grows past
// MemoryLimit bytes, so that a run of small messages creates no file per message and a
// large one costs no memory.
class MessageBuffer : public QIODevice
{
    Q_OBJECT
public:
    // Bytes held in memory before the text moves to a temporary file.
    static constexpr qint64 DefaultMemoryLimit = 4 * 1024 * 1024;
    // Makes the file the text moves to; it must be open for reading and writing and empty.
    using FileFactory = std::function<std::unique_ptr<QIODevice>()>;

    // Open for reading and writing, empty. limit 0 or less: the file from the first byte.
    explicit MessageBuffer(qint64 memoryLimit = DefaultMemoryLimit, FileFactory fileFactory = {});
    ~MessageBuffer() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // The temporary file once the text has moved there, else null.
    QIODevice *File() const { return m_file.get(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    // Moves what is in memory into a new file, at the same position.
    void MoveToFile();
    QIODevice &Current();

    qint64 m_memoryLimit;
    FileFactory m_fileFactory;
    QByteArray m_bytes;
    QBuffer m_memory;
    std::unique_ptr<QIODevice> m_file;
};
