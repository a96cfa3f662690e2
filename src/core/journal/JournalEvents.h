#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// What happened to a mailing's recipient besides the delivery: a skip for a suppressed address,
// a bounce, a complaint, an unsubscribe. Kept in the send journal's file, in a table of its own
// beside the recipients' delivery states (added to older files as it is first opened).
class JournalEvents
{
public:
    enum class Event { Skipped, Bounced, SoftBounce, Complained, Unsubscribed };

    struct Entry
    {
        qint64 Mailing = 0;
        QString Address;
        Event What = Event::Skipped;
        // The skip's reason, the bounce's status and diagnostic, the report's Message-ID.
        QString Detail;
        QDateTime Time;
    };

    struct Mailing
    {
        qint64 Number = 0;
        QString Subject;
        QDateTime Created;
    };

    // The word of an event in the journal and the report: "skipped", "bounced", "soft bounce",
    // "complained", "unsubscribed".
    static QString Name(Event event);

    // Opens the journal file (created when missing). Raises EJournalError.
    explicit JournalEvents(const QString &journalPath);
    ~JournalEvents();
    JournalEvents(const JournalEvents &) = delete;
    JournalEvents &operator=(const JournalEvents &) = delete;

    // Records the event; a second one of the same kind for the same recipient replaces it.
    void Record(const Entry &entry);
    // The events of a mailing, oldest first.
    QList<Entry> Entries(qint64 mailing) const;
    // The latest mailing whose recipients hold the address; 0 when none.
    qint64 LatestMailingOf(const QString &address) const;
    // Every mailing of the journal, the newest first.
    QList<Mailing> Mailings() const;
    // Whether the mailing had the address among its recipients.
    bool HadRecipient(qint64 mailing, const QString &address) const;

private:
    [[noreturn]] void Fail(const QString &what, const QString &detail) const;

    QString m_path;
    QString m_connection;
};
