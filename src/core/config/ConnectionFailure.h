#pragma once

#include <QString>

// Puts a failed connection test into words a user can act on.
namespace ConnectionFailure {

// For the socket failures a user can do something about ("[10061] Connection refused",
// "[11001] Host not found", time-outs, ...) a sentence naming peer ("127.0.0.1:2525"
// or the server as typed) followed by the original text in brackets, so that its number
// stays; any other text is returned as it is.
QString describe(const QString &errorText, const QString &peer);

} // namespace ConnectionFailure
