#pragma once

#include "core/smtp/SmtpSecurity.h"
#include "core/smtp/SmtpCapabilities.h"
#include "core/smtp/SmtpReply.h"
#include "core/smtp/MailSession.h"

#include <QByteArrayView>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class MessageBuffer;
class MailMessage;
class TempFileStream;

// The SMTP client: Send delivers CurrentMessage over a connection of its own (greeting, HELO,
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
// DeliveryOutcome turns any of these into a value with its verdict. With the server's PIPELINING (RFC 2920) RSET, MAIL FROM, the
// RCPT TOs and DATA leave in one write and the replies are matched to them in order.
// One SmtpClient is used by one thread; DeliveryPool runs several, each in a thread of its own.
class SmtpClient : public MailSession
{
    Q_OBJECT
public:
    using ProgressEvent = std::function<void(QObject *Sender, int Perc)>;

    // Blocks of message data sent at a time.
    static constexpr qint64 BlockSize = 2047;
    // The blocks where nobody follows the progress: larger ones spare the system calls (a
    // message of a few KB goes in one write with its end of data).
    static constexpr qint64 QuietBlockSize = 64 * 1024;
    // Replies longer than this (their lines with line ends) fail instead of being read without end.
    static constexpr qint64 MaxReplySize = 64 * 1024;
    // Seconds the reply to QUIT is waited for once the message was accepted: the mail is
    // delivered by then, so a silent server must not hold the run for the whole time-out.
    static constexpr int QuitReplyTimeOut = 5;

    explicit SmtpClient(QObject *owner = nullptr);
    ~SmtpClient() override;

    MailMessage *CurrentMessage() const { return m_currentMessage; }
    // The message to send; not owned.
    void SetCurrentMessage(MailMessage *message) { m_currentMessage = message; }
    // Addresses for RCPT TO instead of the message's To, CC and BCC (a test mail goes elsewhere
    // than its headers say); empty: the message's own.
    const QStringList &EnvelopeRecipients() const { return m_envelopeRecipients; }
    void SetEnvelopeRecipients(const QStringList &addresses) { m_envelopeRecipients = addresses; }
    // The DATA that Send transmits for message, the closing "." line excepted: the message as
    // written (CR LF, dot-stuffed), a line end added only where it has none of its own.
    static QByteArray DataOf(MailMessage &message);
    // What ends the data of a text whose last bytes are tail: "." and CR LF after a line end (or
    // no text at all), else CR LF first.
    static QByteArrayView EndOfData(QByteArrayView tail);

    // How the connection is protected; None (plain SMTP) at creation.
    SmtpSecurity Security() const { return m_security; }
    void SetSecurity(SmtpSecurity security) { m_security = security; }
    // The login name; empty (no login) at creation.
    const QString &Username() const { return m_username; }
    void SetUsername(const QString &user) { m_username = user; }
    // Gives the password for an account ("user@host") once per connection that logs in, once the
    // connection is secured and the server has offered a login; nullopt when there is none. The
    // password is never kept in this object.
    std::function<std::optional<QString>(const QString &account)> OnPassword;

    NotifyEvent OnPrepare;
    NotifyEvent OnSending;
    NotifyEvent OnMailSent;
    ProgressEvent OnProgress;
    // Called once DATA is sent, before the text goes: while DATA's reply is awaited (Send), or once
    // the server has answered it (messages on a connection). Always before the end-of-data line
    // goes out; what it throws ends the send unfinished (the server never gets the end of data).
    NotifyEvent OnBeforeEndOfData;

    // Delivers CurrentMessage. Returns normally exactly when the server has accepted the message;
    // raises the first failure otherwise. The connection is closed in every case.
    void Send();

    // Connects, secures and logs in as Send does, then quits without sending a mail. Raises what
    // failed; GreetingLines, Capabilities and Encrypted tell what the server offered.
    void TestConnection();
    // The server's greeting of the last connection, as received.
    const QStringList &GreetingLines() const { return m_greetingLines; }
    // The extensions of the last EHLO reply (after STARTTLS, the encrypted one).
    const SmtpCapabilities &Capabilities() const { return m_capabilities; }
    // True when the last connection's dialogue ran encrypted.
    bool Encrypted() const { return m_encrypted; }
    // True once the end of data of the last message was handed to the connection: from then on
    // the server may have taken it, until a reply says otherwise.
    bool EndOfDataSent() const { return m_endOfDataSent; }
    // The server's reply to the end-of-data line of the last send, empty before it came.
    const QString &EndOfDataReply() const { return m_endOfDataReply; }
    // The mechanism of the last login, empty when there was none.
    const QString &AuthMechanism() const { return m_authMechanism; }

