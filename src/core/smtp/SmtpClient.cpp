#include "core/smtp/SmtpClient.h"

#include "core/mail/EMessageError.h"
#include "core/mail/MailboxSyntax.h"
#include "core/mail/MessageBuffer.h"
#include "core/mail/TempFileStream.h"
#include "core/mail/AddressList.h"
#include "core/mail/MailAddress.h"
#include "core/mail/MailMessage.h"
#include "core/platform/NumberedStrings.h"
#include "core/smtp/PosixSocketChannel.h"
#include "core/smtp/DeliveryOutcome.h"
#include "core/smtp/SmtpAuth.h"
#include "core/smtp/SmtpPasswords.h"
#include "core/smtp/SmtpReply.h"
#include "core/smtp/TlsSocketChannel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace {

// Longest command line; a longer one is cut before CR LF is added.
// RFC 5321 4.5.3.1.4: 512 octets with the CR LF, enough for "RCPT TO:<" and a 254-octet mailbox.
constexpr int MaxCommandLength = 510;
// While blocks leave without waiting, the event loop still gets a turn this often (ms).
constexpr qint64 PumpIntervalMs = 20;

// 100 * done / total, rounded to the nearest integer with halves to the even one; exact for
// any file size.
int percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 100;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(done) * 100u;
    const unsigned __int128 whole = static_cast<unsigned __int128>(total);
    unsigned __int128 quotient = scaled / whole;
    const unsigned __int128 twiceRest = (scaled % whole) * 2u;
    if (twiceRest > whole || (twiceRest == whole && (quotient & 1u) != 0))
        ++quotient;
    return static_cast<int>(quotient);
}

} // namespace

