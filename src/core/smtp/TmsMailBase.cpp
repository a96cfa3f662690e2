#include "smtp/TmsMailBase.h"

void TmsMailBase::Connect()
{
    if (Connected())
        return;
    Open();
    OpenSession();
}

void TmsMailBase::Disconnect()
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