    // The addresses of one message: the sender (empty: no MAIL FROM, as Send does) and every
    // recipient, To, CC and BCC alike, in the order of the RCPT TO commands.
    struct MessageEnvelope
    {
        QString Sender;
        QStringList Recipients;
        // The envelope of message (To, then CC, then BCC).
        static MessageEnvelope Of(const MailMessage &message);
        // True when an address of it has a non-ASCII local part, which only SMTPUTF8 carries.
        bool NeedsSmtpUtf8() const;
    };

    // Opens a connection for a series of messages: connect, greeting, EHLO (HELO where the server
    // does not know EHLO), STARTTLS and login as Security and Username ask. Raises what failed.
    void OpenConnection();
    // True while the connection of OpenConnection can take another message.
    bool ConnectionUsable() const { return m_series && Connected() && !m_seriesBroken && !m_quitSent; }
    // Messages the server accepted on the current connection.
    int MessagesOnConnection() const { return m_messagesOnConnection; }
    // Sends one message on the open connection. text holds the message as it goes on the wire
    // (CR LF lines, dot-stuffed, as MailMessage::WriteToStream writes it), without the final ".".
    // last: no message follows on this connection; where the commands are pipelined, QUIT then
    // leaves in one write with the end of data (CloseConnection only reads its reply).
    // following: the envelope of the message that the next SendOnConnection sends on this
    // connection. Where the commands are pipelined it leaves in one write with this message's
    // end of data (RFC 2920: a message's text may begin a group of commands), and its replies are
    // read behind this message's verdict; the next call then goes straight to the text, or raises
    // the refusal those replies held. A connection that breaks after this message's verdict
    // leaves that verdict standing; the next message meets the broken connection.
    void SendOnConnection(const MessageEnvelope &envelope, QIODevice &text, bool last = false,
                          const MessageEnvelope *following = nullptr);
    // True while the next message's envelope has gone with the last end of data and the server
    // waits for that message.
    bool EnvelopeSentAhead() const { return m_envelopeAhead.has_value(); }
    // SendOnConnection for CurrentMessage: validated, written into a message buffer, with
    // OnPrepare and OnSending as Send has them (OnMailSent follows each accepted message).
    void SendMailMessageOnConnection();
    // QUIT and close. The messages' outcomes are settled by then, so a failing QUIT only closes.
    void CloseConnection();
    // Whether a series on a plain connection without login greets with EHLO, to see PIPELINING
    // (HELO where the server refuses EHLO); off: HELO as Send. On at creation.
    bool AskForExtensions() const { return m_askForExtensions; }
    void SetAskForExtensions(bool on) { m_askForExtensions = on; }
    // Whether a series pipelines its commands when the server offers PIPELINING; on at creation.
    bool Pipelining() const { return m_pipelining; }
    void SetPipelining(bool on) { m_pipelining = on; }
    // The next connection opened greets with EHLO to learn SMTPUTF8, for a message that needs it
    // (Send decides this itself for its message).
    void SetWantsSmtpUtf8(bool wants) { m_wantsSmtpUtf8 = wants; }
    // True when the current connection's commands are pipelined.
    bool PipeliningInUse() const { return m_series && m_pipelining && m_capabilities.Has(QStringLiteral("PIPELINING")); }
    // Bytes of message text kept in memory before it moves to a temporary file.
    qint64 MessageMemoryLimit() const { return m_messageMemoryLimit; }
    void SetMessageMemoryLimit(qint64 bytes) { m_messageMemoryLimit = bytes; }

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
    // True when the line begins with a three-digit reply code.
    static bool HasReplyCode(const QString &line);
    std::unique_ptr<SocketChannel> CreateChannel() override;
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
    virtual std::unique_ptr<TempFileStream> CreateTempStream();