SmtpClient::SmtpClient(QObject *owner) : MailSession(owner), m_messageMemoryLimit(MessageBuffer::DefaultMemoryLimit)
{
    SetServiceName(QStringLiteral("smtp"));
    SetDefaultPort(25);
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::Send()
{
    m_messageAccepted = false;
    m_endOfDataSent = false;
    m_endOfDataReply.clear();
    // A message that could never go out (an address that is no mailbox) costs no connection.
    if (m_currentMessage)
        m_currentMessage->Validate();
    m_wantsSmtpUtf8 = m_currentMessage && SendEnvelopeOf().NeedsSmtpUtf8();
    RunThenDisconnect([this] {
        Connect();
        SendMail();
    });
}

void SmtpClient::RunThenDisconnect(const std::function<void()> &work)
{
    std::exception_ptr first;
    try {
        work();
    } catch (...) {
        first = std::current_exception();
    }
    try {
        Disconnect();
    } catch (...) {
        // The first failure is the one the caller hears of.
        if (!first)
            throw;
    }
    if (first)
        std::rethrow_exception(first);
}

void SmtpClient::Open()
{
    CheckServer();
    ResetState();
    MailSession::Open();
}

void SmtpClient::Cancel()
{
    MailSession::Cancel();
    Progress(0);
}

void SmtpClient::TestConnection()
{
    m_testOnly = true;
    const auto reset = qScopeGuard([this] { m_testOnly = false; });
    RunThenDisconnect([this] { Connect(); });
}

std::unique_ptr<SocketChannel> SmtpClient::CreateChannel()
{
    if (m_security == SmtpSecurity::None)
        return std::make_unique<PosixSocketChannel>();
    return std::make_unique<TlsSocketChannel>(m_security == SmtpSecurity::Tls, HostPart());
}

quint16 SmtpClient::ImpliedPort() const
{
    return SmtpSecurityRules::submissionPort(m_security);
}

void SmtpClient::OpenSession()
{
    m_greetingLines.clear();
    m_capabilities = SmtpCapabilities();
    m_encrypted = false;
    m_authMechanism.clear();
    // Without TLS and without a login the dialogue is the classic one, byte for byte; a series
    // asks with EHLO whether the server pipelines.
    if (m_security != SmtpSecurity::None || !m_username.isEmpty() || m_testOnly || (m_series && m_askForExtensions)
        || m_wantsSmtpUtf8) {
        OpenSecureSession();
        return;
    }
    ConnectSocket();
    ReadReply();
    m_greetingLines = m_lastReply;
    // Some servers take HELO without an argument; the others get the host name.
    m_probingHelo = true;
    try {
        SendCommand(QStringLiteral("HELO"));
        ReadReply();
        m_probingHelo = false;
    } catch (const Exception &) {
        m_probingHelo = false;
        SendCommand(QStringLiteral("HELO ") + LocalHostName());
        ReadReply();
    }
}

void SmtpClient::OpenSecureSession()
{
    // Credentials never travel unencrypted, except to a server on this machine.
    // The refusal comes before the connection exists: the socket is closed and no QUIT is sent.
    // Every address counts: a failed connect goes on to the next one.
    const bool loopbackOnly = std::all_of(HostAddresses().cbegin(), HostAddresses().cend(),
                                          [](const QHostAddress &a) { return SmtpSecurityRules::isLoopbackAddress(a); });
    if (m_security == SmtpSecurity::None && !m_username.isEmpty() && !loopbackOnly)
        Fail(ESocketError(SmtpSecurityRules::plainLoginRefusedText(HostPart())), AfterFailure::Close);
    ConnectSocket();
    m_encrypted = m_security == SmtpSecurity::Tls;
    ReadReply();
    m_greetingLines = m_lastReply;
    if (m_series && m_security == SmtpSecurity::None && m_username.isEmpty()) {
        // A plain series only hopes for PIPELINING: a server that does not know EHLO gets HELO.
        m_probingHelo = true;
        try {
            Ehlo();
            m_probingHelo = false;
        } catch (const ESmtpReplyError &) {
            m_probingHelo = false;
            SendCommand(QStringLiteral("HELO ") + LocalHostName());
            ReadReply();
        }
        return;
    }
    Ehlo();
    if (m_security == SmtpSecurity::StartTls) {
        // Never carry on in plain text: no STARTTLS, no session.
        if (!m_capabilities.Has(QStringLiteral("STARTTLS")))
            RaiseSocketErrorText(QStringLiteral("The mail server %1 does not offer STARTTLS; nothing was sent").arg(HostPart()));
        SendCommand(QStringLiteral("STARTTLS"));
        ReadReplyExpecting({QStringLiteral("220")}, QStringLiteral("The mail server refused STARTTLS: "));
        StartTls();
        m_encrypted = true;
        // What the server offered in plain text may have been forged: ask again (RFC 3207).
        Ehlo();
    }
    if (!m_username.isEmpty())
        Authenticate();
}

void SmtpClient::Ehlo()
{
    SendCommand(QStringLiteral("EHLO ") + LocalHostName());
    ReadReply();
    m_capabilities = SmtpCapabilities::Parse(m_lastReply);
}

void SmtpClient::StartTls()
{
    auto *tls = qobject_cast<TlsSocketChannel *>(Channel());
    if (!tls)
        RaiseSocketError(ENOTSOCK);
    // Anything the server sent behind its 220 would be read as if it came through TLS: an
    // injection (CVE-2011-0411 and its kin). Let bytes already on their way arrive first.
    TakePendingEvents();
    if (BufferedInput() > 0 || tls->UnreadBytes() > 0) {
        Fail(ESocketError(QStringLiteral("The mail server %1 sent data after its 220 reply to STARTTLS, before the "
                                         "TLS handshake; the connection was closed")
                              .arg(HostPart())),
             AfterFailure::Close);
    }
    ArmTimeOut();
    tls->StartEncryption();
    WaitUntil([this, tls] { return tls->IsEncrypted() || tls->HasFailed() || TimedOut() || Canceled(); });
    StopTimeOut();
    if (Canceled())
        RaiseCanceled();
    if (TimedOut())
        RaiseTimeOut();
    if (!tls->IsEncrypted())
        RaiseSocketError(SocketChannel::TlsFailure);
}

QString SmtpClient::AskPassword()
{
    const QString account = SmtpPasswords::AccountKey(m_username, Server());
    std::optional<QString> password;
    if (OnPassword)
        password = OnPassword(account);
    if (!password)
        RaiseSocketErrorText(QStringLiteral("No password was given for %1").arg(account));
    return *password;
}

void SmtpClient::Authenticate()
{
    const SmtpAuth::Mechanism mechanism = SmtpAuth::Choose(m_capabilities);
    if (mechanism == SmtpAuth::Mechanism::None) {
        RaiseSocketErrorText(m_capabilities.Has(QStringLiteral("AUTH"))
                                 ? QStringLiteral("The mail server %1 offers neither AUTH PLAIN nor AUTH LOGIN").arg(HostPart())
                                 : QStringLiteral("The mail server %1 does not offer a login (AUTH)").arg(HostPart()));
    }
    // Only now, over the secured connection and with a login on offer: a certificate or STARTTLS
    // problem is reported before anyone types a password.
    const QString password = AskPassword();
    m_loggingIn = true;
    const auto loggedIn = qScopeGuard([this] { m_loggingIn = false; });
    // A login's lines are not cut at the command length, and the trace never holds them.
    if (mechanism == SmtpAuth::Mechanism::Plain) {
        SendSecretLine(QStringLiteral("AUTH PLAIN ") + QString::fromLatin1(SmtpAuth::PlainInitialResponse(m_username, password)),
                       QStringLiteral("AUTH PLAIN (credentials not traced)"));
    } else {
        SendCommand(QStringLiteral("AUTH LOGIN"));
        ReadReplyExpecting({QStringLiteral("334")});
        SendSecretLine(QString::fromLatin1(SmtpAuth::LoginResponse(m_username)), QStringLiteral("(user name not traced)"));
        ReadReplyExpecting({QStringLiteral("334")});
        SendSecretLine(QString::fromLatin1(SmtpAuth::LoginResponse(password)), QStringLiteral("(password not traced)"));
    }
    // Only 235 means logged in; any other reply keeps the server's line as the message.
    try {
        ReadReplyExpecting({QStringLiteral("235")});
    } catch (const ESocketError &e) {
        // A reply line (not a broken connection) is the server's verdict on the credentials.
        const QString &line = e.message();
        if (line.size() >= 4 && HasReplyCode(line))
            throw ELoginRefusedError(line, SmtpReply::FromLines({line}));
        throw;
    }
    m_authMechanism = SmtpAuth::MechanismName(mechanism);
}

void SmtpClient::ReadReplyExpecting(const QStringList &codes, const QString &prefix)
{
    m_expectedCodes = codes;
    m_refusalPrefix = prefix;
    const auto reset = qScopeGuard([this] {
        m_expectedCodes.clear();
        m_refusalPrefix.clear();
    });
    ReadReply();
}

void SmtpClient::CloseSession()
{
    TakePendingEvents();
    const int timeOut = TimeOut();
    if (m_series) {
        // Every message of the series has its outcome already; QUIT can change none of them.
        if (timeOut <= 0 || timeOut > QuitReplyTimeOut)
            SetTimeOut(QuitReplyTimeOut);
        const auto restore = qScopeGuard([this, timeOut] { SetTimeOut(timeOut); });
        try {
            // A QUIT that left with the last end of data is only answered.
            if (!std::exchange(m_quitSent, false))
                SendCommand(QStringLiteral("QUIT"));
            ReadReply();
        } catch (const Exception &) {
            // OnError has had the failure; the connection goes either way (Disconnect closes
            // it), and no message's outcome depends on it.
        }
        Progress(0);
        return;
    }
    if (m_messageAccepted && (timeOut <= 0 || timeOut > QuitReplyTimeOut))
        SetTimeOut(QuitReplyTimeOut);
    const auto restoreTimeOut = qScopeGuard([this, timeOut] { SetTimeOut(timeOut); });
    try {
        SendCommand(QStringLiteral("QUIT"));
        ReadReply();
    } catch (const Exception &) {
        // Once the server has taken the message it is delivered, whatever becomes of QUIT;
        // reporting it as failed would have it sent twice.
        if (!m_messageAccepted)
            throw;
    }
    if (m_messageAccepted && OnMailSent)
        OnMailSent(this);
    Progress(0);
}

void SmtpClient::SendMail()
{
    if (!m_currentMessage)
        RaiseSocketError(NumberedStrings::MailMessageRequired);
    m_messageText = std::make_unique<MessageBuffer>(
        m_messageMemoryLimit, [this]() -> std::unique_ptr<QIODevice> { return CreateTempStream(); });
    m_body = m_messageText.get();
    // The text (and a temporary file) goes however the transfer ends.
    const auto drop = qScopeGuard([this] {
        m_body = nullptr;
        m_messageText.reset();
    });
    PrepareMessage();
    SendEnvelope();
    SendBody();
}

std::unique_ptr<TempFileStream> SmtpClient::CreateTempStream()
{
    return std::make_unique<TempFileStream>();
}

TempFileStream *SmtpClient::TempStream() const
{
    return m_messageText ? qobject_cast<TempFileStream *>(m_messageText->File()) : nullptr;
}

QByteArray SmtpClient::DataOf(MailMessage &message)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.WriteToStream(buffer);
    QByteArray data = buffer.data();
    const QByteArrayView tail = data.isEmpty() ? QByteArrayView("\r\n") : QByteArrayView(data).last(qMin<qsizetype>(2, data.size()));
    // What the end of data puts before its "." line is part of the message the server gets.
    data.append(EndOfData(tail).chopped(3));
    return data;
}

