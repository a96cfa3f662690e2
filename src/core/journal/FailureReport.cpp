/*
 * Builds the CSV report of journal entries in memory and saves it through a temporary file that
 * replaces the target on commit.
 */
#include "core/journal/FailureReport.h"

#include "core/platform/csv/Csv.h"
#include "core/platform/Exceptions.h"

#include <QFileInfo>
#include <QSaveFile>

namespace FailureReport {

QByteArray Csv(const QList<JournalEntry> &entries)
{
    QByteArray out = "address,first name,last name,info,state,reason,time\r\n";
    for (const JournalEntry &e : entries) {
        const QString time = e.Time.isValid() ? e.Time.toString(Qt::ISODate) : QString();
        // The leading :: is needed because the function Csv hides the namespace of the same name
        // here.
        out += ::Csv::Field(e.Address) + ',' + ::Csv::Field(e.Firstname) + ',' + ::Csv::Field(e.Lastname) + ',' + ::Csv::Field(e.Info) + ','
               + ::Csv::Field(journalStateName(e.State)) + ',' + ::Csv::Field(e.Reason) + ',' + ::Csv::Field(time) + "\r\n";
    }
    return out;
}

void Save(const QString &path, const QList<JournalEntry> &entries)
{
    const QByteArray csv = Csv(entries);
    // Asked before the file is written, since only a new report gets its permissions set here.
    const bool existed = QFileInfo::exists(path);
    // Written whole or not at all; a new report is the owner's only, as the journal it comes from.
    QSaveFile file(path);
    // The order matters: permissions are narrowed before any address is written, and commit comes
    // last. If a step fails, the uncommitted file is discarded and an existing report stays
    // untouched.
    if (!file.open(QIODevice::WriteOnly)
        || (!existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(csv) != csv.size() || !file.commit())
        throw EFCreateError(path);
}

} // namespace FailureReport
