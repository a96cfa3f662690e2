#pragma once

#include "core/log/ActivityLog.h"
#include "gui/platform/FormPlacement.h"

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
class LogView : public QDialog
{
    Q_OBJECT

public:
    explicit LogView(QWidget *parent = nullptr);
    ~LogView() override;

    QFrame *paFrame;
    QPlainTextEdit *memLog;
    QMenu *mnuPopup;
    QAction *actClearLog;

    static constexpr int BatchIntervalMs = 50;

    // The log's lines, as shown in memLog.
    const ActivityLog &log() const { return m_log; }

    // The log file's path.
    static QString logFilePath();

    void FormCreate();
    void FormActivate();
    void FormHide();
    void ClearLogClick();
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
    std::unique_ptr<FormPlacement> m_placement;
};

class LogWindow : public LogView
{
    Q_OBJECT

public:
    explicit LogWindow(QWidget *parent = nullptr);
};
