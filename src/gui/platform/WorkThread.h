#pragma once

#include <QString>

#include <functional>

class QThread;

// Runs work in a thread of its own while the calling thread's event loop goes on, so that the
// window keeps answering; returns once work has ended and rethrows what it threw.
// beforeStart may hand objects to the new thread. When the event loop ends before work does
// (the program quits), stopEarly is called and work is waited for while calls it makes into
// this thread are still answered.
void runInThreadOfItsOwn(const QString &name, const std::function<void()> &work,
                         const std::function<void(QThread &)> &beforeStart = {},
                         const std::function<void()> &stopEarly = {});
