#include "app/RepaintLimiter.h"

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
    release();
    if (m_widget)
        m_widget->repaint();
}

void RepaintLimiter::release()
{
    m_holding = false;
    m_releaseTimer.stop();
    m_sinceRepaint.start();
    if (m_widget)
        m_widget->setUpdatesEnabled(true);
}
