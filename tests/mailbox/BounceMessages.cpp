/*
 * Builds incoming mail for a bounce mailbox as raw bytes: delivery reports in three layouts, an
 * abuse complaint and two plain messages. Dates, host names and MIME boundaries are constants, so
 * a message varies only through the caller's arguments and its Message-ID, which comes from one
 * counter shared by all builders. Most builders pass a list of header and body lines through a
 * common joiner, while Postfix concatenates its text directly. Embedded originals are appended as
 * bytes after the joined text. HeadersOf cuts a full message down to the CRLF header block that
 * Postfix and Provider embed.
 */
#include "BounceMessages.h"

#include <QStringList>

namespace {

// Shared by all builders and never reset, so ids keep rising across the tests of one process and
// depend on how many messages were built before.
int counter = 0;

QByteArray id(const char *host)
{
    // The LL suffix keeps the sum in 64 bits; the base number does not fit a 32-bit int.
    return QByteArray("<") + QByteArray::number(20261225000000LL + ++counter) + ".report@" + host + ">";
}

// Joins the lines with CRLF and ends the last one too, so {"a", "", "b"} becomes "a\r\n\r\nb\r\n".
// An empty string in the list is thus the blank line that separates headers from a body. A list
// that ends in an empty string ends in a blank line, and whatever is appended next starts a part's
// body.
QByteArray lines(const QStringList &text)
{
    return text.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// Looks only at the first character: "5.1.1" gives failed, while "4.2.2", and equally an empty
// status, gives delayed.
QByteArray action(const QString &status)
{
    return status.startsWith(QLatin1Char('5')) ? "failed" : "delayed";
}

} // namespace

namespace BounceMessages {

// Returns the headers with CRLF line ends and without the blank line that closes them. "A:
// 1\r\n\r\nbody" becomes "A: 1\n\nbody", the blank line is found at 4, the first 5 characters are
// kept, and the result is "A: 1\r\n".
QByteArray HeadersOf(const QByteArray &message)
{
    QByteArray m = message;
    // Going to bare LF first lets CRLF and LF input share one search. It also keeps the conversion
    // back from turning an existing CRLF into "\r\r\n".
    m.replace("\r\n", "\n");
    const qsizetype end = m.indexOf("\n\n");
    // The + 1 keeps the line end of the last header. A message with no blank line counts as
    // headers throughout and is returned whole.
    QByteArray headers = end < 0 ? m : m.left(end + 1);
    headers.replace("\n", "\r\n");
    return headers;
}

// The class of the status steers several places that have to agree: "5.1.1" gives the undelivered
// subject, "550 5.1.1" in the text and the diagnostic, and Action: failed; "4.2.2" gives the
// delayed subject, "452 4.2.2" and Action: delayed. The original's headers go in unchanged, so
// they should already use CRLF, as HeadersOf returns them.
QByteArray Postfix(const QString &to, const QString &recipient, const QString &status, const QByteArray &originalHeaders)
{
    // Converted once because the address and the status each appear several times below, in the
    // readable text as well as in the report fields.
    const QByteArray r = recipient.toUtf8();
    const QByteArray s = status.toUtf8();
    // The boundary is declared once in the header and repeated before each part, with a closing
    // "--" after the last, so a change to it must reach all of these places. It is quoted in the
    // header because it contains a slash. Inside the delivery-status part a blank line separates
    // the fields about the whole message from those about the recipient; removing it would merge
    // the two groups.
    return "Return-Path: <>\r\n"
           "Delivered-To: " + to.toUtf8() + "\r\n"
           "Date: Fri, 25 Dec 2026 10:00:00 +0100 (CET)\r\n"
           "From: MAILER-DAEMON@mx.example.net (Mail Delivery System)\r\n"
           "Subject: " + (s.startsWith('5') ? QByteArray("Undelivered Mail Returned to Sender") : QByteArray("Delayed Mail (still being retried)")) + "\r\n"
           "To: " + to.toUtf8() + "\r\n"
           "Auto-Submitted: auto-replied\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/report; report-type=delivery-status;\r\n"
           "\tboundary=\"8E1C4A01B2.1766653200/mx.example.net\"\r\n"
           "Message-Id: " + id("mx.example.net") + "\r\n"
           "\r\n"
           "This is a MIME-encapsulated message.\r\n"
           "\r\n"
           "--8E1C4A01B2.1766653200/mx.example.net\r\n"
           "Content-Description: Notification\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "\r\n"
           "This is the mail system at host mx.example.net.\r\n"
           "\r\n"
           "I'm sorry to have to inform you that your message could not\r\n"
           "be delivered to one or more recipients.\r\n"
           "\r\n"
           "<" + r + ">: host mail.example.com[192.0.2.10] said: " + (s.startsWith('5') ? "550 " : "452 ") + s + " mailbox trouble\r\n"
           "\r\n"
           "--8E1C4A01B2.1766653200/mx.example.net\r\n"
           "Content-Description: Delivery report\r\n"
           "Content-Type: message/delivery-status\r\n"
           "\r\n"
           "Reporting-MTA: dns; mx.example.net\r\n"
           "X-Postfix-Queue-ID: 8E1C4A01B2\r\n"
           "X-Postfix-Sender: rfc822; " + to.toUtf8() + "\r\n"
           "Arrival-Date: Fri, 25 Dec 2026 09:59:58 +0100 (CET)\r\n"
           "\r\n"
           "Final-Recipient: rfc822; " + r + "\r\n"
           "Original-Recipient: rfc822;" + r + "\r\n"
           "Action: " + action(status) + "\r\n"
           "Status: " + s + "\r\n"
           "Remote-MTA: dns; mail.example.com\r\n"
           "Diagnostic-Code: smtp; " + (s.startsWith('5') ? "550 " : "452 ") + s + " mailbox trouble\r\n"
           "\r\n"
           "--8E1C4A01B2.1766653200/mx.example.net\r\n"
           "Content-Description: Undelivered Message Headers\r\n"
           "Content-Type: text/rfc822-headers\r\n"
           "\r\n"
           + originalHeaders +
           "\r\n"
           "--8E1C4A01B2.1766653200/mx.example.net--\r\n";
}

// Subject, text and the 550 code are fixed for a permanent failure, so a status of class 5 fits
// the rest of the message. The status argument reaches only the Action and Status fields and the
// code after each 550. The recipient is also repeated in the X-Failed-Recipients header, outside
// the report parts.
QByteArray Exim(const QString &to, const QString &recipient, const QString &status, const QByteArray &original)
{
    // The list ends in an empty string, which closes the headers of the message/rfc822 part, so
    // the original's own headers follow directly. The original is appended as bytes instead of
    // going through the list, because a trip through QString could alter bytes that are not valid
    // UTF-8.
    return lines({QStringLiteral("Return-path: <>"),
                  QStringLiteral("Envelope-to: ") + to,
                  QStringLiteral("Received: from Debian-exim by exim.example.com with local (Exim 4.96)"),
                  QStringLiteral("\tid 1vTq3a-0003xY-2b; Fri, 25 Dec 2026 10:00:01 +0000"),
                  QStringLiteral("X-Failed-Recipients: ") + recipient,
                  QStringLiteral("Auto-Submitted: auto-replied"),
                  QStringLiteral("From: Mail Delivery System <Mailer-Daemon@exim.example.com>"),
                  QStringLiteral("To: ") + to,
                  QStringLiteral("References: <original@example.org>"),
                  QStringLiteral("Content-Type: multipart/report; report-type=delivery-status; boundary=1766656801-eximdsn-1804289383"),
                  QStringLiteral("MIME-Version: 1.0"),
                  QStringLiteral("Subject: Mail delivery failed: returning message to sender"),
                  QStringLiteral("Message-Id: ") + QString::fromLatin1(id("exim.example.com")),
                  QStringLiteral("Date: Fri, 25 Dec 2026 10:00:01 +0000"),
                  QString(),
                  QStringLiteral("--1766656801-eximdsn-1804289383"),
                  QStringLiteral("Content-type: text/plain; charset=us-ascii"),
                  QString(),
                  QStringLiteral("This message was created automatically by mail delivery software."),
                  QString(),
                  QStringLiteral("A message that you sent could not be delivered to one or more of its"),
                  QStringLiteral("recipients. This is a permanent error. The following address(es) failed:"),
                  QString(),
                  QStringLiteral("  ") + recipient,
                  QStringLiteral("    host mx.example.com [192.0.2.20]"),
                  QStringLiteral("    SMTP error from remote mail server after RCPT TO:<%1>:").arg(recipient),
                  QStringLiteral("    550 %1 User unknown").arg(status),
                  QString(),
                  QStringLiteral("--1766656801-eximdsn-1804289383"),
                  QStringLiteral("Content-type: message/delivery-status"),
                  QString(),
                  QStringLiteral("Reporting-MTA: dns; exim.example.com"),
                  QString(),
                  QStringLiteral("Action: ") + QString::fromLatin1(action(status)),
                  QStringLiteral("Final-Recipient: rfc822;") + recipient,
                  QStringLiteral("Status: ") + status,
                  QStringLiteral("Remote-MTA: dns; mx.example.com"),
                  QStringLiteral("Diagnostic-Code: smtp; 550 %1 User unknown").arg(status),
                  QString(),
                  QStringLiteral("--1766656801-eximdsn-1804289383"),
                  QStringLiteral("Content-type: message/rfc822"),
                  QString()})
           + original + "\r\n--1766656801-eximdsn-1804289383--\r\n";
}

// The only report here whose embedded headers are encoded: a reader has to undo the base64 before
// it can find any field of the original. As in Exim, the wording and the 550 code stay those of a
// permanent failure whatever the status is.
QByteArray Provider(const QString &to, const QString &recipient, const QString &status, const QByteArray &originalHeaders)
{
    // Encoded as one long string first and cut into lines afterwards, so the cuts cannot disturb
    // the base64 groups.
    QByteArray encoded = originalHeaders.toBase64();
    QByteArray wrapped;
    // MIME allows at most 76 characters on a base64 line. 100 bytes of headers encode to 136
    // characters and give lines of 76 and 60, since mid() stops at the end of the data. Empty
    // headers skip the loop and leave the part's body empty.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        wrapped += encoded.mid(i, 76) + "\r\n";
    // Two boundaries are nested here: the inner one holds the text and HTML variants and must be
    // closed before the outer one opens the delivery-status part. The diagnostic runs over three
    // lines, and the leading space on the second and third marks them as continuations; without it
    // they would read as separate, malformed fields.
    return lines({QStringLiteral("Delivered-To: ") + to,
                  QStringLiteral("Return-Path: <>"),
                  QStringLiteral("From: Mail Delivery Subsystem <mailer-daemon@provider.example>"),
                  QStringLiteral("To: ") + to,
                  QStringLiteral("Auto-Submitted: auto-replied"),
                  QStringLiteral("Subject: Delivery Status Notification (Failure)"),
                  QStringLiteral("Message-ID: ") + QString::fromLatin1(id("mx.provider.example")),
                  QStringLiteral("Date: Fri, 25 Dec 2026 01:00:02 -0800"),
                  QStringLiteral("MIME-Version: 1.0"),
                  QStringLiteral("Content-Type: multipart/report; boundary=\"000000000000a1b2c3\"; report-type=delivery-status"),
                  QString(),
                  QStringLiteral("--000000000000a1b2c3"),
                  QStringLiteral("Content-Type: multipart/alternative; boundary=\"000000000000d4e5f6\""),
                  QString(),
                  QStringLiteral("--000000000000d4e5f6"),
                  QStringLiteral("Content-Type: text/plain; charset=\"UTF-8\""),
                  QString(),
                  QStringLiteral("** Address not found **"),
                  QString(),
                  QStringLiteral("Your message wasn't delivered to %1 because the address couldn't be found.").arg(recipient),
                  QString(),
                  QStringLiteral("--000000000000d4e5f6"),
                  QStringLiteral("Content-Type: text/html; charset=\"UTF-8\""),
                  QString(),
                  QStringLiteral("<html><body><h2>Address not found</h2><p>%1</p></body></html>").arg(recipient),
                  QStringLiteral("--000000000000d4e5f6--"),
                  QString(),
                  QStringLiteral("--000000000000a1b2c3"),
                  QStringLiteral("Content-Type: message/delivery-status"),
                  QString(),
                  QStringLiteral("Reporting-MTA: dns; provider.example"),
                  QStringLiteral("Received-From-MTA: dns; relay.example.org (198.51.100.7)"),
                  QStringLiteral("Arrival-Date: Fri, 25 Dec 2026 01:00:01 -0800 (PST)"),
                  QStringLiteral("X-Original-Message-ID: <original@example.org>"),
                  QString(),
                  QStringLiteral("Final-Recipient: rfc822; ") + recipient,
                  QStringLiteral("Action: ") + QString::fromLatin1(action(status)),
                  QStringLiteral("Status: ") + status,
                  QStringLiteral("Diagnostic-Code: smtp; 550-%1 The email account that you tried to reach does").arg(status),
                  QStringLiteral(" not exist. Please try double-checking the recipient's email"),
                  QStringLiteral(" address for typos. 550 %1 - gsmtp").arg(status),
                  QStringLiteral("Last-Attempt-Date: Fri, 25 Dec 2026 01:00:02 -0800 (PST)"),
                  QString(),
                  QStringLiteral("--000000000000a1b2c3"),
                  QStringLiteral("Content-Type: text/rfc822-headers"),
                  QStringLiteral("Content-Transfer-Encoding: base64"),
                  QString()})
           + wrapped + "\r\n--000000000000a1b2c3--\r\n";
}

// Takes no recipient or status, because a feedback report has no delivery-status part. Nothing in
// the report fields names the person who complained.
QByteArray Complaint(const QString &to, const QByteArray &original)
{
    // Providers hide the complaining recipient: the To of the original is redacted.
    QByteArray redacted;
    // Splitting at LF leaves the CR of a CRLF line at the end of each piece, so untouched lines
    // come out as they went in.
    for (const QByteArray &line : original.split('\n')) {
        // The comparison ignores case, so "TO:" and "to:" match as well. It runs over the whole
        // original, so a body line that starts this way is replaced too. The replacement brings
        // its own CR, because the one in the old line is dropped with it.
        if (line.toLower().startsWith("to:"))
            redacted += "To: redacted@provider.example\r";
        else
            redacted += line;
        // Puts back the LF that split() removed, for replaced and copied lines alike.
        redacted += '\n';
    }
    // The Content-Type header is folded: its boundary stands on a second line that starts with
    // spaces, so a reader must unfold headers before it looks for the parameter.
    return lines({QStringLiteral("From: <staff@hotmail.example>"),
                  QStringLiteral("Date: Fri, 25 Dec 2026 12:00:00 +0000"),
                  QStringLiteral("Subject: complaint about message from 198.51.100.7"),
                  QStringLiteral("To: ") + to,
                  QStringLiteral("Message-ID: ") + QString::fromLatin1(id("fbl.provider.example")),
                  QStringLiteral("MIME-Version: 1.0"),
                  QStringLiteral("Content-Type: multipart/report; report-type=feedback-report;"),
                  QStringLiteral("     boundary=\"part1_13d.2e68ed54_boundary\""),
                  QString(),
                  QStringLiteral("--part1_13d.2e68ed54_boundary"),
                  QStringLiteral("Content-Type: text/plain; charset=\"US-ASCII\""),
                  QStringLiteral("Content-Transfer-Encoding: 7bit"),
                  QString(),
                  QStringLiteral("This is an email abuse report for an email message received from IP"),
                  QStringLiteral("198.51.100.7 on Fri, 25 Dec 2026 11:00:00 +0000."),
                  QString(),
                  QStringLiteral("--part1_13d.2e68ed54_boundary"),
                  QStringLiteral("Content-Type: message/feedback-report"),
                  QString(),
                  QStringLiteral("Feedback-Type: abuse"),
                  QStringLiteral("User-Agent: SomeGenerator/1.0"),
                  QStringLiteral("Version: 1"),
                  QStringLiteral("Original-Mail-From: <somespammer@example.net>"),
                  QStringLiteral("Arrival-Date: Fri, 25 Dec 2026 11:00:00 +0000"),
                  QStringLiteral("Reported-Domain: example.org"),
                  QStringLiteral("Source-IP: 198.51.100.7"),
                  QString(),
                  QStringLiteral("--part1_13d.2e68ed54_boundary"),
                  QStringLiteral("Content-Type: message/rfc822"),
                  QStringLiteral("Content-Disposition: inline"),
                  QString()})
           + redacted + "\r\n--part1_13d.2e68ed54_boundary--\r\n";
}

// An ordinary single-part mail with no report parts and no Auto-Submitted header. What marks it as
// a request is the fixed subject, and the sender in From is the address to take off the list.
QByteArray Unsubscribe(const QString &from, const QString &to)
{
    return lines({QStringLiteral("From: ") + from,
                  QStringLiteral("To: ") + to,
                  QStringLiteral("Subject: unsubscribe"),
                  QStringLiteral("Message-ID: ") + QString::fromLatin1(id("client.example")),
                  QStringLiteral("Date: Fri, 25 Dec 2026 13:00:00 +0000"),
                  QString(),
                  QStringLiteral("Please take me off the list.")});
}

// Has the same shape as Unsubscribe but leaves the subject to the caller, so a test can choose one
// that resembles other kinds of mail. The body is fixed and asks for an answer by a person.
QByteArray Personal(const QString &from, const QString &to, const QString &subject)
{
    return lines({QStringLiteral("From: ") + from,
                  QStringLiteral("To: ") + to,
                  QStringLiteral("Subject: ") + subject,
                  QStringLiteral("Message-ID: ") + QString::fromLatin1(id("client.example")),
                  QStringLiteral("Date: Fri, 25 Dec 2026 14:00:00 +0000"),
                  QString(),
                  QStringLiteral("Thanks for the offer; could you call me?")});
}

} // namespace BounceMessages
