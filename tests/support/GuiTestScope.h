#pragma once

#include "TestSupport.h"

// What every window test sets up before each case: a scratch folder for the program's
// settings, log and placement files, and message boxes that take their answers from the test
// instead of waiting for a click (the texts shown so far are forgotten). Undone when it goes.
class GuiTestScope
{
public:
    GuiTestScope();
    ~GuiTestScope();
    GuiTestScope(const GuiTestScope &) = delete;
    GuiTestScope &operator=(const GuiTestScope &) = delete;

    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    TestSupport::ScratchFolder m_folder;
};
