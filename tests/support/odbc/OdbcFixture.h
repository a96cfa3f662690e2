#pragma once

#include <QFile>
#include <QString>

// What the tests know of the odbc fixture's data sources (odbc-fixture.sh).
namespace OdbcFixture {

// Empty when the data source can be used; otherwise why not. Only the MariaDB server
// may be missing: the fixture leaves the reason in its work folder when it cannot start.
inline QString unavailable(const QString &dataSource)
{
    if (!dataSource.startsWith(QLatin1String("TestMariaDB")))
        return QString();
    QFile reason(qEnvironmentVariable("LETTROVIA_ODBC_WORK") + QLatin1String("/mariadb.unavailable"));
    if (!reason.open(QIODevice::ReadOnly))
        return QString();
    return QLatin1String("The MariaDB test server could not be started: ")
        + QString::fromUtf8(reason.readAll()).trimmed();
}

} // namespace OdbcFixture

// Skips the current test row, saying why, when its data source is not available.
#define ODBC_FIXTURE_REQUIRE(dataSource)                                                                             \
    do {                                                                                                             \
        const QString whyNot_ = OdbcFixture::unavailable(dataSource);                                                \
        if (!whyNot_.isEmpty())                                                                                      \
            QSKIP(qPrintable(whyNot_));                                                                              \
    } while (false)
