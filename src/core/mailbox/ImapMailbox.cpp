/*
 * Talks to one IMAP folder through a single libcurl handle that lives as long as the object.
 * Perform carries out each request: it sets the handle up anew, sends either a custom command or a
 * plain fetch to the folder's URL, and returns the bytes received or raises an error. Messages,
 * Fetch, SetFlag and Move only build the URL suffix or command and read the answer. Folder names
 * pass through FolderName, which gives them IMAP's own encoding, before they enter a URL or
 * command.
 */
#include "core/mailbox/ImapMailbox.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

struct Received
{
    QByteArray Data;
    // A negative limit means none.
    qint64 Limit = -1;
    bool TooLarge = false;
};

// Collects the transfer's blocks. With a limit of 1000 and 900 bytes held, a block of 100 is taken
// and one of 101 refused; the refused block is not stored even in part.
size_t takeBytes(char *data, size_t size, size_t count, void *user)
{
    auto *received = static_cast<Received *>(user);
    const size_t bytes = size * count;
    if (received->Limit >= 0 && received->Data.size() + qint64(bytes) > received->Limit) {
        received->TooLarge = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    received->Data.append(data, qsizetype(bytes));
    return bytes;
}

int whileWaiting(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    (*static_cast<const std::function<void()> *>(user))();
    // A value other than 0 would make libcurl abort the transfer.
    return 0;
}

bool onThisMachine(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses; other host names are not looked up and count as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// An IMAP atom or a quoted string for a folder name given by the user.
QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first; the other way round, those added before quotes would be
    // doubled too.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

ImapMailbox::ImapMailbox(ImapAccount account) : m_account(std::move(account))
{
    static std::once_flag initialised;
    // curl_global_init is meant to run once per process, however many mailboxes are made and on
    // whichever threads.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // These tests come before the handle is made: a constructor that throws runs no destructor, so
    // a handle made earlier would leak. Without a password, an unencrypted connection to another
    // machine is allowed.
    if (m_account.Security == SmtpSecurity::None && !m_account.Password.isEmpty() && !onThisMachine(m_account.Host))
        throw EMailboxError(QStringLiteral("The mailbox at %1 is not on this machine: a login needs TLS or STARTTLS.").arg(m_account.Host));
    if (m_account.Folder.contains(QLatin1Char('\r')) || m_account.Folder.contains(QLatin1Char('\n')))
        throw EMailboxError(QStringLiteral("The folder name holds a line break."));
    m_curl = curl_easy_init();
    if (!m_curl)
        throw EMailboxError(QStringLiteral("libcurl could not be started."));
}

ImapMailbox::~ImapMailbox()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

QString ImapMailbox::FolderUrl() const
{
    const QString scheme = m_account.Security == SmtpSecurity::Tls ? QStringLiteral("imaps") : QStringLiteral("imap");
    QString host = m_account.Host;
    // A host with a colon is taken as an IPv6 address, which needs brackets so that its colons are
    // not read as the start of the port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Percent-encoding follows the IMAP encoding, so a "/" in the folder name becomes "%2F" and
    // does not split the URL path.
    return QStringLiteral("%1://%2:%3/%4")
        .arg(scheme, host)
        .arg(m_account.Port)
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(FolderName(m_account.Folder))));
}

// Writes the name in IMAP's modified UTF-7. Printable ASCII stays, "&" becomes "&-", and a run of
// other characters becomes Base64 between "&" and "-". For "Entwürfe", ü is the bytes 00 FC, in
// Base64 "APw", which gives "Entw&APw-rfe".
QString ImapMailbox::FolderName(const QString &name)
{
    QString out;
    QByteArray run; // UTF-16 big-endian bytes of characters outside printable ASCII
    const auto flush = [&out, &run] {
        if (run.isEmpty())
            return;
        QByteArray encoded = run.toBase64(QByteArray::OmitTrailingEquals);
        // The modified alphabet uses "," because "/" is a common separator between folder levels.
        encoded.replace('/', ',');
        out += QLatin1Char('&') + QString::fromLatin1(encoded) + QLatin1Char('-');
        run.clear();
    };
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit <= 0x7e) {
            flush();
            out += unit == u'&' ? QStringLiteral("&-") : QString(c);
        } else {
            // Both halves of a surrogate pair fall into the same run, so they are encoded
            // together.
            run += char(unit >> 8);
            run += char(unit & 0xff);
        }
    }
    // A name that ends in such characters still has its last run waiting.
    flush();
    return out;
}

