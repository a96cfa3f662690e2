#pragma once

#include "core/platform/Exceptions.h"

// A message cannot be sent as it stands (missing sender, no recipient, bad address).
class EMessageError : public Exception
{
public:
    using Exception::Exception;
};