void SmtpClient::PrepareMessage()
{
    if (OnPrepare)
        OnPrepare(this);
    m_currentMessage->WriteToStream(*m_messageText);
}

void SmtpClient::SendEnvelope()
{
    if (OnSending)
        OnSending(this);
    const MessageEnvelope envelope = SendEnvelopeOf();
    const QString mailFrom = MailFromCommand(envelope);
    if (!envelope.Sender.isEmpty()) {
        SendCommand(mailFrom);
        ReadReply();
    }
    for (const QString &address : envelope.Recipients) {
        SendCommand(QStringLiteral("RCPT TO:<") + address + QLatin1Char('>'));
        ReadReply();
    }
    SendCommand(QStringLiteral("DATA"));
    // Whoever must know that the message may soon arrive hears it before the "." leaves: here,
    // while the server answers DATA, so that recording it costs the dialogue no time.
    if (OnBeforeEndOfData)
        OnBeforeEndOfData(this);
    ReadReply();
}

void SmtpClient::SendBody()
{
    QIODevice &stream = *m_body;
    stream.seek(0);
    AddTrace(QStringLiteral("Suppressing the message body"));

    // The text already holds the data as it goes on the wire (dot-stuffed, CR LF line ends).
    // The end of data leaves in one write with the last block.
    const qint64 size = stream.size();
    // Room for the longest end of data, CR LF "." CR LF, and a pipelined QUIT behind it.
    static constexpr QByteArrayView Quit("QUIT\r\n");
    const qint64 blockSize = OnProgress ? BlockSize : QuietBlockSize;
    m_block.resize(size_t(blockSize + 5 + std::max(Quit.size(), m_aheadBatch.size())));
    char *const buffer = m_block.data();
    QElapsedTimer sincePump;
    sincePump.start();
    bool broken = false;
    bool ended = false;
    // The text's last two bytes so far: whether it ends with a line end of its own.
    char tail[2] = {'\r', '\n'};
    qint64 n = 0;
    do {
        n = stream.read(buffer, blockSize);
        if (n < 0) {
            broken = true;
            break;
        }
        if (n >= 2) {
            tail[0] = buffer[n - 2];
            tail[1] = buffer[n - 1];
        } else if (n == 1) {
            tail[0] = tail[1];
            tail[1] = buffer[0];
        }
        // Only a file read to its very end gets the end of data; a short one is a fault.
        ended = n < blockSize && stream.pos() == size;
        if (ended) {
            const QByteArrayView end = EndOfData(QByteArrayView(tail, 2));
            std::memcpy(buffer + n, end.data(), size_t(end.size()));
            n += end.size();
            if (m_quitWithData) {
                std::memcpy(buffer + n, Quit.data(), size_t(Quit.size()));
                n += Quit.size();
            } else if (!m_aheadBatch.isEmpty()) {
                std::memcpy(buffer + n, m_aheadBatch.constData(), size_t(m_aheadBatch.size()));
                n += m_aheadBatch.size();
            }
        }
        // The time-out restarts whenever bytes move: it bounds a stall, not the transfer.
        // The last write pushes out whatever the system held back.
        if (!SendBytes(buffer, n, true, !ended))
            break;
        // Handed whole to the connection: from here on the server may take the message, whatever
        // becomes of its reply. A write that failed before its end never finished the end of data.
        m_endOfDataSent = ended;
        m_quitSent = ended && m_quitWithData;
        m_aheadSent = ended && !m_quitWithData && !m_aheadBatch.isEmpty();
        Progress(percentOf(stream.pos(), size));
        if (sincePump.elapsed() >= PumpIntervalMs) {
            // A cancel sent to this thread gets through a send that never has to wait.
            TakePendingEvents();
            sincePump.restart();
        }
    } while (!ended && n == blockSize && !TimedOut() && !Canceled());
    StopTimeOut();
    if (TimedOut())
        RaiseTimeOut();
    if (Canceled())
        RaiseCanceled();
    if (broken || !ended) {
        // Without the end-of-data line the server discards the partial message.
        Fail(EInOutError(QStringLiteral("Stream read error")), AfterFailure::Close);
    }
    // The trace shows the end of data's own empty line where it sent one.
    if (EndOfData(QByteArrayView(tail, 2)).size() > 3)
        AddTrace(QString());
    AddTrace(QStringLiteral("."));
    if (m_quitSent)
        AddTrace(QStringLiteral("QUIT"));
    if (m_aheadSent) {
        TraceCommands(m_aheadCommands);
        ReadVerdictAndEnvelopeAhead();
    } else {
        ReadReply();
        m_endOfDataReply = m_lastReply.join(QLatin1Char(' '));
    }
    m_messageAccepted = true;
    m_resetFirst = false;
    Progress(0);
}

