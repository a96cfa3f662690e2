/*
 * Edits the mail, database and column name settings in a dialog with three pages. The values in
 * force live in frmMain and its msSMTP; each new showing loads them into the controls through
 * FormShow, so frmMain must exist by then. Ok checks the required fields, copies the controls
 * back, writes the settings file and passes a typed password to the secret store before closing.
 * Cancel closes without copying anything back. The connection test works on an SMTP object of its
 * own with the values as typed, so they can be tried before they are saved.
 */
#include "TfrmConfig.h"

#include "StartProgram.h"
#include "app/SettingsFile.h"
#include "app/TfrmMain.h"
#include "platform/Application.h"
#include "platform/HourGlass.h"
#include "platform/MessageBox.h"
#include "platform/odbc/OpenQuery.h"
#include "platform/odbc/TDSComboBox.h"
#include "smtp/TSmtpPasswords.h"
#include "smtp/TmsSMTP.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmConfig *frmConfig = nullptr;

namespace {

// Limit for sender name and address, counted in QChar units: of a name with 300 the last 45 are
// cut off.
constexpr int MaxShortText = 255;

// Returns the pointer it was given, with its own type, so that a control can be created, named and
// assigned in one expression.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

QComboBox *columnBox(QWidget *parent, const char *name)
{
    auto *box = named(new QComboBox(parent), name);
    // Editable, so that a column name can be entered even when the database could not be queried
    // and the list is empty.
    box->setEditable(true);
    // Typed text stays in the edit field and does not become an entry of the list, which is meant
    // to hold the columns of the table.
    box->setInsertPolicy(QComboBox::NoInsert);
    return box;
}

// Runs a handler at a Qt boundary: an exception is shown as the default handler shows it.
template <typename F>
auto guarded(F handler)
{
    // The handler is captured by value because the returned closure lives on in the signal
    // connection. Only exceptions derived from std::exception are caught; they must not travel
    // through Qt's signal code, which does not support that.
    return [handler] {
        try {
            handler();
        } catch (const std::exception &error) {
            Application::showException(error);
        }
    };
}

// The entries of cbSecurity, in the order of SmtpSecurity.
const SmtpSecurity SecurityChoices[] = {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls};

// Joins the keywords with commas and puts the parameters of each behind it: SIZE with the
// parameter 1000 and STARTTLS without any become "SIZE 1000, STARTTLS".
QString capabilityText(const TSmtpCapabilities &caps)
{
    QStringList items;
    for (const QString &keyword : caps.Keywords()) {
        const QStringList params = caps.Parameters(keyword);
        items << (params.isEmpty() ? keyword : keyword + QLatin1Char(' ') + params.join(QLatin1Char(' ')));
    }
    return items.isEmpty() ? QStringLiteral("none announced") : items.join(QStringLiteral(", "));
}

} // namespace

// Only builds the controls and the title; the values are filled in when the dialog is shown.
TfrmConfig::TfrmConfig(QWidget *parent) : QDialog(parent)
{
    frmConfig = this;
    setObjectName(QStringLiteral("frmConfig"));
    createControls();
    FormCreate();
}

