#include "smtp/TmsSMTP.h"

#include "mail/TTempFileStream.h"
#include "mail/TmsAddressList.h"
#include "mail/TmsMailAddress.h"
#include "mail/TmsMessage.h"
#include "platform/NumberedStrings.h"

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
    std::exception_ptr first;
    try {
        Connect();
        SendMail();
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

void TmsSMTP::OpenSession()
{
    ConnectSocket();
    ReadReply();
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
    for (const TmsAddressList *list : {&FMailMessage->Recipients(), &FMailMessage->CC(), &FMailMessage->BCC()}) {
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
    for (int continued = 0;; ++continued) {
        if (continued > MaxContinuationLines)
            RaiseSocketErrorText(QStringLiteral("Reply of more than %1 continuation lines").arg(MaxContinuationLines));
        ReadLine(line);
        // A final line has a code, a blank and text; a bare "250 " does not end the reply.
        if (line.size() > 4 && line.at(3) != QLatin1Char('-'))
            return;
    }
}

void TmsSMTP::ReplyReceived(const QString &line)
{
    if (line.size() >= 4 && line.at(3) == QLatin1Char('-'))
        return;
    // The code is not matched to the command: every command takes any 2xx or 354.
    if (line.size() >= 4 && (line.startsWith(QLatin1Char('2')) || line.startsWith(QLatin1String("354"))))
        return;
    QString msg = line;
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
