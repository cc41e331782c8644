#include "store/item_totals.h"

namespace store {

namespace {

// A quantity counts only when it is a whole number: Null (and anything else an older tool
// left) is unknown, never taken as 0.
constexpr char kTotals[] = "SELECT 아이템, sum(CASE WHEN typeof(수량) = 'integer' THEN 수량 END),"
                           " sum(typeof(수량) <> 'integer'), count(DISTINCT 캐릭명), count(*)"
                           " FROM 아이템T WHERE 아이템 IS NOT NULL GROUP BY 아이템 ORDER BY 아이템";
constexpr char kCategories[] = "SELECT DISTINCT 아이템, 분류 FROM 아이템T"
                               " WHERE 아이템 IS NOT NULL AND 분류 <> '' ORDER BY 아이템, 분류";
constexpr char kHolders[] = "SELECT 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 = ?"
                            " ORDER BY 수량 IS NULL, 수량 DESC, 캐릭명, ID";

} // namespace

Result<std::vector<ItemTotal>> itemTotals(Inventory& inventory) {
    Database& db = inventory.database();
    Result<std::vector<ItemTotal>> r;
    {
        Query q = db.query(kTotals);
        while (q->next())
            r.value.push_back({q->text(0),
                               q->int64(1),
                               int(q->int64(2)),
                               int(q->int64(3)),
                               int(q->int64(4)),
                               {}});
        if (!q->status())
            return Result<std::vector<ItemTotal>>::failed(q->status());
    }
    // Both listings come in the same order: walk them side by side.
    Query q = db.query(kCategories);
    size_t at = 0;
    while (q->next()) {
        const QString item = q->text(0);
        while (at < r.value.size() && r.value[at].item != item)
            ++at;
        if (at == r.value.size())
            break;
        r.value[at].categories << q->text(1);
    }
    if (!q->status())
        return Result<std::vector<ItemTotal>>::failed(q->status());
    return r;
}

Result<Table> holdersByQuantity(Inventory& inventory, const QString& item) {
    Database& db = inventory.database();
    Query q = db.query(kHolders);
    q.with(item);
    return db.table(std::move(q));
}

} // namespace store
