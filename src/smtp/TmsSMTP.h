#pragma once

#include "smtp/SmtpSecurity.h"
#include "smtp/TSmtpCapabilities.h"
#include "smtp/TmsMailBase.h"

#include <QStringList>

#include <memory>
#include <optional>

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
    // Addresses for RCPT TO instead of the message's To, CC and BCC (a test mail goes elsewhere
    // than its headers say); empty: the message's own.
    const QStringList &EnvelopeRecipients() const { return FEnvelopeRecipients; }
    void SetEnvelopeRecipients(const QStringList &addresses) { FEnvelopeRecipients = addresses; }
    // The DATA that Send transmits for message, the closing "." line excepted: the message as
    // written (CR LF, dot-stuffed) and the empty line sent behind it.
    static QByteArray DataOf(TmsMessage &message);

    // How the connection is protected; None (plain SMTP) at creation.
    SmtpSecurity Security() const { return FSecurity; }
    void SetSecurity(SmtpSecurity security) { FSecurity = security; }
    // The login name; empty (no login) at creation.
    const QString &Username() const { return FUsername; }
    void SetUsername(const QString &user) { FUsername = user; }
    // Gives the password for an account ("user@host") once per connection that logs in;
    // nullopt when there is none. The password is never kept in this object.
    std::function<std::optional<QString>(const QString &account)> OnPassword;

    TNotifyEvent OnPrepare;
    TNotifyEvent OnSending;
    TNotifyEvent OnMailSent;
    TmsProgressEvent OnProgress;

    // Delivers MailMessage. Returns normally exactly when the server has accepted the message;
    // raises the first failure otherwise. The connection is closed in every case.
    void Send();

    // Connects, secures and logs in as Send does, then quits without sending a mail. Raises what
    // failed; GreetingLines, Capabilities and Encrypted tell what the server offered.
    void TestConnection();
    // The server's greeting of the last connection, as received.
    const QStringList &GreetingLines() const { return FGreetingLines; }
    // The extensions of the last EHLO reply (after STARTTLS, the encrypted one).
    const TSmtpCapabilities &Capabilities() const { return FCapabilities; }
    // True when the last connection's dialogue ran encrypted.
    bool Encrypted() const { return FEncrypted; }
    // The mechanism of the last login, empty when there was none.
    const QString &AuthMechanism() const { return FAuthMechanism; }

    // Tests Server, clears the state of the previous call, then resolves and creates the socket.
    void Open() override;
    // Cancels what is under way and reports progress 0.
    void Cancel() override;

protected:
    void OpenSession() override;
    void CloseSession() override;
    void ReplyReceived(const QString &line) override;
    std::unique_ptr<TSocketChannel> CreateChannel() override;
    quint16 ImpliedPort() const override;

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

    // The lines of the reply read last, in order (an EHLO reply lists the server's extensions).
    const QStringList &LastReply() const { return FLastReply; }
    // The message text while SendMail runs, else null.
    TTempFileStream *TempStream() const { return FTempStream.get(); }
    bool ProbingHelo() const { return FProbingHelo; }

private:
    // Runs work, then Disconnect in every case; the first failure of the two reaches the caller.
    void RunThenDisconnect(const std::function<void()> &work);
    // The extended dialogue: EHLO, STARTTLS and login, for a secured connection or a login.
    void OpenSecureSession();
    void Ehlo();
    void StartTls();
    void Authenticate(const QString &password);
    // ReadReply that accepts only replies beginning with one of the codes; a refusal's message
    // is prefix followed by the server's line.
    void ReadReplyExpecting(const QStringList &codes, const QString &prefix = QString());
    void SendCommand(const QString &command);
    void Progress(int perc);

    TmsMessage *FMailMessage = nullptr;
    QStringList FEnvelopeRecipients;
    std::unique_ptr<TTempFileStream> FTempStream;
    bool FProbingHelo = false;
    QStringList FLastReply;
    SmtpSecurity FSecurity = SmtpSecurity::None;
    QString FUsername;
    bool FTestOnly = false;
    QStringList FGreetingLines;
    TSmtpCapabilities FCapabilities;
    bool FEncrypted = false;
    QString FAuthMechanism;
    // While set, only replies with these codes are accepted (STARTTLS, AUTH).
    QStringList FExpectedCodes;
    QString FRefusalPrefix;
    // Set once the server has accepted the message data.
    bool FMessageAccepted = false;
};
