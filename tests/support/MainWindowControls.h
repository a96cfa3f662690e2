#pragma once

#include <QWidget>

class FileNameBox;
class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListView;
class QMenu;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QToolButton;

// The main window's controls as a user's tools find them: by their object names. A name that
// is missing ends the test at once (tests and the settings file rely on the names).
struct MainWindowControls
{
    explicit MainWindowControls(const QWidget &window);

    QToolBar *ToolBar;
    QAction *ToolbarText1;
    QToolButton *btnSend;
    QToolButton *btnPreview;
    QToolButton *btnEdit;
    QToolButton *btnLog;
    QToolButton *btnFailures;
    QAction *ExportFailures1;
    QAction *RetryFailures1;
    QToolButton *btnAudience;
    QAction *ProcessMailbox1;
    QAction *SuppressionList1;
    QAction *MailingReport1;
    QToolButton *btnConfig;
    QToolButton *btnHelp;
    QGroupBox *gbDatabase;
    QLabel *lblSql;
    QComboBox *cbSql;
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
    FileNameBox *edAttachmentName;
    QStatusBar *StatusBar;
    QMenu *pmText;
    QAction *Save1;
    QAction *Clear1;
};

// The same, for one look.
inline MainWindowControls controls(const QWidget &window)
{
    return MainWindowControls(window);
}
