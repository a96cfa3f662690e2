/*
 * Turns the argument list into one Action and the data that goes with it. The constructor
 * registers the options, parses, and picks the action in a single chain of tests where the first
 * match wins; for --run it hands the values to readRun, which checks them and fills m_run. A bad
 * command line throws nothing here: it becomes UsageError with the reason in m_error. Qt's own
 * options are registered only so that the parser accepts them and their values. The text functions
 * are static and can be called without a parsed command line.
 */
#include "core/platform/CommandLine.h"

#include <QCommandLineParser>

namespace {

// Options of QGuiApplication and QApplication that take a value, and those that do not.
const char *const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                      "qwindowtitle", "title", "display", "name", "style",
                                      "stylesheet", "session", "dialogs", "qmljsdebugger"};
// The split between the two lists matters to the parser: after a name of the first list the next
// word is its value, while a plain word after one of these is an argument of its own and gets
// refused as unexpected.
const char *const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

// The order of the tests is the order of precedence: parse errors and stray words come before
// --help, --help before --version, and both before the actions. So "--help --run" shows the help
// and does not complain about a missing --subject.
CommandLine::CommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options are written with one dash ("-style fusion"), so every word is one option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption run(QStringLiteral("run"));
    // The third argument names a value, and that is what makes the option take one; options
    // without it, such as --run, are plain flags.
    const QCommandLineOption subject(QStringLiteral("subject"), QString(), QStringLiteral("subject"));
    const QCommandLineOption sql(QStringLiteral("sql"), QString(), QStringLiteral("statement"));
    const QCommandLineOption source(QStringLiteral("source"), QString(), QStringLiteral("source"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QString(), QStringLiteral("folder"));
    const QCommandLineOption resume(QStringLiteral("resume"));
    const QCommandLineOption all(QStringLiteral("all"));
    const QCommandLineOption allowEmptyText(QStringLiteral("allow-empty-text"));
    const QCommandLineOption quiet(QStringList{QStringLiteral("q"), QStringLiteral("quiet")});
    const QCommandLineOption suppressionImport(QStringLiteral("suppression-import"), QString(), QStringLiteral("file"));
    const QCommandLineOption suppressionExport(QStringLiteral("suppression-export"), QString(), QStringLiteral("file"));
    const QCommandLineOption processMailbox(QStringLiteral("process-mailbox"));
    for (const QCommandLineOption *option : {&suppressionImport, &suppressionExport, &processMailbox})
        parser.addOption(*option);
    parser.addOption(help);
    parser.addOption(version);
    for (const QCommandLineOption *option : {&run, &subject, &sql, &source, &dryRun, &resume, &all, &allowEmptyText, &quiet})
        parser.addOption(*option);
    for (const char *name : QtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char *name : QtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    // parse() only reports a failure and leaves the reaction to the caller, where process() would
    // print a message and exit. It works on the list it is given, so it needs no application
    // object.
    if (!parser.parse(arguments)) {
        m_action = Action::UsageError;
        m_error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        m_action = Action::UsageError;
        // Forgotten quotes end up here: in "--subject Spring offer" the subject is "Spring" and
        // "offer" is left over. Only the first stray word is named.
        m_error = tr("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    } else if (parser.isSet(help)) {
        m_action = Action::ShowHelp;
    } else if (parser.isSet(version)) {
        m_action = Action::ShowVersion;
    } else if (int(parser.isSet(run)) + int(parser.isSet(suppressionImport)) + int(parser.isSet(suppressionExport))
                   + int(parser.isSet(processMailbox))
               > 1) {
        // The flags are added up as 0 or 1, so --run with --process-mailbox gives 2. Below this
        // branch at most one of the four is set, and the order of their branches no longer
        // matters.
        m_action = Action::UsageError;
        m_error = tr("--run, --process-mailbox, --suppression-import and --suppression-export exclude each other.");
    } else if (parser.isSet(suppressionImport) || parser.isSet(suppressionExport)) {
        // Exactly one of the two is set here, so false means export.
        const bool import = parser.isSet(suppressionImport);
        m_file = parser.value(import ? suppressionImport : suppressionExport);
        // The parser accepts an empty value, as in "--suppression-import=", so it has to be
        // refused here.
        m_action = m_file.isEmpty() ? Action::UsageError : import ? Action::SuppressionImport : Action::SuppressionExport;
        if (m_file.isEmpty())
            m_error = tr("--suppression-%1 needs a file.").arg(import ? QStringLiteral("import") : QStringLiteral("export"));
    } else if (parser.isSet(processMailbox)) {
        m_action = Action::ProcessMailbox;
    } else if (parser.isSet(run)) {
        // A run has no window; a platform asked for (xcb without a display) would only stop it.
        for (const QList<const char *> &names : {QList<const char *>(std::begin(QtValueOptions), std::end(QtValueOptions)),
                                                 QList<const char *>(std::begin(QtFlagOptions), std::end(QtFlagOptions))}) {
            for (const char *name : names) {
                // Both lists were registered with the parser above; asking isSet for a name it
                // does not know would give a warning and false.
                if (parser.isSet(QString::fromLatin1(name))) {
                    m_action = Action::UsageError;
                    m_error = tr("Qt's option '-%1' does not go with --run.").arg(QString::fromLatin1(name));
                    // Leaves before readRun, so m_run keeps its defaults.
                    return;
                }
            }
        }
        // The folder and the fact that --dry-run was given travel separately, so that readRun can
        // tell an empty folder from a missing option. Without that, "--dry-run=" would look like a
        // real run and send the mails.
        readRun(parser.isSet(subject) ? parser.value(subject) : QString(), parser.isSet(sql) ? parser.value(sql) : QString(),
                parser.isSet(dryRun) ? parser.value(dryRun) : QString(), parser.isSet(dryRun), parser.isSet(resume),
                parser.isSet(all), parser.isSet(allowEmptyText), parser.isSet(quiet));
        // Filled only after readRun has accepted the run, so a refused one leaves it empty.
        // Without --source the value is empty too, which stands for the settings' data source.
        if (m_action == Action::Run)
            m_run.Source = parser.value(source);
    } else {
        // The options of a run mean nothing to the window: refused rather than ignored.
        for (const QCommandLineOption *option : {&subject, &sql, &source, &dryRun, &resume, &all, &allowEmptyText, &quiet}) {
            // The options are tried in the order of this list, not of the command line: "--quiet
            // --sql X" complains about --sql. When none is set, m_action keeps its initial value
            // Start.
            if (parser.isSet(*option)) {
                m_action = Action::UsageError;
                // The last name is the long one: --quiet is registered as "q" and "quiet", and the
                // message has to read '--quiet' even when -q was typed.
                m_error = tr("Option '--%1' needs --run.").arg(option->names().constLast());
                break;
            }
        }
    }
}

void CommandLine::readRun(const QString &subject, const QString &sql, const QString &dryRunFolder, bool dryRun,
                          bool resume, bool all, bool allowEmptyText, bool quiet)
{
    // Refused until proven good: each early return below needs to set only the message, and
    // m_action becomes Run once all checks have passed. Until then m_run is not touched.
    m_action = Action::UsageError;
    // Trimming serves the test only; the subject is stored as given, with any spaces around it.
    if (subject.trimmed().isEmpty()) {
        m_error = tr("--run needs --subject with a subject of the history.");
        return;
    }
    if (dryRun && dryRunFolder.isEmpty()) {
        m_error = tr("--dry-run needs a folder.");
        return;
    }
    if (resume && all) {
        m_error = tr("--resume and --all exclude each other.");
        return;
    }
    m_action = Action::Run;
    m_run.Subject = subject;
    m_run.Sql = sql;
    m_run.DryRunFolder = dryRunFolder;
    // With both flags set the method has already returned, so the order of these two tests decides
    // nothing.
    m_run.ResumeAnswer = resume ? RunOptions::Resume::Resume : all ? RunOptions::Resume::All : RunOptions::Resume::Ask;
    m_run.AllowEmptyText = allowEmptyText;
    m_run.Quiet = quiet;
}

// Makes the list the constructor expects. The program's name stays in as element 0, because the
// parser skips the first entry; without it the first real option would be lost.
QStringList CommandLine::fromArgv(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString CommandLine::usageText()
{
    // Ends in a line break, because helpText puts its own text directly behind it.
    return tr("Usage: lettrovia [--help] [--version] [Qt options]\n"
                          "       lettrovia --run --subject SUBJECT [--sql STATEMENT] [--source SOURCE]\n"
                          "                 [--dry-run FOLDER] [--resume | --all] [--allow-empty-text] [--quiet]\n"
                          "       lettrovia --process-mailbox\n"
                          "       lettrovia --suppression-import FILE | --suppression-export FILE\n");
}

// Nothing ties this text to the options registered in the constructor: a new or renamed option has
// to be changed there, here and in usageText.
QString CommandLine::helpText()
{
    return usageText()
           + tr("Sends one personalised mail to every recipient of a database query.\n"
                            "\n"
                            "Options:\n"
                            "  -h, --help     Show this help and exit.\n"
                            "  -v, --version  Show the version and exit.\n"
                            "\n"
                            "Mailing from the command line, without a window:\n"
                            "  --run                Send the mailing and exit.\n"
                            "  --subject SUBJECT    A subject of the history; its mail text and\n"
                            "                       attachment come with it.\n"
                            "  --sql STATEMENT      The query of the recipients (default: the last\n"
                            "                       statement of the history).\n"
                            "  --source SOURCE      The ODBC data source, or a CSV file (FILE.csv) whose\n"
                            "                       table the statement reads as FILE (default: the\n"
                            "                       settings' data source).\n"
                            "  --dry-run FOLDER     Write every message into FOLDER as an .eml file\n"
                            "                       instead of sending it.\n"
                            "  --resume             Resume an interrupted mailing of this subject.\n"
                            "  --all                Send to every recipient again.\n"
                            "  --allow-empty-text   Send the mailing even when its mail text is empty.\n"
                            "  -q, --quiet          No progress and no summary; only errors.\n"
                            "Everything else comes from the settings file. Exit status: 0 all mails\n"
                            "accepted, 1 some failed or the run was cancelled, 2 bad arguments or setup.\n"
                            "\n"
                            "Bounces, complaints and unsubscribe requests:\n"
                            "  --process-mailbox    Read the mailbox of the settings' [Mailbox] section\n"
                            "                       and suppress the addresses it reports.\n"
                            "  --suppression-import FILE  Add the addresses of a CSV file to the\n"
                            "                       suppression list.\n"
                            "  --suppression-export FILE  Write the suppression list as CSV.\n"
                            "\n"
                            "Qt's own options (-style, -platform, -display, -reverse, ...) are passed on to Qt.\n"
                            "See lettrovia(1) for the files the program keeps.\n");
}

QString CommandLine::versionText()
{
    // LETTROVIA_VERSION has to be a string literal, as QStringLiteral takes nothing else. The line
    // does not go through tr, so it reads the same in every language.
    return QStringLiteral("Lettrovia %1\n").arg(QStringLiteral(LETTROVIA_VERSION));
}