QByteArrayView SmtpClient::EndOfData(QByteArrayView tail)
{
    // A text ending with its own line end needs only the "." line; otherwise the line is ended first.
    if (tail.endsWith("\r\n"))
        return QByteArrayView(".\r\n");
    return QByteArrayView("\r\n.\r\n");
}

void SmtpClient::ReadReply()
{
    QString line;
    m_lastReply.clear();
    m_replyLines.clear();
    // RFC 5321 limits a reply's line, not its number of lines: the whole is bounded by its size.
    qint64 size = 0;
    for (;;) {
        ReadLine(line);
        size += line.size() + 2;
        if (size > MaxReplySize)
            RaiseSocketErrorText(QStringLiteral("Reply longer than %1 bytes").arg(MaxReplySize));
        m_lastReply.append(line);
        if (!IsContinuationLine(line))
            return;
    }
}

bool SmtpClient::IsContinuationLine(const QString &line)
{
    // RFC 5321 4.2: "250-text" goes on; "250 text", "250 " and a bare "250" end the reply.
    return line.size() >= 4 && line.at(3) == QLatin1Char('-');
}

bool SmtpClient::HasReplyCode(const QString &line)
{
    return line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit();
}

void SmtpClient::TraceCommands(const QStringList &commands)
{
    for (const QString &command : commands)
        AddTrace(command.left(MaxCommandLength));
}

