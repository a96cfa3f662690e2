#pragma once

#include "log/ActivityLog.h"
#include "platform/FormPlacement.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

#include <memory>

// The log window: a view of the program's activity log. A run logs hundreds of lines a
// second; the shown view takes them in batches, at most 20 times a second.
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

    static constexpr int BatchIntervalMs = 50;

    // The log's lines, as shown in Memo1.
    const ActivityLog &log() const { return m_log; }

    // The log file's path.
    static QString logFilePath();

    void FormCreate();
    void FormActivate();
    void FormHide();
    void ClearLog1Click();
    void FormDestroy();

signals:
    // The window was put away.
    void hidden();

protected:
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void lineAdded(const QString &line);
    void linesReset();
    // Appends the lines held back for the shown view.
    void showPendingLines();
    void showAllLines();
    void scrollToEnd();
    // Keeps the view from laying out lines while the window is hidden.
    void holdLayout(bool hold);

    ActivityLog &m_log;
    bool m_layoutHeld = false;
    QStringList m_pending;
    QTimer m_batchTimer;
    QElapsedTimer m_sinceBatch;
    std::unique_ptr<FormPlacement> FormPlacement1;
};

class TfrmLog : public TfrmLogDlg
{
    Q_OBJECT

public:
    explicit TfrmLog(QWidget *parent = nullptr);
};
