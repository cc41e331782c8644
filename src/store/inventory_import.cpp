#include "store/inventory.h"

#include "store/schema_upgrade.h"

namespace store {

namespace {

constexpr char kImportCharacter[] =
    "INSERT INTO 캐릭정보T (계정명, 캐릭명, 위치, 서버, 기타) VALUES (?, ?, ?, ?, ?)";
constexpr char kImportHolding[] =
    "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (?, ?, ?, ?)";
// Often enough for a progress bar to move smoothly, seldom enough to cost nothing.
constexpr qint64 kProgressEvery = 1000;
// From this many holdings on, counting them at the end is quicker than one by one.
constexpr size_t kCountAtEnd = 1000;
// Every row added after it has a greater rowid.
constexpr char kLastItemRow[] = "SELECT coalesce(max(rowid), 0) FROM 아이템T";

} // namespace

Status Inventory::importRows(const ImportRows& rows,
                             const std::function<bool(qint64, qint64)>& progress) {
    const qint64 total = qint64(rows.characters.size() + rows.holdings.size());
    Transaction tx(m_db);
    if (!tx.status())
        return tx.status();
    qint64 done = 0;
    const auto tick = [&]() -> Status {
        if (++done % kProgressEvery == 0 && progress && !progress(done, total))
            return Status::failure(Status::Cause::Cancelled, QStringLiteral("import cancelled"));
        return {};
    };
    for (const CharacterFields& c : rows.characters) {
        Query q = m_db.query(kImportCharacter);
        q.with(c.account, c.name, c.location, c.server, c.note);
        if (Status s = q->run(); !s)
            return s;
        if (Status s = tick(); !s)
            return s;
    }
    // Many rows are counted once at the end, not one by one through the counts' triggers.
    std::optional<CountsSuspended> counts;
    std::optional<qint64> above;
    if (rows.holdings.size() >= kCountAtEnd) {
        Query q = m_db.query(kLastItemRow);
        if (q->next())
            above = q->int64(0);
        if (q->status() && above && !counts.emplace(m_db).status())
            return counts->status();
    }
    for (const Holding& h : rows.holdings) {
        Query q = m_db.query(kImportHolding);
        q.with(h.owner, h.item, h.quantity, h.category);
        if (Status s = q->run(); !s)
            return s;
        if (Status s = tick(); !s)
            return s;
    }
    if (counts)
        if (Status s = counts->resume(above); !s)
            return s;
    if (progress && !progress(total, total))
        return Status::failure(Status::Cause::Cancelled, QStringLiteral("import cancelled"));
    tx.label({StepKind::Import, {}, {}, {}, total});
    return tx.commit();
}

} // namespace store
