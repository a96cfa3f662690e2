#pragma once

#include "core/settings/Settings.h"

#include <QString>
#include <QStringList>

// The mailing a newcomer's first window starts with, so that a preview and a send work at once:
// the demo data source's statement, a subject and the letter shipped with the program.
namespace DemoMailing {

// The data source that scripts/register-demo-dsn.sh registers.
QString DataSource();
QString Statement();
QString Subject();
// The name of the shipped letter and of the user's copy of it.
QString LetterName();

// True for a first start: neither history holds an entry, and the configured data source is the
// demo's and known to the ODBC driver manager (dataSources, as OdbcDataSources() reports them).
bool Offered(const Settings &settings, const QStringList &dataSources);

// The user's copy of the demo letter in the user's data folder, made from the shipped one when
// it is missing (an existing copy, perhaps edited, is kept); the shipped one when no copy can be
// made; empty when the program was shipped without it.
QString Letter();

} // namespace DemoMailing
