/*
 * Counts the living shields under a mutex: the first one clears the process's dumpable flag and
 * the last one restores the former value; outside Linux only the counting takes place.
 */
#include "core/platform/CoreDumpShield.h"

#include <QMutex>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

QMutex shieldMutex;
int holders = 0;
int dumpableBefore = 1;

} // namespace

CoreDumpShield::CoreDumpShield()
{
    QMutexLocker lock(&shieldMutex);
    if (holders++ > 0)
        return;
#ifdef Q_OS_LINUX
    // Read before the flag is cleared, and by the first holder only; a second would save the 0.
    dumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

CoreDumpShield::~CoreDumpShield()
{
    QMutexLocker lock(&shieldMutex);
    if (--holders > 0)
        return;
#ifdef Q_OS_LINUX
    // PR_GET_DUMPABLE answers 0, 1 or 2; an error (-1) leaves the process undumpable.
    if (dumpableBefore >= 0)
        prctl(PR_SET_DUMPABLE, dumpableBefore, 0, 0, 0);
#endif
}

bool CoreDumpShield::Active()
{
#ifdef Q_OS_LINUX
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    return false;
#endif
}
