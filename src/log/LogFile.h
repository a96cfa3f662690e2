#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The log file: one logged line per text line, each ended by CR LF.
namespace LogFile {

// The lines of the file (UTF-8, else Windows-1252); empty when it cannot be read.
QStringList load(const QString &path);
// Replaces the file by the given lines; throws EInOutError when it cannot be written.
void rewrite(const QString &path, const QStringList &lines);
// Appends the lines (creating the file) and closes it; throws EInOutError on failure.
void append(const QString &path, const QStringList &lines);

// A line fit for the log: every control character (CR and LF included) becomes a blank.
QString oneLine(const QString &text);
// "Logg Cleared dd.mm.yyyy hh:mm:ss".
QString clearedLine(const QDateTime &now);

} // namespace LogFile

// The activity log's lines with their size limit.
class ActivityLog
{
public:
    static constexpr int MaxLines = 1000;

    const QStringList &lines() const { return m_lines; }
    int count() const { return static_cast<int>(m_lines.size()); }

    void setLines(const QStringList &lines) { m_lines = lines; }
    void clear() { m_lines.clear(); }
    // Adds a line; a log of more than 1000 lines is first emptied and given the
    // "Logg Cleared" line. Returns true when the log was emptied.
    bool add(const QString &line, const QDateTime &now);
    // The same, reading the clock only when the log is emptied.
    bool add(const QString &line);

private:
    QStringList m_lines;
};
