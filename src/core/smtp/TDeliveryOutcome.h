#pragma once

#include "smtp/TSmtpReply.h"

#include <QMetaType>
#include <QString>

#include <exception>

// The connection a message was being sent over broke (closed or reset by the server, a send
// or receive error) before the server accepted the message: it was not delivered, and may be
// sent again on a new connection.
class EConnectionLostError : public ESocketError
{
public:
    using ESocketError::ESocketError;
};

// How the delivery of one message ended, in a form that can travel between threads.
struct TDeliveryOutcome
{
    enum class TResult {
        Accepted,         // the server took the message
        Refused,          // the server refused a command (Reply holds its answer)
        ConnectionFailed, // no connection came up (refused, unreachable)
        ConnectionLost,   // the connection broke before the message was accepted
        TimedOut,
        Canceled,
        Failed // anything else: a bad message, a TLS or login problem, a local fault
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
    // A 4xx reply, a refused or dropped connection and a time-out are temporary; a 5xx reply
    // and every other failure are final; a cancel is final too (nobody wants the message retried).
    TRetry Retry() const
    {
        switch (Result) {
        case TResult::Accepted:
            return TRetry::None;
        case TResult::Refused:
            return Reply.IsTransient() ? TRetry::Temporary : TRetry::Final;
        case TResult::ConnectionFailed:
        case TResult::ConnectionLost:
        case TResult::TimedOut:
            return TRetry::Temporary;
        case TResult::Canceled:
        case TResult::Failed:
            return TRetry::Final;
        }
        return TRetry::Final;
    }
    bool IsTemporary() const { return Retry() == TRetry::Temporary; }

    // The outcome of the exception being handled (call inside a catch block). linkLost: the
    // socket's LinkLost, telling a connection that failed from other socket errors.
    static TDeliveryOutcome FromCurrentException(bool linkLost)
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
        }
        return outcome;
    }
};

Q_DECLARE_METATYPE(TDeliveryOutcome)
