#pragma once

#include "core/smtp/SmtpReply.h"

#include <QMetaType>
#include <QString>

#include <exception>

// The connection a message was being sent over broke (closed or reset by the server, a send
// or receive error) before the server accepted the message. Before the end of data went out
// the message was not delivered and may go again on a new connection; after it, nobody knows.
class EConnectionLostError : public ESocketError
{
public:
    using ESocketError::ESocketError;
};

// How the delivery of one message ended, in a form that can travel between threads. Every way
// of sending (one message per connection, reused and parallel connections) turns its failure into
// this, and Verdict() is the one place that says what the failure means for the message.
struct DeliveryOutcome
{
    enum class DeliveryResult {
        Accepted,         // the server took the message
        Refused,          // the server refused a command (Reply holds its answer)
        ConnectionFailed, // no connection came up (refused, unreachable)
        ConnectionLost,   // the connection broke before the end of data went out
        TimedOut,
        Canceled,
        Failed,   // anything else: a bad message, a TLS or login problem, a local fault
        Uncertain // the end of data went out and no verdict came back: the server may have the message
    };
    // What the outcome means for the message.
    enum class MessageVerdict {
        Accepted,
        Refused,   // not delivered, and sending it again will not change that
        Temporary, // not delivered; it may pass later
        Uncertain  // perhaps delivered: never sent again, never counted as failed
    };
    // What a retry could change: Temporary failures may pass later, Final ones will not.
    enum class RetryKind { None, Temporary, Final };

    DeliveryResult Result = DeliveryResult::Accepted;
    // The text the failure was raised with (empty when accepted).
    QString Message;
    // The server's reply, for Refused.
    SmtpReply Reply;
    // The server's reply line to the end of data, for Accepted (its queue id, as a rule).
    QString EndOfDataReply;
    // Set when the refusal was the login's (ELoginRefusedError): every further message would
    // meet it too.
    bool LoginRefused = false;
    // The server ("host:port" as set) the message went to.
    QString Server;
    // Set when the failure came while the connection was being opened (connect, greeting, EHLO,
    // TLS, login): the server's trouble, not the message's.
    bool WhileConnecting = false;

    bool Accepted() const { return Result == DeliveryResult::Accepted; }
    // A 4xx reply, a refused connection, and a break or a time-out before the end of data went
    // out are temporary; a 5xx reply and every other failure are final; a cancel is final too
    // (nobody wants the message retried). Only a reply can say that a message whose end of data
    // went out was not taken: without one it is uncertain.
    MessageVerdict Verdict() const
    {
        switch (Result) {
        case DeliveryResult::Accepted:
            return MessageVerdict::Accepted;
        case DeliveryResult::Refused:
            return Reply.IsTransient() ? MessageVerdict::Temporary : MessageVerdict::Refused;
        case DeliveryResult::ConnectionFailed:
        case DeliveryResult::ConnectionLost:
        case DeliveryResult::TimedOut:
            return MessageVerdict::Temporary;
        case DeliveryResult::Uncertain:
            return MessageVerdict::Uncertain;
        case DeliveryResult::Canceled:
        case DeliveryResult::Failed:
            return MessageVerdict::Refused;
        }
        return MessageVerdict::Refused;
    }
    RetryKind Retry() const
    {
        switch (Verdict()) {
        case MessageVerdict::Accepted:
            return RetryKind::None;
        case MessageVerdict::Temporary:
            return RetryKind::Temporary;
        case MessageVerdict::Refused:
        case MessageVerdict::Uncertain:
            return RetryKind::Final;
        }
        return RetryKind::Final;
    }
    bool IsTemporary() const { return Verdict() == MessageVerdict::Temporary; }
    bool IsUncertain() const { return Verdict() == MessageVerdict::Uncertain; }

    // The outcome of the exception being handled (call inside a catch block). linkLost: the
    // session's LinkLost, telling a connection that failed from other socket errors;
    // endOfDataSent: the session's EndOfDataSent. Once the end of data is out, only a 4xx or
    // 5xx reply to it says the message was not taken; any other failure leaves it uncertain.
    static DeliveryOutcome FromCurrentException(bool linkLost, bool endOfDataSent)
    {
        DeliveryOutcome outcome;
        try {
            throw;
        } catch (const ELoginRefusedError &e) {
            outcome.Result = DeliveryResult::Refused;
            outcome.Message = e.message();
            outcome.Reply = e.Reply();
            outcome.LoginRefused = true;
        } catch (const ESmtpReplyError &e) {
            outcome.Result = DeliveryResult::Refused;
            outcome.Message = e.message();
            outcome.Reply = e.Reply();
        } catch (const EConnectionLostError &e) {
            outcome.Result = DeliveryResult::ConnectionLost;
            outcome.Message = e.message();
        } catch (const ETimedOutError &e) {
            outcome.Result = DeliveryResult::TimedOut;
            outcome.Message = e.message();
        } catch (const ECanceledError &e) {
            outcome.Result = DeliveryResult::Canceled;
            outcome.Message = e.message();
        } catch (const ESocketError &e) {
            outcome.Result = linkLost ? DeliveryResult::ConnectionFailed : DeliveryResult::Failed;
            outcome.Message = e.message();
        } catch (const Exception &e) {
            outcome.Result = DeliveryResult::Failed;
            outcome.Message = e.message();
        } catch (const std::exception &e) {
            outcome.Result = DeliveryResult::Failed;
            outcome.Message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            outcome.Result = DeliveryResult::Failed;
            outcome.Message = QStringLiteral("Unknown error");
        }
        const bool verdictOfServer = outcome.Result == DeliveryResult::Refused && (outcome.Reply.IsTransient() || outcome.Reply.IsPermanent());
        if (endOfDataSent && !verdictOfServer)
            outcome.Result = DeliveryResult::Uncertain;
        return outcome;
    }
};

Q_DECLARE_METATYPE(DeliveryOutcome)