QString SmtpClient::RefusalText(const QString &line)
{
    const bool hasCode = HasReplyCode(line);
    // A line that holds no reply code is shown as what it is, not as the server's words on the message.
    return hasCode ? line : QStringLiteral("Unexpected reply from the server: ") + line;
}

void SmtpClient::ReplyReceived(const QString &line)
{
    if (IsContinuationLine(line)) {
        m_replyLines.append(line);
        return;
    }
    // The whole reply, also when the lines arrive after a reset (TakeLastWords).
    QStringList lines = std::exchange(m_replyLines, {});
    lines.append(line);
    const bool hasCode = HasReplyCode(line);
    // Pipelined replies are matched to their commands by the caller, which raises the refusal.
    if (m_collectingReplies)
        return;
    if (!m_expectedCodes.isEmpty()) {
        // STARTTLS and the login steps: only their own codes will do.
        for (const QString &code : std::as_const(m_expectedCodes)) {
            if (hasCode && line.startsWith(code))
                return;
        }
    } else if (hasCode && (line.startsWith(QLatin1Char('2')) || line.startsWith(QLatin1String("354")))) {
        // The code is not matched to the command: every command takes any 2xx or 354.
        return;
    }
    QString msg = m_refusalPrefix + RefusalText(line);
    SmtpReply reply = SmtpReply::FromLines(lines);
    // A refused bare HELO is retried with the host name: not a failure to report.
    if (m_probingHelo)
        throw ESmtpReplyError(msg, std::move(reply));
    if (m_loggingIn)
        Fail(ELoginRefusedError(msg, std::move(reply)), AfterFailure::KeepOpen);
    Fail(ESmtpReplyError(msg, std::move(reply)), AfterFailure::KeepOpen);
}

