/*
 * Edits an AudienceSettings through a form of plain widgets. The constructor makes the widgets,
 * lays them out and loads default settings; setSettings copies values into the widgets, and
 * settings reads them back into a new object. The mailbox password travels apart from both: it
 * leaves through typedPassword, and clearPassword wipes the field. Saving is left to the caller,
 * which has to fetch the password as well as the settings.
 */
#include "gui/config/BouncesPage.h"

#include "gui/platform/ObjectName.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// The entries of cbMailboxSecurity in their order: 0 is TLS, 1 STARTTLS, 2 none. Loading and
// reading both translate through this table, so it must change together with the addItems call.
// The table of the same name in the configuration dialog runs the other way round.
const SmtpSecurity SecurityChoices[] = {SmtpSecurity::Tls, SmtpSecurity::StartTls, SmtpSecurity::None};

QLineEdit *lineEdit(QWidget *parent, const char *name, const QString &toolTip)
{
    auto *edit = named(new QLineEdit(parent), name);
    edit->setToolTip(toolTip);
    return edit;
}

} // namespace

BouncesPage::BouncesPage(QWidget *parent) : QWidget(parent)
{
    edBounceAddress = lineEdit(this, "edBounceAddress",
        tr("The envelope sender of every message, e.g. bounce@example.org; its local part gets "
                       "\"+TOKEN\" so that a bounce names its recipient. Empty: the sender's address."));
    edBounceAddress->setPlaceholderText(tr("bounce@example.org"));
    edMailboxHost = lineEdit(this, "edMailboxHost", tr("The IMAP server of the mailbox that bounces and replies arrive in."));
    sbMailboxPort = named(new QSpinBox(this), "sbMailboxPort");
    // 0 is the minimum, where Qt shows the special text in place of the number; a port of 0
    // therefore stands for the default.
    sbMailboxPort->setRange(0, 65535);
    sbMailboxPort->setSpecialValueText(tr("default (993, or 143)"));
    cbMailboxSecurity = named(new QComboBox(this), "cbMailboxSecurity");
    cbMailboxSecurity->addItems({tr("TLS"), tr("STARTTLS"), tr("None")});
    cbMailboxSecurity->setToolTip(tr("Certificates and host names are always checked. Without TLS "
                                                 "a login is refused unless the server is on this machine."));
    edMailboxUser = lineEdit(this, "edMailboxUser", tr("The mailbox's user name."));
    edMailboxPassword = lineEdit(this, "edMailboxPassword", tr("Kept in the desktop's secret store; leave empty to keep the stored one."));
    edMailboxPassword->setEchoMode(QLineEdit::Password);
    edMailboxFolder = lineEdit(this, "edMailboxFolder", tr("The folder that is read; usually INBOX."));
    edProcessedFolder = lineEdit(this, "edProcessedFolder",
        tr("Where handled reports and requests are moved. Empty: they stay, flagged. Nothing is ever deleted."));
    edSuppressionStatement = lineEdit(this, "edSuppressionStatement",
        tr("An SQL statement whose first column holds the database's own opt-out addresses; every run skips them."));
    edSuppressionStatement->setPlaceholderText(QStringLiteral("select EMail from optout"));
    sbSoftBounces = named(new QSpinBox(this), "sbSoftBounces");
    sbSoftBounces->setRange(1, 100);
    sbSoftBounces->setToolTip(tr("Temporary failures (4.x.x) that suppress an address ..."));
    sbSoftBounceDays = named(new QSpinBox(this), "sbSoftBounceDays");
    sbSoftBounceDays->setRange(1, 3650);
    sbSoftBounceDays->setSuffix(tr(" days"));
    sbSoftBounceDays->setToolTip(tr("... when they fall within this many days."));
    edSuppressionWriteBack = lineEdit(this, "edSuppressionWriteBack",
        tr("Run on the data source for each bounce, complaint or unsubscribe, with the parameters "
                       "address, reason and time, e.g. UPDATE mailing SET OptOut = 1 WHERE EMail = ?"));

    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Bounce address:"), edBounceAddress);
    layout->addRow(tr("Mailbox server:"), edMailboxHost);
    layout->addRow(tr("Port:"), sbMailboxPort);
    layout->addRow(tr("Security:"), cbMailboxSecurity);
    layout->addRow(tr("User name:"), edMailboxUser);
    layout->addRow(tr("Password:"), edMailboxPassword);
    layout->addRow(tr("Folder:"), edMailboxFolder);
    layout->addRow(tr("Move processed to:"), edProcessedFolder);
    layout->addRow(tr("Opt-out statement:"), edSuppressionStatement);
    layout->addRow(tr("Soft bounces that suppress:"), sbSoftBounces);
    layout->addRow(tr("within:"), sbSoftBounceDays);
    layout->addRow(tr("Write-back per event:"), edSuppressionWriteBack);
    // Must come after all widgets are made, as it writes to them.
    setSettings(AudienceSettings());
}

