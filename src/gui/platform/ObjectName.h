#pragma once

#include <QString>

// Gives a widget or action the object name by which tests and style sheets find it.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}
