#pragma once

#include "core/recipients/RecipientStore.h"
#include "core/settings/Settings.h"
#include "core/platform/CommandLine.h"
#include "core/platform/Exceptions.h"

#include <QList>

#include <memory>

class PasswordStore;
class ResultRows;

// A setup that keeps a command-line run from starting: a subject not in the history, no data
// source, a query that fails. Its message is what the user is told.
class ESetupError : public Exception
{
public:
    using Exception::Exception;
};

// lettrovia --run: the mailing of one subject of the history to the rows of a query, with the
// settings file, log and journal of the window, but no window. Needs a QGuiApplication (the
// mail text is read through a text document) on any platform plugin; the terminal gets the
// progress and the result.
class CommandLineRun
{
public:
    static constexpr int AllAccepted = 0;
    static constexpr int SomeFailed = 1;
    static constexpr int SetupFailed = 2;

    // store: where passwords are looked up first; may be null.
    CommandLineRun(RunOptions options, std::unique_ptr<PasswordStore> store);
    ~CommandLineRun();

    // Runs the mailing; returns the exit status. Setup errors are told on standard error.
    int exec();

    // The entry of the history whose subject is subject (exactly); throws ESetupError.
    static SubjectEntry subjectEntry(const Settings &settings, const QString &subject);
    // The statement the window starts with: the last of the history in its case-blind order.
    static QString lastStatement(const QStringList &history);
    // The recipients of an executed query, as the window takes them: the configured columns
    // (case-blind; a missing or unreadable one gives empty values), one recipient per row, in
    // row order. Throws ESetupError when fetching a row fails: a partial list is not mailed.
    static RecipientStore readRecipients(ResultRows &query, const MailSettings &settings);

private:
    int run();

    RunOptions m_options;
    std::unique_ptr<PasswordStore> m_store;
};
