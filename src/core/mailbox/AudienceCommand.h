#pragma once

#include "core/settings/Settings.h"
#include "core/mailbox/ImapMailbox.h"
#include "core/mailbox/MailboxProcessor.h"

#include <QString>

#include <memory>

class PasswordStore;

// The command-line actions on the mailings' audience, without a window: the suppression list's
// import and export, and the processing of the bounce mailbox (for cron). Each returns the exit
// status and tells its result and errors on standard output and standard error.
namespace AudienceCommand {

constexpr int Done = 0;
constexpr int SomeProblems = 1;
constexpr int SetupFailed = 2;

// Adds the addresses of a CSV file to the suppression list; 1 when some lines were left out.
int importSuppression(const QString &file);
// Writes the whole suppression list as CSV (the file owner-only, written whole or not at all).
int exportSuppression(const QString &file);
// Processes the mailbox of the settings; passwords and the token secret from store (may be
// null), the mailbox password else from LETTROVIA_IMAP_PASSWORD. 1 when some messages could
// not be read.
int processMailbox(std::unique_ptr<PasswordStore> store);

// The mailbox of the settings, as a connection reads it.
ImapAccount accountFor(const MailboxSettings &mailbox, const QString &password);
// The rules of the settings: bases of the unsubscribe and bounce addresses, soft-bounce limits,
// the processed folder; tokens checked with secret.
MailboxRules rulesFor(const MailSettings &settings, const QByteArray &secret);
// The account name the mailbox password is kept under in the secret store: "imap:user@host".
QString passwordAccount(const MailboxSettings &mailbox);

} // namespace AudienceCommand
