/*
 * Small helpers shared by the tests: folders taken from the environment, sample recipients, a port
 * probe, whole-file access and a short query. ScratchFolder redirects the program's data directory
 * to itself while it lives.
 */
#include "TestSupport.h"

#include "core/platform/AppPaths.h"
#include "core/platform/odbc/OdbcStatement.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>

namespace TestSupport {

QString fixturesDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("LETTROVIA_FIXTURES"));
}

QString sourceDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("LETTROVIA_SOURCE_DIR"));
}

Recipient person(const QString &first, const QString &last, const QString &email)
{
    Recipient p;
    p.Firstname = first;
    p.Lastname = last;
    p.Email = email;
    return p;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // An error (-1) and a short write both differ from the size, so both give false.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

ScratchFolder::ScratchFolder()
{
    // The QTemporaryDir base is constructed first, so path() is already set.
    AppPaths::setDataDirectoryOverride(path());
}

ScratchFolder::~ScratchFolder()
{
    // A newer scratch folder may have taken over already.
    if (AppPaths::settingsFile().startsWith(path() + QLatin1Char('/')))
        AppPaths::setDataDirectoryOverride(QString());
}

QStringList firstTwoColumns(OdbcConnection &db, const QString &sql, const QStringList &values)
{
    OdbcStatement s(db);
    s.SetSQL(sql);
    s.Prepare();
    // The values are bound to the prepared statement, so they follow Prepare and precede Execute.
    s.SetParameters(values);
    s.Execute();
    QStringList rows;
    // Rows keep the order of the result, duplicates included, so a test that compares lists needs
    // an ORDER BY where order matters.
    while (s.Fetch())
        rows << s.ColValue(0) + QLatin1Char('|') + s.ColValue(1);
    return rows;
}

} // namespace TestSupport
