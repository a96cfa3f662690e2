/*
 * Launches a command line as a detached program, and builds the command line that opens the ODBC
 * data-source administrator. The second result is text meant to be split again by the first, so a
 * path put into it is quoted by the splitter's rules. The user's data-source file is asked of
 * odbcinst, then of the ODBCINI variable, and last assumed in the home folder.
 */
#include "core/platform/StartProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>

int StartProgram(const QString &commandLine, ShowCommand)
{
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return ENOENT;
    const QString program = arguments.takeFirst();
    // Checking first tells a missing program (ENOENT) from one that fails to start (EACCES). The
    // second test accepts a relative path such as ./tool, which is looked up from the current
    // directory and not on PATH.
    if (QStandardPaths::findExecutable(program).isEmpty()
        && !(program.contains(QLatin1Char('/')) && QFileInfo(program).isExecutable()))
        return ENOENT;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // No inherited input: the program must not read from ours.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached() ? 0 : EACCES;
}

namespace {

// The user data-source file that unixODBC uses ("odbcinst -j"), or ~/.odbc.ini.
QString userDataSourceFile()
{
    QProcess odbcinst;
    odbcinst.start(QStringLiteral("odbcinst"), {QStringLiteral("-j")});
    // Also false when odbcinst is not installed; the wait blocks the caller for at most three
    // seconds.
    if (odbcinst.waitForFinished(3000)) {
        const QString output = QString::fromLocal8Bit(odbcinst.readAllStandardOutput());
        const QRegularExpression line(QStringLiteral("^USER DATA SOURCES\\.*:\\s*(.+)$"),
                                      QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(output);
        if (match.hasMatch())
            return match.captured(1).trimmed();
    } else {
        odbcinst.kill();
        odbcinst.waitForFinished(1000);
    }
    const QString fromEnvironment = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ODBCINI"));
    return fromEnvironment.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : fromEnvironment;
}

QString quoted(const QString &argument)
{
    QString escaped = argument;
    // QProcess::splitCommand reads three quotes in a row as one literal quote: a"b becomes "a"""b"
    // and splits back to a"b.
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString OdbcAdministratorCommand()
{
    for (const QString &name : {QStringLiteral("ODBCManageDataSourcesQ5"), QStringLiteral("ODBCManageDataSourcesQ4")})
        if (!QStandardPaths::findExecutable(name).isEmpty())
            return name;
    return QStringLiteral("xdg-open ") + quoted(userDataSourceFile());
}
