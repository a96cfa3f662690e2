#pragma once

#include "core/platform/Exceptions.h"
#include "core/smtp/SmtpSecurity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The mailbox could not be reached, logged into or read; the message keeps the server's or
// libcurl's words.
class EMailboxError : public Exception
{
public:
    using Exception::Exception;
};

// A message is larger than the caller takes; the connection is still good.
class EMessageTooLargeError : public EMailboxError
{
public:
    using EMailboxError::EMailboxError;
};

// Where and as whom the mailbox is read.
struct ImapAccount
{
    QString Host;
    int Port = 993;
    SmtpSecurity Security = SmtpSecurity::Tls;
    QString Username;
    QString Password;
    QString Folder = QStringLiteral("INBOX");
    // The authorities a server certificate is checked against; empty: the system's.
    QString CaFile;
    // Called often while a request waits for the server (a window keeps itself alive); may be unset.
    std::function<void()> WhileWaiting;
};

// One folder of an IMAP server through libcurl: list the messages with their size and flags,
// fetch one, flag it, move it. Certificates and host names are always verified; a login without
// TLS is refused unless the server is on this machine. Nothing is ever deleted.
class ImapMailbox
{
public:
    struct Message
    {
        quint32 Uid = 0;
        qint64 Size = 0;
        QStringList Flags;
    };

    explicit ImapMailbox(ImapAccount account);
    ~ImapMailbox();
    ImapMailbox(const ImapMailbox &) = delete;
    ImapMailbox &operator=(const ImapMailbox &) = delete;

    // Every message of the folder, by UID. Raises EMailboxError.
    QList<Message> Messages();
    // The message's bytes as the server keeps them. Raises EMailboxError, EMessageTooLargeError
    // for a message larger than maxBytes.
    QByteArray Fetch(quint32 uid, qint64 maxBytes);
    // Adds (or, with on false, removes) a flag or keyword, e.g. "\Seen" or "$LettroviaProcessed".
    void SetFlag(quint32 uid, const QString &flag, bool on = true);
    // Moves the message into folder (RFC 6851 MOVE), made first when the server has none of that
    // name. Raises EMailboxError.
    void Move(quint32 uid, const QString &folder);

    // "imaps://host:993/INBOX" (the folder in IMAP's form, percent-encoded).
    QString FolderUrl() const;

    // A folder name as IMAP writes it (RFC 3501 5.1.3, modified UTF-7): "Rückläufer" -> "R&APw-ckl&AOQ-ufer".
    static QString FolderName(const QString &name);

private:
    // Runs one request on the folder's URL (plus suffix); returns what the server sent back.
    QByteArray Perform(const QString &suffix, const QString &command, qint64 maxBytes = -1);

    ImapAccount m_account;
    void *m_curl = nullptr;
};
