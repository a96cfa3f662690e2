#pragma once

#include <QObject>
#include <QString>

class QStatusBar;
class QWidget;

// Keeps the text that the program puts into a window's status bar (a run's progress, a
// driver's diagnostic) in place while the pointer passes over controls with a status tip.
// A tip is shown only while the status bar holds no text of the program's, and taken away
// again when the pointer leaves; the program's own showMessage() and clearMessage() calls
// are the only things that replace or remove its text.
class StatusTextKeeper : public QObject
{
public:
    // Watches the status tips that reach window; bar is the window's status bar.
    StatusTextKeeper(QWidget *window, QStatusBar *bar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStatusBar *m_bar;
    // The tip shown last: the bar's text is the program's when it is neither empty nor this.
    QString m_shownTip;
};
