#include "core/run/MailingJournal.h"

#include <QCoreApplication>

#include <algorithm>
#include <numeric>

#include <QLocale>
#include <QSet>

#include <vector>

namespace {

JournalEntry entryOf(const Recipient &person)
{
    JournalEntry e;
    e.Address = person.Email;
    e.Firstname = person.Firstname;
    e.Lastname = person.Lastname;
    e.Info = person.Info;
    return e;
}

} // namespace

MailingJournal::MailingJournal(SendJournal &journal, const MailingJob &job) : m_journal(journal)
{
    const QByteArray identity = SendJournal::Identity(job.SenderAddress, job.Subject, job.MailText, job.Attachment);
    m_mailing = m_journal.OpenMailing(identity, job.SenderAddress, job.Subject, job.Query);
    m_statesAtStart = m_journal.Standings(m_mailing);
}

QHash<QString, JournalEntry> MailingJournal::ByKey() const
{
    QHash<QString, JournalEntry> byKey;
    for (const JournalEntry &e : m_journal.Entries(m_mailing))
        byKey.insert(SendJournal::AddressKey(e.Address), e);
    return byKey;
}

MailingJournal::SentBefore MailingJournal::Before(const RecipientStore &recipients) const
{
    const QHash<QString, SendJournal::Standing> &entries = m_statesAtStart;
    SentBefore before;
    before.Recipients = int(recipients.size());
    // Only the addresses are read: the whole recipient is made for the uncertain ones alone.
    for (qsizetype i = 0; i < recipients.size() && !entries.isEmpty(); ++i) {
        const auto it = entries.constFind(SendJournal::AddressKey(recipients.email(i)));
        if (it == entries.cend())
            continue;
        if (it->State == JournalState::Accepted)
            ++before.Accepted;
        else if (it->State == JournalState::Uncertain)
            before.Uncertain << recipients.at(i);
        else
            continue;
        if (it->Time.isValid() && (!before.Last.isValid() || it->Time > before.Last))
            before.Last = it->Time;
    }
    return before;
}

QString MailingJournal::ResumeQuestion(const SentBefore &before)
{
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(before.Last.toLocalTime().date(), QLocale::ShortFormat);
    QStringList names;
    for (const Recipient &p : before.Uncertain)
        names << p.Quoted();
    if (before.Others() == 0) {
        QString text = QCoreApplication::translate("MailingJournal", "Everybody on the list (%L1 %2) already has this mailing, sent on %3.")
                           .arg(before.Recipients)
                           .arg(before.Recipients == 1 ? QCoreApplication::translate("MailingJournal", "recipient") : QCoreApplication::translate("MailingJournal", "recipients"), date);
        if (!names.isEmpty())
            text += QCoreApplication::translate("MailingJournal", "\nNobody knows whether these received it, the connection broke before the server's "
                                   "answer:\n")
                    + names.join(QLatin1Char('\n'));
        return text + QCoreApplication::translate("MailingJournal", "\nSend it to all of them again?");
    }
    QString text = QCoreApplication::translate("MailingJournal", "%L1 of %L2 recipients already received this mailing on %3").arg(before.Accepted).arg(before.Recipients).arg(date);
    if (!names.isEmpty())
        text += QCoreApplication::translate("MailingJournal", ", and %L1 may have received it").arg(names.size());
    text += QCoreApplication::translate("MailingJournal", ". Send only to the other %L1?").arg(before.Others());
    if (!names.isEmpty()) {
        text += QCoreApplication::translate("MailingJournal", "\nNobody knows whether these received it, the connection broke before the server's "
                               "answer; Yes skips them too:\n")
                + names.join(QLatin1Char('\n'));
    }
    return text;
}

bool MailingJournal::HasHad(const Recipient &person) const
{
    const auto it = m_statesAtStart.constFind(SendJournal::AddressKey(person.Email));
    return it != m_statesAtStart.cend() && (it->State == JournalState::Accepted || it->State == JournalState::Uncertain);
}