QByteArray ImapMailbox::Perform(const QString &suffix, const QString &command, qint64 maxBytes)
{
    CURL *curl = static_cast<CURL *>(m_curl);
    // Clears the options of the previous request but keeps the open connection. Otherwise an
    // earlier custom command would also be sent in place of a later fetch.
    curl_easy_reset(curl);
    const QByteArray url = (FolderUrl() + suffix).toUtf8();
    const QByteArray user = m_account.Username.toUtf8();
    const QByteArray password = m_account.Password.toUtf8();
    const QByteArray custom = command.toUtf8();
    const QByteArray caFile = m_account.CaFile.toLocal8Bit();
    Received received;
    received.Limit = maxBytes;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // CURLUSESSL_ALL makes the request fail when the server does not offer the upgrade to TLS,
    // instead of going on in plain text.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(m_account.Security == SmtpSecurity::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "imap,imaps");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // A server that stops answering ends the request instead of holding it for ever.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    if (!custom.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, custom.constData());
    if (m_account.WhileWaiting) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, whileWaiting);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_account.WhileWaiting);
        // libcurl calls the progress function only when NOPROGRESS is off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode result = curl_easy_perform(curl);
    // The handle outlives this call, but the error buffer is a local array.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Tested before the result, since a refused block also shows up as a write error and would be
    // reported as a mailbox failure.
    if (received.TooLarge)
        throw EMessageTooLargeError(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (result != CURLE_OK) {
        // The buffer holds the more exact text, but libcurl does not fill it for every error.
        const QString detail = error[0] ? QString::fromUtf8(error).trimmed() : QString::fromUtf8(curl_easy_strerror(result));
        throw EMailboxError(QStringLiteral("%1: %2").arg(m_account.Host, detail));
    }
    return received.Data;
}

QList<ImapMailbox::Message> ImapMailbox::Messages()
{
    // Untagged FETCH lines of a custom command come back as the body, one per line.
    const QByteArray lines = Perform(QString(), QStringLiteral("UID FETCH 1:* (UID RFC822.SIZE FLAGS)"));
    static const QRegularExpression uid(QStringLiteral("\\bUID (\\d+)"));
    static const QRegularExpression size(QStringLiteral("\\bRFC822\\.SIZE (\\d+)"));
    static const QRegularExpression flags(QStringLiteral("\\bFLAGS \\(([^)]*)\\)"));
    QList<Message> messages;
    for (const QByteArray &raw : lines.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("* ")) || !line.contains(QLatin1String(" FETCH ")))
            continue;
        // The line "* 3 FETCH (UID 17 RFC822.SIZE 2048 FLAGS (\Seen))" gives Uid 17, Size 2048 and
        // one flag. Without a UID the line is skipped; without a size, Size is 0.
        const QRegularExpressionMatch u = uid.match(line);
        if (!u.hasMatch())
            continue;
        Message m;
        m.Uid = u.captured(1).toUInt();
        m.Size = size.match(line).captured(1).toLongLong();
        m.Flags = flags.match(line).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        messages << m;
    }
    return messages;
}

QByteArray ImapMailbox::Fetch(quint32 uid, qint64 maxBytes)
{
    // With an empty command libcurl fetches the message that the URL's UID names.
    return Perform(QStringLiteral("/;UID=%1").arg(uid), QString(), maxBytes);
}

void ImapMailbox::SetFlag(quint32 uid, const QString &flag, bool on)
{
    // "+FLAGS" adds the flag and "-FLAGS" removes it, leaving the others alone; ".SILENT" asks the
    // server not to send the new flags back.
    Perform(QString(), QStringLiteral("UID STORE %1 %2FLAGS.SILENT (%3)").arg(uid).arg(on ? QLatin1Char('+') : QLatin1Char('-')).arg(flag));
}

void ImapMailbox::Move(quint32 uid, const QString &folder)
{
    if (folder.contains(QLatin1Char('\r')) || folder.contains(QLatin1Char('\n')))
        throw EMailboxError(QStringLiteral("The folder name holds a line break."));
    const QString target = quoted(FolderName(folder));
    // Any EMailboxError from the first move leads here, not just a missing folder. An error of the
    // second move goes to the caller.
    try {
        Perform(QString(), QStringLiteral("UID MOVE %1 %2").arg(uid).arg(target));
    } catch (const EMailboxError &) {
        // A folder the user named but never made: made once, then the move is tried again.
        try {
            Perform(QString(), QStringLiteral("CREATE %1").arg(target));
        } catch (const EMailboxError &) {
            // It may exist after all; the second move tells.
        }
        Perform(QString(), QStringLiteral("UID MOVE %1 %2").arg(uid).arg(target));
    }
}
