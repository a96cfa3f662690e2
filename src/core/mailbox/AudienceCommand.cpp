/*
 * Runs the suppression list's import and export and the processing of the bounce mailbox, and
 * turns the outcome into an exit status. An Exception that reaches the end of an action becomes
 * one line on standard error and SetupFailed. The mailbox action reads the settings, finds the
 * password and token secret, derives the account and rules, and hands them with the list, journal
 * and optional database to a MailboxProcessor.
 */
#include "core/mailbox/AudienceCommand.h"

#include "core/audience/EventWriteBack.h"
#include "core/journal/JournalEvents.h"
#include "core/audience/RecipientToken.h"
#include "core/journal/SendJournal.h"
#include "core/settings/SettingsFile.h"
#include "core/audience/SuppressionCsv.h"
#include "core/audience/SuppressionList.h"
#include "core/log/ActivityLog.h"
#include "core/mail/ListUnsubscribe.h"
#include "core/platform/odbc/OdbcCall.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Exceptions.h"
#include "core/platform/PasswordStore.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace {

void tell(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

namespace AudienceCommand {

int importSuppression(const QString &file)
{
    try {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw EFOpenError(file);
        const SuppressionCsv::ReadResult read = SuppressionCsv::Read(in.readAll());
        SuppressionList list(AppPaths::suppressionFile());
        int added = 0;
        // Add returns true for a new address only. With 10 entries of which 7 are new, the message
        // below reports 7 added and 3 there already.
        for (const SuppressionEntry &entry : read.Entries)
            added += list.Add(entry) ? 1 : 0;
        for (const QString &problem : read.Problems)
            tell(stderr, QStringLiteral("lettrovia: %1: %2\n").arg(file, problem));
        tell(stdout, QStringLiteral("%1 addresses added to the suppression list, %2 there already\n")
                         .arg(added)
                         .arg(read.Entries.size() - added));
        // Problem lines do not hold back the good ones, which are in the list by now; addresses
        // already there do not count as problems.
        return read.Problems.isEmpty() ? Done : SomeProblems;
    } catch (const Exception &error) {
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(error.message()));
        return SetupFailed;
    }
}

int exportSuppression(const QString &file)
{
    try {
        const QList<SuppressionEntry> entries = SuppressionList(AppPaths::suppressionFile()).Entries();
        // The steps of the condition run left to right and stop at the first failure. Permissions
        // are narrowed before an address is written, and without the commit an existing file keeps
        // its old content.
        QSaveFile out(file);
        // The addresses are personal data: owner-only, like the list itself.
        if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
            || out.write(SuppressionCsv::Write(entries)) < 0 || !out.commit())
            throw EFCreateError(file);
        tell(stdout, QStringLiteral("%1 addresses written to %2\n").arg(entries.size()).arg(file));
        return Done;
    } catch (const Exception &error) {
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(error.message()));
        return SetupFailed;
    }
}

QString passwordAccount(const MailboxSettings &mailbox)
{
    return QStringLiteral("imap:%1@%2").arg(mailbox.Username, mailbox.Host);
}

ImapAccount accountFor(const MailboxSettings &mailbox, const QString &password)
{
    ImapAccount account;
    account.Host = mailbox.Host;
    account.Port = mailbox.PortInUse();
    account.Security = mailbox.Security;
    account.Username = mailbox.Username;
    account.Password = password;
    account.Folder = mailbox.Folder;
    return account;
}

MailboxRules rulesFor(const MailSettings &settings, const QByteArray &secret)
{
    MailboxRules rules;
    rules.Suppression = settings.Audience.Suppression;
    rules.ProcessedFolder = settings.Audience.Mailbox.ProcessedFolder;
    rules.TokenSecret = secret;
    // Takes what stands before the last "@" and cuts it at the first "+", so a local part of
    // "bounces+17" gives "bounces". Text without "@" gives an empty base.
    const auto base = [](const QString &address) {
        return address.section(QLatin1Char('@'), 0, -2).section(QLatin1Char('+'), 0, 0);
    };
    rules.BounceBase = base(settings.Audience.BounceAddress);
    try {
        for (const QString &uri : ListUnsubscribe::addresses(settings.ListUnsubscribe)) {
            if (uri.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
                // Skips the 7 characters of "mailto:" and drops a query such as "?subject=stop"
                // before taking the base. The first mailto entry wins; other kinds of URI are
                // passed over.
                rules.UnsubscribeBase = base(uri.mid(7).section(QLatin1Char('?'), 0, 0));
                break;
            }
        }
    } catch (const Exception &) {
        // A setting of the wrong form names no unsubscribe address; a run refuses it anyway.
    }
    return rules;
}

