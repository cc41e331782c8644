#pragma once

#include "store/database.h"

#include <QFuture>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace store {

// checkWholeFile on a worker thread and a read-only connection of its own, so that the window
// of a large store shows without waiting for every page to be read. Until it has passed, every
// write through db waits for it; a failure refuses them from then on: a damaged file is never
// written to.
class IntegrityCheck {
public:
    // `beforeRead`, when given, runs on the worker thread before the file is opened: a test
    // holds it there.
    explicit IntegrityCheck(Database& db, std::function<void()> beforeRead = {});
    ~IntegrityCheck(); // stops the check and waits for it
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;

    // Stops a check that still runs; it then fails with Cancelled. Returns at once.
    void cancel() { *m_stop = true; }
    bool finished() const { return m_outcome.isFinished(); }
    // Waits for the check: ok, or why the file cannot serve, as opening it would have said.
    const Status& result();
    // Finished with the same status once the check is over, for work that must wait for it.
    const QFuture<Status>& outcome() const { return m_outcome; }

private:
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QFuture<Status> m_outcome;
    std::optional<Status> m_result;
};

} // namespace store
