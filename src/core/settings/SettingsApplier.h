#pragma once

#include "core/settings/Settings.h"

class OdbcConnection;
class MailMessage;
class SmtpClient;

// The one place where mail and database settings reach the components that use them.
namespace SettingsApplier {

// Server, security and user name to the SMTP client, sender name and address to the
// message; the connection is closed and points at the data source, so that the next
// query connects there. The column names stay with whoever reads the rows.
void apply(const MailSettings &settings, SmtpClient &smtp, MailMessage &message, OdbcConnection &database);

} // namespace SettingsApplier
