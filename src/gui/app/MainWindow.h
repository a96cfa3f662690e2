#pragma once

#include "core/run/MailingRun.h"
#include "core/run/MailingSetup.h"
#include "core/settings/Settings.h"
#include "core/recipients/RecipientList.h"
#include "core/config/ConfigurationOwner.h"
#include "gui/platform/FormPlacement.h"
#include "core/platform/odbc/OdbcConnection.h"
#include "core/platform/odbc/OdbcStatement.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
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
class PasswordStore;
class MailTextEditor;
class ProgressDialog;
class SmtpPasswords;

// The workbench: recipient query on the left, subject, mail text and attachment on the
// right, the tool bar that starts the mailing run and opens the other windows.
class MainWindow : public QMainWindow, public ConfigurationOwner
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The mail-server passwords of this session (secret store, else memory and a prompt).
    SmtpPasswords &Passwords() override { return *m_passwords; }
    // Replaces where passwords are kept between runs (tests: never the desktop's keyring).
    void SetPasswordStore(std::unique_ptr<PasswordStore> store);

    // Mail server as read from the settings file ("host" or "host:port").
    QString smtpServer() const;
    void setSmtpServer(const QString &server);
    QString senderName() const;
    void setSenderName(const QString &name);
    QString senderAddress() const;
    void setSenderAddress(const QString &address);
    QString datasource() const { return m_settings.Datasource; }
    void setDatasource(const QString &name) { m_settings.Datasource = name; }

    // The settings file in use.
    static QString settingsPath();

    // The mail and database settings in force, as one value.
    MailSettings settingsInForce() const override;
    // Puts settings in force: the value every run is set up from; the connection is closed and
    // points at the data source, so that the next query connects there.
    void applySettings(const MailSettings &settings);
    // The configuration dialog's "Ok": applies the edited value, then writes it.
    void takeSettings(const MailSettings &edited) override;
    quint16 smtpDefaultPort() const override;
    int smtpTimeOut() const override;

    // The windows this one hands work to; without an editor it makes one of its own when the
    // mail text is edited. A run needs the progress dialog.
    void useEditor(MailTextEditor *editor);
    void useProgressDialog(ProgressDialog *progress);

    // A first start (both histories empty, the demo data source registered) begins with the
    // demo statement run, a demo subject and the demo letter; otherwise nothing happens.
    void offerDemoMailing();
    // The tool bar's buttons with text beside their icons, or icons alone.
    void setToolBarText(bool on);
    bool toolBarText() const { return m_toolBarText; }
    // Ends the program without asking (the session ends, a termination signal came), keeping
    // placement and settings as a confirmed close does; does nothing while a run works.
    void closeWithoutAsking();
    // True while a mailing run works.
    bool running() const { return m_running; }

    // "1 recipient", "12 recipients".
    static QString recipientCountText(int count);
    // Asked before a run whose letter is empty; only Yes sends it.
    static QString emptyTextQuestion();

    // The SQL history: the entries of the statement box's list, in their order.
    QStringList sqlHistory() const;

    // The recipients of the last query, less those deleted from the list.
    const RecipientList &recipients() const { return EmailListe; }
    // Whether the recipient query's connection is open; closing it makes the next query connect
    // to datasource() again.
    bool databaseConnected() const { return HdbcDatabase.Connected(); }
    void disconnectDatabase() { HdbcDatabase.Disconnect(); }
    // Connects the recipient query to datasource() unless it is connected; throws EODBCError.
    void connectDatabase();
    // The statement the recipient query last ran; empty before any.
    QString recipientQueryStatement() const { return qryResult.SQL(); }

    // What a subject of the history remembers.
    struct SubjectRecord
    {
        QString Textfile;
        QString Attachment;
    };
    // One record per entry of the subject box, in the same order.
    const QList<SubjectRecord> &subjectFiles() const { return m_mails; }
    // The subject entry last chosen from the list (the last one at start-up); -1 when none is.
    int selectedSubject() const { return m_selectedSubject; }
    // The mail text holds changes that were not saved to a file.
    bool textModified() const { return m_textModified; }

    // The next run's mailing: the settings in force, the recipients, the letter shown.
    MailingSetup mailingSetup() const;
    // What the next run sends.
    MailingJob mailingJob() const;
    // The client's values beside the settings, for the runs and the test mails.
    SmtpTuning smtpTuning() const { return m_smtpTuning; }
    void setSmtpTuning(const SmtpTuning &tuning) { m_smtpTuning = tuning; }
    // The clock and Message-ID source of the runs (tests fix them); the log and the password
    // prompt are the window's own.
    MailingRunSeams &runSeams() { return m_runSeams; }
    // Asks where the failure report goes; empty: not at all (tests answer in advance).
    void setFailureReportQuestion(std::function<QString()> ask) { AskFailureReportFile = std::move(ask); }