QList<Recipient> MailingJournal::ToRetry(const RecipientStore &recipients) const
{
    const QHash<QString, JournalEntry> entries = ByKey();
    QList<Recipient> retry;
    for (const Recipient &p : recipients) {
        const auto it = entries.constFind(SendJournal::AddressKey(p.Email));
        if (it != entries.cend() && (it->State == JournalState::Refused || it->State == JournalState::Failed))
            retry << p;
    }
    return retry;
}

QList<JournalEntry> MailingJournal::Failures() const
{
    return m_journal.Entries(m_mailing, {JournalState::Refused, JournalState::Failed, JournalState::Uncertain});
}

void MailingJournal::MarkPending(const RecipientStore &recipients, bool anew)
{
    // What the journal held at the start tells which entries are there already: an entry that
    // is there keeps its state (nothing to write) unless the run starts anew, and when every one
    // of them is on the list, one statement sets them all pending again.
    std::vector<qsizetype> unknown;
    QSet<QString> known;
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        const QString key = SendJournal::AddressKey(recipients.email(i));
        if (m_statesAtStart.contains(key))
            known.insert(key);
        else
            unknown.push_back(i);
    }
    const bool wholeMailing = anew && !known.isEmpty() && known.size() == m_statesAtStart.size();
    // False also when the journal changed since the start: then each entry on its own.
    const bool reset = wholeMailing && m_journal.ResetMailing(m_mailing, m_statesAtStart.size());
    if (anew && !reset) {
        unknown.resize(size_t(recipients.size()));
        std::iota(unknown.begin(), unknown.end(), qsizetype(0));
    }
    // In slices: a long list never has a second copy of itself in memory. A slice is written
    // whole or not at all; a pending entry has no outcome yet, so a run that breaks between two
    // slices leaves nothing a resume would misread.
    constexpr size_t Slice = 1000;
    QList<JournalEntry> entries;
    for (size_t start = 0; start < unknown.size(); start += Slice) {
        entries.clear();
        const size_t end = std::min(unknown.size(), start + Slice);
        entries.reserve(qsizetype(end - start));
        for (size_t i = start; i < end; ++i)
            entries << entryOf(recipients.at(unknown[i]));
        m_journal.MarkPending(m_mailing, entries, anew);
    }
}

void MailingJournal::MarkSending(const Recipient &person, const QString &messageId, const QDateTime &when)
{
    JournalEntry e = entryOf(person);
    e.State = JournalState::Sending;
    e.Time = when;
    e.MessageId = messageId;
    m_journal.Mark(m_mailing, e);
}

void MailingJournal::MarkReturned(const Recipient &person)
{
    JournalEntry e = entryOf(person);
    e.State = JournalState::Pending;
    m_journal.Mark(m_mailing, e);
}

void MailingJournal::MarkOutcome(const RecipientOutcome &outcome, const QString &serverReply)
{
    JournalEntry e = entryOf(outcome.Person);
    e.Time = outcome.When;
    e.MessageId = outcome.MessageId;
    e.Server = outcome.Server;
    switch (outcome.Result) {
    case RecipientOutcome::Kind::Accepted:
        e.State = JournalState::Accepted;
        e.Reason = serverReply;
        break;
    case RecipientOutcome::Kind::Refused:
        e.State = JournalState::Refused;
        e.Reason = outcome.Reason;
        break;
    case RecipientOutcome::Kind::NotTried:
        // Never tried in this run: whoever had it before still has it.
        if (HasHad(outcome.Person))
            return;
        [[fallthrough]];
    case RecipientOutcome::Kind::Failed:
    case RecipientOutcome::Kind::Canceled:
        e.State = JournalState::Failed;
        e.Reason = outcome.Reason;
        break;
    case RecipientOutcome::Kind::Uncertain:
        // No reply to the end of data: the message may have arrived all the same.
        e.State = JournalState::Uncertain;
        e.Reason = outcome.Reason;
        break;
    }
    m_journal.Mark(m_mailing, e);
}
