#pragma once

#include "core/log/LogFileWriter.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The activity log of the mailing runs: the lines a log window shows, with their size
// limit, and the log file, which keeps every line. Needs no window; a log window follows
// it through its signals.
class ActivityLog : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxLines = 1000;

    ActivityLog() = default;
    ~ActivityLog() override;

    // The program's log, in AppPaths::logFile() unless opened elsewhere.
    static ActivityLog &program();

    // Of a larger log file only the last lines are taken, about this many bytes.
    static constexpr qint64 MaxLoadedBytes = 1024 * 1024;

    // Takes the lines of the log file at path (none when there is none; the last ones of a
    // large file) and appends there from now on. A file in another form (Windows-1252, LF line ends) is first written
    // again as UTF-8 with CR LF, so that appended lines match it; throws EInOutError when
    // that fails (the lines are taken all the same).
    void open(const QString &path);
    // Appends to the log file at path from now on without taking its lines: nothing shows them
    // (a run from the command line), and a large file costs every start the time to read it.
    // A file in another form is written again as open does; its last FormCheckBytes tell.
    void openToAppend(const QString &path);
    static constexpr qint64 FormCheckBytes = 16 * 1024;
    bool isOpen() const { return m_writer != nullptr; }
    QString filePath() const { return m_writer ? m_writer->path() : QString(); }
    // The size at which the log file is rotated.
    void setRotationSize(qint64 bytes);

    const QStringList &lines() const { return m_lines; }
    int count() const { return static_cast<int>(m_lines.size()); }

    // Adds a line and appends it to the log file. A log of more than 1000 lines is first
    // emptied and given the "Logg Cleared" line (the file keeps everything). The line is
    // kept when the file fails (EInOutError). Returns true when the log was emptied.
    bool add(const QString &line, const QDateTime &now);
    // The same, reading the clock only when the log is emptied.
    bool add(const QString &line);
    // While held, the lines added go to the file together when it is let go (one write for a
    // round of a run's outcomes); letting go throws EInOutError as add does.
    void holdFile(bool hold);
    // Appends the last n lines to the log file once more.
    void writeLast(int n);
    // Empties the log; the file moves to the first rotated file and an empty one begins.
    void clear();
    // The end of a run: every line is in the file already; it is closed until the next line
    // (and created when nothing was logged).
    void closeFile();

signals:
    // The lines were replaced as a whole (loaded, emptied, cleared).
    void linesReset();
    void lineAdded(const QString &line);

private:
    LogFileWriter &writer();
    void startWriting(const QString &path);

    QStringList m_lines;
    std::unique_ptr<LogFileWriter> m_writer;
    qint64 m_rotationSize = LogFileWriter::DefaultRotationSize;
};

// Adds a line to the program's log (control characters become blanks) and appends it to
// the log file; throws EInOutError when the file fails.
void AddLogLine(const QString &line);
// 0 ends a run's logging (closes the log file, which holds every line already);
// n > 0 appends the last n lines once more.
void WriteLogFile(int lastLines);
// Holds the program's log file (true) or writes what waits and lets it go (false): ActivityLog::holdFile.
void HoldLogFile(bool hold);
