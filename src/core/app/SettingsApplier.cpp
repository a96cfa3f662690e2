#include "app/SettingsApplier.h"

#include "mail/TmsMessage.h"
#include "platform/odbc/THdbc.h"
#include "smtp/TmsSMTP.h"

namespace SettingsApplier {

void apply(const MailSettings &settings, TmsSMTP &smtp, TmsMessage &message, THdbc &database)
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
