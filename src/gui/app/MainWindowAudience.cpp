/*
 * Reads the bounce and reply mailbox on request and opens the suppression list and mailing report
 * windows. A mailbox pass gathers its settings, password and token secret first, and only then
 * locks the window, so an early return leaves the buttons untouched. Everything runs in the
 * window's thread, with events pumped while the server is awaited. The suppression file and the
 * send journal are shared with the mailing run and with the two windows opened here.
 */
#include "gui/app/MainWindow.h"

#include "core/mailbox/AudienceCommand.h"
#include "core/audience/EventWriteBack.h"
#include "core/journal/JournalEvents.h"
#include "core/run/MailingJournal.h"
#include "core/audience/RecipientToken.h"
#include "gui/app/ReportWindow.h"
#include "core/journal/SendJournal.h"
#include "core/audience/SuppressionList.h"
#include "gui/app/SuppressionWindow.h"
#include "core/log/ActivityLog.h"
#include "core/mailbox/ImapMailbox.h"
#include "core/mailbox/MailboxProcessor.h"
#include "core/platform/AppPaths.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"
#include "core/keychain/KeychainPasswordStore.h"
#include "core/smtp/SmtpPasswords.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <optional>

void MainWindow::ProcessMailboxClick()
{
    const MailSettings settings = settingsInForce();
    const MailboxSettings &mailbox = settings.Audience.Mailbox;
    if (mailbox.Host.isEmpty()) {
        MessageBox::showMessage(tr("No mailbox is set: give one on the \"Bounces and replies\" page of the configuration."));
        return;
    }
    QString password;
    if (!mailbox.Username.isEmpty()) {
        // No value means no password was given, and the pass ends quietly; a mailbox without a
        // user name skips the question and goes on with an empty password.
        const std::optional<QString> given = m_passwords->Password(AudienceCommand::passwordAccount(mailbox));
        if (!given)
            return;
        password = *given;
    }
    QByteArray secret;
    try {
        KeychainPasswordStore store(QStringLiteral("Lettrovia"));
        secret = RecipientToken::Secret(store);
    } catch (const ETokenSecretError &e) {
        // Reports still name their recipients; only tokens cannot be checked.
        AddLogLine(QStringLiteral("     ") + e.message());
    }

    // The window stays alive while the server answers, but nothing else can start meanwhile.
    const bool sendEnabled = btnSend->isEnabled();
    const bool failuresEnabled = btnFailures->isEnabled();
    setRunning(true);
    // Runs on every exit from here on, exceptions included. The saved states are set after
    // setRunning(false) so that they have the last word: a btnFailures that was disabled before
    // stays disabled.
    const auto restore = qScopeGuard([this, sendEnabled, failuresEnabled] {
        setRunning(false);
        btnSend->setEnabled(sendEnabled);
        btnFailures->setEnabled(failuresEnabled);
    });
    HourGlass hourGlass;
    SuppressionList suppression(AppPaths::suppressionFile());
    JournalEvents events(journal().Path());
    // Declared ahead of the seams and the processor because the write-back lambda holds a
    // reference to it; it must outlive both. Stays empty when no write-back statement is set.
    std::optional<EventWriteBack> writeBack;
    MailboxSeams seams;
    // Can call AddLogLine directly, without callInThread as in startMailing, because the processor
    // runs in the window's thread.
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
    account.WhileWaiting = [] { QCoreApplication::processEvents(); };
    ImapMailbox imap(account);
    MailboxProcessor processor(imap, suppression, events, journal(), AudienceCommand::rulesFor(settings, secret), std::move(seams));
    const MailboxProcessor::Totals totals = processor.Run();
    AddLogLine(QString());
    WriteLogFile(0);
    StatusBar->showMessage(MailboxProcessor::StatusText(totals));
    // An early end arrives as text in Stopped. The log file and status bar are already updated by
    // then, so the totals reached are kept before the box waits for an answer.
    if (!totals.Stopped.isEmpty())
        MessageBox::showWarning(tr("The mailbox could not be read to the end:\n%1").arg(totals.Stopped));
}

void MainWindow::SuppressionListClick()
{
    SuppressionWindow window(AppPaths::suppressionFile(), this);
    window.exec();
}

void MainWindow::MailingReportClick()
{
    // m_lastMailing is null before the first run and after one that was not journaled; the report
    // then gets 0 as its mailing.
    ReportWindow window(journal().Path(), m_lastMailing ? m_lastMailing->Mailing() : 0, this);
    window.exec();
}