// The spin boxes clamp what they are given: a SoftBounces of 0 is shown as 1, and settings then
// returns 1.
void BouncesPage::setSettings(const AudienceSettings &s)
{
    edBounceAddress->setText(s.BounceAddress);
    edMailboxHost->setText(s.Mailbox.Host);
    sbMailboxPort->setValue(s.Mailbox.Port);
    // A value that is not in the table leaves the selection as it was.
    for (int i = 0; i < int(std::size(SecurityChoices)); ++i)
        if (SecurityChoices[i] == s.Mailbox.Security)
            cbMailboxSecurity->setCurrentIndex(i);
    edMailboxUser->setText(s.Mailbox.Username);
    edMailboxFolder->setText(s.Mailbox.Folder);
    edProcessedFolder->setText(s.Mailbox.ProcessedFolder);
    edSuppressionStatement->setText(s.Suppression.Statement);
    sbSoftBounces->setValue(s.Suppression.SoftBounces);
    sbSoftBounceDays->setValue(s.Suppression.SoftBounceDays);
    edSuppressionWriteBack->setText(s.Suppression.WriteBack);
    // A password typed before this load must not carry over to the mailbox now shown.
    clearPassword();
}

// Starts from a default object, not from the one loaded, so a member without a widget here comes
// back at its default. A new member needs a line here and one in setSettings.
AudienceSettings BouncesPage::settings() const
{
    AudienceSettings s;
    s.BounceAddress = edBounceAddress->text().trimmed();
    s.Mailbox.Host = edMailboxHost->text().trimmed();
    s.Mailbox.Port = sbMailboxPort->value();
    // No selection gives index -1, which is read as entry 0, TLS, instead of reaching before the
    // array.
    s.Mailbox.Security = SecurityChoices[qMax(0, cbMailboxSecurity->currentIndex())];
    s.Mailbox.Username = edMailboxUser->text().trimmed();
    // A blank folder, even one of spaces, falls back to the default Folder of MailboxSettings.
    s.Mailbox.Folder = edMailboxFolder->text().trimmed().isEmpty() ? MailboxSettings().Folder : edMailboxFolder->text().trimmed();
    s.Mailbox.ProcessedFolder = edProcessedFolder->text().trimmed();
    s.Suppression.Statement = edSuppressionStatement->text().trimmed();
    s.Suppression.SoftBounces = sbSoftBounces->value();
    s.Suppression.SoftBounceDays = sbSoftBounceDays->value();
    s.Suppression.WriteBack = edSuppressionWriteBack->text().trimmed();
    return s;
}

// Not trimmed, unlike the other texts, because spaces may belong to a password.
QString BouncesPage::typedPassword() const
{
    return edMailboxPassword->text();
}

void BouncesPage::clearPassword()
{
    edMailboxPassword->clear();
}
