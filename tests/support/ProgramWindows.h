#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// Every window of the program as a user meets it, for the tests that look at all of them
// (screen reader, languages): the program's own windows of AppWindows::createAll() and the
// dialogs made when needed, the configuration dialog and the preview once per page.
namespace ProgramWindows {

struct Window
{
    QString name;
    // Makes the window ready to show (nullptr when there is no such page); close puts it away.
    std::function<QWidget *()> open;
    std::function<void(QWidget *)> close;
};

// The program's window of that object name (AppWindows::createAll made it); nullptr when there is none.
template <typename Kind>
Kind *find(const QString &objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == objectName)
            if (auto *window = qobject_cast<Kind *>(widget))
                return window;
    return nullptr;
}

// Call after AppWindows::createAll().
QList<Window> all();

// The rows of a test's _data function: a column "window" holding each window's place in windows,
// one row per window, named after it.
void addRows(const QList<Window> &windows);

} // namespace ProgramWindows
