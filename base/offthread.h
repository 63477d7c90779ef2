#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <utility>

// Runs long in-process work (decoding a minute of audio) on a pool thread while the calling
// thread's event loop keeps turning, and returns its result. The work must not touch objects of
// the calling thread.
template <class T> T waitTurning(const std::function<T()>& work)
{
    std::optional<T> result;
    QEventLoop loop;
    QThreadPool::globalInstance()->start([&work, &result, &loop] {
        T value = work();
        // Handed over on the loop's own thread, so `result` is written where it is read.
        QMetaObject::invokeMethod(
            &loop,
            [&result, &loop, value = std::move(value)]() mutable {
                result = std::move(value);
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}
