#pragma once

#include "core/run/MailingRun.h"

#include <QList>
#include <QString>

// One point of the sender checklist: how it stands, what is wrong, and where to set it.
struct SenderCheck
{
    // Only Blocking stops a run: a signature that cannot be made.
    enum class State { Ok, Warning, Blocking };

    State Result = State::Ok;
    QString Text;
    // Where the setting is made; empty for a point that is fine.
    QString Where;
};

// What receivers judge a mailing by, checked before it goes: DKIM signing and its domain
// against the sender's, one-click unsubscribe for a large mailing, a plain text part, the
// message's size and a bounce address of its own. Display-free; the preview and the start of
// a run show it.
namespace SenderChecklist {

// From this many recipients on, large receivers expect one-click unsubscribe (RFC 8058).
constexpr int BulkRecipients = 5000;
// Above this size many servers refuse a message.
constexpr qint64 LargeMessage = 10 * 1024 * 1024;

// The points for job; messageSize is one message's size on the wire (-1: not known) and
// bounceAddress the address bounces go to when one is set apart from the sender's.
QList<SenderCheck> check(const MailingJob &job, qint64 messageSize, const QString &bounceAddress);

// The size of the first recipient's message as it goes on the wire; -1 when it cannot be built.
qint64 sampleSize(const MailingJob &job);

// True when a point stops the run.
bool blocks(const QList<SenderCheck> &checks);

// One line per point: "✓ text", "⚠ text (where)", "✗ text (where)".
QString text(const QList<SenderCheck> &checks);

} // namespace SenderChecklist
