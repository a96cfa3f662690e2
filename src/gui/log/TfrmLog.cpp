/*
 * Shows the program-wide activity log in a read-only text view. The log's signals drive it: a line
 * arriving while the window is visible goes into m_pending and reaches the view in batches, while
 * one arriving for a hidden window is appended at once with the layout's signals blocked. The next
 * Show event lifts that block and rebuilds the text from the log, whose list of lines is what the
 * view is always restored from. The constructor builds the widgets and connections before
 * FormCreate opens the log file, and the destructor closes that file.
 */
#include "log/TfrmLog.h"

#include "app/SettingsFile.h"
#include "platform/AppPaths.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QVBoxLayout>

TfrmLogDlg::TfrmLogDlg(QWidget *parent) : QDialog(parent), m_log(ActivityLog::program())
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    move(206, 282);
    // Wide enough for a run's lines ("Error sending:" with name and address) without wrapping.
    resize(800, 500);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    auto *inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(4, 4, 4, 4);
    Memo1 = new QPlainTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // A read-only log needs no undo history; it would only grow with every line.
    Memo1->setUndoRedoEnabled(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Reachable from the keyboard, so that the log can be read and scrolled, and its menu
    // opened with the menu key, without a pointer.
    Memo1->setFocusPolicy(Qt::StrongFocus);
    Memo1->setAccessibleName(tr("Activity log"));
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    inner->addWidget(Memo1);
    outer->addWidget(Panel1);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ClearLog1 = PopupMenu1->addAction(tr("Clear Log"));
    ClearLog1->setObjectName(QStringLiteral("ClearLog1"));
    // A scroll area reports the menu position in viewport coordinates, so the viewport has to map
    // it. popup() returns at once, so the menu does not hold up the code that logs.
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(pos)); });
    connect(ClearLog1, &QAction::triggered, this, [this] { ClearLog1Click(); });
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { showPendingLines(); });
    connect(&m_log, &ActivityLog::lineAdded, this, [this](const QString &line) { lineAdded(line); });
    connect(&m_log, &ActivityLog::linesReset, this, [this] { linesReset(); });
    FormPlacement1 = std::make_unique<FormPlacement>(this, QStringLiteral("LogWindow"), FormPlacement::PositionAndState);
    // Comes last, so that signals the log emits while it is being opened find Memo1 and the
    // connections in place.
    FormCreate();
}

TfrmLogDlg::~TfrmLogDlg()
{
    FormDestroy();
}

QString TfrmLogDlg::logFilePath()
{
    return AppPaths::logFile();
}

void TfrmLogDlg::FormCreate()
{
    setWindowTitle(QApplication::applicationDisplayName() + tr(" Log File"));
    // A log file that cannot be opened is reported, and the window is still built.
    try {
        m_log.open(logFilePath());
    } catch (const Exception &error) {
        MessageBox::showMessage(error.message());
    }
    const SettingsFile settings(AppPaths::settingsFile());
    // The window's current geometry is the fallback for each of the four values.
    const int left = settings.readLogWindowValue(QStringLiteral("Left"), x());
    const int top = settings.readLogWindowValue(QStringLiteral("Top"), y());
    const int width = settings.readLogWindowValue(QStringLiteral("Width"), this->width());
    const int height = settings.readLogWindowValue(QStringLiteral("Height"), this->height());
    move(left, top);
    resize(width, height);
}

void TfrmLogDlg::showAllLines()
{
    // The log's own list replaces the whole text, so pending lines are dropped here; a later batch
    // would append them a second time.
    m_pending.clear();
    m_batchTimer.stop();
    Memo1->setPlainText(m_log.lines().join(QLatin1Char('\n')));
    scrollToEnd();
}

void TfrmLogDlg::scrollToEnd()
{
    Memo1->moveCursor(QTextCursor::End);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrmLogDlg::lineAdded(const QString &line)
{
    if (!isVisible()) {
        // Nobody sees the view: its text stays current, but laying it out and scrolling wait
        // until the window is shown.
        holdLayout(true);
        Memo1->appendPlainText(line);
        return;
    }
    // With an interval of 50 ms, a line coming 70 ms after the last batch is shown at once. One
    // coming 20 ms after it starts the timer for the remaining 30 ms, and lines that follow while
    // the timer runs join the same batch.
    m_pending << line;
    if (m_batchTimer.isActive())
        return;
    // The clock is invalid until the first batch, so the very first line does not wait. elapsed()
    // is read again for the timer and may have passed the interval by then, hence the lower bound
    // of 1 ms.
    if (!m_sinceBatch.isValid() || m_sinceBatch.elapsed() >= BatchIntervalMs)
        showPendingLines();
    else
        m_batchTimer.start(int(qMax<qint64>(1, BatchIntervalMs - m_sinceBatch.elapsed())));
}

void TfrmLogDlg::showPendingLines()
{
    // Direct calls from lineAdded and hideEvent come here as well as the timeout, so a timer still
    // running is stopped rather than left to fire for an emptied list.
    m_batchTimer.stop();
    if (m_pending.isEmpty())
        return;
    Memo1->appendPlainText(m_pending.join(QLatin1Char('\n')));
    m_pending.clear();
    // Started before the repaint, so the time spent painting counts towards the interval.
    m_sinceBatch.start();
    // A flush from hideEvent can find the window no longer visible; scrolling and painting would
    // then be wasted.
    if (!isVisible())
        return;
    scrollToEnd();
    // Painted now: a mailing run gives the event loop few chances between its lines.
    Memo1->viewport()->repaint();
}

void TfrmLogDlg::linesReset()
{
    if (!isVisible()) {
        // Marks the layout as held, which makes the next Show event rebuild the view.
        holdLayout(true);
        m_pending.clear();
        m_batchTimer.stop();
        Memo1->setPlainText(m_log.lines().join(QLatin1Char('\n')));
        return;
    }
    showAllLines();
}

void TfrmLogDlg::holdLayout(bool hold)
{
    if (m_layoutHeld == hold)
        return;
    m_layoutHeld = hold;
    // Blocked signals are lost, not queued. Whoever releases the hold must therefore set the text
    // anew, as event() does through showAllLines().
    Memo1->document()->documentLayout()->blockSignals(hold);
}

void TfrmLogDlg::FormActivate()
{
    scrollToEnd();
}

void TfrmLogDlg::FormHide()
{
    emit hidden();
}

void TfrmLogDlg::ClearLog1Click()
{
    try {
        // The view is not touched here; it changes only in response to the log's signals.
        m_log.clear();
    } catch (const Exception &error) {
        MessageBox::showMessage(error.message());
    }
}

void TfrmLogDlg::FormDestroy()
{
    // Every line is in the file already.
    try {
        m_log.closeFile();
    } catch (const Exception &error) {
        MessageBox::showMessage(error.message());
    }
}

bool TfrmLogDlg::event(QEvent *event)
{
    // The hold has to end before the text is rebuilt, or the layout signals of the rebuild would
    // be lost too.
    if (event->type() == QEvent::Show && m_layoutHeld) {
        // Lines came while the window was hidden: lay the whole log out once.
        holdLayout(false);
        showAllLines();
    }
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TfrmLogDlg::hideEvent(QHideEvent *event)
{
    // Flushed before the window stays hidden: lines that arrive from then on are appended directly
    // and would otherwise land ahead of older pending ones.
    showPendingLines();
    QDialog::hideEvent(event);
    FormHide();
}

TfrmLog::TfrmLog(QWidget *parent) : TfrmLogDlg(parent)
{
    setObjectName(QStringLiteral("frmLog"));
}
