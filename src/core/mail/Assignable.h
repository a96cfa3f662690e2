#pragma once

#include "core/platform/Exceptions.h"

#include <QString>

// Root of the mail model's copyable objects: Assign copies another object's content,
// and an object of a class that does not know the source raises the assignment error.
class Assignable
{
public:
    virtual ~Assignable() = default;

    // Copies the content of source into this object; raises EConvertError when the
    // source's class is not one this object can take.
    virtual void Assign(const Assignable &source) { AssignError(source); }

    // The class name used in the assignment error's text.
    virtual QString ClassName() const = 0;

protected:
    Assignable() = default;
    Assignable(const Assignable &) = default;
    Assignable &operator=(const Assignable &) = default;

    [[noreturn]] void AssignError(const Assignable &source) const
    {
        throw EConvertError::cannotAssign(source.ClassName(), ClassName());
    }
};
