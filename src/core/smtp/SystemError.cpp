/*
 * Maps Qt's host look-up result to a resolver code and words either that code or an errno, with
 * one table of names deciding which codes count as look-up failures.
 */
#include "core/smtp/SystemError.h"

#include <cstring>
#include <netdb.h>

namespace SystemError {

namespace {

struct LookupName
{
    int code;
    const char *name;
};

// A code missing here is no look-up failure to isLookupFailure and gets an empty text.
const LookupName kLookupNames[] = {
    {EAI_NONAME, "EAI_NONAME"}, {EAI_AGAIN, "EAI_AGAIN"}, {EAI_FAIL, "EAI_FAIL"}, {EAI_NODATA, "EAI_NODATA"}};

} // namespace

int fromHostLookup(QHostInfo::HostInfoError error)
{
    switch (error) {
    case QHostInfo::NoError: return 0;
    case QHostInfo::HostNotFound: return EAI_NONAME;
    // Worded as a temporary failure, unlike a name that was not found.
    case QHostInfo::UnknownError: return EAI_AGAIN;
    }
    return EAI_FAIL;
}

bool isLookupFailure(int code)
{
    for (const LookupName &lookup : kLookupNames) {
        if (lookup.code == code)
            return true;
    }
    return false;
}

QString text(int code)
{
    // Searched before the sign test below, which would turn these negative codes into an empty
    // text.
    for (const LookupName &lookup : kLookupNames) {
        if (lookup.code == code)
            return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(gai_strerror(code)), QLatin1String(lookup.name));
    }
    if (code <= 0)
        return QString();
    // Only a number the system knows by name is an errno; anything else is not its to word.
    const char *name = strerrorname_np(code);
    if (!name)
        return QString();
    return QStringLiteral("%1 (%2)").arg(qt_error_string(code), QString::fromLatin1(name));
}

} // namespace SystemError
