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

// Writes `changes` (a changeset) as the newest step, as finish() does.
Status writeStep(Database& db, const StepLabel& label, QByteArrayView changes);

// The changeset of deleting every row of 캐릭정보T or 아이템T, in ID order, built from the
// rows themselves: emptying a table with no session attached lets the engine drop its pages
// at once instead of deleting row by row. `rows` is how many there were.
Result<QByteArray> everyRowDeleted(Database& db, const char* table, qint64* rows);

} // namespace store::detail
