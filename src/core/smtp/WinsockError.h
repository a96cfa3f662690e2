#pragma once

#include <QHostInfo>

// The Windows Sockets error numbers the transport reports, and their mapping from the
// system's own error values.
namespace WinsockError {

enum : int {
    WSAEWOULDBLOCK = 10035,
    WSAENOTSOCK = 10038,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAECONNREFUSED = 10061,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// The Windows Sockets number of an errno value; an errno without one is returned unchanged.
int fromErrno(int error);
// The Windows Sockets number of a failed host look-up.
int fromHostLookup(QHostInfo::HostInfoError error);
// The errno of a Windows Sockets number (the inverse of fromErrno); 0 when it has none.
int toErrno(int code);
// What a person reads for a socket error: the system's own words and the error's name,
// "Connection refused (ECONNREFUSED)"; empty for a number that names no system error.
QString text(int code);

} // namespace WinsockError
