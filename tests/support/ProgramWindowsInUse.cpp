/*
 * Ties the program's windows to the life of one object: construction creates them, destruction
 * destroys them, and lookups search Qt's current top-level widgets by name.
 */
#include "ProgramWindowsInUse.h"

#include "gui/app/AppWindows.h"

#include <QApplication>
#include <QWidget>

ProgramWindowsInUse::ProgramWindowsInUse()
{
    AppWindows::createAll();
}

ProgramWindowsInUse::~ProgramWindowsInUse()
{
    AppWindows::destroyAll();
}

QWidget *ProgramWindowsInUse::window(const QString &objectName) const
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == objectName)
            return widget;
    return nullptr;
}
