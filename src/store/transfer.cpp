#include "store/inventory.h"

#include <limits>

namespace store {

namespace {

constexpr char kSource[] = "SELECT 캐릭명, 아이템, 수량 FROM 아이템T WHERE ID = ?";
// Of several rows the target holds of the item, the oldest one receives the quantity.
constexpr char kTargetHolding[] =
    "SELECT ID, 수량 FROM 아이템T WHERE 아이템 = ? AND 캐릭명 = ? ORDER BY ID LIMIT 1";
constexpr char kChangeOwner[] = "UPDATE 아이템T SET 캐릭명 = ? WHERE ID = ?";
constexpr char kSetQuantity[] = "UPDATE 아이템T SET 수량 = ? WHERE ID = ?";
constexpr char kCreate[] = "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (?, ?, ?, ?)";
constexpr char kRemove[] = "DELETE FROM 아이템T WHERE ID = ?";

bool fitsQuantity(qint64 v) {
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

Status runWith(Database& db, const char* sql, const auto&... args) {
    Query q = db.query(sql);
    q.with(args...);
    return q->run();
}

} // namespace

// Source and target change in one transaction, and the amount that leaves one row is the
// amount that reaches the other: no transfer creates or loses an item.
Result<TransferCase> Inventory::transfer(const TransferRequest& r) {
    using R = Result<TransferCase>;
    Transaction tx(m_db);
    if (!tx.status())
        return R::failed(tx.status());

    QString owner;
    std::optional<qint64> held;
    {
        Query q = m_db.query(kSource);
        q.with(r.sourceId);
        const bool found = q->next();
        if (!q->status())
            return R::failed(q->status());
        if (!found || q->text(1) != r.item)
            return R::failed(Status::failure(Status::StalePick, QStringLiteral("no such row")));
        owner = q->text(0);
        held = q->optionalInt64(2);
    }
    if (!held)
        return R::failed(Status::failure(Status::NoQuantity, QStringLiteral("no quantity")));
    if (owner == r.target || r.quantity > *held)
        return R::failed(Status::failure(Status::Refused, QStringLiteral("refused transfer")));

    std::optional<qint64> targetId, targetQuantity;
    {
        Query q = m_db.query(kTargetHolding);
        q.with(r.item, r.target);
        if (q->next()) {
            targetId = q->int64(0);
            targetQuantity = q->optionalInt64(1);
        }
        if (!q->status())
            return R::failed(q->status());
    }

    const bool whole = r.quantity == *held;
    const qint64 remaining = *held - r.quantity;
    const qint64 credited = targetQuantity.value_or(0) + r.quantity;
    if (!fitsQuantity(remaining) || !fitsQuantity(credited))
        return R::failed(Status::failure(Status::OutOfRange, QStringLiteral("quantity overflow")));

    TransferCase c;
    Status s;
    if (!targetId && whole) {
        c = TransferCase::ChangeOwner;
        s = runWith(m_db, kChangeOwner, r.target, r.sourceId);
    } else if (!targetId) {
        c = TransferCase::Split;
        s = runWith(m_db, kSetQuantity, remaining, r.sourceId);
        if (s)
            s = runWith(m_db, kCreate, r.target, r.item, r.quantity, r.category);
    } else {
        c = whole ? TransferCase::MergeWhole : TransferCase::MergePart;
        s = whole ? runWith(m_db, kRemove, r.sourceId)
                  : runWith(m_db, kSetQuantity, remaining, r.sourceId);
        if (s)
            s = runWith(m_db, kSetQuantity, credited, *targetId);
    }
    if (!s)
        return R::failed(s);
    if (s = tx.commit(); !s)
        return R::failed(s);
    return {c, {}};
}

} // namespace store
