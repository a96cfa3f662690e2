#pragma once

#include <QSqlDatabase>
#include <QString>

// An SQLite file of the program's own (the suppression list, the journal's events), opened on a
// connection of its own: created owner-only before SQLite opens it, so its -wal and -shm files get
// the same mode, and waiting a few seconds for another program that holds it. Raises EJournalError.
QSqlDatabase openPrivateDatabase(const QString &path, const QString &connection);
