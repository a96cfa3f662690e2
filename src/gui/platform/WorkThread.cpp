/*
 * Runs a function in a new QThread while a local event loop keeps the calling thread responsive,
 * then carries an exception across to the caller.
 */
#include "gui/platform/WorkThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void runInThreadOfItsOwn(const QString &name, const std::function<void()> &work,
                         const std::function<void(QThread &)> &beforeStart, const std::function<void()> &stopEarly)
{
    // Written by the worker and read only after wait() has returned, so it needs no lock.
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    worker->setObjectName(name);
    if (beforeStart)
        beforeStart(*worker);
    QEventLoop untilDone;
    QObject::connect(worker.get(), &QThread::finished, &untilDone, &QEventLoop::quit);
    worker->start();
    untilDone.exec();
    if (!worker->isFinished()) {
        if (stopEarly)
            stopEarly();
        // Work may be blocked on a call into this thread, where a plain wait would deadlock;
        // posted events are therefore delivered between waits of 20 ms.
        while (!worker->wait(QDeadlineTimer(20)))
            QCoreApplication::sendPostedEvents();
    }
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
}
