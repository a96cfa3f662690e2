#pragma once

#include <QStringList>

// Extra header lines of a message, one whole line per entry ("Name: value"); an entry
// that begins with a space or a tab continues the line above it.
class ExtraHeaders : public QStringList
{
public:
    using QStringList::QStringList;
    ExtraHeaders() = default;
    ExtraHeaders(const QStringList &lines) : QStringList(lines) {}
};
