#pragma once

#include <QByteArray>
#include <QString>

// Appends to the log file, which stays open between lines: every line goes to the system
// at once, or with the others of its round while held (a killed process loses nothing
// written before), and nothing is ever cut from the file. A file
// about to grow past the rotation size is renamed to "<name>.1" (older ones to .2, .3; the
// oldest dropped) and a new one begun. The log and its rotated files are owner-only (0600):
// they hold recipients' names and addresses and the SQL of the runs.
class LogFileWriter
{
public:
    static constexpr qint64 DefaultRotationSize = 10 * 1024 * 1024;
    static constexpr int KeptRotations = 3;

    explicit LogFileWriter(const QString &path);
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter &) = delete;
    LogFileWriter &operator=(const LogFileWriter &) = delete;

    const QString &path() const { return m_path; }
    // The size at which the file is rotated (tests use a small one).
    void setRotationSize(qint64 bytes) { m_rotationSize = bytes; }
    // "<path>.n", the n-th newest rotated file.
    QString rotatedPath(int n) const;

    // Appends the bytes, opening (creating) the file when needed; throws EInOutError
    // when the file is read-only or cannot be written.
    void append(const QByteArray &data);
    // While held, appended bytes wait and go to the file in one write when let go: a run writes
    // the lines of each round of outcomes at once instead of one system call per line. Letting
    // go throws as append does.
    void hold();
    void letGo();
    // Moves the file out of the way as when it is full and begins an empty one.
    void rotate();
    // Closes the file; the next append opens it again.
    void close();

private:
    void open();
    void rotateFiles();
    void write(const QByteArray &data);

    QString m_path;
    qint64 m_rotationSize = DefaultRotationSize;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_held = false;
    QByteArray m_waiting;
};
