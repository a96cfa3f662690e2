/*
 * Collects the addresses a run must leave out and accounts for them. Reasons builds one hash from
 * the list file and the opt-out query, keyed by SendJournal::AddressKey; CountIn looks recipients
 * up by the same key, and RecordSkips writes the skipped ones into the journal.
 */
#include "core/audience/SuppressionGate.h"

#include "core/journal/JournalEvents.h"
#include "core/journal/SendJournal.h"
#include "core/audience/SuppressionList.h"
#include "core/platform/odbc/OdbcCall.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

namespace SuppressionGate {

QString OptOutReason()
{
    return QStringLiteral("opt-out list");
}

QHash<QString, QString> Reasons(const QString &listPath, OdbcConnection *database, const QString &optOutSql)
{
    QHash<QString, QString> reasons = SuppressionList(listPath).Reasons();
    if (optOutSql.trimmed().isEmpty() || !database)
        return reasons;
    // A connection opened here is still open on return; closing it is left to the caller.
    if (!database->Connected())
        database->Connect();
    OdbcStatement query(*database);
    query.SetSQL(optOutSql);
    try {
        query.Prepare();
        query.Execute();
        while (query.Fetch()) {
            const QString key = SendJournal::AddressKey(query.ColValue(0));
            // An address in both sources keeps the reason from the list file, and repeated rows
            // are entered once.
            if (!key.isEmpty() && !reasons.contains(key))
                reasons.insert(key, OptOutReason());
        }
    } catch (const EODBCError &error) {
        throw EODBCError(QStringLiteral("The suppression statement failed: %1").arg(error.message()), QString());
    }
    query.Close();
    return reasons;
}

void RecordSkips(const QString &journalPath, qint64 mailing, const QList<QPair<Recipient, QString>> &skipped)
{
    // Returning first means the journal is not opened when there is nothing to note or the run has
    // no mailing number.
    if (skipped.isEmpty() || mailing <= 0)
        return;
    JournalEvents events(journalPath);
    for (const auto &[person, reason] : skipped)
        events.Record({mailing, person.Email, JournalEvents::Event::Skipped, reason, QDateTime::currentDateTime()});
}

int CountIn(const RecipientStore &recipients, const QHash<QString, QString> &reasons)
{
    int count = 0;
    for (qsizetype i = 0; i < recipients.size() && !reasons.isEmpty(); ++i)
        if (reasons.contains(SendJournal::AddressKey(recipients.email(i))))
            ++count;
    return count;
}

} // namespace SuppressionGate
