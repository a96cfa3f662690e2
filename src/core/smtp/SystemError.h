#pragma once

#include <QHostInfo>
#include <QString>

// The transport's failures are the system's own numbers: an errno value, or for a failed host
// look-up the resolver's EAI_ code (negative, so never mistaken for an errno).
namespace SystemError {

// The resolver's code of a failed host look-up; 0 when it succeeded.
int fromHostLookup(QHostInfo::HostInfoError error);
// Whether the code is one of a failed host look-up.
bool isLookupFailure(int code);
// What a person reads for a failure: the system's own words and the error's name,
// "Connection refused (ECONNREFUSED)"; empty for a number that names no system error.
QString text(int code);

} // namespace SystemError
