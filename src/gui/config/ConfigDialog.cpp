/*
 * Runs the tabbed configuration dialog on a copy of the settings in force. Showing it loads that
 * copy from the ConfigurationOwner into the widgets; OK reads the widgets back through
 * editedSettings, checks them, hands them to the owner and then files typed passwords in the
 * secret store. A connection test uses the same edited values without saving them, in a thread of
 * its own while the dialog stays responsive. That thread and the dialog share m_testClient and
 * m_testCanceled, both guarded by m_testMutex. The owner must be set before the dialog is shown.
 */
#include "gui/config/ConfigDialog.h"

#include "core/config/ConfigurationOwner.h"
#include "core/config/ConnectionFailure.h"
#include "core/platform/StartProgram.h"
#include "core/letter/Placeholders.h"
#include "gui/config/BouncesPage.h"
#include "gui/config/DeliveryPage.h"
#include "core/mailbox/AudienceCommand.h"
#include "gui/config/ServerList.h"
#include "gui/config/SigningPage.h"
#include "core/mail/EMessageError.h"
#include "core/mail/ListUnsubscribe.h"
#include "gui/platform/Application.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/HourGlass.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/WorkThread.h"
#include "gui/platform/ObjectName.h"
#include "core/platform/odbc/OpenQuery.h"
#include "gui/platform/odbc/DataSourceBox.h"
#include "core/platform/csv/CsvDatabase.h"
#include "core/smtp/SmtpPasswords.h"
#include "core/smtp/SmtpClient.h"
#include "core/platform/CallInThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>


namespace {

// The longest sender name or address that editedSettings passes on, in QString characters; the
// rest is cut off.
constexpr int MaxShortText = 255;

// A value box is at least this many average characters wide, and grows to fit the value
// shown up to half the screen.
constexpr int MinimumValueChars = 32;

// Makes an editable box, so that a column name can be typed when the columns could not be read.
// NoInsert keeps typed text out of the list, which holds just what offerColumns put there.
QComboBox *columnBox(QWidget *parent, const char *name)
{
    auto *box = named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// The entries of cbSecurity, in the order of SmtpSecurity.
const SmtpSecurity SecurityChoices[] = {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls};

// Joins a keyword and its parameters with spaces and the entries with commas: SIZE with the
// parameter 1000, then STARTTLS without any, gives "SIZE 1000, STARTTLS".
QString capabilityText(const SmtpCapabilities &caps)
{
    QStringList items;
    for (const QString &keyword : caps.Keywords()) {
        const QStringList params = caps.Parameters(keyword);
        items << (params.isEmpty() ? keyword : keyword + QLatin1Char(' ') + params.join(QLatin1Char(' ')));
    }
    return items.isEmpty() ? QStringLiteral("none announced") : items.join(QStringLiteral(", "));
}

// Where a failed test tried to connect: the address and port when the name was looked up,
// else the server as typed.
QString peerOf(const SmtpClient &probe)
{
    // Both parts must be known; an address without a port would make a misleading "address:0".
    if (probe.HostAddressText().isEmpty() || probe.Port() == 0)
        return probe.Server();
    return probe.HostAddressText() + QLatin1Char(':') + QString::number(probe.Port());
}

// The widest value box that a dialog may ask for.
int widestValue()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen to measure, 800 pixels serve as the limit.
    return screen ? screen->availableGeometry().width() / 2 : 800;
}

// A width for edit in which text fits, from the room its own size hint leaves beside 17 "x".
int widthFitting(const QLineEdit *edit, const QString &text)
{
    // QLineEdit's size hint is 17 "x" plus margins and frame, so the difference is what surrounds
    // the text. With a 7-pixel "x" and a hint of 131, room is 131 - 119 = 12. At an average of 6
    // pixels a character the minimum is 32 * 6 = 192, so a text of 100 pixels gives 192 + 12 + 1 =
    // 205 and one of 250 gives 263.
    const QFontMetrics fm = edit->fontMetrics();
    const int room = edit->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    const int wanted = qMax(fm.horizontalAdvance(text), MinimumValueChars * fm.averageCharWidth());
    return qMin(wanted + room + 1, widestValue());
}

// Re-enables a button when the work it started is over, however it ends.
class DisabledWhileBusy
{
public:
    // The button is not owned and must outlive this object.
    explicit DisabledWhileBusy(QPushButton *button) : m_button(button) { m_button->setEnabled(false); }
    ~DisabledWhileBusy() { m_button->setEnabled(true); }
    // A copy would enable the button again when the first of the two goes, with the work still
    // under way.
    DisabledWhileBusy(const DisabledWhileBusy &) = delete;
    DisabledWhileBusy &operator=(const DisabledWhileBusy &) = delete;

private:
    QPushButton *m_button;
};

} // namespace

