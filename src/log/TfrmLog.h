#pragma once

#include "LogFile.h"
#include "platform/FormPlacement.h"

#include <QAction>
#include <QDialog>
#include <QFrame>
#include <QMenu>
#include <QPlainTextEdit>

#include <memory>

// The log window: the activity log of the mailing runs, mirrored in the log file.
class TfrmLogDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogDlg(QWidget *parent = nullptr);
    ~TfrmLogDlg() override;

    QFrame *Panel1;
    QPlainTextEdit *Memo1;
    QMenu *PopupMenu1;
    QAction *ClearLog1;

    // The log's lines, as shown in Memo1.
    const ActivityLog &log() const { return m_log; }

    // Adds a line to the log and the view (the file is the caller's business).
    void addLine(const QString &line);
    // The log file's path.
    static QString logFilePath();

    void FormCreate();
    void FormActivate();
    void FormHide();
    void ClearLog1Click();
    void FormDestroy();

protected:
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showAllLines();
    void scrollToEnd();
    // Keeps the view from laying out lines while the window is hidden.
    void holdLayout(bool hold);

    ActivityLog m_log;
    bool m_layoutHeld = false;
    std::unique_ptr<FormPlacement> FormPlacement1;
};

class TfrmLog : public TfrmLogDlg
{
    Q_OBJECT

public:
    explicit TfrmLog(QWidget *parent = nullptr);
    ~TfrmLog() override;
};

extern TfrmLog *frmLog;

// Adds a line to the log (control characters become blanks), repaints the log window
// at once and appends the line to the log file; throws EInOutError when the file fails.
void AddLogLine(const QString &line);
// 0 rewrites the log file from the whole log; n > 0 appends the last n lines.
void WriteLogFile(int lastLines);
