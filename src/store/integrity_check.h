#pragma once

#include "store/database.h"

#include <functional>
#include <future>
#include <memory>

namespace store {

// checkWholeFile on a thread and a read-only connection of its own, so that the window of a
// large store shows without waiting for every page to be read. Until it has passed, every
// write through db waits for it; a failure refuses them from then on: a damaged file is never
// written to.
class IntegrityCheck {
public:
    // `done` runs on the check's thread once it has passed, failed or been stopped.
    // `beforeRead`, when given, runs there before the file is opened: a test holds it there.
    explicit IntegrityCheck(Database& db, std::function<void()> done = {},
                            std::function<void()> beforeRead = {});
    ~IntegrityCheck(); // stops the check and waits for its thread
    IntegrityCheck(const IntegrityCheck&) = delete;
    IntegrityCheck& operator=(const IntegrityCheck&) = delete;

    // Stops a check that still runs; it then fails with Cancelled. Returns at once.
    void cancel();
    bool finished() const;
    // Waits for the check: ok, or why the file cannot serve, as opening it would have said.
    const Status& result();
    // Ready with the same status once the check is over, for work that must wait for it.
    std::shared_future<Status> outcome() const;

private:
    struct Job;
    std::shared_ptr<Job> m_job;
};

} // namespace store
