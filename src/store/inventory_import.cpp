#include "store/inventory.h"

namespace store {

namespace {

constexpr char kImportCharacter[] =
    "INSERT INTO 캐릭정보T (계정명, 캐릭명, 위치, 서버, 기타) VALUES (?, ?, ?, ?, ?)";
constexpr char kImportHolding[] =
    "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (?, ?, ?, ?)";
// Often enough for a progress bar to move smoothly, seldom enough to cost nothing.
constexpr qint64 kProgressEvery = 1000;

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
    for (const Holding& h : rows.holdings) {
        Query q = m_db.query(kImportHolding);
        q.with(h.owner, h.item, h.quantity, h.category);
        if (Status s = q->run(); !s)
            return s;
        if (Status s = tick(); !s)
            return s;
    }
    if (progress && !progress(total, total))
        return Status::failure(Status::Cause::Cancelled, QStringLiteral("import cancelled"));
    tx.label({StepKind::Import, {}, {}, {}, total});
    return tx.commit();
}

} // namespace store
