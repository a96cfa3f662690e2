/*
 * Reads the bounce mailbox from the window and opens the suppression list and the mailing report.
 * A mailbox pass runs in the window's own thread: it takes the settings and password first, then
 * hands the mailbox, suppression list, journal and callbacks to one processor, whose totals end up
 * in the status bar. The two other handlers open modal windows on the same suppression file and
 * journal that the pass works with.
 */
#include "app/TfrmMain.h"

#include "app/AudienceCommand.h"
#include "app/EventWriteBack.h"
#include "app/JournalEvents.h"
#include "app/MailingJournal.h"
#include "app/RecipientToken.h"
#include "app/ReportWindow.h"
#include "app/SendJournal.h"
#include "app/SuppressionList.h"
#include "app/SuppressionWindow.h"
#include "log/ActivityLog.h"
#include "mailbox/ImapMailbox.h"
#include "mailbox/MailboxProcessor.h"
#include "platform/AppPaths.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "platform/TKeychainPasswordStore.h"
#include "smtp/TSmtpPasswords.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <optional>

void TfrmMain::ProcessMailbox1Click()
{
    const MailSettings settings = settingsInForce();
    const MailboxSettings &mailbox = settings.Audience.Mailbox;
    if (mailbox.Host.isEmpty()) {
        MessageBox::showMessage(tr("No mailbox is set: give one on the \"Bounces and replies\" page of the configuration."));
        return;
    }
    QString password;
    // Without a user name nobody is asked and the password stays empty. No answer from the
    // password store ends the pass here, before the window's state has changed.
    if (!mailbox.Username.isEmpty()) {
        const std::optional<QString> given = FPasswords->Password(AudienceCommand::passwordAccount(mailbox));
        if (!given)
            return;
        password = *given;
    }
    QByteArray secret;
    try {
        TKeychainPasswordStore store(QStringLiteral("Lettrovia"));
        secret = RecipientToken::Secret(store);
    } catch (const ETokenSecretError &e) {
        // Reports still name their recipients; only tokens cannot be checked.
        AddLogLine(QStringLiteral("     ") + e.message());
    }

    // The window stays alive while the server answers, but nothing else can start meanwhile.
    const bool sendEnabled = btnSend->isEnabled();
    const bool failuresEnabled = btnFailures->isEnabled();
    setRunning(true);
    // Runs on an exception too. The saved states are set after setRunning(false) so that they have
    // the last word: if a failed query had disabled Send, it is disabled again afterwards.
    const auto restore = qScopeGuard([this, sendEnabled, failuresEnabled] {
        setRunning(false);
        btnSend->setEnabled(sendEnabled);
        btnFailures->setEnabled(failuresEnabled);
    });
    HourGlass hourGlass;
    SuppressionList suppression(AppPaths::suppressionFile());
    JournalEvents events(journal().Path());
    // Declared before the processor, and so destroyed after it: the callback below holds a
    // reference to this object.
    std::optional<EventWriteBack> writeBack;
    MailboxSeams seams;
    seams.Log = [](const QString &line) { AddLogLine(line); };
    if (!settings.Audience.Suppression.WriteBack.isEmpty()) {
        if (!HdbcDatabase.Connected())
            HdbcDatabase.Connect();
        writeBack.emplace(HdbcDatabase, settings.Audience.Suppression.WriteBack);
        seams.WriteBack = [&writeBack](const QString &address, const QString &reason, const QDateTime &when) {
            writeBack->Record(address, reason, when);
        };
    }
    AddLogLine(MailingRun::OpeningStamp(QDateTime::currentDateTime()));
    ImapAccount account = AudienceCommand::accountFor(mailbox, password);
    // The pass blocks this thread, so events are handled from inside the wait.
    account.WhileWaiting = [] { QCoreApplication::processEvents(); };
    ImapMailbox imap(account);
    MailboxProcessor processor(imap, suppression, events, journal(), AudienceCommand::rulesFor(settings, secret), std::move(seams));
    const MailboxProcessor::Totals totals = processor.Run();
    AddLogLine(QString());
    WriteLogFile(0);
    StatusBar->showMessage(MailboxProcessor::StatusText(totals));
    if (!totals.Stopped.isEmpty())
        MessageBox::showWarning(tr("The mailbox could not be read to the end:\n%1").arg(totals.Stopped));
}

void TfrmMain::SuppressionList1Click()
{
    SuppressionWindow window(AppPaths::suppressionFile(), this);
    window.exec();
}

void TfrmMain::MailingReport1Click()
{
    // FLastMailing is null until a journaled mailing has finished, and again after one without a
    // journal; the window then gets 0.
    ReportWindow window(journal().Path(), FLastMailing ? FLastMailing->Mailing() : 0, this);
    window.exec();
}