// The widgets are made here but stay without values until the dialog is shown, so the owner can be
// set in between.
ConfigDialog::ConfigDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConfig"));
    createControls();
    FormCreate();
}

// Builds the pages, the buttons and the tab order, then connects the signals. The order matters:
// setTabOrder, the event filter and the connections use widgets that must exist by then.
void ConfigDialog::createControls()
{
    // CustomizeWindowHint turns off the default title bar hints, so the window gets the title, the
    // system menu and the close button named here and no others.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setMinimumWidth(340);

    tabPages = named(new QTabWidget(this), "PageControl1");
    // The dialog grows to show every page's tab; scroll arrows would hide the last ones.
    tabPages->setUsesScrollButtons(false);

    // Made without a parent, as the other pages are; addTab hands the page to the tab widget,
    // which then owns it.
    tabEmail = named(new QWidget, "TabSheet1");
    auto *mail = new QFormLayout(tabEmail);
    edServer = named(new QLineEdit(tabEmail), "edServer");
    edServer->setToolTip(tr("Address of your mail server"));
    edSendername = named(new QLineEdit(tabEmail), "edSendername");
    edSendername->setToolTip(tr("Your name"));
    edSenderaddress = named(new QLineEdit(tabEmail), "edSenderaddress");
    edSenderaddress->setToolTip(tr("Your e-mail address"));
    cbSecurity = named(new QComboBox(tabEmail), "cbSecurity");
    cbSecurity->addItems({tr("None"), tr("STARTTLS"), tr("TLS")});
    cbSecurity->setToolTip(tr("How the connection to the mail server is encrypted"));
    edUsername = named(new QLineEdit(tabEmail), "edUsername");
    edUsername->setToolTip(tr("Login name at the mail server; empty: no login"));
    edPassword = named(new QLineEdit(tabEmail), "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setPlaceholderText(tr("unchanged"));
    edPassword->setToolTip(tr("Kept in the desktop's secret store, never in the settings file"));
    btnTestConnection = named(new QPushButton(tr("Test connection"), tabEmail), "btnTestConnection");
    btnTestConnection->setToolTip(tr("Connect and log in without sending a mail"));
    // Push buttons in a dialog are auto-default and would take over Enter while focused; switching
    // that off leaves Enter to OK.
    btnTestConnection->setAutoDefault(false);
    mail->addRow(tr("Mail server:"), edServer);
    mail->addRow(tr("Sender name:"), edSendername);
    mail->addRow(tr("Sender address:"), edSenderaddress);
    mail->addRow(tr("Security:"), cbSecurity);
    mail->addRow(tr("User name:"), edUsername);
    mail->addRow(tr("Password:"), edPassword);
    auto *testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(btnTestConnection);
    mail->addRow(testRow);
    chkHtmlPart = named(new QCheckBox(tr("Send formatted mail texts also as HTML"), tabEmail), "chkHtmlPart");
    chkHtmlPart->setToolTip(tr("An RTF mail text goes out as plain text and as HTML with its pictures"));
    mail->addRow(chkHtmlPart);
    tabPages->addTab(tabEmail, tr("E-mail"));

    tabDatabase = named(new QWidget, "TabSheet2");
    auto *database = new QFormLayout(tabDatabase);
    // Edited by data source name: FormShow selects the stored one and editedSettings asks the box
    // for the current one.
    cbDatasource = named(new DataSourceBox(tabDatabase), "cbDatasource");
    cbDatasource->setToolTip(tr("Select the data source"));
    btnOdbcAdmin = named(new QPushButton(tr("&ODBC Administrator"), tabDatabase), "btnOdbcAdmin");
    btnOdbcAdmin->setToolTip(tr("Start the ODBC administrator"));
    btnOdbcAdmin->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system"),
                                           style()->standardIcon(QStyle::SP_DriveNetIcon)));
    btnOdbcAdmin->setAutoDefault(false);
    auto *adminRow = new QHBoxLayout;
    adminRow->addStretch(1);
    adminRow->addWidget(btnOdbcAdmin);
    edWriteBack = named(new QLineEdit(tabDatabase), "edWriteBack");
    edWriteBack->setPlaceholderText(QStringLiteral("UPDATE mailing SET sent_at = ? WHERE EMail = ?"));
    edWriteBack->setToolTip(tr("Run after each mail the server accepted; first ? = time sent, second ? = "
                                           "address; empty: nothing is written back"));
    database->addRow(tr("Data source:"), cbDatasource);
    database->addRow(adminRow);
    database->addRow(tr("Write-back SQL:"), edWriteBack);
    tabPages->addTab(tabDatabase, tr("Database"));

    tabFields = named(new QWidget, "TabSheet3");
    auto *fields = new QFormLayout(tabFields);
    cbEmail = columnBox(tabFields, "cbEmail");
    cbFirstname = columnBox(tabFields, "cbFirstname");
    cbLastname = columnBox(tabFields, "cbLastname");
    cbInfo = columnBox(tabFields, "cbInfo");
    fields->addRow(tr("E-mail:"), cbEmail);
    fields->addRow(tr("First name:"), cbFirstname);
    fields->addRow(tr("Last name:"), cbLastname);
    fields->addRow(tr("Info:"), cbInfo);
    tabPages->addTab(tabFields, tr("Field names"));

    tabMailing = named(new QWidget, "TabSheet4");
    auto *mailing = new QFormLayout(tabMailing);
    cbAttachmentField = columnBox(tabMailing, "cbAttachmentField");
    cbAttachmentField->setToolTip(tr("Column holding each recipient's own attachment; empty: none"));
    edAttachmentFolder = named(new QLineEdit(tabMailing), "edAttachmentFolder");
    edAttachmentFolder->setToolTip(tr("Relative paths start here, and no attachment may lie outside it"));
    btnAttachmentFolder = named(new QPushButton(QStringLiteral("..."), tabMailing), "btnAttachmentFolder");
    btnAttachmentFolder->setAutoDefault(false);
    btnAttachmentFolder->setAccessibleName(tr("Choose the attachment folder"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edAttachmentFolder, 1);
    folderRow->addWidget(btnAttachmentFolder);
    edListUnsubscribe = named(new QLineEdit(tabMailing), "edListUnsubscribe");
    edListUnsubscribe->setPlaceholderText(QStringLiteral("https://example.org/unsub?m=%%EMAIL%%"));
    edListUnsubscribe->setToolTip(tr("mailto: and/or https: addresses with placeholders; empty: no List-Unsubscribe header"));
    mailing->addRow(tr("Personal attachment:"), cbAttachmentField);
    mailing->addRow(tr("Attachment folder:"), folderRow);
    mailing->addRow(tr("List-Unsubscribe:"), edListUnsubscribe);
    tabPages->addTab(tabMailing, tr("Mailing"));
    TabDelivery = named(new DeliveryPage, "TabDelivery");
    tabPages->addTab(TabDelivery, tr("Delivery"));
    TabBounces = named(new BouncesPage, "TabBounces");
    tabPages->addTab(TabBounces, tr("Bounces and replies"));
    TabSigning = named(new SigningPage, "TabSigning");
    tabPages->addTab(TabSigning, tr("Signing"));
    tabPages->setCurrentWidget(tabEmail);

    btnOk = named(new QPushButton(tr("OK"), this), "btnOk");
    // Enter in a plain line edit reaches this button through QDialog's own key handling.
    btnOk->setDefault(true);
    btnCancel = named(new QPushButton(tr("Cancel"), this), "btnCancel");
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabPages);
    layout->addLayout(buttons);
    // A dialog border: the window keeps the size its controls need.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(edServer, edSendername);
    setTabOrder(edSendername, edSenderaddress);
    setTabOrder(edSenderaddress, cbSecurity);
    setTabOrder(cbSecurity, edUsername);
    setTabOrder(edUsername, edPassword);
    setTabOrder(edPassword, btnTestConnection);
    setTabOrder(btnTestConnection, chkHtmlPart);
    setTabOrder(cbEmail, cbFirstname);
    setTabOrder(cbFirstname, cbLastname);
    setTabOrder(cbLastname, cbInfo);
    setTabOrder(cbAttachmentField, edAttachmentFolder);
    setTabOrder(edAttachmentFolder, btnAttachmentFolder);
    setTabOrder(btnAttachmentFolder, edListUnsubscribe);

    // Enter in a column box presses "Ok" with the text as typed (the box itself would
    // replace it by a list entry that differs only in case).
    for (QComboBox *box : {cbEmail, cbFirstname, cbLastname, cbInfo, cbAttachmentField})
        box->lineEdit()->installEventFilter(this);

    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
    connect(btnOdbcAdmin, &QPushButton::clicked, this, guarded([this] { btnOdbcAdminClick(); }));
    connect(btnTestConnection, &QPushButton::clicked, this, guarded([this] { btnTestConnectionClick(); }));
    connect(btnAttachmentFolder, &QPushButton::clicked, this, guarded([this] { btnAttachmentFolderClick(); }));
}