void TfrmConfig::createControls()
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setMinimumWidth(340);

    PageControl1 = named(new QTabWidget(this), "PageControl1");

    TabSheet1 = named(new QWidget, "TabSheet1");
    auto *mail = new QFormLayout(TabSheet1);
    edServer = named(new QLineEdit(TabSheet1), "edServer");
    edServer->setToolTip(QStringLiteral("Address of your Mail-Server"));
    edSendername = named(new QLineEdit(TabSheet1), "edSendername");
    edSendername->setToolTip(QStringLiteral("Your name"));
    edSenderaddress = named(new QLineEdit(TabSheet1), "edSenderaddress");
    edSenderaddress->setToolTip(QStringLiteral("Your email address"));
    cbSecurity = named(new QComboBox(TabSheet1), "cbSecurity");
    // The entries must keep the order of SecurityChoices, because the index is translated through
    // that array in both directions: index 1 is STARTTLS here and SmtpSecurity::StartTls there.
    cbSecurity->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    cbSecurity->setToolTip(QStringLiteral("How the connection to the Mail-Server is encrypted"));
    edUsername = named(new QLineEdit(TabSheet1), "edUsername");
    edUsername->setToolTip(QStringLiteral("Login name at the Mail-Server; empty: no login"));
    edPassword = named(new QLineEdit(TabSheet1), "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    // FormShow leaves the field empty even if a password is stored; the placeholder tells the user
    // that leaving it so changes nothing.
    edPassword->setPlaceholderText(QStringLiteral("unchanged"));
    edPassword->setToolTip(QStringLiteral("Kept in the desktop's secret store, never in the settings file"));
    btnTestConnection = named(new QPushButton(QStringLiteral("Test connection"), TabSheet1), "btnTestConnection");
    btnTestConnection->setToolTip(QStringLiteral("Connect and log in without sending a mail"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press this
    // one while it has the focus. Enter is kept for Ok.
    btnTestConnection->setAutoDefault(false);
    mail->addRow(QStringLiteral("Internet Mail-Server:"), edServer);
    mail->addRow(QStringLiteral("Sender name:"), edSendername);
    mail->addRow(QStringLiteral("Sender address:"), edSenderaddress);
    mail->addRow(QStringLiteral("Security:"), cbSecurity);
    mail->addRow(QStringLiteral("User name:"), edUsername);
    mail->addRow(QStringLiteral("Password:"), edPassword);
    auto *testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(btnTestConnection);
    mail->addRow(testRow);
    PageControl1->addTab(TabSheet1, QStringLiteral("EMail"));

    TabSheet2 = named(new QWidget, "TabSheet2");
    auto *database = new QFormLayout(TabSheet2);
    cbDatasource = named(new TDSComboBox(TabSheet2), "cbDatasource");
    cbDatasource->setToolTip(QStringLiteral("Select Datasource"));
    btnOdbcAdmin = named(new QPushButton(QStringLiteral("&ODBC-Administrator"), TabSheet2), "btnOdbcAdmin");
    btnOdbcAdmin->setToolTip(QStringLiteral("Start ODBC-Administrator"));
    // The second argument is the fallback for desktops whose icon theme lacks the named icon.
    btnOdbcAdmin->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system"),
                                           style()->standardIcon(QStyle::SP_DriveNetIcon)));
    btnOdbcAdmin->setAutoDefault(false);
    auto *adminRow = new QHBoxLayout;
    adminRow->addStretch(1);
    adminRow->addWidget(btnOdbcAdmin);
    database->addRow(QStringLiteral("Datasource:"), cbDatasource);
    database->addRow(adminRow);
    PageControl1->addTab(TabSheet2, QStringLiteral("Database"));

    TabSheet3 = named(new QWidget, "TabSheet3");
    auto *fields = new QFormLayout(TabSheet3);
    cbEmail = columnBox(TabSheet3, "cbEmail");
    cbFirstname = columnBox(TabSheet3, "cbFirstname");
    cbLastname = columnBox(TabSheet3, "cbLastname");
    cbInfo = columnBox(TabSheet3, "cbInfo");
    fields->addRow(QStringLiteral("EMail:"), cbEmail);
    fields->addRow(QStringLiteral("Firstname:"), cbFirstname);
    fields->addRow(QStringLiteral("Lastname:"), cbLastname);
    fields->addRow(QStringLiteral("Info:"), cbInfo);
    PageControl1->addTab(TabSheet3, QStringLiteral("Fieldnames"));
    PageControl1->setCurrentWidget(TabSheet1);

    btnOk = named(new QPushButton(QStringLiteral("Ok"), this), "btnOk");
    btnOk->setDefault(true);
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // A dialog border: the window keeps the size its controls need.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each call links one pair, and the second control of a pair is the first of the next. A field
    // added in between needs both neighbouring calls changed.
    setTabOrder(edServer, edSendername);
    setTabOrder(edSendername, edSenderaddress);
    setTabOrder(edSenderaddress, cbSecurity);
    setTabOrder(cbSecurity, edUsername);
    setTabOrder(edUsername, edPassword);
    setTabOrder(edPassword, btnTestConnection);
    setTabOrder(cbEmail, cbFirstname);
    setTabOrder(cbFirstname, cbLastname);
    setTabOrder(cbLastname, cbInfo);

    // Enter in a column box presses "Ok" with the text as typed (the box itself would
    // replace it by a list entry that differs only in case).
    for (QComboBox *box : {cbEmail, cbFirstname, cbLastname, cbInfo})
        box->lineEdit()->installEventFilter(this);

    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));
    connect(btnOdbcAdmin, &QPushButton::clicked, this, guarded([this] { btnOdbcAdminClick(); }));
    connect(btnTestConnection, &QPushButton::clicked, this, guarded([this] { btnTestConnectionClick(); }));
}

void TfrmConfig::FormCreate()
{
    // The display name is read once, here, so it has to be set before the dialog is created.
    setWindowTitle(QApplication::applicationDisplayName() + QStringLiteral(" Configuration"));
}

void TfrmConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return; // the window system re-showing it is not a new showing
    // The size must be final before the position is worked out from it. On an available area of
    // 1920 by 1040 the centre is (959, 519); a dialog of 340 by 300 has its own centre at (169,
    // 149) and moves to (790, 370).
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // This runs inside Qt's event delivery, where guarded is not in play, so exceptions are caught
    // here for the same reason.
    try {
        FormShow();
    } catch (const std::exception &error) {
        Application::showException(error);
    }
}

// Loads the controls from the main window on each new showing, which also discards edits left over
// from a cancelled one.
void TfrmConfig::FormShow()
{
    TfrmMain &main = *frmMain;
    edServer->setText(main.smtpServer());
    edSendername->setText(main.senderName());
    edSenderaddress->setText(main.senderAddress());
    for (int i = 0; i < int(std::size(SecurityChoices)); ++i) {
        // Finds the index for the current mode by searching the array, the reverse of the lookup
        // in btnOkClick.
        if (SecurityChoices[i] == main.msSMTP->Security())
            cbSecurity->setCurrentIndex(i);
    }
    edUsername->setText(main.msSMTP->Username());
    // The password is never shown: left empty, the one in force stays.
    edPassword->clear();

    // Refreshed before selecting, so that the choice is made among the current data sources.
    cbDatasource->Refresh();
    cbDatasource->SelectByName(main.datasource());

    // The columns of "mailing" in the data source in force; any failure keeps the lists.
    bool opened = false;
    // The query runs on the main window's own qryResult and replaces the result held there. The
    // recipients already read into EmailListe are not touched. Only database errors are swallowed;
    // others reach the handler in showEvent.
    try {
        main.connectDatabase();
        opened = OpenQuery(main.qryResult, QStringLiteral("select * from mailing"));
    } catch (const EODBCError &) {
        opened = false;
    }
    if (opened) {
        const QStringList columns = main.qryResult.ColumnNames();
        // All four boxes offer the same columns, since any column may serve for any of the fields.
        for (QComboBox *box : {cbFirstname, cbLastname, cbEmail, cbInfo}) {
            box->clear();
            box->addItems(columns);
        }
    }

    // Must follow the refilling: clear() empties the edit field and addItems selects the first
    // column. A configured name that is not in the list is shown all the same.
    cbFirstname->setEditText(main.FieldFirstname);
    cbLastname->setEditText(main.FieldLastname);
    cbEmail->setEditText(main.FieldEmail);
    cbInfo->setEditText(main.FieldInfo);

    if (main.smtpServer().isEmpty())
        focusOnPage(TabSheet1, edServer);
}

void TfrmConfig::focusOnPage(QWidget *page, QWidget *control)
{
    // The page comes to the front first, as a control on a hidden page cannot take the focus.
    PageControl1->setCurrentWidget(page);
    control->setFocus(Qt::OtherFocusReason);
}

// Server and data source are required. If one is empty, the focus moves to it and the dialog stays
// open; nothing is copied before both checks have passed.
void TfrmConfig::btnOkClick()
{
    if (edServer->text().isEmpty()) {
        focusOnPage(TabSheet1, edServer);
        return;
    }
    if (cbDatasource->DataSource().isEmpty()) {
        focusOnPage(TabSheet2, cbDatasource);
        return;
    }

    TfrmMain &main = *frmMain;
    main.setSmtpServer(edServer->text());
    main.setSenderName(edSendername->text().left(MaxShortText));
    main.setSenderAddress(edSenderaddress->text().left(MaxShortText));
    // The list already shown stays; the next query connects to the new data source.
    main.HdbcDatabase.Disconnect();
    main.setDatasource(cbDatasource->DataSource());
    // connectDatabase() sets the data source only while there is no connection, so the Disconnect
    // above is needed for a new name to take effect.
    main.HdbcDatabase.SetDataSource(main.datasource());
    main.FieldFirstname = cbFirstname->currentText();
    main.FieldLastname = cbLastname->currentText();
    main.FieldEmail = cbEmail->currentText();
    main.FieldInfo = cbInfo->currentText();
    // currentIndex() is -1 when nothing is selected; qMax turns that into 0, the entry None, and
    // keeps the array access in range.
    main.msSMTP->SetSecurity(SecurityChoices[qMax(0, cbSecurity->currentIndex())]);
    main.msSMTP->SetUsername(edUsername->text());

    // Filled from the main window and not from the controls, so the file receives the values in
    // force, such as names already cut to MaxShortText. If writing raises, the exception leaves
    // through guarded, and the password step and accept() are skipped.
    MailSettings written;
    written.Server = main.smtpServer();
    written.SenderName = main.senderName();
    written.SenderAddress = main.senderAddress();
    written.Datasource = main.datasource();
    written.FieldFirstname = main.FieldFirstname;
    written.FieldLastname = main.FieldLastname;
    written.FieldEmail = main.FieldEmail;
    written.FieldInfo = main.FieldInfo;
    written.Security = main.msSMTP->Security();
    written.Username = main.msSMTP->Username();
    // A key that cannot be written raises "Unable to write to %s"; the dialog stays open.
    SettingsFile(main.settingsPath()).writeSettings(written);

    // A typed password goes to the secret store, never to the settings file.
    if (!edPassword->text().isEmpty() && !written.Username.isEmpty()) {
        // The key is made from user name and server together, so a password belongs to that pair.
        // Without a user name there is no login, and a typed password is not stored.
        const QString account = TSmtpPasswords::AccountKey(written.Username, written.Server);
        if (!main.Passwords().SetPassword(account, edPassword->text()))
            MessageBox::showMessage(QStringLiteral("No secret store answered: the password is kept for this session only."));
        // The dialog object lives on after closing, so the typed password is removed from the
        // control.
        edPassword->clear();
    }

    accept();
}

