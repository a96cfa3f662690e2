#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What an incoming message of the bounce mailbox says, read with GMime: a delivery status
// notification (RFC 3464), a complaint (RFC 5965 feedback report) or anything else, with the
// addresses it was sent to and those of the message it reports on.
struct IncomingReport
{
    enum class Kind { DeliveryStatus, Complaint, Other };

    struct RecipientStatus
    {
        QString Address; // Final-Recipient (or Original-Recipient), without its "rfc822;" type
        QString Status;  // "5.1.1"
        QString Action;  // "failed", "delayed", ...
        QString Diagnostic;
    };

    Kind Type = Kind::Other;
    QString MessageId;
    QString From;
    QString Subject;
    // Where the message was delivered: To, Cc, Delivered-To, X-Original-To, Envelope-To.
    QStringList SentTo;
    // A delivery status notification's recipients.
    QList<RecipientStatus> Recipients;
    // A complaint's Original-Rcpt-To (empty when the provider left it out).
    QString ComplainedAddress;
    // The addresses in the reported message's headers (Return-Path, To, List-Unsubscribe mailto:),
    // where a token of a message that left here is found.
    QStringList OriginalAddresses;
    // Set when a report could not be read: what was wrong with it.
    QString Problem;

    // Reads a whole message (any line ends). Never throws; a message GMime cannot read at all
    // is Other with Problem set.
    static IncomingReport Parse(const QByteArray &message);
};
