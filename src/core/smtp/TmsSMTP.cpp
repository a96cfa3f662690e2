#include "smtp/TmsSMTP.h"

#include "mail/EMessageError.h"
#include "mail/MailboxSyntax.h"
#include "mail/TMessageBuffer.h"
#include "mail/TTempFileStream.h"
#include "mail/TmsAddressList.h"
#include "mail/TmsMailAddress.h"
#include "mail/TmsMessage.h"
#include "platform/NumberedStrings.h"
#include "smtp/TPosixSocketChannel.h"
#include "smtp/TDeliveryOutcome.h"
#include "smtp/TSmtpAuth.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TSmtpReply.h"
#include "smtp/TSslSocketChannel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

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

TmsSMTP::TmsSMTP(QObject *owner) : TmsMailBase(owner), FMessageMemoryLimit(TMessageBuffer::DefaultMemoryLimit)
{
    SetServiceName(QStringLiteral("smtp"));
    SetDefaultPort(25);
}

TmsSMTP::~TmsSMTP() = default;

void TmsSMTP::Send()
{
    FMessageAccepted = false;
    FEndOfDataSent = false;
    FEndOfDataReply.clear();
    // A message that could never go out (an address that is no mailbox) costs no connection.
    if (FMailMessage)
        FMailMessage->Validate();
    FWantsSmtpUtf8 = FMailMessage && SendEnvelopeOf().NeedsSmtpUtf8();
    RunThenDisconnect([this] {
        Connect();
        SendMail();
    });
}

void TmsSMTP::RunThenDisconnect(const std::function<void()> &work)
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

void TmsSMTP::Open()
{
    CheckServer();
    ResetState();
    TmsMailBase::Open();
}

void TmsSMTP::Cancel()
{
    TmsMailBase::Cancel();
    Progress(0);
}

void TmsSMTP::TestConnection()
{
    FTestOnly = true;
    const auto reset = qScopeGuard([this] { FTestOnly = false; });
    RunThenDisconnect([this] { Connect(); });
}

std::unique_ptr<TSocketChannel> TmsSMTP::CreateChannel()
{
    if (FSecurity == SmtpSecurity::None)
        return std::make_unique<TPosixSocketChannel>();
    return std::make_unique<TSslSocketChannel>(FSecurity == SmtpSecurity::Tls, HostPart());
}

quint16 TmsSMTP::ImpliedPort() const
{
    return SmtpSecurityRules::submissionPort(FSecurity);
}

void TmsSMTP::OpenSession()
{
    FGreetingLines.clear();
    FCapabilities = TSmtpCapabilities();
    FEncrypted = false;
    FAuthMechanism.clear();
    // Without TLS and without a login the dialogue is the classic one, byte for byte; a series
    // asks with EHLO whether the server pipelines.
    if (FSecurity != SmtpSecurity::None || !FUsername.isEmpty() || FTestOnly || (FSeries && FAskForExtensions)
        || FWantsSmtpUtf8) {
        OpenSecureSession();
        return;
    }
    ConnectSocket();
    ReadReply();
    FGreetingLines = FLastReply;
    // Some servers take HELO without an argument; the others get the host name.
    FProbingHelo = true;
    try {
        SendCommand(QStringLiteral("HELO"));
        ReadReply();
        FProbingHelo = false;
    } catch (const Exception &) {
        FProbingHelo = false;
        SendCommand(QStringLiteral("HELO ") + LocalHostName());
        ReadReply();
    }
}

