/*
 * Turns the outcomes of a mailing into text on a C stream, either as a bar redrawn in place or as
 * one line per recipient, as the flag given to the constructor chooses. BarText and LineText only
 * build text from their arguments; recipientDone, waiting and finish decide when it goes out, and
 * they all do so through write. The flags for a shown bar and a told wait, with two timers, carry
 * the state from call to call. finish belongs after the last outcome, so that later output starts
 * on a line of its own.
 */
#include "core/commandline/TerminalProgress.h"

#include "core/run/MailingRun.h"
#include "core/log/LogFile.h"

#include <QCoreApplication>
#include <QLocale>
#include <cerrno>
#include <unistd.h>

namespace {

constexpr int BarWidth = 30;
// A bar drawn for every one of hundreds of recipients a second would cost more than the mail.
constexpr qint64 RedrawIntervalMs = 100;

} // namespace

TerminalProgress::TerminalProgress(std::FILE *stream, bool bar, bool dryRun) : m_stream(stream), m_bar(bar), m_dryRun(dryRun)
{
    // The rate shown in the bar counts from here, so time spent before the first mail lowers it.
    m_sinceStart.start();
}

bool TerminalProgress::isTerminal(std::FILE *stream)
{
    return isatty(fileno(stream)) == 1;
}

QString TerminalProgress::BarText(const MailingStanding &standing, qint64 elapsedMs)
{
    const int done = standing.Done();
    // Rounded down: 3 of 12 gives 30 * 3 / 12 = 7 marks and 23 dashes. The product is taken in 64
    // bits so that a large count cannot overflow int. An empty mailing shows a full bar instead of
    // dividing by zero.
    const int filled = standing.Total > 0 ? int(qint64(BarWidth) * done / standing.Total) : BarWidth;
    const QLocale locale;
    // The average over the whole run, not the present speed: 3 done after 1200 ms gives 2.5. Until
    // one is done there is only a dash.
    const QString rate = elapsedMs > 0 && done > 0 ? locale.toString(done * 1000.0 / double(elapsedMs), 'f', 1)
                                                   : QStringLiteral("-");
    QString text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(BarWidth - filled, QLatin1Char('-'))
                   + QStringLiteral("] %1/%2  %3/s  ").arg(locale.toString(done), locale.toString(standing.Total), rate)
                   + standing.TimeLeftText();
    if (standing.Failed > 0)
        text += QStringLiteral("  ") + QCoreApplication::translate("TerminalProgress", "Failed: %L1").arg(standing.Failed);
    if (standing.Uncertain > 0)
        text += QStringLiteral("  ") + QCoreApplication::translate("TerminalProgress", "Uncertain: %L1").arg(standing.Uncertain);
    if (standing.Waiting != MailingStanding::Wait::None)
        text += QStringLiteral("  ") + standing.WaitText();
    return text;
}

QString TerminalProgress::LineText(const RecipientOutcome &outcome, const MailingStanding &standing, bool dryRun)
{
    // Names and replies come from the data and the server: none of their characters may move the
    // cursor, clear the screen or set the terminal's title.
    return LogFile::oneLine(RawLineText(outcome, standing, dryRun));
}

// The text here still holds control characters; output has to go through LineText, which removes
// them.
QString TerminalProgress::RawLineText(const RecipientOutcome &outcome, const MailingStanding &standing, bool dryRun)
{
    const QLocale locale;
    // Index counts from zero: index 2 of 12 is shown as 3/12.
    const QString count = QStringLiteral("%1/%2 ").arg(locale.toString(outcome.Index + 1), locale.toString(standing.Total));
    switch (outcome.Result) {
    case RecipientOutcome::Kind::Accepted:
        return count + (dryRun ? QCoreApplication::translate("TerminalProgress", "Written: ") : QCoreApplication::translate("TerminalProgress", "Sent to: ")) + outcome.Person.Quoted();
    case RecipientOutcome::Kind::NotTried:
        return count + QCoreApplication::translate("TerminalProgress", "Not sent: ") + outcome.Person.Quoted();
    case RecipientOutcome::Kind::Uncertain:
        return count + QCoreApplication::translate("TerminalProgress", "Uncertain: ") + outcome.Person.Quoted() + QStringLiteral(": ") + outcome.Reason;
    default:
        return count + QCoreApplication::translate("TerminalProgress", "Error sending: ") + outcome.Person.Quoted() + QStringLiteral(": ") + outcome.Reason;
    }
}

void TerminalProgress::waiting(const MailingStanding &standing)
{
    if (!m_bar) {
        // Repeated calls during one wait add no further lines; recipientDone clears the flag, so
        // the wait after the next outcome is told again.
        if (!m_waitTold)
            write(standing.WaitText() + QLatin1Char('\n'));
        m_waitTold = true;
        return;
    }
    // The carriage return goes back to the start of the line and ESC [K erases what a longer text
    // left behind it.
    write(QStringLiteral("\r") + BarText(standing, m_sinceStart.elapsed()) + QStringLiteral("\x1b[K"));
    m_barShown = true;
    m_sinceDrawn.start();
}

void TerminalProgress::recipientDone(const RecipientOutcome &outcome, const MailingStanding &standing)
{
    m_waitTold = false;
    if (!m_stream)
        return;
    if (!m_bar) {
        write(LineText(outcome, standing, m_dryRun) + QLatin1Char('\n'));
        return;
    }
    // Recipients not tried and uncertain ones count as failed here too, so they also get a line of
    // their own above the bar.
    const bool failed = outcome.Result != RecipientOutcome::Kind::Accepted;
    // A failure stays readable above the bar.
    if (failed)
        write(QStringLiteral("\r\x1b[K") + LineText(outcome, standing, m_dryRun) + QLatin1Char('\n'));
    const bool last = standing.Done() >= standing.Total;
    // Only an ordinary success within 100 ms of the last drawing is skipped. After a failure the
    // bar has to be drawn again because its line was overwritten, and the last recipient must
    // bring it to the final count.
    if (m_barShown && !failed && !last && m_sinceDrawn.isValid() && m_sinceDrawn.elapsed() < RedrawIntervalMs)
        return;
    // Clears the rest of the line: the new text may be shorter than the last.
    write(QStringLiteral("\r") + BarText(standing, m_sinceStart.elapsed()) + QStringLiteral("\x1b[K"));
    m_barShown = true;
    m_sinceDrawn.start();
}

void TerminalProgress::finish()
{
    // Without a drawn bar there is no open line to end; clearing the flag makes a second call
    // write nothing.
    if (m_stream && m_bar && m_barShown)
        write(QStringLiteral("\n"));
    m_barShown = false;
}

void TerminalProgress::write(const QString &text)
{
    if (!m_stream)
        return;
    // The flush is needed because the bar has no line end that would push it out, and it also
    // brings a broken pipe to light at once. EPIPE is only seen here if SIGPIPE does not end the
    // process first.
    errno = 0;
    const bool written = std::fputs(text.toLocal8Bit().constData(), m_stream) >= 0 && std::fflush(m_stream) == 0;
    // Nobody reads the progress any more (the pipe's reader ended): the run goes on without it.
    if (!written && errno == EPIPE) {
        // From here on write returns at once, and so does recipientDone. The stream is not closed,
        // only no longer used.
        std::clearerr(m_stream);
        m_stream = nullptr;
    }
}
