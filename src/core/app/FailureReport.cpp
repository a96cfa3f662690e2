#include "app/FailureReport.h"

#include "platform/Exceptions.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// A spreadsheet takes a cell that begins with one of these for a formula (names and replies come
// from the database and the server): such a field gets a leading apostrophe, which shows it as text.
bool looksLikeFormula(const QString &value)
{
    if (value.isEmpty())
        return false;
    const QChar c = value.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, and its quotes doubled.
QByteArray field(const QString &value)
{
    QByteArray bytes = looksLikeFormula(value) ? "'" + value.toUtf8() : value.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

namespace FailureReport {

QByteArray Csv(const QList<JournalEntry> &entries)
{
    QByteArray out = "address,first name,last name,info,state,reason,time\r\n";
    for (const JournalEntry &e : entries) {
        const QString time = e.Time.isValid() ? e.Time.toString(Qt::ISODate) : QString();
        out += field(e.Address) + ',' + field(e.Firstname) + ',' + field(e.Lastname) + ',' + field(e.Info) + ','
               + field(journalStateName(e.State)) + ',' + field(e.Reason) + ',' + field(time) + "\r\n";
    }
    return out;
}

void Save(const QString &path, const QList<JournalEntry> &entries)
{
    const QByteArray csv = Csv(entries);
    const bool existed = QFileInfo::exists(path);
    // Written whole or not at all; a new report is the owner's only, as the journal it comes from.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || (!existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        || file.write(csv) != csv.size() || !file.commit())
        throw EFCreateError(path);
}

} // namespace FailureReport
