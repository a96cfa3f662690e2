#pragma once

#include "smtp/TmsMailBase.h"

#include <memory>

class TmsMessage;
class TTempFileStream;

// The SMTP client: Send delivers MailMessage over a connection of its own (greeting, HELO,
// MAIL FROM, RCPT TO per address, DATA, the message text, ".", QUIT).
class TmsSMTP : public TmsMailBase
{
    Q_OBJECT
public:
    using TmsProgressEvent = std::function<void(QObject *Sender, int Perc)>;

    // Blocks of message data sent at a time.
    static constexpr qint64 BlockSize = 2047;
    // Replies longer than this many lines fail instead of being read without end.
    static constexpr int MaxContinuationLines = 100;

    explicit TmsSMTP(QObject *owner = nullptr);
    ~TmsSMTP() override;

    TmsMessage *MailMessage() const { return FMailMessage; }
    // The message to send; not owned.
    void SetMailMessage(TmsMessage *message) { FMailMessage = message; }

    TNotifyEvent OnPrepare;
    TNotifyEvent OnSending;
    TNotifyEvent OnMailSent;
    TmsProgressEvent OnProgress;

    // Delivers MailMessage. Returns normally exactly when the server has accepted the message;
    // raises the first failure otherwise. The connection is closed in every case.
    void Send();

    // Tests Server, clears the state of the previous call, then resolves and creates the socket.
    void Open() override;
    // Cancels what is under way and reports progress 0.
    void Cancel() override;

protected:
    void OpenSession() override;
    void CloseSession() override;
    void ReplyReceived(const QString &line) override;

    // Validates the message and sends it through a new temporary file.
    void SendMail();
    // Writes the message text into TempStream.
    virtual void PrepareMessage();
    // MAIL FROM, RCPT TO for To, CC and BCC, DATA.
    void SendEnvelope();
    // The temporary file's bytes, the end-of-data line and the server's verdict.
    void SendBody();
    // Reads one reply, all its continuation lines included.
    void ReadReply();
    // A new, empty temporary file for the message text.
    virtual std::unique_ptr<TTempFileStream> CreateTempStream();

    // The message text while SendMail runs, else null.
    TTempFileStream *TempStream() const { return FTempStream.get(); }
    bool ProbingHelo() const { return FProbingHelo; }

private:
    void SendCommand(const QString &command);
    void Progress(int perc);

    TmsMessage *FMailMessage = nullptr;
    std::unique_ptr<TTempFileStream> FTempStream;
    bool FProbingHelo = false;
    // Set once the server has accepted the message data.
    bool FMessageAccepted = false;
};
