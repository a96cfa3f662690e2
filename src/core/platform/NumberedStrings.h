#pragma once

#include <QString>

// Numbered texts of the mail components (transport texts 57000-57006, message and SMTP texts
// 57100-57106).
namespace NumberedStrings {

enum : int {
    TimedOut = 57000,
    Canceled = 57001,
    ServerRequired = 57002,
    ErrorResolvingHost = 57004,
    ServiceNameRequired = 57005,
    ConnectionClosedByServer = 57006,
    SenderRequired = 57100,
    RecipientRequired = 57101,
    MailMessageRequired = 57102,
    MultipartPreamble = 57106,
};

} // namespace NumberedStrings

// The text with the given number, or an empty text when there is none.
QString LoadStr(int id);
