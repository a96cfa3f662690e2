#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class JournalEvents;
class SendJournal;

// What became of one mailing, read from the journal: how many recipients ended in each state,
// the deliveries over time, and the failures grouped by reply code and by recipient domain.
struct MailingReport
{
    // The states in the order the report shows them.
    enum State { Accepted, Refused, Failed, Uncertain, Skipped, Bounced, Complained, Unsubscribed, StateCount };
    // "accepted", "refused", ... in the user's language.
    static QString StateName(int state);

    qint64 Mailing = 0;
    QString Subject;
    QDateTime Created;
    int Counts[StateCount] = {};
    // Accepted messages per interval from the first to the last, and the interval's length.
    QList<QPair<QDateTime, int>> Deliveries;
    qint64 IntervalSeconds = 60;
    // Failures (refused, failed, uncertain, bounced) per reply or status code ("550", "5.1.1",
    // "no reply") and per recipient domain, the largest first.
    QList<QPair<QString, int>> ByCode;
    QList<QPair<QString, int>> ByDomain;

    // The report of mailing; an unknown mailing gives an empty one.
    static MailingReport Of(SendJournal &journal, JournalEvents &events, qint64 mailing);
};
