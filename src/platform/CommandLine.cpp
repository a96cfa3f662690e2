/*
 * Turns the argument list into one action and, for a refused line, an error text. The constructor
 * declares the program's own options together with Qt's, parses once and stores the outcome, which
 * stays Start unless one of its checks applies. The static texts depend on no parsed state, so
 * they can be printed whatever the outcome.
 */
#include "CommandLine.h"

#include <QCommandLineParser>

namespace {

// Options of QGuiApplication and QApplication that take a value, and those that do not.
const char *const QtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                      "qwindowtitle", "title", "display", "name", "style",
                                      "stylesheet", "session", "dialogs", "qmljsdebugger"};
// An option missing from both tables is refused as unknown. One listed here although it takes a
// value would leave that value behind as an unexpected argument.
const char *const QtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

CommandLine::CommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's options are written with one dash ("-style fusion"), so every word is one option.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char *name : QtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char *name : QtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    // The order of the checks decides: an error or a stray argument wins over --help, and --help
    // over --version, so "--help extra" is a usage error. parse() only reports its result, whereas
    // process() would need an application object and could end the program itself.
    if (!parser.parse(arguments)) {
        m_action = Action::UsageError;
        m_error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        m_action = Action::UsageError;
        m_error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
    } else if (parser.isSet(help)) {
        m_action = Action::ShowHelp;
    } else if (parser.isSet(version)) {
        m_action = Action::ShowVersion;
    }
}

// Decodes with the local 8-bit encoding and keeps argv[0], because the parser skips the first
// entry as the program's name.
QStringList CommandLine::fromArgv(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString CommandLine::usageText()
{
    return QStringLiteral("Usage: lettrovia [--help] [--version] [Qt options]\n");
}

QString CommandLine::helpText()
{
    return usageText()
           + QStringLiteral("Sends one personalised mail to every recipient of a database query.\n"
                            "\n"
                            "Options:\n"
                            "  -h, --help     Show this help and exit.\n"
                            "  -v, --version  Show the version and exit.\n"
                            "\n"
                            "Qt's own options (-style, -platform, -display, -reverse, ...) are passed on to Qt.\n"
                            "See lettrovia(1) for the files the program keeps.\n");
}

QString CommandLine::versionText()
{
    // QStringLiteral needs a string literal, so the build must define LETTROVIA_VERSION with its
    // quotes.
    return QStringLiteral("Lettrovia %1\n").arg(QStringLiteral(LETTROVIA_VERSION));
}
