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

void ActivityLog::open(const QString &path)
{
    if (m_writer)
        m_writer->close();
    m_writer = std::make_unique<LogFileWriter>(path);
    m_writer->setRotationSize(m_rotationSize);
    QByteArray data;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The file keeps every run; the log shows its latest lines only.
        if (file.size() > MaxLoadedBytes && file.seek(file.size() - MaxLoadedBytes)) {
            data = file.readAll();
            data.remove(0, data.indexOf('\n') + 1);
        } else {
            data = file.readAll();
        }
    }
    m_lines = LogFile::decode(data);
    emit linesReset();
    if (!data.isEmpty() && LogFile::encode(m_lines) != data)
        LogFile::rewrite(path, LogFile::load(path));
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
