#pragma once

#include <QList>
#include <QSslError>
#include <QString>

// Turns the certificate errors of a TLS handshake into one message that says what was wrong
// with the server's certificate, and for which host.
namespace TlsErrorText {

enum class Problem { None, Untrusted, Expired, NotYetValid, HostMismatch, Other };

// The problem that decides the message: an untrusted certificate before an expired or a
// not-yet-valid one, those before a host-name mismatch, anything else last.
Problem Classify(const QList<QSslError> &errors);
// One plain message naming the problem and the host (the name the connection was made for).
QString Describe(const QList<QSslError> &errors, const QString &host);
// A handshake that failed without a certificate error (no TLS on the port, protocol mismatch).
QString HandshakeFailed(const QString &host, const QString &reason);

} // namespace TlsErrorText
