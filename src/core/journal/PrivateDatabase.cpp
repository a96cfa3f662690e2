#include "core/journal/PrivateDatabase.h"

#include "core/journal/SendJournal.h"

#include <QFile>
#include <QSqlError>

#include <fcntl.h>
#include <unistd.h>

QSqlDatabase openPrivateDatabase(const QString &path, const QString &connection)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw EJournalError(QStringLiteral("%1 could not be opened: %2").arg(path, db.lastError().text()));
    return db;
}