int processMailbox(std::unique_ptr<PasswordStore> store)
{
    try {
        const Settings settings = SettingsFile(AppPaths::settingsFile()).read();
        const MailboxSettings &mailbox = settings.Mail.Audience.Mailbox;
        if (mailbox.Host.isEmpty())
            throw EMailboxError(QStringLiteral("No mailbox is set: section [Mailbox] of %1 names no Host.").arg(AppPaths::settingsFile()));
        QString password;
        // The environment variable is the fallback both without a store and when the store has no
        // password to give. If it is unset too, the password is empty.
        if (!store || store->Read(passwordAccount(mailbox), password) != PasswordStore::Result::Found)
            password = qEnvironmentVariable("LETTROVIA_IMAP_PASSWORD");
        QByteArray secret;
        // Built while the secret is still empty, because the handler below needs the two bases to
        // decide whether a missing secret is worth a message. The secret is filled in after it.
        MailboxRules rules = rulesFor(settings.Mail, secret);
        try {
            // Only ETokenSecretError is survived here; another Exception ends the whole action
            // with SetupFailed.
            if (store)
                secret = RecipientToken::Secret(*store);
        } catch (const ETokenSecretError &e) {
            // Reports name their recipients still; only tokens cannot be checked, which matters
            // only where the messages carry them.
            if (!rules.UnsubscribeBase.isEmpty() || !rules.BounceBase.isEmpty())
                tell(stderr, QStringLiteral("lettrovia: %1\n").arg(e.message()));
        }
        rules.TokenSecret = secret;

        SuppressionList suppression(AppPaths::suppressionFile());
        JournalEvents events(AppPaths::journalFile());
        SendJournal journal(AppPaths::journalFile());
        OdbcConnection database;
        // Optional because it can only be made once the database is connected, which happens only
        // when the settings hold a write-back text.
        std::optional<EventWriteBack> writeBack;
        MailboxSeams seams;
        seams.Log = [](const QString &line) { AddLogLine(line); };
        if (!settings.Mail.Audience.Suppression.WriteBack.isEmpty()) {
            database.SetDataSource(settings.Mail.Datasource);
            database.Connect();
            writeBack.emplace(database, settings.Mail.Audience.Suppression.WriteBack);
            // The lambda refers to the local writeBack, which in turn was given database. Both are
            // declared before seams and processor and so are destroyed after them; keep that
            // order.
            seams.WriteBack = [&writeBack](const QString &address, const QString &reason, const QDateTime &when) {
                writeBack->Record(address, reason, when);
            };
        }
        ImapMailbox imap(accountFor(mailbox, password));
        MailboxProcessor processor(imap, suppression, events, journal, rules, std::move(seams));
        const MailboxProcessor::Totals totals = processor.Run();
        AddLogLine(QString());
        WriteLogFile(0);
        // A run that stopped early prints its reason in place of the summary. The log has been
        // written by then in either case.
        if (!totals.Stopped.isEmpty()) {
            tell(stderr, QStringLiteral("lettrovia: %1\n").arg(totals.Stopped));
            return SomeProblems;
        }
        tell(stdout, MailboxProcessor::SummaryText(totals) + QLatin1Char('\n'));
        return totals.Problems == 0 ? Done : SomeProblems;
    } catch (const Exception &error) {
        tell(stderr, QStringLiteral("lettrovia: %1\n").arg(error.message()));
        return SetupFailed;
    }
}

} // namespace AudienceCommand
