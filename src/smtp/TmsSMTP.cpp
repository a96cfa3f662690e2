#include "smtp/TmsSMTP.h"

#include "mail/TTempFileStream.h"
#include "mail/TmsAddressList.h"
#include "mail/TmsMailAddress.h"
#include "mail/TmsMessage.h"
#include "platform/NumberedStrings.h"
#include "smtp/TPosixSocketChannel.h"
#include "smtp/TSmtpAuth.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TSmtpReply.h"
#include "smtp/TSslSocketChannel.h"
#include "smtp/WinsockError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <exception>

namespace {

// Longest command line; a longer one is cut before CR LF is added.
constexpr int MaxCommandLength = 255;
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

TmsSMTP::TmsSMTP(QObject *owner) : TmsMailBase(owner)
{
    SetServiceName(QStringLiteral("smtp"));
    SetDefaultPort(25);
}

TmsSMTP::~TmsSMTP() = default;

void TmsSMTP::Send()
{
    FMessageAccepted = false;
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
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FTestOnly};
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
    // Without TLS and without a login the dialogue is the classic one, byte for byte.
    if (FSecurity != SmtpSecurity::None || !FUsername.isEmpty() || FTestOnly) {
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
    // Both refusals come before the connection exists: the socket is closed and no QUIT is sent.
    if (FSecurity == SmtpSecurity::None && !FUsername.isEmpty() && !SmtpSecurityRules::isLoopbackAddress(HostAddress())) {
        Close();
        RaiseSocketErrorText(SmtpSecurityRules::plainLoginRefusedText(HostPart()));
    }
    // The password is asked for before connecting, so that no server waits on the user.
    std::optional<QString> password;
    if (!FUsername.isEmpty()) {
        const QString account = TSmtpPasswords::AccountKey(FUsername, Server());
        if (OnPassword)
            password = OnPassword(account);
        if (!password) {
            Close();
            RaiseSocketErrorText(QStringLiteral("No password was given for %1").arg(account));
        }
    }

    ConnectSocket();
    FEncrypted = FSecurity == SmtpSecurity::Tls;
    ReadReply();
    FGreetingLines = FLastReply;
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
    if (password)
        Authenticate(*password);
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
        RaiseSocketError(WinsockError::WSAENOTSOCK);
    // Anything the server sent behind its 220 would be read as if it came through TLS: an
    // injection (CVE-2011-0411 and its kin). Let bytes already on their way arrive first.
    QCoreApplication::processEvents();
    if (BufferedInput() > 0 || tls->UnreadBytes() > 0) {
        QString msg = QStringLiteral("The mail server %1 sent data after its 220 reply to STARTTLS, before the TLS "
                                     "handshake; the connection was closed")
                          .arg(HostPart());
        StopTimeOut();
        if (OnError)
            OnError(this, msg);
        Close();
        throw ESocketError(msg);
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

void TmsSMTP::Authenticate(const QString &password)
{
    const TSmtpAuth::Mechanism mechanism = TSmtpAuth::Choose(FCapabilities);
    if (mechanism == TSmtpAuth::Mechanism::None) {
        RaiseSocketErrorText(FCapabilities.Has(QStringLiteral("AUTH"))
                                 ? QStringLiteral("The mail server %1 offers neither AUTH PLAIN nor AUTH LOGIN").arg(HostPart())
                                 : QStringLiteral("The mail server %1 does not offer a login (AUTH)").arg(HostPart()));
    }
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
    struct Reset
    {
        TmsSMTP *self;
        ~Reset()
        {
            self->FExpectedCodes.clear();
            self->FRefusalPrefix.clear();
        }
    } reset{this};
    ReadReply();
}

void TmsSMTP::CloseSession()
{
    QCoreApplication::processEvents();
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
    FMailMessage->Validate();
    FTempStream = CreateTempStream();
    // The temporary file goes (and is deleted) however the transfer ends.
    struct DropTempStream
    {
        std::unique_ptr<TTempFileStream> &stream;
        ~DropTempStream() { stream.reset(); }
    } drop{FTempStream};
    PrepareMessage();
    SendEnvelope();
    SendBody();
}

std::unique_ptr<TTempFileStream> TmsSMTP::CreateTempStream()
{
    return std::make_unique<TTempFileStream>();
}

QByteArray TmsSMTP::DataOf(TmsMessage &message)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    message.WriteToStream(buffer);
    return buffer.data() + "\r\n";
}

void TmsSMTP::PrepareMessage()
{
    if (OnPrepare)
        OnPrepare(this);
    FMailMessage->WriteToStream(*FTempStream);
}

void TmsSMTP::SendEnvelope()
{
    if (OnSending)
        OnSending(this);
    const QString sender = FMailMessage->Sender().Address();
    if (!sender.isEmpty()) {
        SendCommand(QStringLiteral("MAIL FROM:<") + sender + QLatin1Char('>'));
        ReadReply();
    }
    for (const QString &address : FEnvelopeRecipients) {
        SendCommand(QStringLiteral("RCPT TO:<") + address + QLatin1Char('>'));
        ReadReply();
    }
    for (const TmsAddressList *list : {&FMailMessage->Recipients(), &FMailMessage->CC(), &FMailMessage->BCC()}) {
        if (!FEnvelopeRecipients.isEmpty())
            break;
        for (int i = 0; i < list->Count(); ++i) {
            SendCommand(QStringLiteral("RCPT TO:<") + list->Item(i).Address() + QLatin1Char('>'));
            ReadReply();
        }
    }
    SendCommand(QStringLiteral("DATA"));
    ReadReply();
}

void TmsSMTP::SendBody()
{
    TTempFileStream &stream = *FTempStream;
    stream.seek(0);
    AddTrace(QStringLiteral("Suppressing the message body"));

    // The file already holds the data as it goes on the wire (dot-stuffed, CR LF line ends).
    const qint64 size = stream.size();
    char buffer[BlockSize + 1];
    QElapsedTimer sincePump;
    sincePump.start();
    bool broken = false;
    qint64 n = 0;
    do {
        n = stream.read(buffer, BlockSize);
        if (n < 0) {
            broken = true;
            break;
        }
        // The time-out restarts whenever bytes move: it bounds a stall, not the transfer.
        // The end-of-data lines follow at once and push out whatever the system held back.
        if (!SendBytes(buffer, n, true, true))
            break;
        Progress(percentOf(stream.pos(), size));
        if (sincePump.elapsed() >= PumpIntervalMs) {
            QCoreApplication::processEvents();
            sincePump.restart();
        }
    } while (n == BlockSize && !TimedOut() && !Canceled());
    StopTimeOut();
    if (TimedOut())
        RaiseTimeOut();
    if (Canceled())
        RaiseCanceled();
    if (broken || stream.pos() != size) {
        // Without the end-of-data line the server discards the partial message.
        QString msg = QStringLiteral("Stream read error");
        if (OnError)
            OnError(this, msg);
        Close();
        throw EInOutError(msg);
    }

    SendLine(QString());
    SendLine(QStringLiteral("."));
    ReadReply();
    FMessageAccepted = true;
    Progress(0);
}

void TmsSMTP::ReadReply()
{
    QString line;
    FLastReply.clear();
    for (int continued = 0;; ++continued) {
        if (continued > MaxContinuationLines)
            RaiseSocketErrorText(QStringLiteral("Reply of more than %1 continuation lines").arg(MaxContinuationLines));
        ReadLine(line);
        FLastReply.append(line);
        // A final line has a code, a blank and text; a bare "250 " does not end the reply.
        if (line.size() > 4 && line.at(3) != QLatin1Char('-'))
            return;
    }
}

void TmsSMTP::ReplyReceived(const QString &line)
{
    if (line.size() >= 4 && line.at(3) == QLatin1Char('-'))
        return;
    if (!FExpectedCodes.isEmpty()) {
        // STARTTLS and the login steps: only their own codes will do.
        for (const QString &code : std::as_const(FExpectedCodes)) {
            if (line.size() >= 4 && line.startsWith(code))
                return;
        }
    } else if (line.size() >= 4 && (line.startsWith(QLatin1Char('2')) || line.startsWith(QLatin1String("354")))) {
        // The code is not matched to the command: every command takes any 2xx or 354.
        return;
    }
    QString msg = FRefusalPrefix + line;
    if (!FProbingHelo && OnError)
        OnError(this, msg);
    throw ESocketError(msg);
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