void ConfigDialog::FormCreate()
{
    // The window system adds the program's name to the title itself.
    setWindowTitle(tr("Configuration"));
}

// Every access to the owner goes through this check, so a dialog used without one raises an
// exception instead of following a null pointer.
ConfigurationOwner &ConfigDialog::owner() const
{
    if (!m_owner)
        throw Exception(QStringLiteral("The configuration dialog has no settings to edit."));
    return *m_owner;
}

// Loads the settings afresh on each showing that the program asks for, which discards edits left
// from a cancelled one. Restoring a minimised window sends a spontaneous event and must not do so.
void ConfigDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window system re-showing it is not a new showing
    try {
        FormShow();
    } catch (const std::exception &error) {
        // An exception must not travel out of an event handler through Qt's event loop. The dialog
        // still opens, with what was loaded up to then.
        Application::showException(error);
    }
    // The values just set widen their boxes; a row laid out inside a row of a page not shown
    // would only learn of it when its page is shown, and the dialog would then grow. Every
    // layout is told now, so that the dialog takes the size of its largest page at once.
    for (QLayout *nested : tabPages->findChildren<QLayout *>())
        nested->invalidate();
    // The size must be final before the dialog is centred. On an available area of 1920 x 1080 at
    // 0,0 a dialog of 400 x 300 goes to 959 - 199 = 760 and 539 - 149 = 390.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Copies the settings in force into the widgets. The column lists are filled before the field
