#include "store/inventory.h"

#include <limits>

namespace store {

namespace {

constexpr char kSource[] = "SELECT 캐릭명, 아이템, 수량 FROM 아이템T WHERE ID = ?";
// Of several rows the target holds of the item, the oldest one receives the quantity.
constexpr char kTargetHolding[] = "SELECT ID, 아이템, 수량 FROM 아이템T"
                                  " WHERE 아이템 = ? AND 캐릭명 = ? ORDER BY ID LIMIT 1";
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

Status failure(Status::Cause code, const char* what) {
    return Status::failure(code, QString::fromLatin1(what));
}

} // namespace

// Source and target change in one transaction, and the amount that leaves one row is the
// amount that reaches the other: no transfer creates or loses an item.
Result<TransferOutcome> Inventory::transfer(const TransferRequest& r) {
    using R = Result<TransferOutcome>;
    TransferOutcome out;
    if (!fitsQuantity(r.quantity))
        return R::failed(failure(Status::Cause::OutOfRange, "quantity out of range"));

    Transaction tx(m_db);
    if (!tx.status())
        return R::failed(tx.status());

    std::optional<qint64> held;
    {
        Query q = m_db.query(kSource);
        q.with(r.sourceId);
        const bool found = q->next();
        if (!q->status())
            return R::failed(q->status());
        // The row may have been moved to another character or renamed since the pick.
        if (!found || q->text(1) != r.item || q->text(0) != r.owner)
            return R::failed(failure(Status::Cause::StalePick, "no such row"));
        held = q->wholeInt32(2);
        if (!held && !q->text(2).isEmpty())
            return R::failed(Status::failure(Status::Cause::OddQuantity, q->text(2)));
    }
    if (!held)
        return R::failed(failure(Status::Cause::NoQuantity, "no quantity"));
    // A nameless target would hide the items from every character's view.
    if (r.target.isEmpty() || r.owner == r.target || r.quantity > *held)
        return R::failed(failure(Status::Cause::Refused, "refused transfer"));

    std::optional<qint64> targetId, targetQuantity;
    {
        Query q = m_db.query(kTargetHolding);
        q.with(r.item, r.target);
        if (q->next()) {
            targetId = q->int64(0);
            out.matchedItem = q->text(1);
            targetQuantity = q->wholeInt32(2);
            // Adding to a fraction or a text would lose what it holds.
            if (!targetQuantity && !q->text(2).isEmpty())
                return {out, Status::failure(Status::Cause::OddTargetQuantity, q->text(2))};
        }
        if (!q->status())
            return R::failed(q->status());
    }

    const bool whole = r.quantity == *held;
    const qint64 remaining = *held - r.quantity;
    // A target holding without a quantity counts as none, as it does in every total.
    const qint64 credited = targetQuantity.value_or(0) + r.quantity;
    if (!fitsQuantity(remaining) || !fitsQuantity(credited))
        return {out, failure(Status::Cause::OutOfRange, "quantity out of range")};

    Status s;
    out.rows = {r.sourceId};
    if (!targetId && whole) {
        out.kind = TransferCase::ChangeOwner;
        s = runWith(m_db, kChangeOwner, r.target, r.sourceId);
    } else if (!targetId) {
        out.kind = TransferCase::Split;
        s = runWith(m_db, kSetQuantity, remaining, r.sourceId);
        if (s)
            s = runWith(m_db, kCreate, r.target, r.item, r.quantity, r.category);
        if (s)
            out.rows.push_back(m_db.lastInsertId());
    } else {
        out.rows.push_back(*targetId);
        out.kind = whole ? TransferCase::MergeWhole : TransferCase::MergePart;
        s = whole ? runWith(m_db, kRemove, r.sourceId)
                  : runWith(m_db, kSetQuantity, remaining, r.sourceId);
        if (s)
            s = runWith(m_db, kSetQuantity, credited, *targetId);
    }
    tx.label({StepKind::Transfer, r.owner, r.item, r.target, r.quantity});
    if (s)
        s = tx.commit();
    return {out, s};
}

} // namespace store
