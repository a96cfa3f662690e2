#pragma once

#include "smtp/TSmtpReply.h"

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
struct TDeliveryOutcome
{
    enum class TResult {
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
    enum class TVerdict {
        Accepted,
        Refused,   // not delivered, and sending it again will not change that
        Temporary, // not delivered; it may pass later
        Uncertain  // perhaps delivered: never sent again, never counted as failed
    };
    // What a retry could change: Temporary failures may pass later, Final ones will not.
    enum class TRetry { None, Temporary, Final };

    TResult Result = TResult::Accepted;
    // The text the failure was raised with (empty when accepted).
    QString Message;
    // The server's reply, for Refused.
    TSmtpReply Reply;
    // Set when the refusal was the login's (ELoginRefusedError): every further message would
    // meet it too.
    bool LoginRefused = false;
    // The server ("host:port" as set) the message went to.
    QString Server;
    // Set when the failure came while the connection was being opened (connect, greeting, EHLO,
    // TLS, login): the server's trouble, not the message's.
    bool WhileConnecting = false;

    bool Accepted() const { return Result == TResult::Accepted; }
    // A 4xx reply, a refused connection, and a break or a time-out before the end of data went
    // out are temporary; a 5xx reply and every other failure are final; a cancel is final too
    // (nobody wants the message retried). Only a reply can say that a message whose end of data
    // went out was not taken: without one it is uncertain.
    TVerdict Verdict() const
    {
        switch (Result) {
        case TResult::Accepted:
            return TVerdict::Accepted;
        case TResult::Refused:
            return Reply.IsTransient() ? TVerdict::Temporary : TVerdict::Refused;
        case TResult::ConnectionFailed:
        case TResult::ConnectionLost:
        case TResult::TimedOut:
            return TVerdict::Temporary;
        case TResult::Uncertain:
            return TVerdict::Uncertain;
        case TResult::Canceled:
        case TResult::Failed:
            return TVerdict::Refused;
        }
        return TVerdict::Refused;
    }
    TRetry Retry() const
    {
        switch (Verdict()) {
        case TVerdict::Accepted:
            return TRetry::None;
        case TVerdict::Temporary:
            return TRetry::Temporary;
        case TVerdict::Refused:
        case TVerdict::Uncertain:
            return TRetry::Final;
        }
        return TRetry::Final;
    }
    bool IsTemporary() const { return Verdict() == TVerdict::Temporary; }
    bool IsUncertain() const { return Verdict() == TVerdict::Uncertain; }

    // The outcome of the exception being handled (call inside a catch block). linkLost: the
    // session's LinkLost, telling a connection that failed from other socket errors;
    // endOfDataSent: the session's EndOfDataSent. Once the end of data is out, only a 4xx or
    // 5xx reply to it says the message was not taken; any other failure leaves it uncertain.
    static TDeliveryOutcome FromCurrentException(bool linkLost, bool endOfDataSent)
    {
        TDeliveryOutcome outcome;
        try {
            throw;
        } catch (const ELoginRefusedError &e) {
            outcome.Result = TResult::Refused;
            outcome.Message = e.message();
            outcome.Reply = e.Reply();
            outcome.LoginRefused = true;
        } catch (const ESmtpReplyError &e) {
            outcome.Result = TResult::Refused;
            outcome.Message = e.message();
            outcome.Reply = e.Reply();
        } catch (const EConnectionLostError &e) {
            outcome.Result = TResult::ConnectionLost;
            outcome.Message = e.message();
        } catch (const ETimedOutError &e) {
            outcome.Result = TResult::TimedOut;
            outcome.Message = e.message();
        } catch (const ECanceledError &e) {
            outcome.Result = TResult::Canceled;
            outcome.Message = e.message();
        } catch (const ESocketError &e) {
            outcome.Result = linkLost ? TResult::ConnectionFailed : TResult::Failed;
            outcome.Message = e.message();
        } catch (const Exception &e) {
            outcome.Result = TResult::Failed;
            outcome.Message = e.message();
        } catch (const std::exception &e) {
            outcome.Result = TResult::Failed;
            outcome.Message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            outcome.Result = TResult::Failed;
            outcome.Message = QStringLiteral("Unknown error");
        }
        const bool verdictOfServer = outcome.Result == TResult::Refused && (outcome.Reply.IsTransient() || outcome.Reply.IsPermanent());
        if (endOfDataSent && !verdictOfServer)
            outcome.Result = TResult::Uncertain;
        return outcome;
    }
};

Q_DECLARE_METATYPE(TDeliveryOutcome)