void TmsSMTP::OpenSecureSession()
{
    // Credentials never travel unencrypted, except to a server on this machine.
    // The refusal comes before the connection exists: the socket is closed and no QUIT is sent.
    // Every address counts: a failed connect goes on to the next one.
    const bool loopbackOnly = std::all_of(HostAddresses().cbegin(), HostAddresses().cend(),
                                          [](const QHostAddress &a) { return SmtpSecurityRules::isLoopbackAddress(a); });
    if (FSecurity == SmtpSecurity::None && !FUsername.isEmpty() && !loopbackOnly)
        Fail(ESocketError(SmtpSecurityRules::plainLoginRefusedText(HostPart())), TAfterFailure::Close);
    ConnectSocket();
    FEncrypted = FSecurity == SmtpSecurity::Tls;
    ReadReply();
    FGreetingLines = FLastReply;
    if (FSeries && FSecurity == SmtpSecurity::None && FUsername.isEmpty()) {
        // A plain series only hopes for PIPELINING: a server that does not know EHLO gets HELO.
        FProbingHelo = true;
        try {
            Ehlo();
            FProbingHelo = false;
        } catch (const ESmtpReplyError &) {
            FProbingHelo = false;
            SendCommand(QStringLiteral("HELO ") + LocalHostName());
            ReadReply();
        }
        return;
    }
    Ehlo();
    if (FSecurity == SmtpSecurity::StartTls) {
        // Never carry on in plain text: no STARTTLS, no session.
        if (!FCapabilities.Has(QStringLiteral("STARTTLS")))
            RaiseSocketErrorText(QStringLiteral("The mail server %1 does not offer STARTTLS; nothing was sent").arg(HostPart()));
        SendCommand(QStringLiteral("STARTTLS"));
        ReadReplyExpecting({QStringLiteral("220")}, QStringLiteral("The mail server refused STARTTLS: "));
        StartTls();
        FEncrypted = true;
        // What the server offered in plain text may have been forged: ask again (RFC 3207).
        Ehlo();
    }
    if (!FUsername.isEmpty())
        Authenticate();
}

void TmsSMTP::Ehlo()
{
    SendCommand(QStringLiteral("EHLO ") + LocalHostName());
    ReadReply();
    FCapabilities = TSmtpCapabilities::Parse(FLastReply);
}

