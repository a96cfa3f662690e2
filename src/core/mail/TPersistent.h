#pragma once

#include "platform/Exceptions.h"

#include <QString>

// Root of the mail model's copyable objects: Assign copies another object's content,
// and an object of a class that does not know the source raises the assignment error.
class TPersistent
{
public:
    virtual ~TPersistent() = default;

    // Copies the content of source into this object; raises EConvertError when the
    // source's class is not one this object can take.
    virtual void Assign(const TPersistent &source) { AssignError(source); }

    // The class name used in the assignment error's text.
    virtual QString ClassName() const = 0;

protected:
    TPersistent() = default;
    TPersistent(const TPersistent &) = default;
    TPersistent &operator=(const TPersistent &) = default;

    [[noreturn]] void AssignError(const TPersistent &source) const
    {
        throw EConvertError::cannotAssign(source.ClassName(), ClassName());
    }
};
