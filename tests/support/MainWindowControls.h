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
    QAction *actToolbarText;
    QToolButton *btnSend;
    QToolButton *btnPreview;
    QToolButton *btnEdit;
    QToolButton *btnLog;
    QToolButton *btnFailures;
    QAction *actExportFailures;
    QAction *actRetryFailures;
    QToolButton *btnAudience;
    QAction *actProcessMailbox;
    QAction *actSuppressionList;
    QAction *actMailingReport;
    QToolButton *btnConfig;
    QToolButton *btnHelp;
    QGroupBox *gbDatabase;
    QLabel *lblSql;
    QComboBox *cbSql;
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
    FileNameBox *edAttachmentName;
    QStatusBar *StatusBar;
    QMenu *pmText;
    QAction *actSave;
    QAction *actClear;
};

// The same, for one look.
inline MainWindowControls controls(const QWidget &window)
{
    return MainWindowControls(window);
}
