#pragma once

#include "core/smtp/SocketTransport.h"

// A mail-protocol component on the socket transport: every use of the server is
// connect, protocol work, disconnect; the protocol's opening and closing exchanges
// belong to the subclass.
class MailSession : public SocketTransport
{
    Q_OBJECT
public:
    explicit MailSession(QObject *owner = nullptr) : SocketTransport(owner) {}

    // Opens the connection and the protocol session unless already connected.
    void Connect();
    // Ends the protocol session and closes the socket if connected; the socket is closed
    // even when the closing exchange fails.
    void Disconnect();

protected:
    // Connects the socket created by Open and runs the protocol's opening exchange.
    virtual void OpenSession() = 0;
    // The protocol's closing exchange.
    virtual void CloseSession() = 0;
};
