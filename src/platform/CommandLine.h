#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before any application object exists so that
// --help and --version work without a display. Qt's own options (-style, -platform, ...)
// are accepted and left in the arguments for QApplication.
class CommandLine
{
public:
    enum class Action { Start, ShowHelp, ShowVersion, UsageError };

    // The exit status of a command line that could not be read.
    static constexpr int UsageExitCode = 2;

    // arguments: as in argv, the program's name first.
    explicit CommandLine(const QStringList &arguments);
    static QStringList fromArgv(int argc, char **argv);

    Action action() const { return m_action; }
    // Why the command line was refused (UsageError only).
    QString errorText() const { return m_error; }

    static QString helpText();
    static QString usageText();
    static QString versionText();

private:
    Action m_action = Action::Start;
    QString m_error;
};
