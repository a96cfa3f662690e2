#include "TestSupport.h"

#include <QDir>
#include <QProcessEnvironment>

namespace TestSupport {

QString fixturesDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("LETTROVIA_FIXTURES"));
}

QString sourceDir()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("LETTROVIA_SOURCE_DIR"));
}

} // namespace TestSupport
