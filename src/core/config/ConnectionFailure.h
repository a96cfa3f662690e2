#pragma once

#include <QString>

// Puts a failed connection test into words a user can act on.
namespace ConnectionFailure {

// For the socket failures a user can do something about ("Connection refused (ECONNREFUSED)
// by ...", "Host not found looking up ...", time-outs, ...) a sentence naming peer
// ("127.0.0.1:2525" or the server as typed) followed by the original text in brackets, so
// that the system's words stay; any other text is returned as it is.
QString describe(const QString &errorText, const QString &peer);

} // namespace ConnectionFailure
