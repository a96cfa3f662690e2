#pragma once

#include "core/mailbox/ImapMailbox.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TestCertificates;

// A throw-away Dovecot IMAP server (dovecot_server.sh) on free loopback ports, its one user's
// maildir in a temporary folder; stopped when destroyed. Messages are put straight into the
// maildir, as the server's delivery would.
class DovecotServer
{
public:
    DovecotServer() = default;
    ~DovecotServer();

    // Starts the server with the "server" certificate of certificates; false with the reason.
    bool Start(const TestCertificates &certificates, QString *error);
    void Stop();

    // The account over TLS (imaps), trusting the certificates' authority.
    ImapAccount Account(SmtpSecurity security = SmtpSecurity::Tls) const;

    // Puts a message into the inbox as a new, unread message.
    void Deliver(const QByteArray &message);
    // The messages in a folder ("INBOX" or another), as files of the maildir.
    int Count(const QString &folder) const;
    // The messages of a folder whose maildir flags show them read.
    int SeenCount(const QString &folder) const;

private:
    QString FolderPath(const QString &folder) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_caFile;
    quint16 m_port = 0;
    int m_delivered = 0;
};
