/*
 * Filters auto-repeated Escape, Return and Enter presses out of the events of widgets whose window
 * is a QDialog; returning true ends their delivery.
 */
#include "gui/platform/HeldKeyGuard.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

HeldKeyGuard::HeldKeyGuard(QObject *parent) : QObject(parent) {}

bool HeldKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!key->isAutoRepeat() || !watched->isWidgetType())
        return false;
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        break;
    default:
        return false;
    }
    if (!qobject_cast<QDialog *>(static_cast<QWidget *>(watched)->window()))
        return false;
    // An accepted ShortcutOverride fires no shortcut; the key then arrives as a KeyPress, which is
    // swallowed here too.
    event->accept();
    return true;
}
