#pragma once

#include "store/database.h"

#include <optional>
#include <vector>

namespace store {

// The holdings of every 분류 and 아이템 pair, split by the length of their 수량 as the grids show
// it, in 아이템수T: kept by triggers in the transaction of every change to 아이템T, whoever
// makes it, so that the shared-items listing need not walk the holdings. A Null 분류 or 아이템
// is kept as the integer 0, which no text column holds and which orders where Null does.
inline constexpr char kCountTable[] = "아이템수T";

// The statements that lay the counts down on a store whose 아이템T is empty; `textQuantity`
// when 수량 has text affinity, which changes what `수량 > 0` means.
std::vector<QByteArray> countSchema(bool textQuantity);

// Whether the store keeps the counts exactly as this program lays them down for its 아이템T.
// False also when the item columns do not order as bytes: the counts could not tell the order.
Result<bool> keepsCounts(Database& db);

// Whether the kept table `table` and the objects named after it (its triggers on 아이템T) are
// exactly the statements `want`, in any order: a table another program altered is laid anew.
Result<bool> keptExactly(Database& db, const char* table, std::vector<QByteArray> want);

// Brings a store made by an older program up to what this one lays down (the counts, and the
// totals of item_totals.h), in one transaction
// that is no undo step; a store that has it all is left as it is. A store that cannot take
// it (busy, read-only, full) is left as it was and still works, only more slowly.
Status upgradeSchema(Database& db);

// For a change of many rows of 아이템T inside the caller's transaction: the triggers that keep
// the counts and the totals (item_totals.h) come off, and the counts are laid again once, from the
// rows, when it is done; row by row they would cost more than the change itself. Should the change
// fail, the rollback puts the triggers back with everything else.
class CountsSuspended {
public:
    explicit CountsSuspended(Database& db);
    CountsSuspended(const CountsSuspended&) = delete;
    CountsSuspended& operator=(const CountsSuspended&) = delete;
    const Status& status() const { return m_status; }
    // Lays the counts again: when the change only added rows, those with a rowid above
    // `above` are added to the counts; otherwise all of them are counted anew.
    Status resume(std::optional<qint64> above = std::nullopt);

private:
    Database& m_db;
    Status m_status;
    bool m_suspended = false;
    bool m_textQuantity = false;
    bool m_counts = false; // which of them were kept, and so come off
    bool m_totals = false;
};

} // namespace store
