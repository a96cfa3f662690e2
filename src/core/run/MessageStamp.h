#pragma once

#include <QDateTime>
#include <QString>

// The "Date:" and "Message-ID:" header lines that every sent message carries.
namespace MessageStamp {

// "Date: Tue, 22 Dec 2026 01:06:57 +0100": RFC 5322 form with the local zone offset.
QString dateHeader(const QDateTime &when);
// "Message-ID: <unique@domain>", the domain taken from the sender's address, else the host name.
QString messageIdHeader(const QString &senderAddress, const QString &hostName);

} // namespace MessageStamp
