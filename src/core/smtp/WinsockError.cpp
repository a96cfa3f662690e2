/*
 * Translates errno values and host look-up failures into Windows Sockets numbers, and turns such a
 * number back into words for a person. fromErrno holds the pairs, and toErrno searches that same
 * table instead of keeping a reverse one. text deals with the look-up numbers itself and sends the
 * rest through toErrno. The functions share no state.
 */
#include "smtp/WinsockError.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <netdb.h>

namespace WinsockError {

int fromErrno(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case ENFILE: return 10024;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return WSAECONNRESET;
    // A send after the peer has gone: Windows Sockets reports the reset connection.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return 10055;
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    case ENOTEMPTY: return 10066;
    case EUSERS: return 10068;
    case EDQUOT: return 10069;
    case ESTALE: return 10070;
    case EREMOTE: return 10071;
    default: return error;
    }
}

int fromHostLookup(QHostInfo::HostInfoError error)
{
    switch (error) {
    case QHostInfo::NoError: return 0;
    case QHostInfo::HostNotFound: return WSAHOST_NOT_FOUND;
    case QHostInfo::UnknownError: return WSATRY_AGAIN;
    }
    return WSANO_RECOVERY;
}

// Numbers below 10000 come back as they are, because fromErrno lets unmapped errno values through.
// For the rest, errno values are tried upwards until fromErrno yields the code: 10060 gives
// ETIMEDOUT. Look-up numbers such as 11001 match no errno and give 0.
int toErrno(int code)
{
    if (code <= 0)
        return 0;
    if (code < 10000)
        return code; // an errno without a Windows Sockets number
    // Where several errno values share a number, the one that says what happened.
    switch (code) {
    // On Linux the upward search below would stop at the lower errno: EPERM (1) before EACCES
    // (13), ENFILE (23) before EMFILE (24).
    case 10013: return EACCES;
    case 10024: return EMFILE;
    case WSAECONNRESET: return ECONNRESET;
    case 10055: return ENOBUFS;
    default: break;
    }
    for (int error = 1; error < 256; ++error) {
        if (fromErrno(error) == code)
            return error;
    }
    return 0;
}

QString text(int code)
{
    // The resolver's words for the look-up numbers.
    const std::pair<int, const char *> lookups[] = {
        {WSAHOST_NOT_FOUND, "EAI_NONAME"}, {WSATRY_AGAIN, "EAI_AGAIN"}, {WSANO_RECOVERY, "EAI_FAIL"}, {WSANO_DATA, "EAI_NODATA"}};
    // Runs parallel to lookups, so entry i of both arrays must mean the same failure. This search
    // has to come before toErrno, which returns 0 for these numbers and would leave the text
    // empty.
    const int resolverCodes[] = {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_NODATA};
    for (int i = 0; i < 4; ++i) {
        if (lookups[i].first == code)
            return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(gai_strerror(resolverCodes[i])),
                                                 QLatin1String(lookups[i].second));
    }
    const int error = toErrno(code);
    if (error == 0)
        return QString();
    const char *name = strerrorname_np(error);
    const QString words = qt_error_string(error);
    // Both arguments go in with one arg call, so a percent sign in the system's words is not taken
    // for a place marker.
    return name ? QStringLiteral("%1 (%2)").arg(words, QString::fromLatin1(name)) : words;
}

} // namespace WinsockError
