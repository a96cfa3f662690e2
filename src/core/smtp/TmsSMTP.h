#pragma once

#include "smtp/SmtpSecurity.h"
#include "smtp/TSmtpCapabilities.h"
#include "smtp/TSmtpReply.h"
#include "smtp/TmsMailBase.h"

#include <QByteArrayView>
#include <QStringList>

#include <memory>
#include <optional>

class QIODevice;
class TMessageBuffer;
class TmsMessage;
class TTempFileStream;

// The SMTP client: Send delivers MailMessage over a connection of its own (greeting, HELO,
// MAIL FROM, RCPT TO per address, DATA, the message text, ".", QUIT).
//
// A series of messages can share one connection instead:
//     smtp.OpenConnection();                      // greeting, EHLO, STARTTLS, login
//     smtp.SendOnConnection(envelope, text);      // RSET before every message but the first
//     ...                                         // while ConnectionUsable()
//     smtp.CloseConnection();                     // QUIT
// SendOnConnection returns when the server accepted the message, raises ESmtpReplyError with
// the reply when it refused it (the connection stays usable, except after a 421), and
// EConnectionLostError when the connection broke before the acceptance. Before EndOfDataSent the
// message was not delivered and may go again on a new connection; after it, it may have been.
// TDeliveryOutcome turns any of these into a value with its verdict. With the server's PIPELINING (RFC 2920) RSET, MAIL FROM, the
// RCPT TOs and DATA leave in one write and the replies are matched to them in order.
// One TmsSMTP is used by one thread; TDeliveryPool runs several, each in a thread of its own.
class TmsSMTP : public TmsMailBase
{
    Q_OBJECT
public:
    using TmsProgressEvent = std::function<void(QObject *Sender, int Perc)>;

    // Blocks of message data sent at a time.
    static constexpr qint64 BlockSize = 2047;
    // Replies longer than this (their lines with line ends) fail instead of being read without end.
    static constexpr qint64 MaxReplySize = 64 * 1024;
    // Seconds the reply to QUIT is waited for once the message was accepted: the mail is
    // delivered by then, so a silent server must not hold the run for the whole time-out.
    static constexpr int QuitReplyTimeOut = 5;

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
    // written (CR LF, dot-stuffed), a line end added only where it has none of its own.
    static QByteArray DataOf(TmsMessage &message);
    // What ends the data of a text whose last bytes are tail: "." and CR LF after a line end (or
    // no text at all), else CR LF first.
    static QByteArrayView EndOfData(QByteArrayView tail);

    // How the connection is protected; None (plain SMTP) at creation.
    SmtpSecurity Security() const { return FSecurity; }
    void SetSecurity(SmtpSecurity security) { FSecurity = security; }
    // The login name; empty (no login) at creation.
    const QString &Username() const { return FUsername; }
    void SetUsername(const QString &user) { FUsername = user; }
    // Gives the password for an account ("user@host") once per connection that logs in, once the
    // connection is secured and the server has offered a login; nullopt when there is none. The
    // password is never kept in this object.
    std::function<std::optional<QString>(const QString &account)> OnPassword;

    TNotifyEvent OnPrepare;
    TNotifyEvent OnSending;
    TNotifyEvent OnMailSent;
    TmsProgressEvent OnProgress;
    // Called once DATA is sent, while its reply is awaited: always before the end-of-data line goes
    // out. What it throws ends the send unfinished (the server never gets the end of data).
    TNotifyEvent OnBeforeEndOfData;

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
    // True once the end of data of the last message was handed to the connection: from then on
    // the server may have taken it, until a reply says otherwise.
    bool EndOfDataSent() const { return FEndOfDataSent; }
    // The server's reply to the end-of-data line of the last send, empty before it came.
    const QString &EndOfDataReply() const { return FEndOfDataReply; }
    // The mechanism of the last login, empty when there was none.
    const QString &AuthMechanism() const { return FAuthMechanism; }

    // The addresses of one message: the sender (empty: no MAIL FROM, as Send does) and every
    // recipient, To, CC and BCC alike, in the order of the RCPT TO commands.
    struct TEnvelope
    {
        QString Sender;
        QStringList Recipients;
        // The envelope of message (To, then CC, then BCC).
        static TEnvelope Of(const TmsMessage &message);
        // True when an address of it has a non-ASCII local part, which only SMTPUTF8 carries.
        bool NeedsSmtpUtf8() const;
    };

    // Opens a connection for a series of messages: connect, greeting, EHLO (HELO where the server
    // does not know EHLO), STARTTLS and login as Security and Username ask. Raises what failed.
    void OpenConnection();
    // True while the connection of OpenConnection can take another message.
    bool ConnectionUsable() const { return FSeries && Connected() && !FSeriesBroken && !FQuitSent; }
    // Messages the server accepted on the current connection.
    int MessagesOnConnection() const { return FMessagesOnConnection; }
    // Sends one message on the open connection. text holds the message as it goes on the wire
    // (CR LF lines, dot-stuffed, as TmsMessage::WriteToStream writes it), without the final ".".
    // last: no message follows on this connection; where the commands are pipelined, QUIT then
    // leaves in one write with the end of data (CloseConnection only reads its reply).
    void SendOnConnection(const TEnvelope &envelope, QIODevice &text, bool last = false);
    // SendOnConnection for MailMessage: validated, written into a message buffer, with
    // OnPrepare and OnSending as Send has them (OnMailSent follows each accepted message).
    void SendMailMessageOnConnection();
    // QUIT and close. The messages' outcomes are settled by then, so a failing QUIT only closes.
    void CloseConnection();
    // Whether a series on a plain connection without login greets with EHLO, to see PIPELINING
    // (HELO where the server refuses EHLO); off: HELO as Send. On at creation.
    bool AskForExtensions() const { return FAskForExtensions; }
    void SetAskForExtensions(bool on) { FAskForExtensions = on; }
    // Whether a series pipelines its commands when the server offers PIPELINING; on at creation.
    bool Pipelining() const { return FPipelining; }
    void SetPipelining(bool on) { FPipelining = on; }
    // True when the current connection's commands are pipelined.
    bool PipeliningInUse() const { return FSeries && FPipelining && FCapabilities.Has(QStringLiteral("PIPELINING")); }
    // Bytes of message text kept in memory before it moves to a temporary file.
    qint64 MessageMemoryLimit() const { return FMessageMemoryLimit; }
    void SetMessageMemoryLimit(qint64 bytes) { FMessageMemoryLimit = bytes; }

