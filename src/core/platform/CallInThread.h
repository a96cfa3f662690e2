#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>
#include <type_traits>
#include <utility>

// Runs work in the thread of context and waits for it; what work throws is thrown here. From
// context's own thread it simply runs. The other thread must be running its events (a window's
// thread always is), and must never wait for the caller's thread meanwhile.
template<typename Result, typename Work>
Result callInThread(QObject *context, Work &&work)
{
    if (QThread::currentThread() == context->thread())
        return work();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    result = work();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return result;
    }
}