// names are set, since filling an empty editable box puts its first entry into the edit; in the
// other order the stored names would be overwritten by the first column.
void ConfigDialog::FormShow()
{
    // This copy also serves editedSettings as its base, so it is taken anew at each showing.
    m_editing = owner().settingsInForce();
    edServer->setText(m_editing.Server);
    edSendername->setText(m_editing.SenderName);
    edSenderaddress->setText(m_editing.SenderAddress);
    for (int i = 0; i < int(std::size(SecurityChoices)); ++i) {
        if (SecurityChoices[i] == m_editing.Security)
            cbSecurity->setCurrentIndex(i);
    }
    edUsername->setText(m_editing.Username);
    chkHtmlPart->setChecked(m_editing.HtmlPart);
    // The password is never shown: left empty, the one in force stays.
    edPassword->clear();

    cbDatasource->Refresh();
    cbDatasource->SelectByName(m_editing.Datasource);
    // May fail without a message; the stored names set below are shown either way.
    offerColumns(m_editing.Datasource);
    edWriteBack->setText(m_editing.WriteBackSql);

    cbFirstname->setEditText(m_editing.FieldFirstname);
    cbLastname->setEditText(m_editing.FieldLastname);
    cbEmail->setEditText(m_editing.FieldEmail);
    cbInfo->setEditText(m_editing.FieldInfo);
    cbAttachmentField->setEditText(m_editing.FieldAttachment);
    edAttachmentFolder->setText(m_editing.AttachmentFolder);
    edListUnsubscribe->setText(m_editing.ListUnsubscribe);
    TabDelivery->setOptions(m_editing.Delivery);
    TabBounces->setSettings(m_editing.Audience);
    TabDelivery->lstServers->setServers(m_editing.Servers);
    TabSigning->setSettings(m_editing.Dkim);
    // Measures the texts just set, so it has to follow them.
    fitValues();

    // Without a server there is nothing to send through, so the dialog opens at the field to fill
    // first.
    if (m_editing.Server.isEmpty())
        focusOnPage(tabEmail, edServer);
}

