#pragma once

#include "core/recipients/RecipientList.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class OdbcConnection;

// The addresses a run leaves out: the suppression list's, and the database's own opt-out list
// when a suppression statement is set. Each by address key with the reason its skip line shows.
namespace SuppressionGate {

// The reason of the database's own opt-out list.
QString OptOutReason();

// The list file's reasons (the file is created when missing) and, when optOutSql is not empty,
// those of the rows of that statement on database (first column: an address). Raises
// EJournalError for the list, EODBCError for a statement that fails: a run must not start
// without the opt-out list it was told to honour.
QHash<QString, QString> Reasons(const QString &listPath, OdbcConnection *database, const QString &optOutSql);

// Notes in the journal's events that a run of mailing skipped these recipients for their reasons.
void RecordSkips(const QString &journalPath, qint64 mailing, const QList<QPair<Recipient, QString>> &skipped);

// How many of the recipients the reasons leave out.
int CountIn(const RecipientStore &recipients, const QHash<QString, QString> &reasons);

} // namespace SuppressionGate
