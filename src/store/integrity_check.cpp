/*
 * Checks a whole store file on a worker thread and hands its Status over through a shared future.
 * Owner and thread share one Job, which the thread's closure keeps alive too. Stopping takes both
 * a flag, tested between the stages, and an engine interrupt for a statement already running.
 */
#include "store/integrity_check.h"

#include "store/schema.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace store {

namespace {

Status cancelled() {
    return Status::failure(Status::Cause::Cancelled, QStringLiteral("the check was stopped"));
}

} // namespace

struct IntegrityCheck::Job {
    std::thread thread;
    std::promise<Status> promise;
    std::shared_future<Status> outcome = promise.get_future().share();
    std::atomic<bool> finished{false};
    std::atomic<bool> stop{false};
    // The checking connection while it is open, for the owner to interrupt.
    std::mutex handleLock;
    sqlite3* handle = nullptr;
    Status result;

    void run(const QString& path, const std::function<void()>& beforeRead) {
        if (beforeRead)
            beforeRead();
        Database db;
        Status s = stop ? cancelled() : db.open(path, Database::OpenMode::ReadOnly);
        if (s) {
            {
                const std::lock_guard<std::mutex> lock(handleLock);
                handle = db.handle();
            }
            // A stop that came before the handle was published found nothing to interrupt; testing
            // the flag again here catches it.
            s = stop ? cancelled() : checkWholeFile(db);
            {
                // Cleared under the lock before close(), so interrupt() cannot reach a connection
                // that is being closed.
                const std::lock_guard<std::mutex> lock(handleLock);
                handle = nullptr;
            }
            // An interrupted check returns some engine error, and a late stop may follow a pass:
            // both become Cancelled.
            if (stop)
                s = cancelled();
        }
        db.close();
        // Set before the promise, so whoever has waited on the outcome reads a complete result.
        result = s;
        finished = true;
        promise.set_value(s);
    }

    void interrupt() {
        stop = true;
        const std::lock_guard<std::mutex> lock(handleLock);
        if (handle)
            sqlite3_interrupt(handle);
    }
};

IntegrityCheck::IntegrityCheck(Database& db, std::function<void()> done,
                               std::function<void()> beforeRead)
    : m_job(std::make_shared<Job>()) {
    // Comes before the thread starts, so no write slips in ahead of the check.
    db.holdWritesUntil(m_job->outcome);
    auto run = [job = m_job, path = db.path(), done = std::move(done),
                beforeRead = std::move(beforeRead)] {
        job->run(path, beforeRead);
        if (done)
            done();
    };
    // An engine built without threads checks here and now.
    if (sqlite3_threadsafe() == 0)
        run();
    else
        m_job->thread = std::thread(std::move(run));
}

IntegrityCheck::~IntegrityCheck() {
    // Not joinable when the check ran in the constructor or result() has already joined.
    if (!m_job->thread.joinable())
        return;
    // An interrupt that comes just before the statement starts is forgotten by the engine:
    // it is sent again until the thread is done.
    do
        m_job->interrupt();
    while (m_job->outcome.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    // The outcome is ready before `done` runs, so this join also waits for `done` to return.
    m_job->thread.join();
}

void IntegrityCheck::cancel() {
    m_job->interrupt();
}

bool IntegrityCheck::finished() const {
    return m_job->finished;
}

const Status& IntegrityCheck::result() {
    if (m_job->thread.joinable())
        m_job->thread.join();
    return m_job->result;
}

std::shared_future<Status> IntegrityCheck::outcome() const {
    return m_job->outcome;
}

} // namespace store
