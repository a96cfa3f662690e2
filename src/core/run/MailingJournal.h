#pragma once

#include "core/run/MailingRun.h"
#include "core/journal/SendJournal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// One mailing's share of the send journal: who of a run's recipients had it before, and the
// entries the run writes as it goes. The window and the command line use it alike.
class MailingJournal
{
public:
    // What the journal knows about a list of recipients before a run.
    struct SentBefore
    {
        int Recipients = 0;
        // Recipients with an accepted entry.
        int Accepted = 0;
        // The latest moment one of them was accepted (or left uncertain).
        QDateTime Last;
        // Recipients whose last send broke off between the end of data and the reply.
        QList<Recipient> Uncertain;

        bool Any() const { return Accepted > 0 || !Uncertain.isEmpty(); }
        // The recipients a resumed run would send to: neither accepted nor uncertain.
        int Others() const { return qMax(0, Recipients - Accepted - int(Uncertain.size())); }
    };

    // Finds or creates the mailing of job (by SendJournal::Identity). Raises EJournalError, and
    // EFOpenError for an attachment that cannot be read.
    MailingJournal(SendJournal &journal, const MailingJob &job);

    qint64 Mailing() const { return m_mailing; }
    SendJournal &Journal() const { return m_journal; }

    SentBefore Before(const RecipientStore &recipients) const;
    // "N of M recipients already received this mailing on <date>. Send only to the other M−N−U?"
    // (U uncertain), followed by the uncertain recipients, who are skipped on Yes as well. When
    // nobody is left: everybody has it already; send it to all of them again?
    static QString ResumeQuestion(const SentBefore &before);
    // True when the person has an accepted or uncertain entry: a resumed run leaves them out.
    bool HasHad(const Recipient &person) const;
    // The recipients of the list whose last try was refused or failed, in list order.
    QList<Recipient> ToRetry(const RecipientStore &recipients) const;
    // The refused, failed and uncertain entries, for the failure report.
    QList<JournalEntry> Failures() const;

    // A run's steps, each committed before it returns. anew: the run sends to all of its
    // recipients again, so what they had before no longer counts (a resume continues this run).
    void MarkPending(const RecipientStore &recipients, bool anew);
    void MarkSending(const Recipient &person, const QString &messageId, const QDateTime &when);
    // A message marked sending came back without a byte of its text sent: pending again.
    void MarkReturned(const Recipient &person);
    // An uncertain outcome (the end of data went out, its reply never came) stays uncertain.
    void MarkOutcome(const RecipientOutcome &outcome, const QString &serverReply);

private:
    // The journal's entries of this mailing by address key, read anew.
    QHash<QString, JournalEntry> ByKey() const;

    SendJournal &m_journal;
    qint64 m_mailing = 0;
    // The states found when the run began: what HasHad and Before answer.
    QHash<QString, SendJournal::Standing> m_statesAtStart;
};