// Fills the column boxes with the column names of the data source. A CSV source is asked for its
// columns directly; any other is connected to and queried, and the names come from the result. If
// that fails, the boxes keep the lists they had, and names can still be typed.
void ConfigDialog::offerColumns(const QString &datasource)
{
    // Its own connection, closed again, so that the recipient query's stays as it is.
    bool opened = false;
    QStringList columns;
    try {
        if (CsvDatabase::IsCsvSource(datasource)) {
            columns = CsvDatabase::ColumnsOf(datasource);
            opened = true;
        } else {
            // Drops a connection left from before, so that the new source name is the one
            // connected to.
            m_columnsDatabase.Disconnect();
            m_columnsDatabase.SetDataSource(datasource);
            m_columnsDatabase.Connect();
            // The rows are not read here; the query is opened for its column names. Its table name
            // is fixed, so a source without a "mailing" table offers no columns.
            opened = OpenQuery(m_columnsQuery, QStringLiteral("select * from mailing"));
            if (opened)
                columns = m_columnsQuery.ColumnNames();
        }
    } catch (const Exception &) {
        // A source that cannot be reached is no error while configuring, so it is not reported.
        opened = false;
    }
    if (opened) {
        // clear also empties the edit text, which is why this runs only once the columns are known
        // and before FormShow sets the stored names.
        for (QComboBox *box : {cbFirstname, cbLastname, cbEmail, cbInfo}) {
            box->clear();
            box->addItems(columns);
        }
        // A personal attachment is optional: the empty entry comes first.
        cbAttachmentField->clear();
        cbAttachmentField->addItem(QString());
        cbAttachmentField->addItems(columns);
    }
    // Reached on success and after a caught failure alike, so no connection stays open behind the
    // dialog.
    m_columnsDatabase.Disconnect();
}

// Sets minimum widths from the current texts. The layout's fixed size constraint then makes the
// dialog as wide as its widest page needs.
void ConfigDialog::fitValues()
{
    for (QLineEdit *edit : {edServer, edSendername, edSenderaddress, edUsername, edAttachmentFolder, edListUnsubscribe})
        edit->setMinimumWidth(widthFitting(edit, edit->text()));
    for (QComboBox *box : {cbEmail, cbFirstname, cbLastname, cbInfo}) {
        QLineEdit *edit = box->lineEdit();
        // The box is wider than its edit by its button and frame.
        const int besideEdit = box->sizeHint().width() - edit->sizeHint().width();
        // The limit is applied again because the button's share comes on top: on a screen 1920
        // wide an edit already cut to 960 plus 30 beside it would be 990, and goes back to 960.
        // qMax guards against a box whose hint is narrower than its edit's.
        box->setMinimumWidth(qMin(widthFitting(edit, box->currentText()) + qMax(0, besideEdit), widestValue()));
    }
}

