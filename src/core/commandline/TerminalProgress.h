#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

struct MailingStanding;
struct RecipientOutcome;

// The progress of a command-line run on standard error: on a terminal one bar, drawn anew in
// place ("[######------] 3/12  2.5/s  Time left: 0:04"); elsewhere (a log, a pipe) one line per
// recipient, so that the output reads well afterwards.
class TerminalProgress
{
public:
    // bar: draw the bar (a terminal) rather than lines; dryRun: the messages go to files.
    TerminalProgress(std::FILE *stream, bool bar, bool dryRun = false);

    // True when stream is a terminal.
    static bool isTerminal(std::FILE *stream);

    void recipientDone(const RecipientOutcome &outcome, const MailingStanding &standing);
    // The run waits (for the rate limit, a retry): the bar shows the wait and the time left;
    // lines tell it once per wait.
    void waiting(const MailingStanding &standing);
    // Ends the bar's line (nothing for lines).
    void finish();

    // The bar for a standing after elapsedMs: count, recipients a second, the time left and what
    // the run waits for.
    static QString BarText(const MailingStanding &standing, qint64 elapsedMs);
    // "3/12 Sent to: "Ada Lovelace: a@example.com"" ("Written: " in a dry run) or
    // "3/12 Error sending: "...": reason"; control characters of names and reasons become blanks.
    static QString LineText(const RecipientOutcome &outcome, const MailingStanding &standing, bool dryRun = false);

private:
    static QString RawLineText(const RecipientOutcome &outcome, const MailingStanding &standing, bool dryRun);
    void write(const QString &text);

    // Null once its reader is gone.
    std::FILE *m_stream;
    bool m_bar;
    bool m_dryRun;
    bool m_barShown = false;
    bool m_waitTold = false;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceDrawn;
};