    // The lines of the reply read last, in order (an EHLO reply lists the server's extensions).
    const QStringList &LastReply() const { return m_lastReply; }
    // The message text while SendMail runs, else null.
    MessageBuffer *MessageText() const { return m_messageText.get(); }
    // The temporary file the message text moved to, else null.
    TempFileStream *TempStream() const;
    bool ProbingHelo() const { return m_probingHelo; }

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
    QString MailFromCommand(const MessageEnvelope &envelope) const;
    // The envelope Send uses: the message's, its recipients replaced by EnvelopeRecipients when set.
    MessageEnvelope SendEnvelopeOf() const;
    void Progress(int perc);
    // The envelope of a series' message: RSET first when the connection carried one before.
    void SendSeriesEnvelope(const MessageEnvelope &envelope);
    // The same as one write, the replies read after it in the commands' order.
    void SendPipelinedEnvelope(const MessageEnvelope &envelope, bool reset);
    // The trace of pipelined commands sent in one write.
    void TraceCommands(const QStringList &commands);
    // RSET (when reset), MAIL FROM, the RCPT TOs and DATA of envelope.
    QStringList EnvelopeCommands(const MessageEnvelope &envelope, bool reset) const;
    // The commands as one write; raises, before anything is sent, for a line holding CR or LF.
    QByteArray BatchOf(const QStringList &commands);
    // What the server said to a pipelined envelope: the first refusal, and whether DATA was
    // accepted all the same (the server then waits for a text).
    struct EnvelopeVerdict
    {
        std::optional<ESmtpReplyError> Refusal;
        bool DataAccepted = false;
    };
    // Reads the replies to commands in order, every one of them (up to a 421).
    EnvelopeVerdict ReadEnvelopeReplies(const QStringList &commands);
    // Raises the refusal of verdict, closing the connection where the server waits for a text.
    void SettleEnvelope(EnvelopeVerdict verdict);
    // Reads the reply to the end of data sent with the next message's envelope, then that
    // envelope's replies; raises the end of data's refusal once they are read.
    void ReadVerdictAndEnvelopeAhead();
    // Runs a series' message; a broken connection becomes EConnectionLostError, a 421 ends it.
    void RunOnConnection(const std::function<void()> &work);

    MailMessage *m_currentMessage = nullptr;
    std::unique_ptr<MessageBuffer> m_messageText;
    // The bytes SendBody sends: m_messageText's, or a series message's text.
    QIODevice *m_body = nullptr;
    // The block being sent (SendBody), kept for the next message.
    std::vector<char> m_block;
    qint64 m_messageMemoryLimit;
    bool m_pipelining = true;
    bool m_askForExtensions = true;
    // Set from OpenConnection until CloseConnection.
    bool m_series = false;
    // Set when the series' connection must not take another message (421, a cut transaction).
    bool m_seriesBroken = false;
    int m_messagesOnConnection = 0;
    // Set while a transaction on a series' connection is open (from MAIL FROM to the verdict).
    bool m_transactionOpen = false;
    // Set from a message's MAIL FROM until its end of data is accepted: the next one begins with RSET.
    bool m_resetFirst = false;
    // Set while the end of data of a series' last message is to carry QUIT.
    bool m_quitWithData = false;
    // Set once QUIT went out with an end of data: its reply is the next one.
    bool m_quitSent = false;
    // The commands of the next message's envelope that go with this end of data, empty: none.
    QStringList m_aheadCommands;
    QByteArray m_aheadBatch;
    MessageEnvelope m_aheadEnvelope;
    bool m_aheadSent = false;
    // The envelope that went ahead with the last end of data and what the server said to it.
    struct EnvelopeAhead
    {
        MessageEnvelope Envelope;
        EnvelopeVerdict Verdict;
    };
    std::optional<EnvelopeAhead> m_envelopeAhead;
    // While set, replies are taken whatever their code, for the caller to match (pipelining).
    bool m_collectingReplies = false;
    QStringList m_envelopeRecipients;
    // Set by Send for a message that needs SMTPUTF8: the session greets with EHLO to learn it.
    bool m_wantsSmtpUtf8 = false;
    bool m_probingHelo = false;
    QStringList m_lastReply;
    SmtpSecurity m_security = SmtpSecurity::None;
    QString m_username;
    bool m_testOnly = false;
    QStringList m_greetingLines;
    SmtpCapabilities m_capabilities;
    bool m_encrypted = false;
    QString m_authMechanism;
    // While set, only replies with these codes are accepted (STARTTLS, AUTH).
    QStringList m_expectedCodes;
    QString m_refusalPrefix;
    // The continuation lines of the reply under way, as ReplyReceived saw them.
    QStringList m_replyLines;
    // Set while the login runs: a refusal is then a refused login.
    bool m_loggingIn = false;
    // Set once the server has accepted the message data.
    bool m_messageAccepted = false;
    bool m_endOfDataSent = false;
    QString m_endOfDataReply;
};
