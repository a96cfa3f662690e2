#pragma once

#include "core/settings/Settings.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include <QDialog>
#include <QMutex>

class QCheckBox;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class DataSourceBox;
class BouncesPage;
class DeliveryPage;
class SigningPage;
class ConfigurationOwner;
class SmtpClient;

// The configuration dialog: mail server, sender, data source, the four column names, and the
// personal attachments and List-Unsubscribe of the "Mailing" page.
// Each showing edits a copy of its owner's settings in force; "Ok" hands the edited copy
// back (the owner applies and writes it), Cancel drops it.
class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(QWidget *parent = nullptr);
    ~ConfigDialog() override;

    // Whose settings the dialog edits; without one, the main window's.
    void setOwner(ConfigurationOwner *owner) { m_owner = owner; }
    // The copy as the controls show it, sender cut to 255 characters.
    MailSettings editedSettings() const;

    QPushButton *btnOk;
    QPushButton *btnCancel;
    QTabWidget *tabPages;
    QWidget *tabEmail;
    QLineEdit *edServer;
    QLineEdit *edSendername;
    QLineEdit *edSenderaddress;
    QComboBox *cbSecurity;
    QLineEdit *edUsername;
    QLineEdit *edPassword;
    QPushButton *btnTestConnection;
    QCheckBox *chkHtmlPart;
    QWidget *tabDatabase;
    DataSourceBox *cbDatasource;
    QPushButton *btnOdbcAdmin;
    QLineEdit *edWriteBack;
    QWidget *tabFields;
    QComboBox *cbEmail;
    QComboBox *cbFirstname;
    QComboBox *cbLastname;
    QComboBox *cbInfo;
    QWidget *tabMailing;
    QComboBox *cbAttachmentField;
    QLineEdit *edAttachmentFolder;
    QPushButton *btnAttachmentFolder;
    QLineEdit *edListUnsubscribe;
    DeliveryPage *TabDelivery;
    BouncesPage *TabBounces;
    SigningPage *TabSigning;

    // Sets the caption.
    void FormCreate();
    // Copies the values in force into the controls and offers the columns of "mailing".
    void FormShow();
    // Checks the server, the data source, the attachment folder and the List-Unsubscribe
    // addresses, hands the edited copy to the owner and closes with OK.
    void btnOkClick();
    // Closes with Cancel; nothing is applied.
    void btnCancelClick();
    // Chooses the folder of the personal attachments.
    void btnAttachmentFolderClick();
    // Escape closes like Cancel; true when the key was taken.
    bool FormKeyPress(QKeyEvent *event);
    // Starts the ODBC administrator without waiting; a failure passes silently.
    void btnOdbcAdminClick();
    // Connects and logs in with the values as edited, sends no mail, and shows the server's
    // greeting, its capabilities and the outcome (a failure in words, with a warning icon).
    // The test runs in a thread of its own; the button and Ok are disabled meanwhile.
    void btnTestConnectionClick();
    // While a connection test runs: stops it (no outcome is shown) and keeps the dialog open.
    // Otherwise closes with Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConfigurationOwner &owner() const;
    void createControls();
    // Offers the columns of "mailing" in the data source; any failure keeps the lists.
    void offerColumns(const QString &datasource);
    // Widens the value boxes so that the values shown fit.
    void fitValues();
    // Brings the page holding control to the front, then gives it the focus.
    void focusOnPage(QWidget *page, QWidget *control);

    // Ends the connection test under way; it then shows no outcome.
    void cancelConnectionTest();

    ConfigurationOwner *m_owner = nullptr;
    // True while btnTestConnectionClick waits for its test.
    bool m_testing = false;
    // Guards the client of the test under way, which lives in the tester's thread.
    QMutex m_testMutex;
    SmtpClient *m_testClient = nullptr;
    bool m_testCanceled = false;
    // The copy this showing edits.
    MailSettings m_editing;
    // The dialog's own connection and statement for the column names.
    OdbcConnection m_columnsDatabase;
    OdbcStatement m_columnsQuery{m_columnsDatabase};
};
