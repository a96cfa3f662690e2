#pragma once

#include <QString>

namespace TestSupport {

// Folder of the shared mail-text fixtures (LETTROVIA_FIXTURES, set by CTest).
QString fixturesDir();
// The source tree's root (LETTROVIA_SOURCE_DIR, set by CTest).
QString sourceDir();

} // namespace TestSupport
