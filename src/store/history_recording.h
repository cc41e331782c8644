#pragma once

// Inside the store only: how a transaction records its undo step.

#include "store/database.h"

struct sqlite3_session;

namespace store::detail {

// A session on the two tables for the length of one transaction.
class Recording {
public:
    static Result<std::unique_ptr<Recording>> start(Database& db);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Writes what the session saw, if anything, as the newest step; drops the steps that
    // could have been redone and the oldest beyond the bound.
    Status finish(Database& db, const StepLabel& label);

private:
    explicit Recording(sqlite3_session* s) : m_session(s) {}
    sqlite3_session* m_session;
};

} // namespace store::detail
