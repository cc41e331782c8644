#include "store/background.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>

namespace store {

namespace {

// Of its own, not Qt's global pool: work here may wait for other work here (a backup for the
// file check), and the global pool has a single thread on a single core.
QThreadPool& workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

} // namespace

namespace detail {

void startOnWorker(std::function<void()> task) {
    // A SQLite built without threads is used on one thread only.
    if (sqlite3_threadsafe() == 0) {
        task();
        return;
    }
    workers().start(std::move(task));
}

void waitFor(QFutureWatcherBase& watcher, const std::function<void()>& watch,
             const std::function<void()>& tick, QEventLoop::ProcessEventsFlags flags) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        watch();
        watcher.waitForFinished();
        return;
    }
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer ticks;
    if (tick) {
        QObject::connect(&ticks, &QTimer::timeout, &loop, tick);
        ticks.start(kWaitTickMs);
    }
    watch();
    if (watcher.isFinished())
        return;
    // Once at once: work that ends before the first timeout is still heard from.
    if (tick)
        tick();
    if (!watcher.isFinished())
        loop.exec(flags);
}

} // namespace detail

} // namespace store
