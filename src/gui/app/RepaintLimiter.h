#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Keeps a widget whose content changes faster than anyone can read (a status line during a
// mailing run) from repainting more often than once per interval: the changes in between
// are held back, and the latest state is painted when the interval is over. What the
// widget holds is never delayed, only its painting.
class RepaintLimiter : public QObject
{
public:
    RepaintLimiter(QWidget *widget, int intervalMs);
    // Paints a held change at once (at the next turn of the event loop).
    ~RepaintLimiter() override;

    // To be called when the widget's content changes, before it asks to be repainted.
    void aboutToChange();
    // Paints what the widget holds now, held back or not: its last state before a pause.
    void flush();

private:
    void release();

    QPointer<QWidget> m_widget;
    const int m_intervalMs;
    QElapsedTimer m_sinceRepaint;
    QTimer m_releaseTimer;
    bool m_holding = false;
};
