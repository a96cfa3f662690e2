#pragma once

#include "app/MailingRun.h"
#include "app/Settings.h"
#include "app/TEmailListe.h"
#include "config/ConfigurationOwner.h"
#include "platform/FormPlacement.h"
#include "platform/odbc/THdbc.h"
#include "platform/odbc/THstmt.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QStringList>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

class FileNameBox;
class RecipientListModel;
class RecipientTableModel;
class MailingJournal;
class SendJournal;
class QKeyEvent;
class TmsMessage;
class TmsSMTP;
class TPasswordStore;
class TSmtpPasswords;

// The workbench: recipient query on the left, subject, mail text and attachment on the
// right, the tool bar that starts the mailing run and opens the other windows.
class TfrmMain : public QMainWindow, public ConfigurationOwner
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Controls (each also carries its name as objectName).
    QToolBar *ToolBar;
    QToolButton *btnSend;
    QToolButton *btnPreview;
    QToolButton *btnEdit;
    QToolButton *btnLog;
    // After a run with errors: the failure report and a run over the failed recipients.
    QToolButton *btnFailures;
    QMenu *pmFailures;
    QAction *ExportFailures1;
    QAction *RetryFailures1;
    // Bounces and replies: process the mailbox (the button itself), the suppression list, a mailing's report.
    QToolButton *btnAudience;
    QMenu *pmAudience;
    QAction *ProcessMailbox1;
    QAction *SuppressionList1;
    QAction *MailingReport1;
    QToolButton *btnConfig;
    QToolButton *btnHelp;
    // The tool bar's pop-up menu: whether its buttons show text beside their icons.
    QMenu *pmToolBar;
    QAction *ToolbarText1;
    QGroupBox *gbDatabase;
    QLabel *lblSql;
    QComboBox *cbSql;
    QLabel *lblResult;
    // How many recipients the list holds ("12 recipients"); empty until a query ran.
    QLabel *lblCount;
    QListView *lbxResult;
    QMenu *PopupMenu1;
    QAction *Delete1;
    QGroupBox *gbMail;
    QLabel *lblSubject;
    QComboBox *cbSubject;
    QLabel *lblTextname;
    FileNameBox *edTextname;
    QTextEdit *memMail;
    QFrame *paImage;
    QLabel *Image1;
    QLabel *lblAttachment;
    FileNameBox *edAttachmentName;
    QStatusBar *StatusBar;
    QMenu *pmText;
    QAction *Save1;
    QAction *Clear1;

    // The four column names of the recipient query (set by applySettings).
    QString FieldFirstname;
    QString FieldLastname;
    QString FieldEmail;
    QString FieldInfo;
    // Personal attachments and List-Unsubscribe of the runs (set by applySettings).
    QString FieldAttachment;
    QString AttachmentFolder;
    // The largest personal attachment, in megabytes ("AttachmentMaxMB").
    int FAttachmentMaxMB = MailSettings::DefaultAttachmentMaxMB;
    QString ListUnsubscribe;
    // A formatted mail text goes out with an HTML part (set by applySettings).
    bool FHtmlPart = true;
    // The mail text in the view came from an RTF file (cleared when the editor hands back plain text).
    bool FMailTextIsRtf = false;

    // The mail message of every run: the sender comes from the settings file.
    TmsMessage *msMessage;

    // The SMTP client that delivers msMessage.
    TmsSMTP *msSMTP;
    // The mail-server passwords of this session (secret store, else memory and a prompt).
    TSmtpPasswords &Passwords() override { return *FPasswords; }
    // Replaces where passwords are kept between runs (tests: never the desktop's keyring).
    void SetPasswordStore(std::unique_ptr<TPasswordStore> store);

    // Mail server as read from the settings file ("host" or "host:port").
    QString smtpServer() const;
    void setSmtpServer(const QString &server);
    QString senderName() const;
    void setSenderName(const QString &name);
    QString senderAddress() const;
    void setSenderAddress(const QString &address);
    QString datasource() const { return m_datasource; }
    void setDatasource(const QString &name) { m_datasource = name; }

    // The settings file in use.
    static QString settingsPath();

    // The mail and database settings in force, as one value.
    MailSettings settingsInForce() const override;
    // Puts settings in force: SMTP client, message and connection (SettingsApplier), the
    // data source and the column names.
    void applySettings(const MailSettings &settings);
    // The configuration dialog's "Ok": applies the edited value, then writes it.
    void takeSettings(const MailSettings &edited) override;
    quint16 smtpDefaultPort() const override;
    int smtpTimeOut() const override;

    // Start-up and shut-down.
    void FormCreate();
    // A first start (both histories empty, the demo data source registered) begins with the
    // demo statement run, a demo subject and the demo letter; otherwise nothing happens.
    void offerDemoMailing();
    // The tool bar's buttons with text beside their icons, or icons alone.
    void setToolBarText(bool on);
    bool toolBarText() const { return FToolBarText; }
    // True when the user confirms that the program may end.
    bool FormCloseQuery();
    // Ends the program without asking (the session ends, a termination signal came), keeping
    // placement and settings as a confirmed close does; does nothing while a run works.
    void closeWithoutAsking();
    void FormDestroy();

    // Tool bar.
    void btnSendClick();
    // Opens the preview of the selected recipient (or the first) over the window.
    void btnPreviewClick();
    // The position in EmailListe of the recipient of lbxResult's current line; 0 without one.
    int selectedRecipientIndex() const;
    void btnEditClick();
    void btnLogClick();
    void btnConfigClick();
    void btnHelpClick();
    // The failed and uncertain recipients of the last run as CSV, to a file the user names.
    void ExportFailures1Click();
    // Runs the last run's mailing again for its refused and failed recipients only.
    void RetryFailures1Click();
    // Reads the bounce mailbox into the suppression list and the journal.
    void ProcessMailbox1Click();
    void SuppressionList1Click();
    void MailingReport1Click();

    // Recipient query (handlers in TfrmMainRecipients.cpp).
    void cbSqlClick();
    // Returns true when the key was consumed.
    bool cbSqlKeyPress(QKeyEvent *event);
    void lbxResultKeyUp(QKeyEvent *event);
    void PopupMenu1Popup();
    void Delete1Click();

    // The SQL history: the sorted drop-down list of cbSql.
    void loadSqlHistory();
    void saveSqlHistory();
    // Inserts a statement into the drop-down list of cbSql at its alphabetical place.
    void insertSqlHistoryEntry(const QString &statement);
    // Adds a statement that ran to the history, spelled as typed. An entry that differs
    // from it only in case gives way to it (no two entries differ only in case); a new
    // one pushes out the alphabetically first entry of a full history.
    void rememberSqlStatement(const QString &statement);
    QStringList sqlHistory() const;

    // Recipient query
    // The ODBC connection and statement of the recipient query, and the recipients.
    THdbc HdbcDatabase;
    THstmt qryResult{HdbcDatabase};
    TEmailListe EmailListe;
    // The lines of lbxResult, made from EmailListe as they are shown.
    RecipientListModel *m_resultLines = nullptr;
    // Connects HdbcDatabase to datasource() unless it is open; throws EODBCError.
    void connectDatabase();
    // "1 recipient", "12 recipients".
    static QString recipientCountText(int count);
    // Puts the number of recipients into lblCount.
    void showRecipientCount();
    // Reads the rows of a query into EmailListe and lbxResult, in the result's order; false when
    // a fetch failed.
    bool readRecipients(ResultRows &rows);
    // Runs the statement against the CSV file that datasource() names (cbSqlClick's part for it).
    void runCsvQuery(const QString &statement);
    // Replaces the recipients and their lines by the rows, and remembers a statement read whole.
    void takeRecipients(ResultRows &rows, const QString &statement);
    // The current result's columns and where they come from (the editor offers a placeholder
    // for each, the database window shows them).
    QStringList m_resultColumns;
    QVector<THstmt::ColumnOrigin> m_resultOrigins;
    // Why the current result cannot be edited whatever its origin (a CSV file); false before any query.
    QString m_resultReadOnly;
    bool m_haveResult = false;
    std::unique_ptr<RecipientTableModel> m_resultTable;
    // Shows the changed values of the recipient at row in its line of lbxResult.
    void refreshRecipientLine(int row);
    // Status-bar text that a query put there, cleared by the next query that runs.
    QString m_queryStatus;
    void showQueryStatus(const QString &text);

    // Subject history (handlers in TfrmMainSubjects.cpp).
    void cbSubjectClick();
    void cbSubjectExit();
    // The focus left the subject box: leaving it for another control adds the subject.
    void cbSubjectFocusOut(Qt::FocusReason reason);
    bool cbSubjectKeyPress(QKeyEvent *event);
    void edTextnameAfterDialog();
    void edTextnameExit();
    // Enter in the text-file box loads the file named there.
    bool edTextnameKeyPress(QKeyEvent *event);
    void edAttachmentNameAfterDialog();
    void edAttachmentNameExit();
    bool edAttachmentNameKeyPress(QKeyEvent *event);
    void edAttachmentNameKeyUp(QKeyEvent *event);
    void Image1Click();
    void Image1MouseDown();
    void Image1MouseUp();
    void pmTextPopup();
    void Save1Click();
    void Clear1Click();
    // Makes the entry of the subject shown (added when it is new) hold the text file and the
    // attachment the boxes show; runs when a mailing starts and when the program ends.
    void keepShownSubject();
    // Loads the subject history from the settings file and applies its last entry.
    void loadSubjectHistory();
    // Writes the subject history and the two last file names.
    void saveSubjectHistory();

    // Subject history
    // What a subject of the history remembers.
    struct TMail
    {
        QString Textfile;
        QString Attachment;
    };
    // A history that the program builds itself holds at most this many subjects.
    static constexpr int MaxSubjectHistory = 8;
    // One record per entry of cbSubject, in the same order; each entry owns its record.
    QList<TMail> FMails;
    // The entry last chosen from the list (the last one at start-up); -1 when none is.
    int FSelectedSubject = -1;
    // The modified flag of memMail: its text holds changes that were not saved to a file.
    bool FTextModified = false;
    // The steps of Save1Click; throws EFCreateError when the file cannot be written.
    void saveTextIfModified();
    // Wiring and look of the subject-history controls (called once at start-up).
    void setUpSubjectHistory();
    // Sets the text view's text and its modified flag after the editor closed.
    void takeBackFromEditor(const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf);

    // Mailing run
    // While a run works, everything in the window but btnLog is disabled (the log window
    // can still be opened), and the window cannot be closed.
    void setRunning(bool running);
    bool running() const { return m_running; }
    // Asked before a run whose letter is empty; only Yes sends it.
    static QString emptyTextQuestion();
    // What the next run sends, taken from the window's fields and the mail server settings.
    MailingJob mailingJob() const;
    // The clock and Message-ID source of the runs (tests fix them); the log and the password
    // prompt are the window's own.
    MailingRunSeams FRunSeams;
    // Asks where the failure report goes; empty: not at all (tests answer in advance).
    std::function<QString()> AskFailureReportFile;
    // The send journal beside the log file, opened on first use.
    SendJournal &journal();
    // How runs deliver (connections, rate limit, retries), as the settings in force have it.
    DeliveryOptions FDelivery;
    DkimSettings FDkim;
    QList<SubmissionServer> FServers;

signals:
    // The window was allowed to close: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<TSmtpPasswords> FPasswords;
    void createControls();
    // Calls the handler of a watched control's event; true when the event was consumed.
    bool dispatchEvent(QObject *watched, QEvent *event);
    void connectHandlers();

    // Asks the resume question when the journal knows the mailing, then "Start mailing?", and runs.
    void startMailing(const MailingJob &job, bool retry);

    QString m_datasource;
    QString m_writeBackSql;
    // Bounce address, mailbox and suppression settings.
    AudienceSettings FAudience;
    std::unique_ptr<SendJournal> FJournal;
    // The last run's job and its share of the journal, for the failure report and the retry.
    MailingJob FLastJob;
    std::unique_ptr<MailingJournal> FLastMailing;
    std::unique_ptr<FormPlacement> FormPlacement1;
    bool m_destroying = false;
    bool FToolBarText = false;
    bool m_running = false;
};

extern TfrmMain *frmMain;
