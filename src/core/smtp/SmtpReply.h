#pragma once

#include "core/smtp/SocketTransport.h"

#include <QString>
#include <QStringList>

// One reply of an SMTP server: its code, the enhanced status code when it carries one
// (RFC 3463, e.g. "5.1.1"), and its lines as received.
struct SmtpReply
{
    int Code = 0;
    QString EnhancedCode;
    QStringList Lines;

    // Parses the lines of one complete reply (continuation lines first, the final line last).
    static SmtpReply FromLines(const QStringList &lines)
    {
        SmtpReply reply;
        reply.Lines = lines;
        if (lines.isEmpty())
            return reply;
        const QString &last = lines.last();
        bool ok = false;
        const int code = last.left(3).toInt(&ok);
        reply.Code = ok ? code : 0;
        const QString text = last.mid(4);
        const int blank = text.indexOf(QLatin1Char(' '));
        const QString first = blank < 0 ? text : text.left(blank);
        const QStringList parts = first.split(QLatin1Char('.'));
        if (parts.size() == 3 && !first.isEmpty() && first.at(0) == last.at(0)) {
            bool allDigits = true;
            for (const QString &p : parts)
                allDigits = allDigits && !p.isEmpty() && p.size() <= 3 && p.toInt(&ok) >= 0 && ok;
            if (allDigits)
                reply.EnhancedCode = first;
        }
        return reply;
    }
    // The final line, as the server sent it.
    QString Text() const { return Lines.isEmpty() ? QString() : Lines.last(); }
    bool IsTransient() const { return Code >= 400 && Code < 500; }
    bool IsPermanent() const { return Code >= 500 && Code < 600; }
};

// The server refused a command: the message is today's refusal text (prefix and the server's
// line); Reply() gives the reply itself.
class ESmtpReplyError : public ESocketError
{
public:
    ESmtpReplyError(const QString &message, SmtpReply reply) : ESocketError(message), m_reply(std::move(reply)) {}
    const SmtpReply &Reply() const { return m_reply; }

private:
    SmtpReply m_reply;
};

// The server refused the login (AUTH answered with anything but 235, or 334 where it belongs).
class ELoginRefusedError : public ESmtpReplyError
{
public:
    using ESmtpReplyError::ESmtpReplyError;
};
