/*
 * Supplies the fixed values of the demo mailing, decides whether to offer it, and finds or creates
 * the letter it uses.
 */
#include "core/settings/DemoMailing.h"

#include "core/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace DemoMailing {

QString DataSource()
{
    return QStringLiteral("Mailing");
}

QString Statement()
{
    return QStringLiteral("select * from mailing");
}

QString Subject()
{
    return QStringLiteral("Welcome to Lettrovia");
}

QString LetterName()
{
    return QStringLiteral("demo-letter.rtf");
}

bool Offered(const Settings &settings, const QStringList &dataSources)
{
    // A single entry in either history rules the demo out; the data source names are compared
    // without regard to case.
    return settings.Subjects.isEmpty() && settings.SqlHistory.isEmpty()
           && settings.Mail.Datasource.compare(DataSource(), Qt::CaseInsensitive) == 0
           && dataSources.contains(settings.Mail.Datasource, Qt::CaseInsensitive);
}

QString Letter()
{
    const QString shipped = AppPaths::shippedFile(LetterName());
    const QString copy = QDir(AppPaths::userDataFolder()).filePath(LetterName());
    // Checked before the shipped letter, so an existing copy is used even when that one is gone.
    if (QFileInfo::exists(copy))
        return copy;
    if (!QFileInfo(shipped).isFile())
        return QString();
    // A copy of one's own, so that the editor can save the letter where it is.
    if (!QFile::copy(shipped, copy))
        return shipped;
    // QFile::copy carries the source's permissions over, so a letter installed read-only would
    // give a copy that cannot be saved.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    return copy;
}

} // namespace DemoMailing