// Starts from the copy taken at showing, so settings without a widget in this dialog pass through
// unchanged. It reads widgets and therefore has to run in the dialog's thread. OK and the
// connection test both build on it, so the test tries what OK would save.
MailSettings ConfigDialog::editedSettings() const
{
    MailSettings edited = m_editing;
    edited.Server = edServer->text();
    // Cut, not refused: a name of 300 characters keeps its first 255.
    edited.SenderName = edSendername->text().left(MaxShortText);
    edited.SenderAddress = edSenderaddress->text().left(MaxShortText);
    edited.Datasource = cbDatasource->DataSource();
    edited.FieldFirstname = cbFirstname->currentText();
    edited.FieldLastname = cbLastname->currentText();
    edited.FieldEmail = cbEmail->currentText();
    edited.FieldInfo = cbInfo->currentText();
    // No selection gives index -1, which is read as entry 0, None, so the array is never read
    // before its start.
    edited.Security = SecurityChoices[qMax(0, cbSecurity->currentIndex())];
    edited.Username = edUsername->text();
    edited.WriteBackSql = edWriteBack->text().trimmed();
    edited.FieldAttachment = cbAttachmentField->currentText().trimmed();
    edited.AttachmentFolder = edAttachmentFolder->text().trimmed();
    edited.ListUnsubscribe = edListUnsubscribe->text().trimmed();
    edited.HtmlPart = chkHtmlPart->isChecked();
    edited.Delivery = TabDelivery->options();
    edited.Audience = TabBounces->settings();
    edited.Servers = TabDelivery->lstServers->servers();
    edited.Dkim = TabSigning->settings();
    return edited;
}

// The page comes first, because a control on a hidden page cannot show the focus.
void ConfigDialog::focusOnPage(QWidget *page, QWidget *control)
{
    tabPages->setCurrentWidget(page);
    control->setFocus(Qt::OtherFocusReason);
}

// Checks first, then saves, then files passwords, then closes. Each failed check returns with the
// page and control at fault in front and nothing saved. The passwords follow takeSettings, so none
// is stored for settings that could not be written.
void ConfigDialog::btnOkClick()
{
    // A missing server or data source is shown by the focus alone, without a message.
    if (edServer->text().isEmpty()) {
        focusOnPage(tabEmail, edServer);
        return;
    }
    if (cbDatasource->DataSource().isEmpty()) {
        focusOnPage(tabDatabase, cbDatasource);
        return;
    }

    // Taken once, so that what is checked below is exactly what is saved, and the password
    // accounts match it.
    const MailSettings edited = editedSettings();
    // An empty folder is allowed. A file of that name is refused like a missing folder, since
    // isDir is false for both.
    if (!edited.AttachmentFolder.isEmpty() && !QFileInfo(edited.AttachmentFolder).isDir()) {
        focusOnPage(tabMailing, edAttachmentFolder);
        MessageBox::showWarning(tr("Attachment folder not found: %1").arg(edited.AttachmentFolder));
        return;
    }
    // Called for its exception alone: the addresses are dropped, and sample values stand in for a
    // recipient's.
    try {
        // The form is checked with the placeholders as they will be: percent-encoded values.
        ListUnsubscribe::addresses(PlaceholderValues(QDateTime(), QStringLiteral("x"), QStringLiteral("x"))
                                       .expand(edited.ListUnsubscribe));
    } catch (const EMessageError &error) {
        focusOnPage(tabMailing, edListUnsubscribe);
        MessageBox::showWarning(error.message());
        return;
    }
    // An empty text means the signing page has nothing to object to.
    if (!TabSigning->problem().isEmpty()) {
        focusOnPage(TabSigning, TabSigning->edDkimKeyFile);
        MessageBox::showWarning(TabSigning->problem());
        return;
    }
    // A key that cannot be written raises "Unable to write to %s"; the dialog stays open.
    owner().takeSettings(edited);

    // A typed password goes to the secret store, never to the settings file.
    if (!edPassword->text().isEmpty() && !edited.Username.isEmpty()) {
        // The account is built from the user name and server as just saved, so a changed server
        // gets an entry of its own.
        const QString account = SmtpPasswords::AccountKey(edited.Username, edited.Server);
        // A false result does not stop OK: the user is told, and the password lasts for the
        // session.
        if (!owner().Passwords().SetPassword(account, edPassword->text()))
            MessageBox::showMessage(tr("No secret store answered: the password is kept for this session only."));
        // Wiped once handed over, so that it does not stay in the widget of a closed dialog.
        edPassword->clear();
    }
    // The mailbox has its own account, apart from the mail server's, and needs a user name to form
    // it.
    if (!TabBounces->typedPassword().isEmpty() && !edited.Audience.Mailbox.Username.isEmpty()) {
        if (!owner().Passwords().SetPassword(AudienceCommand::passwordAccount(edited.Audience.Mailbox), TabBounces->typedPassword()))
            MessageBox::showMessage(tr("No secret store answered: the mailbox password is kept for this session only."));
        TabBounces->clearPassword();
    }
    // Each server's password under its own account: its user (or the main one) at its host.
    for (const auto &[server, password] : TabDelivery->lstServers->typedPasswords()) {
        // A row without a user name logs in as the main user: with "anna" on the e-mail page, its
        // password is filed under "anna" at the row's own server.
        const QString user = server.Username.isEmpty() ? edited.Username : server.Username;
        // Without a user name on the row or the e-mail page there is no account to file the
        // password under.
        if (user.isEmpty())
            continue;
        if (!owner().Passwords().SetPassword(SmtpPasswords::AccountKey(user, server.Server), password))
            MessageBox::showMessage(tr("No secret store answered: the password is kept for this session only."));
    }
    TabDelivery->lstServers->setServers(edited.Servers);

    accept();
}