void SmtpClient::SendCommand(const QString &command)
{
    SendLine(command.left(MaxCommandLength));
}

void SmtpClient::Progress(int perc)
{
    if (OnProgress)
        OnProgress(this, perc);
}

SmtpClient::MessageEnvelope SmtpClient::SendEnvelopeOf() const
{
    MessageEnvelope envelope = MessageEnvelope::Of(*m_currentMessage);
    if (!m_envelopeRecipients.isEmpty())
        envelope.Recipients = m_envelopeRecipients;
    return envelope;
}

bool SmtpClient::MessageEnvelope::NeedsSmtpUtf8() const
{
    return MailboxSyntax::needsSmtpUtf8(Sender)
        || std::any_of(Recipients.cbegin(), Recipients.cend(), [](const QString &a) { return MailboxSyntax::needsSmtpUtf8(a); });
}

QString SmtpClient::MailFromCommand(const MessageEnvelope &envelope) const
{
    const QString command = QStringLiteral("MAIL FROM:<") + envelope.Sender + QLatin1Char('>');
    if (!envelope.NeedsSmtpUtf8())
        return command;
    if (!m_capabilities.Has(QStringLiteral("SMTPUTF8"))) {
        QString address = envelope.Sender;
        for (const QString &recipient : envelope.Recipients) {
            if (MailboxSyntax::needsSmtpUtf8(recipient))
                address = recipient;
        }
        throw EMessageError(QStringLiteral("The mail server %1 does not offer SMTPUTF8, which the address %2 needs; "
                                           "the message was not sent")
                                .arg(HostPart(), address));
    }
    return command + QStringLiteral(" SMTPUTF8");
}

SmtpClient::MessageEnvelope SmtpClient::MessageEnvelope::Of(const MailMessage &message)
{
    MessageEnvelope envelope;
    envelope.Sender = message.EnvelopeSender().isEmpty() ? message.Sender().Address() : message.EnvelopeSender();
    for (const AddressList *list : {&message.Recipients(), &message.CC(), &message.BCC()}) {
        for (int i = 0; i < list->Count(); ++i)
            envelope.Recipients << list->Item(i).Address();
    }
    return envelope;
}

void SmtpClient::OpenConnection()
{
    if (Connected())
        Disconnect();
    m_series = true;
    m_seriesBroken = false;
    m_quitSent = false;
    m_resetFirst = false;
    m_transactionOpen = false;
    m_messagesOnConnection = 0;
    m_messageAccepted = false;
    m_endOfDataSent = false;
    m_envelopeAhead.reset();
    try {
        Connect();
    } catch (...) {
        // The first failure is the one the caller hears of; the connection does not stay.
        try {
            Disconnect();
        } catch (const Exception &) {
        }
        Close();
        m_series = false;
        throw;
    }
}

void SmtpClient::CloseConnection()
{
    // A connection that broke, or one left inside a transaction, takes no QUIT.
    if (m_seriesBroken || m_transactionOpen)
        Close();
    const auto done = qScopeGuard([this] {
        m_series = false;
        m_transactionOpen = false;
    });
    Disconnect();
}

void SmtpClient::SendMailMessageOnConnection()
{
    m_endOfDataSent = false;
    if (!m_currentMessage)
        RaiseSocketError(NumberedStrings::MailMessageRequired);
    m_currentMessage->Validate();
    m_messageText = std::make_unique<MessageBuffer>(
        m_messageMemoryLimit, [this]() -> std::unique_ptr<QIODevice> { return CreateTempStream(); });
    const auto drop = qScopeGuard([this] { m_messageText.reset(); });
    PrepareMessage();
    if (OnSending)
        OnSending(this);
    SendOnConnection(MessageEnvelope::Of(*m_currentMessage), *m_messageText);
    if (OnMailSent)
        OnMailSent(this);
}

