#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// What a command-line run is asked to do (lettrovia --run ...).
struct RunOptions
{
    enum class Resume { Ask, Resume, All };

    // Empty: none given.
    QString Subject;
    // Empty: the last statement of the history.
    QString Sql;
    // Empty: the settings' data source; else an ODBC data source or a CSV file (FILE.csv).
    QString Source;
    // Empty: the mails are sent; else the folder their files go to.
    QString DryRunFolder;
    // The answer to "resume the interrupted mailing?"; Ask when neither --resume nor --all was given.
    Resume ResumeAnswer = Resume::Ask;
    // --allow-empty-text: a letter without text is sent all the same (else the run does not start).
    bool AllowEmptyText = false;
    bool Quiet = false;
};

// The program's command line, read before any application object exists so that
// --help, --version and --run work without a display. Qt's own options (-style, -platform, ...)
// are accepted and left in the arguments for QApplication.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Action { Start, Run, ShowHelp, ShowVersion, UsageError, SuppressionImport, SuppressionExport, ProcessMailbox };

    // The exit status of a command line that could not be read.
    static constexpr int UsageExitCode = 2;

    // arguments: as in argv, the program's name first.
    explicit CommandLine(const QStringList &arguments);
    static QStringList fromArgv(int argc, char **argv);

    Action action() const { return m_action; }
    // Why the command line was refused (UsageError only).
    QString errorText() const { return m_error; }
    // The options of a command-line run (Run only).
    const RunOptions &runOptions() const { return m_run; }
    // The file of --suppression-import and --suppression-export.
    const QString &fileArgument() const { return m_file; }

    static QString helpText();
    static QString usageText();
    static QString versionText();

private:
    void readRun(const QString &subject, const QString &sql, const QString &dryRunFolder, bool dryRun, bool resume,
                 bool all, bool allowEmptyText, bool quiet);

    Action m_action = Action::Start;
    QString m_error;
    RunOptions m_run;
    QString m_file;
};
