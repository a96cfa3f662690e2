#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TDSComboBox;

// The configuration dialog: mail server, sender, data source and the four column names.
// Shows the values in force each time it opens; "Ok" applies them to the main window
// and writes them to the settings file.
class TfrmConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmConfig(QWidget *parent = nullptr);
    ~TfrmConfig() override;

    QPushButton *btnOk;
    QPushButton *btnCancel;
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    QLineEdit *edServer;
    QLineEdit *edSendername;
    QLineEdit *edSenderaddress;
    QComboBox *cbSecurity;
    QLineEdit *edUsername;
    QLineEdit *edPassword;
    QPushButton *btnTestConnection;
    QWidget *TabSheet2;
    TDSComboBox *cbDatasource;
    QPushButton *btnOdbcAdmin;
    QWidget *TabSheet3;
    QComboBox *cbEmail;
    QComboBox *cbFirstname;
    QComboBox *cbLastname;
    QComboBox *cbInfo;

    // Sets the caption.
    void FormCreate();
    // Copies the values in force into the controls and offers the columns of "mailing".
    void FormShow();
    // Checks the server and data source, applies, writes the eight keys and closes with OK.
    void btnOkClick();
    // Closes with Cancel; nothing is applied.
    void btnCancelClick();
    // Escape closes like Cancel; true when the key was taken.
    bool FormKeyPress(QKeyEvent *event);
    // Starts the ODBC administrator without waiting; a failure passes silently.
    void btnOdbcAdminClick();
    // Connects and logs in with the values as edited, sends no mail, and shows the server's
    // greeting, its capabilities and the outcome.
    void btnTestConnectionClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    // Brings the page holding control to the front, then gives it the focus.
    void focusOnPage(QWidget *page, QWidget *control);
};

extern TfrmConfig *frmConfig;