void SmtpClient::SendOnConnection(const MessageEnvelope &envelope, QIODevice &text, bool last,
                                  const MessageEnvelope *following)
{
    m_endOfDataSent = false;
    if (!ConnectionUsable())
        throw EConnectionLostError(LoadStr(NumberedStrings::ConnectionClosedByServer));
    std::optional<EnvelopeAhead> ahead = std::exchange(m_envelopeAhead, std::nullopt);
    if (ahead && (ahead->Envelope.Sender != envelope.Sender || ahead->Envelope.Recipients != envelope.Recipients)) {
        // The server waits for the text of another message: this one cannot go on the connection.
        m_seriesBroken = true;
        Close();
        throw EConnectionLostError(LoadStr(NumberedStrings::ConnectionClosedByServer));
    }
    // Refused before a byte of it goes: the connection stays good for the next message.
    MailFromCommand(envelope);
    m_messageAccepted = false;
    m_body = &text;
    // RFC 2920: QUIT may end a group of pipelined commands, and a message's text may begin one.
    m_quitWithData = last && PipeliningInUse();
    m_aheadSent = false;
    if (following && !last && PipeliningInUse()) {
        try {
            // The end of data it follows closes the transaction, whatever its reply.
            m_aheadCommands = EnvelopeCommands(*following, false);
            m_aheadBatch = BatchOf(m_aheadCommands);
            m_aheadEnvelope = *following;
        } catch (const Exception &) {
            // That message's own send raises what is wrong with its envelope.
            m_aheadCommands.clear();
            m_aheadBatch.clear();
        }
    }
    const auto release = qScopeGuard([this] {
        m_body = nullptr;
        m_quitWithData = false;
        m_aheadCommands.clear();
        m_aheadBatch.clear();
        m_aheadSent = false;
        // The server waits for the next message's text (also behind a refused one): no QUIT
        // may go before it.
        if (m_envelopeAhead)
            m_transactionOpen = true;
    });
    RunOnConnection([this, &envelope, &ahead] {
        if (ahead) {
            // The envelope went with the last end of data and its replies are read.
            m_resetFirst = true;
            m_transactionOpen = true;
            SettleEnvelope(std::move(ahead->Verdict));
        } else {
            SendSeriesEnvelope(envelope);
        }
        if (OnBeforeEndOfData)
            OnBeforeEndOfData(this);
        SendBody();
    });
    ++m_messagesOnConnection;
}

void SmtpClient::RunOnConnection(const std::function<void()> &work)
{
    try {
        work();
        m_transactionOpen = false;
    } catch (const ESmtpReplyError &e) {
        m_transactionOpen = false;
        // 421: the server is closing the connection; the message may go again on another.
        if (e.Reply().Code == 421) {
            m_seriesBroken = true;
            Close();
        }
        throw;
    } catch (const ESocketError &e) {
        // The reply stream can no longer be trusted to match the commands.
        m_seriesBroken = true;
        const bool lost = LinkLost();
        Close();
        if (lost)
            throw EConnectionLostError(e.message());
        throw;
    } catch (...) {
        m_seriesBroken = true;
        Close();
        throw;
    }
}

void SmtpClient::SendSeriesEnvelope(const MessageEnvelope &envelope)
{
    // A message after one whose transaction was left open (recipients refused, no end of data
    // accepted) starts with RSET; after an accepted end of data the next MAIL FROM begins a
    // transaction of its own (RFC 5321 3.3), as smtp-source sends it.
    const QString mailFrom = MailFromCommand(envelope);
    const bool reset = std::exchange(m_resetFirst, true);
    if (PipeliningInUse()) {
        SendPipelinedEnvelope(envelope, reset);
        return;
    }
    if (reset) {
        SendCommand(QStringLiteral("RSET"));
        ReadReply();
    }
    if (!envelope.Sender.isEmpty()) {
        m_transactionOpen = true;
        SendCommand(mailFrom);
        ReadReply();
    }
    m_transactionOpen = true;
    for (const QString &recipient : envelope.Recipients) {
        SendCommand(QStringLiteral("RCPT TO:<") + recipient + QLatin1Char('>'));
        ReadReply();
    }
    SendCommand(QStringLiteral("DATA"));
    ReadReply();
}

