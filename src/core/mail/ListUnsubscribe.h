#pragma once

#include <QString>
#include <QStringList>

// The List-Unsubscribe header of RFC 2369 with the one-click form of RFC 8058.
namespace ListUnsubscribe {

// The addresses of a setting: "mailto:" and "https:" URIs separated by commas or blanks, each
// with or without angle brackets. Throws EMessageError for any other form (another scheme,
// characters outside printable ASCII, an address too long for one header line).
QStringList addresses(const QString &setting);

// "List-Unsubscribe: <uri>, <uri>" folded at 78 characters (continuation entries begin with a
// blank), and "List-Unsubscribe-Post: List-Unsubscribe=One-Click" when one address is https.
// Empty for an empty setting; the errors of addresses().
QStringList headerLines(const QString &setting);

} // namespace ListUnsubscribe