void ConfigDialog::btnAttachmentFolderClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Attachment folder"), edAttachmentFolder->text());
    // A cancelled folder dialog returns an empty string, and the folder entered before stays.
    if (!folder.isEmpty())
        edAttachmentFolder->setText(folder);
}

// Goes through the overridden reject, so during a connection test this button stops the test
// instead of closing the dialog.
void ConfigDialog::btnCancelClick()
{
    reject();
}

// Returns true when the key is dealt with; keyPressEvent then keeps it from QDialog, which would
// otherwise handle Escape a second time.
bool ConfigDialog::FormKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    btnCancelClick();
    return true;
}

void ConfigDialog::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyPress(event))
        QDialog::keyPressEvent(event);
}

bool ConfigDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // click does nothing while OK is disabled, so Enter cannot save during a connection
            // test. The event is consumed even then.
            btnOk->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ConfigDialog::btnOdbcAdminClick()
{
    // The result is not looked at: a failure to start passes silently.
    StartProgram(OdbcAdministratorCommand(), ShowCommand::Normal);
}

// Tries the edited settings against the server and reports the outcome. The widgets are read
// before the thread starts, since they belong to the dialog's thread. The work captures local
// variables by reference and the report is read right after the call, so both rely on
// runInThreadOfItsOwn returning only when the work has ended.
void ConfigDialog::btnTestConnectionClick()
{
    // Events are handled during the test, so this could be entered again; reject reads the same
    // flag to tell a stop from a close.
    if (m_testing)
        return;
    m_testing = true;
    // The dialog answers meanwhile; neither a second test nor Ok may start under way.
    DisabledWhileBusy oneAtATime(btnTestConnection);
    DisabledWhileBusy noOkMeanwhile(btnOk);
    // Declared last and so run first: the flag is down before the two buttons are enabled again,
    // whichever way the function is left.
    const auto done = qScopeGuard([this] { m_testing = false; });
    {
        QMutexLocker lock(&m_testMutex);
        // Clears the mark of an earlier stopped test, which would otherwise end this one before it
        // connects.
        m_testCanceled = false;
    }

    const MailSettings edited = editedSettings();
    ConfigurationOwner &settingsOwner = owner();
    const quint16 defaultPort = settingsOwner.smtpDefaultPort();
    const int timeOut = settingsOwner.smtpTimeOut();
    // Copied here because the password is asked for in the tester's thread, where the widget must
    // not be touched.
    const QString typed = edPassword->text();

    QString report;
    bool failed = false;
    {
        // Its block ends before the report is shown, so the message box does not appear under a
        // busy cursor.
        HourGlass busy;
        // The client lives and waits in the tester's thread; only the password from the store
        // (which may ask the user) is fetched in the dialog's thread.
        runInThreadOfItsOwn(
            QStringLiteral("connection test"),
            [&] {
                SmtpClient probe;
                probe.SetServer(edited.Server);
                probe.SetDefaultPort(defaultPort);
                probe.SetTimeOut(timeOut);
                probe.SetSecurity(edited.Security);
                probe.SetUsername(edited.Username);
                // A password typed but not yet saved wins over the stored one, so that it can be
                // tried before OK.
                probe.OnPassword = [this, &settingsOwner, &typed](const QString &account) -> std::optional<QString> {
                    if (!typed.isEmpty())
                        return typed;
                    // Waits for the answer from the dialog's thread, so the references captured
                    // stay valid during the lookup.
                    return callInThread<std::optional<QString>>(
                        this, [&settingsOwner, &account] { return settingsOwner.Passwords().Password(account); });
                };
                {
                    // Looking at the flag and registering the client happen under one lock. A stop
                    // that comes earlier is seen here; one that comes later finds the client. With
                    // two separate locks a stop in between would be lost.
                    QMutexLocker lock(&m_testMutex);
                    if (m_testCanceled)
                        return;
                    m_testClient = &probe;
                }
                // Declared after probe and therefore run before it is destroyed, so m_testClient
                // does not outlive the client it points to.
                const auto unregister = qScopeGuard([this] {
                    QMutexLocker lock(&m_testMutex);
                    m_testClient = nullptr;
                });
                QString outcome;
                try {
                    probe.TestConnection();
                    // An empty user name means no login, so success then says only that the server
                    // could be reached.
                    outcome = probe.Username().isEmpty()
                        ? tr("The server accepts connections; no login was tried.")
                        : tr("Logged in as %1 (AUTH %2). No mail was sent.").arg(probe.Username(), probe.AuthMechanism());
                } catch (const Exception &error) {
                    // The report is still put together below: a greeting or capabilities received
                    // before the failure help to find its cause.
                    failed = true;
                    outcome = tr("Failed: ") + ConnectionFailure::describe(error.message(), peerOf(probe));
                }
                const QString greeting = probe.GreetingLines().isEmpty()
                    ? tr("none received")
                    : probe.GreetingLines().join(QLatin1Char(' '));
                QStringList lines;
                lines << tr("Server: %1").arg(probe.Server()) << tr("Greeting: %1").arg(greeting)
                      << tr("Capabilities: %1").arg(capabilityText(probe.Capabilities()))
                      << tr("Connection: %1").arg(probe.Encrypted() ? tr("encrypted (TLS)") : tr("not encrypted"))
                      << tr("Outcome: %1").arg(outcome);
                report = lines.join(QLatin1Char('\n'));
            },
            {}, [this] { cancelConnectionTest(); });
    }
    {
        // A test the user stopped has nothing to report.
        QMutexLocker lock(&m_testMutex);
        // Read under the lock, as the flag may be set from another thread. Leaving here still runs
        // the guards above.
        if (m_testCanceled)
            return;
    }
    if (failed)
        MessageBox::showWarning(report);
    else
        MessageBox::showMessage(report);
}

// Sets the flag in any case and also tells the client if one is registered. Before registration
// the flag alone is enough, since the tester looks at it first.
void ConfigDialog::cancelConnectionTest()
{
    QMutexLocker lock(&m_testMutex);
    m_testCanceled = true;
    // Queued to the client's thread, where its wait runs the events: the wait ends at once.
    if (m_testClient) {
        // A copy for the queued call, which runs later, when m_testClient may already be null. The
        // lock held here keeps the client alive while the call is posted, and Qt drops calls still
        // pending for an object that is destroyed.
        SmtpClient *client = m_testClient;
        QMetaObject::invokeMethod(client, [client] { client->Cancel(); }, Qt::QueuedConnection);
    }
}

void ConfigDialog::reject()
{
    // While a connection test runs, Escape, Cancel and the window's close button stop the test
    // and keep the dialog with its edits; once more closes it.
    if (m_testing) {
        // m_testing stays set until the test function ends, so a further try to close in that span
        // asks for the stop again.
        cancelConnectionTest();
        return;
    }
    QDialog::reject();
}

ConfigDialog::~ConfigDialog() = default;