QStringList SmtpClient::EnvelopeCommands(const MessageEnvelope &envelope, bool reset) const
{
    QStringList commands;
    if (reset)
        commands << QStringLiteral("RSET");
    if (!envelope.Sender.isEmpty())
        commands << MailFromCommand(envelope);
    for (const QString &recipient : envelope.Recipients)
        commands << QStringLiteral("RCPT TO:<") + recipient + QLatin1Char('>');
    commands << QStringLiteral("DATA");
    return commands;
}

QByteArray SmtpClient::BatchOf(const QStringList &commands)
{
    QByteArray batch;
    for (const QString &command : commands) {
        if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n')))
            RaiseSocketErrorText(QStringLiteral("Command line holds a CR or LF character and was not sent"));
        batch += command.left(MaxCommandLength).toUtf8();
        batch += "\r\n";
    }
    return batch;
}

void SmtpClient::SendPipelinedEnvelope(const MessageEnvelope &envelope, bool reset)
{
    const QStringList commands = EnvelopeCommands(envelope, reset);
    const QByteArray batch = BatchOf(commands);
    m_transactionOpen = true;
    SendBytes(batch.constData(), batch.size(), false);
    if (TimedOut())
        RaiseTimeOut();
    if (Canceled())
        RaiseCanceled();
    TraceCommands(commands);
    SettleEnvelope(ReadEnvelopeReplies(commands));
}

SmtpClient::EnvelopeVerdict SmtpClient::ReadEnvelopeReplies(const QStringList &commands)
{
    // The replies come in the commands' order; every one is read, so that the next command
    // meets a quiet connection, and the first refusal is the one reported.
    EnvelopeVerdict verdict;
    m_collectingReplies = true;
    const auto collected = qScopeGuard([this] { m_collectingReplies = false; });
    for (qsizetype i = 0; i < commands.size(); ++i) {
        ReadReply();
        const QString &line = m_lastReply.last();
        const bool isData = i + 1 == commands.size();
        const bool positive = line.startsWith(QLatin1Char('2')) || (isData && line.startsWith(QLatin1String("354")));
        if (isData)
            verdict.DataAccepted = line.startsWith(QLatin1String("354"));
        if (positive || verdict.Refusal)
            continue;
        verdict.Refusal.emplace(RefusalText(line), SmtpReply::FromLines(m_lastReply));
        // 421: the server closes; the replies behind it will never come.
        if (verdict.Refusal->Reply().Code == 421)
            break;
    }
    return verdict;
}

void SmtpClient::SettleEnvelope(EnvelopeVerdict verdict)
{
    if (!verdict.Refusal)
        return;
    if (verdict.DataAccepted) {
        // The server waits for the text of a message that must not go out without all its
        // recipients: leaving without the end of data makes it drop the transaction.
        m_seriesBroken = true;
        Fail(std::move(*verdict.Refusal), AfterFailure::Close);
    }
    m_transactionOpen = false;
    Fail(std::move(*verdict.Refusal), AfterFailure::KeepOpen);
}

void SmtpClient::ReadVerdictAndEnvelopeAhead()
{
    {
        m_collectingReplies = true;
        const auto collected = qScopeGuard([this] { m_collectingReplies = false; });
        ReadReply();
    }
    m_endOfDataReply = m_lastReply.join(QLatin1Char(' '));
    const QString &line = m_lastReply.last();
    const bool hasCode = HasReplyCode(line);
    std::optional<ESmtpReplyError> refusal;
    if (!hasCode || !line.startsWith(QLatin1Char('2')))
        refusal.emplace(RefusalText(line), SmtpReply::FromLines(m_lastReply));
    // 421: the server closes; the envelope's replies will never come.
    if (!refusal || refusal->Reply().Code != 421) {
        try {
            EnvelopeVerdict verdict = ReadEnvelopeReplies(m_aheadCommands);
            m_envelopeAhead.emplace(EnvelopeAhead{std::move(m_aheadEnvelope), std::move(verdict)});
        } catch (const Exception &e) {
            // This message's verdict came and stands; the next one meets a broken connection.
            AddTrace(QStringLiteral("Connection lost after the verdict: ") + e.message());
            m_seriesBroken = true;
            Close();
        }
    }
    if (refusal)
        Fail(std::move(*refusal), AfterFailure::KeepOpen);
}

