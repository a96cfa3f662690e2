/*
 * Works out the figures of a mailing's report from its journal entries and its events. Of() passes
 * over each once, counting states and, for failures, reply codes and domains; then it sorts those
 * groups and divides the accepted times into intervals of equal length. Nothing keeps an address
 * from being counted in both passes, for instance as accepted and as bounced, so the counts need
 * not add up to the number of recipients.
 */
#include "core/report/MailingReport.h"

#include "core/journal/JournalEvents.h"
#include "core/journal/SendJournal.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The order must be that of the State enum, which indexes this table. The macro only marks the
// texts; StateName() translates them when called.
constexpr const char *StateNames[] = {
    QT_TRANSLATE_NOOP("MailingReport", "accepted"),   QT_TRANSLATE_NOOP("MailingReport", "refused"),
    QT_TRANSLATE_NOOP("MailingReport", "failed"),     QT_TRANSLATE_NOOP("MailingReport", "uncertain"),
    QT_TRANSLATE_NOOP("MailingReport", "skipped"),    QT_TRANSLATE_NOOP("MailingReport", "bounced"),
    QT_TRANSLATE_NOOP("MailingReport", "complained"), QT_TRANSLATE_NOOP("MailingReport", "unsubscribed")};

// "550 5.1.1 ..." -> "550"; "5.1.1 smtp; 550 ..." -> "5.1.1"; anything else: no code.
QString codeOf(const QString &reason)
{
    // A three-digit code must be followed by a space, a hyphen or the end, so "550-5.1.1" gives
    // 550 but "5501" gives no code.
    static const QRegularExpression code(QStringLiteral("^\\s*([245]\\d\\d(?=[\\s-]|$)|[245]\\.\\d{1,3}\\.\\d{1,3})"));
    const QRegularExpressionMatch m = code.match(reason);
    return m.hasMatch() ? m.captured(1) : QCoreApplication::translate("MailingReport", "no reply");
}

QList<QPair<QString, int>> largestFirst(const QHash<QString, int> &counts)
{
    QList<QPair<QString, int>> list;
    for (auto i = counts.cbegin(); i != counts.cend(); ++i)
        list << qMakePair(i.key(), i.value());
    // Equal counts are ordered by name, because a QHash has no dependable order and the same
    // report could otherwise list them differently each time.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return list;
}

} // namespace

QString MailingReport::StateName(int state)
{
    // The state must be below StateCount, as it indexes the table directly.
    return QCoreApplication::translate("MailingReport", StateNames[state]);
}

MailingReport MailingReport::Of(SendJournal &journal, JournalEvents &events, qint64 mailing)
{
    MailingReport report;
    report.Mailing = mailing;
    for (const JournalEvents::Mailing &m : events.Mailings()) {
        if (m.Number == mailing) {
            report.Subject = m.Subject;
            report.Created = m.Created;
        }
    }
    QHash<QString, int> byCode;
    QHash<QString, int> byDomain;
    const auto failure = [&](const QString &address, const QString &reason) {
        ++byCode[codeOf(reason)];
        // Takes what follows the last @, in lower case so that spellings of one domain are counted
        // together. An address without @ counts as a whole.
        ++byDomain[address.section(QLatin1Char('@'), -1).toLower()];
    };
    QList<QDateTime> accepted;
    for (const JournalEntry &e : journal.Entries(mailing)) {
        switch (e.State) {
        case JournalState::Accepted:
            ++report.Counts[Accepted];
            // Without a valid time the message is still counted, but it has no place in the
            // deliveries over time.
            if (e.Time.isValid())
                accepted << e.Time;
            break;
        case JournalState::Refused:
            ++report.Counts[Refused];
            failure(e.Address, e.Reason);
            break;
        case JournalState::Failed:
            ++report.Counts[Failed];
            failure(e.Address, e.Reason);
            break;
        case JournalState::Uncertain:
        // An entry still marked as sending has no known outcome, so it is counted as uncertain.
        case JournalState::Sending:
            ++report.Counts[Uncertain];
            failure(e.Address, e.Reason);
            break;
        // Counted under no state, so the counts can be lower than the number of entries.
        case JournalState::Pending:
            break;
        }
    }
    for (const JournalEvents::Entry &e : events.Entries(mailing)) {
        switch (e.What) {
        case JournalEvents::Event::Skipped:
            ++report.Counts[Skipped];
            break;
        case JournalEvents::Event::Bounced:
            ++report.Counts[Bounced];
            // The detail is searched for a code just as a reason is, so bounces join the same
            // groups as refusals.
            failure(e.Address, e.Detail);
            break;
        case JournalEvents::Event::Complained:
            ++report.Counts[Complained];
            break;
        case JournalEvents::Event::Unsubscribed:
            ++report.Counts[Unsubscribed];
            break;
        case JournalEvents::Event::SoftBounce:
            break;
        }
    }
    report.ByCode = largestFirst(byCode);
    report.ByDomain = largestFirst(byDomain);

    if (!accepted.isEmpty()) {
        std::sort(accepted.begin(), accepted.end());
        const qint64 span = accepted.first().secsTo(accepted.last());
        // About 40 bars at most, in steps a person reads: seconds to days.
        for (const qint64 step : {1LL, 5LL, 15LL, 60LL, 300LL, 900LL, 3600LL, 4 * 3600LL, 86400LL}) {
            // Set before the test, so that the longest step stays when none fits. A span of 600
            // seconds gives 600, 120 and 40 steps, all too many, and then 10 at 60 seconds.
            report.IntervalSeconds = step;
            if (span / step < 40)
                break;
        }
        // Rounded down to a multiple of the step, so that 60-second intervals begin on a full
        // minute.
        const qint64 startSecs = accepted.first().toSecsSinceEpoch() / report.IntervalSeconds * report.IntervalSeconds;
        const QDateTime start = QDateTime::fromSecsSinceEpoch(startSecs);
        // One more for the remainder and one for the rounded start. From 12:00:50 to 12:11:00
        // there are 610 seconds, 10 whole steps of 60, yet the last time falls into interval 11
        // counted from 0, so 12 are needed.
        const int buckets = int(span / report.IntervalSeconds) + 2;
        QList<int> counts(buckets, 0);
        for (const QDateTime &t : accepted)
            ++counts[int(qBound(qint64(0), (t.toSecsSinceEpoch() - startSecs) / report.IntervalSeconds, qint64(buckets - 1)))];
        // Drops the spare interval when it stayed empty; empty ones in between remain as gaps.
        while (counts.size() > 1 && counts.constLast() == 0)
            counts.removeLast();
        for (int i = 0; i < counts.size(); ++i)
            report.Deliveries << qMakePair(start.addSecs(i * report.IntervalSeconds), counts.at(i));
    }
    return report;
}
