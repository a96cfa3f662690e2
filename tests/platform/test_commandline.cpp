/*
 * Checks how arguments turn into an action, an error text and the options of a run, and then what
 * the real program prints for some of them. The first two groups build a CommandLine in this
 * process from a list of strings; the last starts the executable named by an environment variable
 * and compares its exit code and both output streams. The functions ending in _data fill a table,
 * and the test function of the same name runs once for each row.
 */
#include "core/platform/CommandLine.h"

#include <QProcess>
#include <QtTest>

// The command line is read before any application object exists.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void actions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("error");
        using A = CommandLine::Action;
        // Puts the program name in front, as in argv, and stores the action as an int to match the
        // column type. Rows without an error expect an empty text, so they also check that no
        // error was reported.
        const auto row = [](const char *name, QStringList args, A action, const char *error = "") {
            args.prepend(QStringLiteral("lettrovia"));
            QTest::newRow(name) << args << int(action) << QString::fromUtf8(error);
        };
        row("none", {}, A::Start);
        row("--help", {QStringLiteral("--help")}, A::ShowHelp);
        row("-h", {QStringLiteral("-h")}, A::ShowHelp);
        row("--version", {QStringLiteral("--version")}, A::ShowVersion);
        row("-v", {QStringLiteral("-v")}, A::ShowVersion);
        // Help is given second here and still wins, so the order of the two options does not
        // decide.
        row("help wins over version", {QStringLiteral("--version"), QStringLiteral("--help")}, A::ShowHelp);
        // Qt's options stay for QApplication, in both spellings.
        row("Qt -style", {QStringLiteral("-style"), QStringLiteral("fusion")}, A::Start);
        row("Qt --platform=", {QStringLiteral("--platform=offscreen")}, A::Start);
        row("Qt -reverse", {QStringLiteral("-reverse")}, A::Start);
        // This message names the option without its dashes, while the messages about values below
        // keep them.
        row("unknown long", {QStringLiteral("--bogus")}, A::UsageError, "Unknown option 'bogus'.");
        row("unknown short", {QStringLiteral("-x")}, A::UsageError, "Unknown option 'x'.");
        // -style belongs to Qt but is known to take a value, so a missing one is already reported
        // here.
        row("value missing", {QStringLiteral("-style")}, A::UsageError, "Missing value after '-style'.");
        row("value on a flag", {QStringLiteral("--version=1")}, A::UsageError, "Unexpected value after '--version'.");
        row("argument", {QStringLiteral("letter.rtf")}, A::UsageError, "Unexpected argument 'letter.rtf'.");
        // The command-line run.
        const QString run = QStringLiteral("--run");
        const QString subject = QStringLiteral("--subject");
        row("run", {run, subject, QStringLiteral("News")}, A::Run);
        // The options that need --run may come before it, so that rule can only be judged over the
        // whole line.
        row("run, options first", {QStringLiteral("-q"), subject, QStringLiteral("News"), run}, A::Run);
        row("run without subject", {run}, A::UsageError, "--run needs --subject with a subject of the history.");
        // A subject of blanks alone counts as none and gives the same message as a missing one.
        row("run with blank subject", {run, subject, QStringLiteral(" ")}, A::UsageError,
            "--run needs --subject with a subject of the history.");
        row("subject without run", {subject, QStringLiteral("News")}, A::UsageError, "Option '--subject' needs --run.");
        // The message uses the long name even when the short -q was typed.
        row("quiet without run", {QStringLiteral("-q")}, A::UsageError, "Option '--quiet' needs --run.");
        row("empty text without run", {QStringLiteral("--allow-empty-text")}, A::UsageError,
            "Option '--allow-empty-text' needs --run.");
        row("both answers", {run, subject, QStringLiteral("News"), QStringLiteral("--resume"), QStringLiteral("--all")},
            A::UsageError, "--resume and --all exclude each other.");
        row("dry run without folder", {run, subject, QStringLiteral("News"), QStringLiteral("--dry-run")}, A::UsageError,
            "Missing value after '--dry-run'.");
        // With the equals sign a value is present but empty, so it gets past the "Missing value"
        // error of the row above and is refused as a folder instead.
        row("dry run with empty folder", {run, subject, QStringLiteral("News"), QStringLiteral("--dry-run="), },
            A::UsageError, "--dry-run needs a folder.");
        // --run without a subject is an error on its own, but a request for help comes first.
        row("run and help", {run, QStringLiteral("--help")}, A::ShowHelp);
        // Qt's options are accepted for a normal start and refused with --run, whether they stand
        // after it, as here, or before it, as in the next row. The message leaves out the value
        // xcb.
        row("run with a Qt option", {run, subject, QStringLiteral("News"), QStringLiteral("-platform"), QStringLiteral("xcb")},
            A::UsageError, "Qt's option '-platform' does not go with --run.");
        row("run with a Qt flag", {QStringLiteral("-reverse"), run, subject, QStringLiteral("News")}, A::UsageError,
            "Qt's option '-reverse' does not go with --run.");
    }

    void actions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, error);
        const CommandLine line(arguments);
        QCOMPARE(int(line.action()), action);
        QCOMPARE(line.errorText(), error);
    }

    // The arguments are listed without the program name, which runOptions puts in front. The
    // resume answer is held as an int, like the action above.
    void runOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("dryRun");
        QTest::addColumn<int>("resume");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("allowEmptyText");
        using R = RunOptions::Resume;
        // Without --resume or --all the answer is Ask; the texts not given stay empty.
        QTest::newRow("defaults") << QStringList{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("News")}
                                  << "News" << QString() << QString() << int(R::Ask) << false << false;
        // Mixes both spellings of a value, --subject=... and --sql followed by its own argument;
        // blanks inside a value are kept.
        QTest::newRow("everything")
            << QStringList{QStringLiteral("--run"), QStringLiteral("--subject=Price list"), QStringLiteral("--sql"),
                           QStringLiteral("select * from mailing"), QStringLiteral("--dry-run"), QStringLiteral("out dir"),
                           QStringLiteral("--resume"), QStringLiteral("--quiet"), QStringLiteral("--allow-empty-text")}
            << "Price list" << "select * from mailing" << "out dir" << int(R::Resume) << true << true;
        // The argument after --subject is its value even with a leading dash; alone, -x is an
        // unknown option.
        QTest::newRow("all") << QStringList{QStringLiteral("--run"), QStringLiteral("--subject"), QStringLiteral("-x"),
                                            QStringLiteral("--all")}
                             << "-x" << QString() << QString() << int(R::All) << false << false;
    }

    void runOptions()
    {
        QFETCH(QStringList, arguments);
        arguments.prepend(QStringLiteral("lettrovia"));
        const CommandLine line(arguments);
        // Comes first because a failure ends the function here, so the options are compared only
        // for a line accepted as a run.
        QCOMPARE(int(line.action()), int(CommandLine::Action::Run));
        QTEST(line.runOptions().Subject, "subject");
        QTEST(line.runOptions().Sql, "sql");
        QTEST(line.runOptions().DryRunFolder, "dryRun");
        QTEST(int(line.runOptions().ResumeAnswer), "resume");
        QTEST(line.runOptions().Quiet, "quiet");
        QTEST(line.runOptions().AllowEmptyText, "allowEmptyText");
    }

    // The executable: prints and exits without a display, even with the X11 platform asked for.
    void executable_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                                   << QStringLiteral("Lettrovia %1\n").arg(QStringLiteral(LETTROVIA_VERSION)) << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << CommandLine::helpText() << QString();
        // A usage error exits with 2, leaves standard output empty and writes the program name,
        // the message and the usage text to standard error.
        QTest::newRow("unknown") << QStringList{QStringLiteral("--frobnicate")} << 2 << QString()
                                 << QStringLiteral("lettrovia: Unknown option 'frobnicate'.\n") + CommandLine::usageText();
    }

    void executable()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // A copy of the environment, changed for the child process only. With xcb demanded and no
        // display to connect to, a program that created its QApplication before answering would
        // fail and miss the expected exit code.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess program;
        program.setProcessEnvironment(env);
        // LETTROVIA_EXECUTABLE must hold the path of the program. If it is not set, nothing starts
        // and waitForFinished returns false.
        program.start(qEnvironmentVariable("LETTROVIA_EXECUTABLE"), arguments);
        QVERIFY(program.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash has to be ruled out
        // first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), out);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), err);
    }

    void helpNamesEveryOption()
    {
        const QString help = CommandLine::helpText();
        QVERIFY(help.startsWith(CommandLine::usageText()));
        // The commas matter: a bare "-h" would already be found inside "--help", "-v" inside
        // "--version" and "-q" inside "--quiet". On failure QVERIFY2 prints the option that is
        // missing.
        for (const char *option : {"--help", "--version", "-h,", "-v,", "--run", "--subject", "--sql", "--dry-run",
                                   "--resume", "--all", "--quiet", "-q,"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
