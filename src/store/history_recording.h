#pragma once

// Inside the store only: how a transaction records its undo step.

#include "store/database.h"

#include <optional>
#include <vector>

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

enum class RowChange { Inserted, Deleted };
struct StepPart {
    const char* table; // 캐릭정보T or 아이템T
    RowChange change;
    std::optional<qint64> above = {}; // its rows with a greater rowid; none: every row
};

// Writes the rows of `parts` as they stand now, inserted or deleted, as the newest step, as
// writeStep() does; its amount is how many rows (`rows`, if given), and none writes no step.
// The one changeset built by hand: recording a whole table through a session costs about as
// much as the change itself, and a table emptied with no session attached lets SQLite drop its
// pages at once (the truncate optimization). It goes into the step's row a piece at a time, so
// a step as large as a table is never held whole.
Status writeRowsStep(Database& db, StepLabel label, const std::vector<StepPart>& parts,
                     qint64* rows = nullptr);

} // namespace store::detail
