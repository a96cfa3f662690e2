#include "gui/app/AppWindows.h"
#include "core/mailbox/AudienceCommand.h"
#include "core/commandline/CommandLineRun.h"
#include "gui/app/MainWindow.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/Application.h"
#include "core/platform/CommandLine.h"
#include "core/platform/Exceptions.h"
#include "core/platform/TerminationRequest.h"
#include "core/platform/Translations.h"
#include "core/keychain/KeychainPasswordStore.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>

namespace {

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QtMessageHandler earlierMessageHandler = nullptr;

// A run from cron has no XDG_RUNTIME_DIR, and Qt says so on every start although the run never
// uses that folder: a job whose every run "fails" with output would hide real messages.
void withoutRuntimeDirNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    earlierMessageHandler(type, context, message);
}

// lettrovia --run: no window, so no display either. The mail text is read through a text
// document, which needs a QGuiApplication: the offscreen platform gives one anywhere, whatever
// QT_QPA_PLATFORM says.
int runFromCommandLine(int argc, char **argv, const RunOptions &options)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own event loop: the sessions wait on their sockets many thousand times a run, and
    // GLib's loop costs each wait more. Nothing of a run needs GLib's.
    qputenv("QT_NO_GLIB", "1");
    earlierMessageHandler = qInstallMessageHandler(withoutRuntimeDirNotice);
    QGuiApplication app(argc, argv);
    Translations::install(app);
    try {
        AppPaths::adoptEarlierFiles(QCoreApplication::applicationFilePath());
    } catch (const Exception &error) {
        print(stderr, QStringLiteral("lettrovia: %1\n").arg(error.message()));
    }
    CommandLineRun run(options, std::make_unique<KeychainPasswordStore>(QStringLiteral("Lettrovia")));
    return run.exec();
}

// The suppression list's import and export and the mailbox processing: no window, no display.
int audienceCommand(int argc, char **argv, const CommandLine &commandLine)
{
    earlierMessageHandler = qInstallMessageHandler(withoutRuntimeDirNotice);
    QCoreApplication app(argc, argv);
    Translations::install(app);
    switch (commandLine.action()) {
    case CommandLine::Action::SuppressionImport:
        return AudienceCommand::importSuppression(commandLine.fileArgument());
    case CommandLine::Action::SuppressionExport:
        return AudienceCommand::exportSuppression(commandLine.fileArgument());
    default:
        return AudienceCommand::processMailbox(std::make_unique<KeychainPasswordStore>(QStringLiteral("Lettrovia")));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Read before QApplication: --help and --version need no display.
    const CommandLine commandLine(CommandLine::fromArgv(argc, argv));
    switch (commandLine.action()) {
    case CommandLine::Action::ShowHelp: {
        QCoreApplication translated(argc, argv);
        Translations::install(translated);
        print(stdout, CommandLine::helpText());
        return 0;
    }
    case CommandLine::Action::ShowVersion:
        print(stdout, CommandLine::versionText());
        return 0;
    case CommandLine::Action::UsageError: {
        QCoreApplication translated(argc, argv);
        Translations::install(translated);
        // Read again, now that the reason can be told in the user's language.
        const CommandLine again(CommandLine::fromArgv(argc, argv));
        print(stderr, QStringLiteral("lettrovia: %1\n").arg(again.errorText()) + CommandLine::usageText());
        return CommandLine::UsageExitCode;
    }
    case CommandLine::Action::Run:
        return runFromCommandLine(argc, argv, commandLine.runOptions());
    case CommandLine::Action::SuppressionImport:
    case CommandLine::Action::SuppressionExport:
    case CommandLine::Action::ProcessMailbox:
        return audienceCommand(argc, argv, commandLine);
    case CommandLine::Action::Start:
        break;
    }

    Application app(argc, argv);
    Translations::install(app);
    // Warnings on a standard error whose reader has ended must not end a mailing midway.
    std::signal(SIGPIPE, SIG_IGN);
    // Watched from the start: a signal that comes while the windows are made waits for the loop.
    TerminationRequest termination;
    // Lets the desktop match the windows to the menu entry (and its icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.lettrovia.Lettrovia"));
    app.setQuitOnLastWindowClosed(false);
    try {
        AppPaths::adoptEarlierFiles(QCoreApplication::applicationFilePath());
    } catch (const Exception &error) {
        // The program still starts, with fresh files where the earlier ones could not be taken.
        Application::showException(error);
    }
    MainWindow &mainWindow = AppWindows::createAll();
    mainWindow.offerDemoMailing();
    QObject::connect(&mainWindow, &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Ending the session (or Ctrl+C) ends the program as a confirmed close does.
    QObject::connect(&termination, &TerminationRequest::requested, &mainWindow, &MainWindow::closeWithoutAsking);
    mainWindow.show();
    const int result = app.exec();
    AppWindows::destroyAll();
    return result;
}
