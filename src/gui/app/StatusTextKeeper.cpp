/*
 * Filters the status tips that reach a window, letting a tip into the bar only while the bar is
 * empty or still shows the previous tip.
 */
#include "gui/app/StatusTextKeeper.h"

#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWidget>

StatusTextKeeper::StatusTextKeeper(QWidget *window, QStatusBar *bar) : QObject(window), m_bar(bar)
{
    window->installEventFilter(this);
}

bool StatusTextKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::StatusTip)
        return QObject::eventFilter(watched, event);
    const QString current = m_bar->currentMessage();
    // After the tip "Send", a bar reading "Send" gives way; one reading "3 of 12" stays.
    const bool programText = !current.isEmpty() && current != m_shownTip;
    if (!programText) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        if (tip.isEmpty())
            m_bar->clearMessage();
        else
            m_bar->showMessage(tip);
        m_shownTip = tip;
    }
    // Handled here: the main window would otherwise put every tip into the bar.
    return true;
}
