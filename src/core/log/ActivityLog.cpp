#include "core/log/ActivityLog.h"

#include "core/log/LogFile.h"
#include "core/platform/AppPaths.h"

#include <QFile>

ActivityLog::~ActivityLog() = default;

ActivityLog &ActivityLog::program()
{
    static ActivityLog log;
    return log;
}

namespace {

// The last bytes of the file at path, about this many, from the first line that begins within them.
QByteArray tailOf(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() <= bytes || !file.seek(file.size() - bytes))
        return file.readAll();
    QByteArray data = file.readAll();
    data.remove(0, data.indexOf('\n') + 1);
    return data;
}

// A file in another form than the program writes is written again in the program's form,
// so that appended lines match it. The file's last part tells: the program writes nothing else.
void bringIntoForm(const QString &path, const QByteArray &tail, const QStringList &lines)
{
    if (!tail.isEmpty() && LogFile::encode(lines) != tail)
        LogFile::rewrite(path, LogFile::load(path));
}

} // namespace

void ActivityLog::startWriting(const QString &path)
{
    if (m_writer)
        m_writer->close();
    m_writer = std::make_unique<LogFileWriter>(path);
    m_writer->setRotationSize(m_rotationSize);
}

void ActivityLog::open(const QString &path)
{
    startWriting(path);
    // The file keeps every run; the log shows its latest lines only.
    const QByteArray data = tailOf(path, MaxLoadedBytes);
    m_lines = LogFile::decode(data);
    emit linesReset();
    bringIntoForm(path, data, m_lines);
}

void ActivityLog::openToAppend(const QString &path)
{
    startWriting(path);
    m_lines.clear();
    emit linesReset();
    const QByteArray data = tailOf(path, FormCheckBytes);
    bringIntoForm(path, data, LogFile::decode(data));
}

void ActivityLog::setRotationSize(qint64 bytes)
{
    m_rotationSize = bytes;
    if (m_writer)
        m_writer->setRotationSize(bytes);
}

LogFileWriter &ActivityLog::writer()
{
    if (!m_writer)
        open(AppPaths::logFile());
    return *m_writer;
}

bool ActivityLog::add(const QString &line, const QDateTime &now)
{
    LogFileWriter &file = writer();
    bool cleared = false;
    if (m_lines.size() > MaxLines) {
        m_lines.clear();
        m_lines << LogFile::clearedLine(now);
        cleared = true;
        emit linesReset();
    }
    m_lines << line;
    emit lineAdded(line);
    file.append(LogFile::encode({line}));
    return cleared;
}

bool ActivityLog::add(const QString &line)
{
    return add(line, m_lines.size() > MaxLines ? QDateTime::currentDateTime() : QDateTime());
}

void ActivityLog::holdFile(bool hold)
{
    if (hold)
        writer().hold();
    else if (m_writer)
        m_writer->letGo();
}

void ActivityLog::writeLast(int n)
{
    writer().append(LogFile::encode(m_lines.mid(m_lines.size() - n)));
}

void ActivityLog::clear()
{
    LogFileWriter &file = writer();
    m_lines.clear();
    emit linesReset();
    file.rotate();
}

void ActivityLog::closeFile()
{
    // Opened first, so that the file exists even when nothing was logged.
    writer().append(QByteArray());
    m_writer->close();
}

void AddLogLine(const QString &line)
{
    ActivityLog::program().add(LogFile::oneLine(line));
}

void WriteLogFile(int lastLines)
{
    if (lastLines == 0)
        ActivityLog::program().closeFile();
    else
        ActivityLog::program().writeLast(lastLines);
}

void HoldLogFile(bool hold)
{
    ActivityLog::program().holdFile(hold);
}
