#pragma once

#include <QString>

class QWidget;

// The program's windows as main.cpp makes them (AppWindows::createAll) for as long as this
// lives, however a test case ends; tests reach them only by their objectName.
class ProgramWindowsInUse
{
public:
    ProgramWindowsInUse();
    ~ProgramWindowsInUse();
    ProgramWindowsInUse(const ProgramWindowsInUse &) = delete;
    ProgramWindowsInUse &operator=(const ProgramWindowsInUse &) = delete;

    // The top-level window with that objectName ("frmMain"), or nullptr.
    QWidget *window(const QString &objectName) const;
};
