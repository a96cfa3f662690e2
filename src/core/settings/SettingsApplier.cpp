#include "core/settings/SettingsApplier.h"

#include "core/mail/MailMessage.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/smtp/SmtpClient.h"

namespace SettingsApplier {

void apply(const MailSettings &settings, SmtpClient &smtp, MailMessage &message, OdbcConnection &database)
{
    smtp.SetServer(settings.Server);
    smtp.SetSecurity(settings.Security);
    smtp.SetUsername(settings.Username);
    message.Sender().SetName(settings.SenderName);
    message.Sender().SetAddress(settings.SenderAddress);
    // Rows already read stay where they are; only the next query uses the new data source.
    database.Disconnect();
    database.SetDataSource(settings.Datasource);
}

} // namespace SettingsApplier
