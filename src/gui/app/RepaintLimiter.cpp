#include "gui/app/RepaintLimiter.h"

RepaintLimiter::RepaintLimiter(QWidget *widget, int intervalMs) : m_widget(widget), m_intervalMs(intervalMs)
{
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &RepaintLimiter::release);
}

RepaintLimiter::~RepaintLimiter()
{
    if (m_holding)
        release();
}

void RepaintLimiter::aboutToChange()
{
    if (m_holding || !m_widget)
        return;
    if (!m_sinceRepaint.isValid() || m_sinceRepaint.elapsed() >= m_intervalMs) {
        m_sinceRepaint.start();
        return;
    }
    // Updates asked for while they are disabled are dropped; enabling them again repaints
    // the whole widget with whatever it holds by then.
    m_holding = true;
    m_widget->setUpdatesEnabled(false);
    m_releaseTimer.start(int(qMax<qint64>(1, m_intervalMs - m_sinceRepaint.elapsed())));
}

void RepaintLimiter::flush()
{
    const bool held = m_holding;
    release();
    if (m_widget && !held)
        m_widget->repaint();
}

void RepaintLimiter::release()
{
    const bool held = m_holding;
    m_holding = false;
    m_releaseTimer.stop();
    m_sinceRepaint.start();
    if (!m_widget)
        return;
    m_widget->setUpdatesEnabled(true);
    // Painted now, not when the event loop gets to it: by then the next change may have held
    // the widget back again, and a fast run would never be shown past its first state.
    if (held && m_widget->isVisible())
        m_widget->repaint();
}
