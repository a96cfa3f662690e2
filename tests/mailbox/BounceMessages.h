#pragma once

#include <QByteArray>
#include <QString>

// Incoming messages of a bounce mailbox in the forms real servers send them, written from the
// formats of RFC 3464 (delivery status notifications) and RFC 5965 (feedback reports).
namespace BounceMessages {

// Postfix: notification text, message/delivery-status, text/rfc822-headers of the original.
// status "5.1.1" fails for good, "4.x.x" is a delay ("Action: delayed").
QByteArray Postfix(const QString &to, const QString &recipient, const QString &status, const QByteArray &originalHeaders);
// Exim: "Mail delivery failed", message/delivery-status, the whole original as message/rfc822.
QByteArray Exim(const QString &to, const QString &recipient, const QString &status, const QByteArray &original);
// A large provider: a multipart/alternative notification, the delivery status with a folded
// diagnostic, the original's headers as text/rfc822-headers in base64.
QByteArray Provider(const QString &to, const QString &recipient, const QString &status, const QByteArray &originalHeaders);
// A complaint: feedback report (Feedback-Type: abuse) with the original, its To redacted.
QByteArray Complaint(const QString &to, const QByteArray &original);
// A request to the List-Unsubscribe mailto: address.
QByteArray Unsubscribe(const QString &from, const QString &to);
// A plain mail for a person.
QByteArray Personal(const QString &from, const QString &to, const QString &subject);

// The header block of a message (up to its first empty line).
QByteArray HeadersOf(const QByteArray &message);

} // namespace BounceMessages
