#include "core/smtp/MailSession.h"

void MailSession::Connect()
{
    if (Connected())
        return;
    Open();
    OpenSession();
}

void MailSession::Disconnect()
{
    if (!Connected())
        return;
    try {
        CloseSession();
    } catch (...) {
        // A half-closed session must not leave its socket to the next call.
        Close();
        throw;
    }
    Close();
}