public slots:
    // The log button shows whether the log window is open.
    void setLogWindowOpen(bool open);

    // The handlers of the window's controls, for the tests that work the window as a user does.
    void btnSendClick();
    void cbSqlClick();
    void DeleteClick();
    void PopupMenuShown();
    void saveSqlHistory();
    void showQueryStatus(const QString &text);
    void cbSubjectExit();
    void edTextnameExit();
    void edAttachmentNameExit();
    void EditTextClick();
    void pmTextPopup();
    // Sets the text view's text and its modified flag after the editor closed.
    void takeBackFromEditor(const QString &plainText, const QString &fileName, bool unsaved, const QByteArray &rtf);

signals:
    // The window was allowed to close: the program ends.
    void closed();
    // The tool bar asks for another window: the log, the configuration dialog, the help.
    void logWindowRequested();
    void configurationRequested();
    void helpRequested();
    // The database window is to show (and edit) the recipients' table.
    void databaseWindowRequested(RecipientTableModel *table);
    // The recipients' table is about to go (a new query): nothing may show it any longer.
    void recipientTableDropped();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Controls (each also carries its name as objectName).
    QToolBar *ToolBar;
    QToolButton *btnSend;
    QToolButton *btnPreview;
    QToolButton *btnEdit;
    QToolButton *btnLog;
    // After a run with errors: the failure report and a run over the failed recipients.
    QToolButton *btnFailures;
    QMenu *pmFailures;
    QAction *actExportFailures;
    QAction *actRetryFailures;
    // Bounces and replies: process the mailbox (the button itself), the suppression list, a mailing's report.
    QToolButton *btnAudience;
    QMenu *pmAudience;
    QAction *actProcessMailbox;
    QAction *actSuppressionList;
    QAction *actMailingReport;
    QToolButton *btnConfig;
    QToolButton *btnHelp;
    // The tool bar's pop-up menu: whether its buttons show text beside their icons.
    QMenu *pmToolBar;
    QAction *actToolbarText;
    QGroupBox *gbDatabase;
    QLabel *lblSql;
    QComboBox *cbSql;
    QLabel *lblResult;
    // How many recipients the list holds ("12 recipients"); empty until a query ran.
    QLabel *lblCount;
    QListView *lbxResult;
    QMenu *mnuPopup;
    QAction *actDelete;
    QGroupBox *gbMail;
    QLabel *lblSubject;
    QComboBox *cbSubject;
    QLabel *lblTextname;
    FileNameBox *edTextname;
    QTextEdit *memMail;
    QFrame *paImage;
    QLabel *imgEditText;
    QLabel *lblAttachment;
    FileNameBox *edAttachmentName;
    QStatusBar *StatusBar;
    QMenu *pmText;
    QAction *actSave;
    QAction *actClear;

    // The mail text in the view came from an RTF file (cleared when the editor hands back plain text).
    bool m_mailTextIsRtf = false;

    // The windows given by useEditor and useProgressDialog (an editor made here is a child).
    QPointer<MailTextEditor> m_editor;
    QPointer<ProgressDialog> m_progress;

    // Start-up and shut-down.
    void FormCreate();
    // True when the user confirms that the program may end.
    bool FormCloseQuery();
    void FormDestroy();

    // Tool bar.
    // Opens the preview of the selected recipient (or the first) over the window.
    void btnPreviewClick();
    // The position in EmailListe of the recipient of lbxResult's current line; 0 without one.
    int selectedRecipientIndex() const;
    void btnEditClick();
    void btnLogClick();
    void btnConfigClick();
    void btnHelpClick();
    // The failed and uncertain recipients of the last run as CSV, to a file the user names.
    void ExportFailuresClick();
    // Runs the last run's mailing again for its refused and failed recipients only.
    void RetryFailuresClick();
    // Reads the bounce mailbox into the suppression list and the journal.
    void ProcessMailboxClick();
    void SuppressionListClick();
    void MailingReportClick();

    // Recipient query (handlers in MainWindowRecipients.cpp).
    // Returns true when the key was consumed.
    bool cbSqlKeyPress(QKeyEvent *event);
    void lbxResultKeyUp(QKeyEvent *event);

    // The SQL history: the sorted drop-down list of cbSql.
    void loadSqlHistory();
    // Inserts a statement into the drop-down list of cbSql at its alphabetical place.
    void insertSqlHistoryEntry(const QString &statement);
    // Adds a statement that ran to the history, spelled as typed. An entry that differs
    // from it only in case gives way to it (no two entries differ only in case); a new
    // one pushes out the alphabetically first entry of a full history.
    void rememberSqlStatement(const QString &statement);

    // Recipient query
    // The ODBC connection and statement of the recipient query, and the recipients.
    OdbcConnection HdbcDatabase;
    OdbcStatement qryResult{HdbcDatabase};
    RecipientList EmailListe;
    // The lines of lbxResult, made from EmailListe as they are shown.
    RecipientListModel *m_resultLines = nullptr;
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
    QVector<OdbcStatement::ColumnOrigin> m_resultOrigins;
    // Why the current result cannot be edited whatever its origin (a CSV file); false before any query.
    QString m_resultReadOnly;
    bool m_haveResult = false;
    std::unique_ptr<RecipientTableModel> m_resultTable;
    // Shows the changed values of the recipient at row in its line of lbxResult.
    void refreshRecipientLine(int row);
    // Status-bar text that a query put there, cleared by the next query that runs.
    QString m_queryStatus;

    // Subject history (handlers in MainWindowSubjects.cpp).
    void cbSubjectClick();
    // The focus left the subject box: leaving it for another control adds the subject.
    void cbSubjectFocusOut(Qt::FocusReason reason);
    bool cbSubjectKeyPress(QKeyEvent *event);
    void edTextnameAfterDialog();
    // Enter in the text-file box loads the file named there.
    bool edTextnameKeyPress(QKeyEvent *event);
    void edAttachmentNameAfterDialog();
    bool edAttachmentNameKeyPress(QKeyEvent *event);
    void edAttachmentNameKeyUp(QKeyEvent *event);
    void EditTextPressed();
    void EditTextReleased();
    void SaveClick();
    void ClearClick();
    // Makes the entry of the subject shown (added when it is new) hold the text file and the
    // attachment the boxes show; runs when a mailing starts and when the program ends.
    void keepShownSubject();
    // Loads the subject history from the settings file and applies its last entry.
    void loadSubjectHistory();
    // Writes the subject history and the two last file names.
    void saveSubjectHistory();

    // Subject history
    // A history that the program builds itself holds at most this many subjects.
    static constexpr int MaxSubjectHistory = 8;
    // One record per entry of cbSubject, in the same order; each entry owns its record.
    QList<SubjectRecord> m_mails;
    // The entry last chosen from the list (the last one at start-up); -1 when none is.
    int m_selectedSubject = -1;
    // The modified flag of memMail: its text holds changes that were not saved to a file.
    bool m_textModified = false;
    // The steps of SaveClick; throws EFCreateError when the file cannot be written.
    void saveTextIfModified();
    // Wiring and look of the subject-history controls (called once at start-up).
    void setUpSubjectHistory();

    // Mailing run
    // Re-enables the window and puts the progress dialog away however a run ends.
    class RunGuard;
    // While a run works, everything in the window but btnLog is disabled (the log window
    // can still be opened), and the window cannot be closed.
    void setRunning(bool running);
    MailingRunSeams m_runSeams;
    std::function<QString()> AskFailureReportFile;
    // The send journal beside the log file, opened on first use.
    SendJournal &journal();

    std::unique_ptr<SmtpPasswords> m_passwords;
    void createControls();
    // Calls the handler of a watched control's event; true when the event was consumed.
    bool dispatchEvent(QObject *watched, QEvent *event);
    void connectHandlers();

    // Runs the setup's checks, its questions answered by boxes, and then the mailing.
    void startMailing(MailingSetup setup);

    // The mail and database settings in force: every run is set up from them.
    MailSettings m_settings;
    SmtpTuning m_smtpTuning;
    std::unique_ptr<SendJournal> m_journal;
    // The last run's mailing and its share of the journal, for the failure report and the retry.
    std::unique_ptr<MailingSetup> m_lastSetup;
    std::unique_ptr<MailingJournal> m_lastMailing;
    std::unique_ptr<FormPlacement> m_placement;
    bool m_destroying = false;
    bool m_toolBarText = false;
    bool m_running = false;
};