void TfrmConfig::btnCancelClick()
{
    reject();
}

// Returns true when the key was used up here. keyPressEvent passes the others to QDialog, which
// lets Enter press the default button.
bool TfrmConfig::FormKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    btnCancelClick();
    return true;
}

void TfrmConfig::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyPress(event))
        QDialog::keyPressEvent(event);
}

bool TfrmConfig::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // click() takes the same path as the mouse, through guarded to btnOkClick. Returning
            // true afterwards keeps the key from the edit field and so from the box's own Enter
            // handling.
            btnOk->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmConfig::btnOdbcAdminClick()
{
    // The result is not looked at: a failure to start passes silently.
    StartProgram(OdbcAdministratorCommand(), ShowCommand::Normal);
}

// Connects with the values as typed and reports what the server answered. Neither msSMTP nor the
// settings file is changed.
void TfrmConfig::btnTestConnectionClick()
{
    TfrmMain &main = *frmMain;
    TmsSMTP probe;
    probe.SetServer(edServer->text());
    // Port and time limit have no control in this dialog, so they come from the main window's SMTP
    // object.
    probe.SetDefaultPort(main.msSMTP->DefaultPort());
    probe.SetTimeOut(main.msSMTP->TimeOut());
    probe.SetSecurity(SecurityChoices[qMax(0, cbSecurity->currentIndex())]);
    probe.SetUsername(edUsername->text());
    const QString typed = edPassword->text();
    // A typed password takes precedence; with the field empty, the one kept for the account is
    // used, as the placeholder "unchanged" suggests.
    probe.OnPassword = [&main, typed](const QString &account) -> std::optional<QString> {
        if (!typed.isEmpty())
            return typed;
        return main.Passwords().Password(account);
    };

    QString outcome;
    {
        // The inner block ends before the report is shown, so the hourglass is gone by the time
        // the message box waits for the user.
        HourGlass busy;
        try {
            probe.TestConnection();
            outcome = probe.Username().isEmpty()
                ? QStringLiteral("The server accepts connections; no login was tried.")
                : QStringLiteral("Logged in as %1 (AUTH %2). No mail was sent.").arg(probe.Username(), probe.AuthMechanism());
        } catch (const Exception &error) {
            // A failure becomes the outcome line of the report instead of leaving the method, so
            // whatever the server sent before it is still shown.
            outcome = QStringLiteral("Failed: ") + error.message();
        }
    }
    // Read after the attempt, whether it worked or not; an empty list means that no greeting
    // arrived.
    const QString greeting = probe.GreetingLines().isEmpty() ? QStringLiteral("none received")
                                                             : probe.GreetingLines().join(QLatin1Char(' '));
    QStringList report;
    report << QStringLiteral("Server: %1").arg(probe.Server()) << QStringLiteral("Greeting: %1").arg(greeting)
           << QStringLiteral("Capabilities: %1").arg(capabilityText(probe.Capabilities()))
           << QStringLiteral("Connection: %1")
                  .arg(probe.Encrypted() ? QStringLiteral("encrypted (TLS)") : QStringLiteral("not encrypted"))
           << QStringLiteral("Outcome: %1").arg(outcome);
    MessageBox::showMessage(report.join(QLatin1Char('\n')));
}

TfrmConfig::~TfrmConfig()
{
    // Cleared only if it still points here, so that destroying an older dialog does not hide a
    // newer one.
    if (frmConfig == this)
        frmConfig = nullptr;
}
