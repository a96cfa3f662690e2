/*
 * Shows the lines of the ActivityLog in a read-only window and follows it through its signals.
 * While the window is visible, new lines are collected and appended in batches, so that a busy run
 * does not repaint for each of them. While it is hidden, lines go straight into the text with the
 * layout's signals held back, and the next Show event releases them and sets the whole text anew.
 * Creating the view opens the log's file and destroying it closes the file.
 */
#include "gui/log/LogWindow.h"

#include "core/settings/SettingsFile.h"
#include "core/platform/AppPaths.h"
#include "core/platform/Exceptions.h"
#include "gui/platform/MessageBox.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QVBoxLayout>

// The log's signals are connected before FormCreate opens it, so whatever it reports while opening
// already reaches the view.
LogView::LogView(QWidget *parent) : QDialog(parent), m_log(ActivityLog::program())
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    move(206, 282);
    // Wide enough for a run's lines ("Error sending:" with name and address) without wrapping.
    resize(800, 500);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    paFrame = new QFrame(this);
    paFrame->setObjectName(QStringLiteral("Panel1"));
    paFrame->setFrameShape(QFrame::NoFrame);
    auto *inner = new QVBoxLayout(paFrame);
    inner->setContentsMargins(4, 4, 4, 4);
    memLog = new QPlainTextEdit(paFrame);
    memLog->setObjectName(QStringLiteral("Memo1"));
    memLog->setReadOnly(true);
    // A read-only log needs no undo history; it would only grow with every line.
    memLog->setUndoRedoEnabled(false);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Reachable from the keyboard, so that the log can be read and scrolled, and its menu
    // opened with the menu key, without a pointer.
    memLog->setFocusPolicy(Qt::StrongFocus);
    memLog->setAccessibleName(tr("Activity log"));
    memLog->setContextMenuPolicy(Qt::CustomContextMenu);
    inner->addWidget(memLog);
    outer->addWidget(paFrame);
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("PopupMenu1"));
    actClearLog = mnuPopup->addAction(tr("Clear Log"));
    actClearLog->setObjectName(QStringLiteral("ClearLog1"));
    connect(memLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { mnuPopup->popup(memLog->viewport()->mapToGlobal(pos)); });
    connect(actClearLog, &QAction::triggered, this, [this] { ClearLogClick(); });
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { showPendingLines(); });
    connect(&m_log, &ActivityLog::lineAdded, this, [this](const QString &line) { lineAdded(line); });
    connect(&m_log, &ActivityLog::linesReset, this, [this] { linesReset(); });
    m_placement = std::make_unique<FormPlacement>(this, QStringLiteral("LogWindow"), FormPlacement::PositionAndState);
    FormCreate();
}

LogView::~LogView()
{
    FormDestroy();
}

QString LogView::logFilePath()
{
    return AppPaths::logFile();
}

void LogView::FormCreate()
{
    setWindowTitle(QApplication::applicationDisplayName() + tr(" Log File"));
    try {
        m_log.open(logFilePath());
    } catch (const Exception &error) {
        MessageBox::showMessage(error.message());
    }
    const SettingsFile settings(AppPaths::settingsFile());
    // The current geometry serves as the default, so a value missing from the settings leaves that
    // side of the window as it is.
    const int left = settings.readLogWindowValue(QStringLiteral("Left"), x());
    const int top = settings.readLogWindowValue(QStringLiteral("Top"), y());
    const int width = settings.readLogWindowValue(QStringLiteral("Width"), this->width());
    const int height = settings.readLogWindowValue(QStringLiteral("Height"), this->height());
    move(left, top);
    resize(width, height);
}

// Waiting lines are dropped first, because the text is taken whole from the log and they would
// otherwise appear a second time.
void LogView::showAllLines()
{
    m_pending.clear();
    m_batchTimer.stop();
    memLog->setPlainText(m_log.lines().join(QLatin1Char('\n')));
    scrollToEnd();
}

void LogView::scrollToEnd()
{
    memLog->moveCursor(QTextCursor::End);
    memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
}

void LogView::lineAdded(const QString &line)
{
    if (!isVisible()) {
        // Nobody sees the view: its text stays current, but laying it out and scrolling wait
        // until the window is shown.
        holdLayout(true);
        memLog->appendPlainText(line);
        return;
    }
    m_pending << line;
    if (m_batchTimer.isActive())
        return;
    if (!m_sinceBatch.isValid() || m_sinceBatch.elapsed() >= BatchIntervalMs)
        showPendingLines();
    else
        m_batchTimer.start(int(qMax<qint64>(1, BatchIntervalMs - m_sinceBatch.elapsed())));
}

void LogView::showPendingLines()
{
    m_batchTimer.stop();
    if (m_pending.isEmpty())
        return;
    memLog->appendPlainText(m_pending.join(QLatin1Char('\n')));
    m_pending.clear();
    m_sinceBatch.start();
    // hideEvent also calls this method, and then the lines need appending but no scrolling or
    // painting.
    if (!isVisible())
        return;
    scrollToEnd();
    // Painted now: a mailing run gives the event loop few chances between its lines.
    memLog->viewport()->repaint();
}

void LogView::linesReset()
{
    if (!isVisible()) {
        holdLayout(true);
        m_pending.clear();
        m_batchTimer.stop();
        memLog->setPlainText(m_log.lines().join(QLatin1Char('\n')));
        return;
    }
    showAllLines();
}

// Blocks the layout's signals, so the view does not react to each line while nobody sees it.
// Repeated calls with the same value do nothing, which lets lineAdded call it for each hidden
// line.
void LogView::holdLayout(bool hold)
{
    if (m_layoutHeld == hold)
        return;
    m_layoutHeld = hold;
    memLog->document()->documentLayout()->blockSignals(hold);
}

void LogView::FormActivate()
{
    scrollToEnd();
}

void LogView::FormHide()
{
    emit hidden();
}

// The view is not emptied here; it follows when the log reports the change through its signals.
void LogView::ClearLogClick()
{
    try {
        m_log.clear();
    } catch (const Exception &error) {
        MessageBox::showMessage(error.message());
    }
}

// Called from the destructor, where an exception that escaped would end the program; an Exception
// from closing is therefore shown here.
void LogView::FormDestroy()
{
    // Every line is in the file already.
    try {
        m_log.closeFile();
    } catch (const Exception &error) {
        MessageBox::showMessage(error.message());
    }
}

bool LogView::event(QEvent *event)
{
    if (event->type() == QEvent::Show && m_layoutHeld) {
        // Lines came while the window was hidden: lay the whole log out once.
        holdLayout(false);
        showAllLines();
    }
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void LogView::hideEvent(QHideEvent *event)
{
    // Once hidden, lineAdded appends directly, so lines still waiting have to go in now or they
    // would end up behind newer ones.
    showPendingLines();
    QDialog::hideEvent(event);
    FormHide();
}

LogWindow::LogWindow(QWidget *parent) : LogView(parent)
{
    // The base constructor, FormCreate included, has already run by now, so nothing in it can rely
    // on this name.
    setObjectName(QStringLiteral("frmLog"));
}
