#pragma once

#include <QString>

// What a mailing asks before it starts, put to whoever started it: the window with its boxes,
// the command line with its flags, the preview with answers of its own. Each call gets the
// question's text as a person reads it. A stop ends the setup whatever it does; a front end
// that cannot answer may throw, and the exception leaves the setup.
class MailingQuestions
{
public:
    // The answer to "this letter went to some of them already".
    enum class Resume { OnlyTheOthers, Everybody, Cancel };

    virtual ~MailingQuestions() = default;

    // Stop: without a sender address every message would be refused.
    virtual void noSender(const QString &text) = 0;
    // True sends a letter that gives its reader nothing.
    virtual bool sendEmptyLetter(const QString &question) = 0;
    // Stop: an open block or a condition on no column; the text names each fault by its line.
    virtual void letterFaults(const QString &text) = 0;
    // True sends "%%FOO%%" as it stands where no column has that name.
    virtual bool sendUnknownPlaceholders(const QString &question) = 0;
    // The journal has some recipients as accepted or uncertain; nobodyLeft: all of them.
    virtual Resume resume(const QString &question, bool nobodyLeft) = 0;
    // Stop: a point of the sender checklist keeps the mailing from going (no signature can be made).
    virtual void cannotStart(const QString &text) = 0;
    // The last word: how many go where, with the sender checklist. True starts the run.
    virtual bool start(const QString &confirmation) = 0;
};