    // Tests Server, clears the state of the previous call, then resolves and creates the socket.
    void Open() override;
    // Cancels what is under way and reports progress 0.
    void Cancel() override;

protected:
    void OpenSession() override;
    void CloseSession() override;
    void ReplyReceived(const QString &line) override;
    // The text of a refusal for reply line: the line itself, or, when it holds no reply code, said to be unexpected.
    static QString RefusalText(const QString &line);
    std::unique_ptr<TSocketChannel> CreateChannel() override;
    quint16 ImpliedPort() const override;

    // Sends the (validated) message through a new message buffer.
    void SendMail();
    // Writes the message text into MessageText.
    virtual void PrepareMessage();
    // MAIL FROM, RCPT TO for To, CC and BCC, DATA.
    void SendEnvelope();
    // The message text's bytes, the end-of-data line and the server's verdict.
    void SendBody();
    // Reads one reply, all its continuation lines included.
    void ReadReply();
    // True for a line that the reply goes on after ("250-..."); any other line ends it.
    static bool IsContinuationLine(const QString &line);
    // A new, empty temporary file for a message text larger than MessageMemoryLimit.
    virtual std::unique_ptr<TTempFileStream> CreateTempStream();

    // The lines of the reply read last, in order (an EHLO reply lists the server's extensions).
    const QStringList &LastReply() const { return FLastReply; }
    // The message text while SendMail runs, else null.
    TMessageBuffer *MessageText() const { return FMessageText.get(); }
    // The temporary file the message text moved to, else null.
    TTempFileStream *TempStream() const;
    bool ProbingHelo() const { return FProbingHelo; }

private:
    // Runs work, then Disconnect in every case; the first failure of the two reaches the caller.
    void RunThenDisconnect(const std::function<void()> &work);
    // The extended dialogue: EHLO, STARTTLS and login, for a secured connection or a login.
    void OpenSecureSession();
    void Ehlo();
    void StartTls();
    // Asks OnPassword for the login's password, or fails when there is none.
    QString AskPassword();
    void Authenticate();
    // ReadReply that accepts only replies beginning with one of the codes; a refusal's message
    // is prefix followed by the server's line.
    void ReadReplyExpecting(const QStringList &codes, const QString &prefix = QString());
    void SendCommand(const QString &command);
    // "MAIL FROM:<sender>", with SMTPUTF8 (RFC 6531) when an address needs it. Raises
    // EMessageError, before anything of the message is sent, when it does and the server does
    // not offer SMTPUTF8.
    QString MailFromCommand(const TEnvelope &envelope) const;
    // The envelope Send uses: the message's, its recipients replaced by EnvelopeRecipients when set.
    TEnvelope SendEnvelopeOf() const;
    void Progress(int perc);
    // The envelope of a series' message: RSET first when the connection carried one before.
    void SendSeriesEnvelope(const TEnvelope &envelope);
    // The same as one write, the replies read after it in the commands' order.
    void SendPipelinedEnvelope(const TEnvelope &envelope, bool reset);
    // Runs a series' message; a broken connection becomes EConnectionLostError, a 421 ends it.
    void RunOnConnection(const std::function<void()> &work);

    TmsMessage *FMailMessage = nullptr;
    std::unique_ptr<TMessageBuffer> FMessageText;
    // The bytes SendBody sends: FMessageText's, or a series message's text.
    QIODevice *FBody = nullptr;
    qint64 FMessageMemoryLimit;
    bool FPipelining = true;
    bool FAskForExtensions = true;
    // Set from OpenConnection until CloseConnection.
    bool FSeries = false;
    // Set when the series' connection must not take another message (421, a cut transaction).
    bool FSeriesBroken = false;
    int FMessagesOnConnection = 0;
    // Set while a transaction on a series' connection is open (from MAIL FROM to the verdict).
    bool FTransactionOpen = false;
    // Set once a message was tried on the series' connection: the next one begins with RSET.
    bool FResetFirst = false;
    // Set while the end of data of a series' last message is to carry QUIT.
    bool FQuitWithData = false;
    // Set once QUIT went out with an end of data: its reply is the next one.
    bool FQuitSent = false;
    // While set, replies are taken whatever their code, for the caller to match (pipelining).
    bool FCollectingReplies = false;
    QStringList FEnvelopeRecipients;
    // Set by Send for a message that needs SMTPUTF8: the session greets with EHLO to learn it.
    bool FWantsSmtpUtf8 = false;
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
    // The continuation lines of the reply under way, as ReplyReceived saw them.
    QStringList FReplyLines;
    // Set while the login runs: a refusal is then a refused login.
    bool FLoggingIn = false;
    // Set once the server has accepted the message data.
    bool FMessageAccepted = false;
    bool FEndOfDataSent = false;
    QString FEndOfDataReply;
};