void TmsSMTP::StartTls()
{
    auto *tls = qobject_cast<TSslSocketChannel *>(Channel());
    if (!tls)
        RaiseSocketError(ENOTSOCK);
    // Anything the server sent behind its 220 would be read as if it came through TLS: an
    // injection (CVE-2011-0411 and its kin). Let bytes already on their way arrive first.
    TakePendingEvents();
    if (BufferedInput() > 0 || tls->UnreadBytes() > 0) {
        Fail(ESocketError(QStringLiteral("The mail server %1 sent data after its 220 reply to STARTTLS, before the "
                                         "TLS handshake; the connection was closed")
                              .arg(HostPart())),
             TAfterFailure::Close);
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
        RaiseSocketError(TSocketChannel::TlsFailure);
}

QString TmsSMTP::AskPassword()
{
    const QString account = TSmtpPasswords::AccountKey(FUsername, Server());
    std::optional<QString> password;
    if (OnPassword)
        password = OnPassword(account);
    if (!password)
        RaiseSocketErrorText(QStringLiteral("No password was given for %1").arg(account));
    return *password;
}

void TmsSMTP::Authenticate()
{
    const TSmtpAuth::Mechanism mechanism = TSmtpAuth::Choose(FCapabilities);
    if (mechanism == TSmtpAuth::Mechanism::None) {
        RaiseSocketErrorText(FCapabilities.Has(QStringLiteral("AUTH"))
                                 ? QStringLiteral("The mail server %1 offers neither AUTH PLAIN nor AUTH LOGIN").arg(HostPart())
                                 : QStringLiteral("The mail server %1 does not offer a login (AUTH)").arg(HostPart()));
    }
    // Only now, over the secured connection and with a login on offer: a certificate or STARTTLS
    // problem is reported before anyone types a password.
    const QString password = AskPassword();
    FLoggingIn = true;
    const auto loggedIn = qScopeGuard([this] { FLoggingIn = false; });
    // A login's lines are not cut at the command length, and the trace never holds them.
    if (mechanism == TSmtpAuth::Mechanism::Plain) {
        SendSecretLine(QStringLiteral("AUTH PLAIN ") + QString::fromLatin1(TSmtpAuth::PlainInitialResponse(FUsername, password)),
                       QStringLiteral("AUTH PLAIN (credentials not traced)"));
    } else {
        SendCommand(QStringLiteral("AUTH LOGIN"));
        ReadReplyExpecting({QStringLiteral("334")});
        SendSecretLine(QString::fromLatin1(TSmtpAuth::LoginResponse(FUsername)), QStringLiteral("(user name not traced)"));
        ReadReplyExpecting({QStringLiteral("334")});
        SendSecretLine(QString::fromLatin1(TSmtpAuth::LoginResponse(password)), QStringLiteral("(password not traced)"));
    }
    // Only 235 means logged in; any other reply keeps the server's line as the message.
    try {
        ReadReplyExpecting({QStringLiteral("235")});
    } catch (const ESocketError &e) {
        // A reply line (not a broken connection) is the server's verdict on the credentials.
        const QString &line = e.message();
        if (line.size() >= 4 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit())
            throw ELoginRefusedError(line, TSmtpReply::FromLines({line}));
        throw;
    }
    FAuthMechanism = TSmtpAuth::MechanismName(mechanism);
}

void TmsSMTP::ReadReplyExpecting(const QStringList &codes, const QString &prefix)
{
    FExpectedCodes = codes;
    FRefusalPrefix = prefix;
    const auto reset = qScopeGuard([this] {
        FExpectedCodes.clear();
        FRefusalPrefix.clear();
    });
    ReadReply();
}

void TmsSMTP::CloseSession()
{
    TakePendingEvents();
    const int timeOut = TimeOut();
    if (FSeries) {
        // Every message of the series has its outcome already; QUIT can change none of them.
        if (timeOut <= 0 || timeOut > QuitReplyTimeOut)
            SetTimeOut(QuitReplyTimeOut);
        const auto restore = qScopeGuard([this, timeOut] { SetTimeOut(timeOut); });
        try {
            // A QUIT that left with the last end of data is only answered.
            if (!std::exchange(FQuitSent, false))
                SendCommand(QStringLiteral("QUIT"));
            ReadReply();
        } catch (const Exception &) {
            // OnError has had the failure; the connection goes either way (Disconnect closes
            // it), and no message's outcome depends on it.
        }
        Progress(0);
        return;
    }
    if (FMessageAccepted && (timeOut <= 0 || timeOut > QuitReplyTimeOut))
        SetTimeOut(QuitReplyTimeOut);
    const auto restoreTimeOut = qScopeGuard([this, timeOut] { SetTimeOut(timeOut); });
    try {
        SendCommand(QStringLiteral("QUIT"));
        ReadReply();
    } catch (const Exception &) {
        // Once the server has taken the message it is delivered, whatever becomes of QUIT;
        // reporting it as failed would have it sent twice.
        if (!FMessageAccepted)
            throw;
    }
    if (FMessageAccepted && OnMailSent)
        OnMailSent(this);
    Progress(0);
}

void TmsSMTP::SendMail()
{
    if (!FMailMessage)
        RaiseSocketError(NumberedStrings::MailMessageRequired);
    FMessageText = std::make_unique<TMessageBuffer>(
        FMessageMemoryLimit, [this]() -> std::unique_ptr<QIODevice> { return CreateTempStream(); });
    FBody = FMessageText.get();
    // The text (and a temporary file) goes however the transfer ends.
    const auto drop = qScopeGuard([this] {
        FBody = nullptr;
        FMessageText.reset();
    });
    PrepareMessage();
    SendEnvelope();
    SendBody();
}

std::unique_ptr<TTempFileStream> TmsSMTP::CreateTempStream()
{
    return std::make_unique<TTempFileStream>();
}

TTempFileStream *TmsSMTP::TempStream() const
{
    return FMessageText ? qobject_cast<TTempFileStream *>(FMessageText->File()) : nullptr;
}

QByteArray TmsSMTP::DataOf(TmsMessage &message)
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

void TmsSMTP::PrepareMessage()
{
    if (OnPrepare)
        OnPrepare(this);
    FMailMessage->WriteToStream(*FMessageText);
}

void TmsSMTP::SendEnvelope()
{
    if (OnSending)
        OnSending(this);
    const TEnvelope envelope = SendEnvelopeOf();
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

void TmsSMTP::SendBody()
{
    QIODevice &stream = *FBody;
    stream.seek(0);
    AddTrace(QStringLiteral("Suppressing the message body"));

    // The text already holds the data as it goes on the wire (dot-stuffed, CR LF line ends).
    // The end of data leaves in one write with the last block.
    const qint64 size = stream.size();
    // Room for the longest end of data, CR LF "." CR LF, and a pipelined QUIT behind it.
    static constexpr QByteArrayView Quit("QUIT\r\n");
    char buffer[BlockSize + 5 + Quit.size()];
    QElapsedTimer sincePump;
    sincePump.start();
    bool broken = false;
    bool ended = false;
    // The text's last two bytes so far: whether it ends with a line end of its own.
    char tail[2] = {'\r', '\n'};
    qint64 n = 0;
    do {
        n = stream.read(buffer, BlockSize);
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
        ended = n < BlockSize && stream.pos() == size;
        if (ended) {
            const QByteArrayView end = EndOfData(QByteArrayView(tail, 2));
            std::memcpy(buffer + n, end.data(), size_t(end.size()));
            n += end.size();
            if (FQuitWithData) {
                std::memcpy(buffer + n, Quit.data(), size_t(Quit.size()));
                n += Quit.size();
            }
        }
        // The time-out restarts whenever bytes move: it bounds a stall, not the transfer.
        // The last write pushes out whatever the system held back.
        if (!SendBytes(buffer, n, true, !ended))
            break;
        // Handed whole to the connection: from here on the server may take the message, whatever
        // becomes of its reply. A write that failed before its end never finished the end of data.
        FEndOfDataSent = ended;
        FQuitSent = ended && FQuitWithData;
        Progress(percentOf(stream.pos(), size));
        if (sincePump.elapsed() >= PumpIntervalMs) {
            // A cancel sent to this thread gets through a send that never has to wait.
            TakePendingEvents();
            sincePump.restart();
        }
    } while (!ended && n == BlockSize && !TimedOut() && !Canceled());
    StopTimeOut();
    if (TimedOut())
        RaiseTimeOut();
    if (Canceled())
        RaiseCanceled();
    if (broken || !ended) {
        // Without the end-of-data line the server discards the partial message.
        Fail(EInOutError(QStringLiteral("Stream read error")), TAfterFailure::Close);
    }
    // The trace shows the end of data's own empty line where it sent one.
    if (EndOfData(QByteArrayView(tail, 2)).size() > 3)
        AddTrace(QString());
    AddTrace(QStringLiteral("."));
    if (FQuitSent)
        AddTrace(QStringLiteral("QUIT"));
    ReadReply();
    FEndOfDataReply = FLastReply.join(QLatin1Char(' '));
    FMessageAccepted = true;
    Progress(0);
}

QByteArrayView TmsSMTP::EndOfData(QByteArrayView tail)
{
    // A text ending with its own line end needs only the "." line; otherwise the line is ended first.
    if (tail.endsWith("\r\n"))
        return QByteArrayView(".\r\n");
    return QByteArrayView("\r\n.\r\n");
}

void TmsSMTP::ReadReply()
{
    QString line;
    FLastReply.clear();
    FReplyLines.clear();
    // RFC 5321 limits a reply's line, not its number of lines: the whole is bounded by its size.
    qint64 size = 0;
    for (;;) {
        ReadLine(line);
        size += line.size() + 2;
        if (size > MaxReplySize)
            RaiseSocketErrorText(QStringLiteral("Reply longer than %1 bytes").arg(MaxReplySize));
        FLastReply.append(line);
        if (!IsContinuationLine(line))
            return;
    }
}

bool TmsSMTP::IsContinuationLine(const QString &line)
{
    // RFC 5321 4.2: "250-text" goes on; "250 text", "250 " and a bare "250" end the reply.
    return line.size() >= 4 && line.at(3) == QLatin1Char('-');
}

QString TmsSMTP::RefusalText(const QString &line)
{
    const bool hasCode = line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit();
    // A line that holds no reply code is shown as what it is, not as the server's words on the message.
    return hasCode ? line : QStringLiteral("Unexpected reply from the server: ") + line;
}

void TmsSMTP::ReplyReceived(const QString &line)
{
    if (IsContinuationLine(line)) {
        FReplyLines.append(line);
        return;
    }
    // The whole reply, also when the lines arrive after a reset (TakeLastWords).
    QStringList lines = std::exchange(FReplyLines, {});
    lines.append(line);
    const bool hasCode = line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit();
    // Pipelined replies are matched to their commands by the caller, which raises the refusal.
    if (FCollectingReplies)
        return;
    if (!FExpectedCodes.isEmpty()) {
        // STARTTLS and the login steps: only their own codes will do.
        for (const QString &code : std::as_const(FExpectedCodes)) {
            if (hasCode && line.startsWith(code))
                return;
        }
    } else if (hasCode && (line.startsWith(QLatin1Char('2')) || line.startsWith(QLatin1String("354")))) {
        // The code is not matched to the command: every command takes any 2xx or 354.
        return;
    }
    QString msg = FRefusalPrefix + RefusalText(line);
    TSmtpReply reply = TSmtpReply::FromLines(lines);
    // A refused bare HELO is retried with the host name: not a failure to report.
    if (FProbingHelo)
        throw ESmtpReplyError(msg, std::move(reply));
    if (FLoggingIn)
        Fail(ELoginRefusedError(msg, std::move(reply)), TAfterFailure::KeepOpen);
    Fail(ESmtpReplyError(msg, std::move(reply)), TAfterFailure::KeepOpen);
}

void TmsSMTP::SendCommand(const QString &command)
{
    SendLine(command.left(MaxCommandLength));
}

void TmsSMTP::Progress(int perc)
{
    if (OnProgress)
        OnProgress(this, perc);
}

TmsSMTP::TEnvelope TmsSMTP::SendEnvelopeOf() const
{
    TEnvelope envelope = TEnvelope::Of(*FMailMessage);
    if (!FEnvelopeRecipients.isEmpty())
        envelope.Recipients = FEnvelopeRecipients;
    return envelope;
}

bool TmsSMTP::TEnvelope::NeedsSmtpUtf8() const
{
    return MailboxSyntax::needsSmtpUtf8(Sender)
        || std::any_of(Recipients.cbegin(), Recipients.cend(), [](const QString &a) { return MailboxSyntax::needsSmtpUtf8(a); });
}

QString TmsSMTP::MailFromCommand(const TEnvelope &envelope) const
{
    const QString command = QStringLiteral("MAIL FROM:<") + envelope.Sender + QLatin1Char('>');
    if (!envelope.NeedsSmtpUtf8())
        return command;
    if (!FCapabilities.Has(QStringLiteral("SMTPUTF8"))) {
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

TmsSMTP::TEnvelope TmsSMTP::TEnvelope::Of(const TmsMessage &message)
{
    TEnvelope envelope;
    envelope.Sender = message.EnvelopeSender().isEmpty() ? message.Sender().Address() : message.EnvelopeSender();
    for (const TmsAddressList *list : {&message.Recipients(), &message.CC(), &message.BCC()}) {
        for (int i = 0; i < list->Count(); ++i)
            envelope.Recipients << list->Item(i).Address();
    }
    return envelope;
}

void TmsSMTP::OpenConnection()
{
    if (Connected())
        Disconnect();
    FSeries = true;
    FSeriesBroken = false;
    FQuitSent = false;
    FResetFirst = false;
    FTransactionOpen = false;
    FMessagesOnConnection = 0;
    FMessageAccepted = false;
    FEndOfDataSent = false;
    try {
        Connect();
    } catch (...) {
        // The first failure is the one the caller hears of; the connection does not stay.
        try {
            Disconnect();
        } catch (const Exception &) {
        }
        Close();
        FSeries = false;
        throw;
    }
}

void TmsSMTP::CloseConnection()
{
    // A connection that broke, or one left inside a transaction, takes no QUIT.
    if (FSeriesBroken || FTransactionOpen)
        Close();
    const auto done = qScopeGuard([this] {
        FSeries = false;
        FTransactionOpen = false;
    });
    Disconnect();
}

void TmsSMTP::SendMailMessageOnConnection()
{
    FEndOfDataSent = false;
    if (!FMailMessage)
        RaiseSocketError(NumberedStrings::MailMessageRequired);
    FMailMessage->Validate();
    FMessageText = std::make_unique<TMessageBuffer>(
        FMessageMemoryLimit, [this]() -> std::unique_ptr<QIODevice> { return CreateTempStream(); });
    const auto drop = qScopeGuard([this] { FMessageText.reset(); });
    PrepareMessage();
    if (OnSending)
        OnSending(this);
    SendOnConnection(TEnvelope::Of(*FMailMessage), *FMessageText);
    if (OnMailSent)
        OnMailSent(this);
}

void TmsSMTP::SendOnConnection(const TEnvelope &envelope, QIODevice &text, bool last)
{
    FEndOfDataSent = false;
    if (!ConnectionUsable())
        throw EConnectionLostError(LoadStr(NumberedStrings::ConnectionClosedByServer));
    // Refused before a byte of it goes: the connection stays good for the next message.
    MailFromCommand(envelope);
    FMessageAccepted = false;
    FBody = &text;
    // RFC 2920: QUIT may end a group of pipelined commands.
    FQuitWithData = last && PipeliningInUse();
    const auto release = qScopeGuard([this] {
        FBody = nullptr;
        FQuitWithData = false;
    });
    RunOnConnection([this, &envelope] {
        SendSeriesEnvelope(envelope);
        SendBody();
    });
    ++FMessagesOnConnection;
}

void TmsSMTP::RunOnConnection(const std::function<void()> &work)
{
    try {
        work();
        FTransactionOpen = false;
    } catch (const ESmtpReplyError &e) {
        FTransactionOpen = false;
        // 421: the server is closing the connection; the message may go again on another.
        if (e.Reply().Code == 421) {
            FSeriesBroken = true;
            Close();
        }
        throw;
    } catch (const ESocketError &e) {
        // The reply stream can no longer be trusted to match the commands.
        FSeriesBroken = true;
        const bool lost = LinkLost();
        Close();
        if (lost)
            throw EConnectionLostError(e.message());
        throw;
    } catch (...) {
        FSeriesBroken = true;
        Close();
        throw;
    }
}

void TmsSMTP::SendSeriesEnvelope(const TEnvelope &envelope)
{
    // Every message after the first on a connection starts from a clean transaction.
    const QString mailFrom = MailFromCommand(envelope);
    const bool reset = std::exchange(FResetFirst, true);
    if (PipeliningInUse()) {
        SendPipelinedEnvelope(envelope, reset);
        return;
    }
    if (reset) {
        SendCommand(QStringLiteral("RSET"));
        ReadReply();
    }
    if (!envelope.Sender.isEmpty()) {
        FTransactionOpen = true;
        SendCommand(mailFrom);
        ReadReply();
    }
    FTransactionOpen = true;
    for (const QString &recipient : envelope.Recipients) {
        SendCommand(QStringLiteral("RCPT TO:<") + recipient + QLatin1Char('>'));
        ReadReply();
    }
    SendCommand(QStringLiteral("DATA"));
    ReadReply();
}

void TmsSMTP::SendPipelinedEnvelope(const TEnvelope &envelope, bool reset)
{
    QStringList commands;
    if (reset)
        commands << QStringLiteral("RSET");
    if (!envelope.Sender.isEmpty())
        commands << MailFromCommand(envelope);
    for (const QString &recipient : envelope.Recipients)
        commands << QStringLiteral("RCPT TO:<") + recipient + QLatin1Char('>');
    commands << QStringLiteral("DATA");
    QByteArray batch;
    for (const QString &command : std::as_const(commands)) {
        if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n')))
            RaiseSocketErrorText(QStringLiteral("Command line holds a CR or LF character and was not sent"));
        batch += command.left(MaxCommandLength).toUtf8();
        batch += "\r\n";
    }
    FTransactionOpen = true;
    SendBytes(batch.constData(), batch.size(), false);
    if (TimedOut())
        RaiseTimeOut();
    if (Canceled())
        RaiseCanceled();
    for (const QString &command : std::as_const(commands))
        AddTrace(command.left(MaxCommandLength));

    // The replies come in the commands' order; every one is read, so that the next command
    // meets a quiet connection, and the first refusal is the one reported.
    std::optional<ESmtpReplyError> refusal;
    bool dataAccepted = false;
    {
        FCollectingReplies = true;
        const auto collected = qScopeGuard([this] { FCollectingReplies = false; });
        for (qsizetype i = 0; i < commands.size(); ++i) {
            ReadReply();
            const QString &line = FLastReply.last();
            const bool isData = i + 1 == commands.size();
            const bool positive = line.startsWith(QLatin1Char('2')) || (isData && line.startsWith(QLatin1String("354")));
            if (isData)
                dataAccepted = line.startsWith(QLatin1String("354"));
            if (positive || refusal)
                continue;
            refusal.emplace(RefusalText(line), TSmtpReply::FromLines(FLastReply));
            // 421: the server closes; the replies behind it will never come.
            if (refusal->Reply().Code == 421)
                break;
        }
    }
    if (!refusal)
        return;
    if (dataAccepted) {
        // The server waits for the text of a message that must not go out without all its
        // recipients: leaving without the end of data makes it drop the transaction.
        FSeriesBroken = true;
        Fail(std::move(*refusal), TAfterFailure::Close);
    }
    FTransactionOpen = false;
    Fail(std::move(*refusal), TAfterFailure::KeepOpen);
}
