#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// A file opened for an attachment and read from its open descriptor only: the file that was
// checked is the one that is sent, whatever happens to its name meanwhile, and it is read in
// pieces while the message is written, never whole into memory.
class AttachmentFile
{
public:
    // Why a file was not opened.
    enum class Problem { None, FolderNotFound, NotFound, Outside, Link, NotRegular, TooLarge, Unreadable };

    struct Opened
    {
        std::shared_ptr<const AttachmentFile> File; // set when Why is None
        Problem Why = Problem::None;
        // The path as named (folder and relative path; the folder for FolderNotFound) and, for
        // Unreadable, the system's reason.
        QString Path;
        QString Reason;
    };

    // Opens path inside folder: a relative path, or an absolute one under the folder. No part of
    // the path may be a symbolic link or leave the folder ("..."), the file must be a regular one
    // (checked on the open file) of at most maxSize bytes. Never waits on a FIFO or a device.
    static Opened OpenInFolder(const QString &folder, const QString &path, qint64 maxSize);

    ~AttachmentFile();
    AttachmentFile(const AttachmentFile &) = delete;
    AttachmentFile &operator=(const AttachmentFile &) = delete;

    const QString &Path() const { return m_path; }
    // The size when it was opened; no more than that is ever read.
    qint64 Size() const { return m_size; }
    // Reads exactly size bytes at offset (within Size); false when the file ended early or a
    // read failed. Safe from several threads at once.
    bool ReadAt(qint64 offset, char *buffer, qint64 size) const;

private:
    AttachmentFile(int fd, qint64 size, const QString &path) : m_fd(fd), m_size(size), m_path(path) {}

    int m_fd;
    qint64 m_size;
    QString m_path;
};
