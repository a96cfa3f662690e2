/*
 * Pushes the wait cursor on Qt's stack of override cursors and pops it again, so guards may nest.
 */
#include "gui/platform/HourGlass.h"

#include <QCursor>
#include <QGuiApplication>

HourGlass::HourGlass()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

HourGlass::~HourGlass()
{
    QGuiApplication::restoreOverrideCursor();
}
