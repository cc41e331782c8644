#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace store {

namespace detail {
// Starts `task` on a worker thread of the program's pool: Qt's own threads, whose
// thread-local data Qt cleans up itself when they end.
void startOnWorker(std::function<void()> task);
void waitFor(QFutureWatcherBase& watcher, const std::function<void()>& watch,
             const std::function<void()>& tick, QEventLoop::ProcessEventsFlags flags);
} // namespace detail

// The one way this program works off the GUI thread: `work` runs on a worker thread and its
// result comes back through the future. Work that uses the store opens a connection of its
// own there; it shares nothing with the thread that started it but what it was given.
template <class F> auto runInBackground(F work) -> QFuture<std::invoke_result_t<F>> {
    using T = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    detail::startOnWorker([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<T>)
            work();
        else
            promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Waits for `future` in a local event loop, so that the windows repaint meanwhile and take the
// input that `flags` let through; `tick`, when given, is called every few milliseconds while
// it waits (a busy indicator, a look at a cancel button). Off the thread of the application's
// event loop, or without one, it blocks.
inline constexpr int kWaitTickMs = 8;
template <class T>
void waitInEventLoop(const QFuture<T>& future, const std::function<void()>& tick = {},
                     QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeUserInputEvents) {
    if (future.isFinished())
        return;
    QFutureWatcher<T> watcher;
    detail::waitFor(
        watcher, [&] { watcher.setFuture(future); }, tick, flags);
}

// Calls `then` on `context`'s thread once `future` is finished, unless `context` is gone by then.
template <class T, class F> void whenFinished(const QFuture<T>& future, QObject* context, F then) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, then = std::move(then)]() mutable {
                         watcher->deleteLater();
                         then();
                     });
    watcher->setFuture(future);
}

} // namespace store
