#include "store/inventory.h"

#include "store/history_recording.h"
#include "store/indexes_suspended.h"
#include "store/schema_upgrade.h"

#include <sqlite3.h>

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
constexpr char kLastCharacterRow[] = "SELECT coalesce(max(rowid), 0) FROM 캐릭정보T";
constexpr char kHoldingCount[] = "SELECT count(*) FROM 아이템T";
constexpr const char* kHoldingTable[] = {"아이템T"};

// A large import writes each page once and sorts its rows once for the counts: a small page
// cache for its length keeps both from filling the whole cache, at little cost in time.
constexpr char kCacheSize[] = "PRAGMA cache_size";
constexpr char kSmallCache[] = "PRAGMA cache_size = -2048";

class SmallCache {
public:
    explicit SmallCache(Database& db) : m_db(db) {
        Query q = m_db.query(kCacheSize);
        if (q->next()) {
            m_was = q->int64(0);
            m_small = q->status() && m_db.exec(kSmallCache).ok();
        }
    }
    ~SmallCache() {
        if (m_small)
            (void)m_db.exec(("PRAGMA cache_size = " + QByteArray::number(m_was)).constData());
    }
    SmallCache(const SmallCache&) = delete;
    SmallCache& operator=(const SmallCache&) = delete;

private:
    Database& m_db;
    qint64 m_was = 0;
    bool m_small = false;
};

std::optional<qint64> firstNumber(Database& db, const char* sql, Status& status) {
    Query q = db.query(sql);
    std::optional<qint64> n;
    if (q->next())
        n = q->int64(0);
    status = q->status();
    return n;
}

} // namespace

Status Inventory::importRows(const ImportRows& rows,
                             const std::function<bool(qint64, qint64)>& progress) {
    return importFeed(
        qint64(rows.characters.size()), qint64(rows.holdings.size()),
        [&](const std::function<Status(const CharacterFields&)>& character,
            const std::function<Status(const Holding&)>& holding) -> Status {
            for (const CharacterFields& c : rows.characters)
                if (Status s = character(c); !s)
                    return s;
            for (const Holding& h : rows.holdings)
                if (Status s = holding(h); !s)
                    return s;
            return {};
        },
        progress);
}

Status Inventory::importFeed(qint64 characters, qint64 holdings, const ImportFeed& feed,
                             const std::function<bool(qint64, qint64)>& progress) {
    const qint64 total = characters + holdings;
    // The undo step is built from the new rows at the end, with no session attached: a
    // session would hold every row twice over until the commit.
    Transaction tx(m_db, Transaction::Record::None);
    if (!tx.status())
        return tx.status();
    Status read;
    const std::optional<qint64> charactersAbove = firstNumber(m_db, kLastCharacterRow, read);
    if (!read)
        return read;
    const std::optional<qint64> above = firstNumber(m_db, kLastItemRow, read);
    if (!read)
        return read;
    if (!charactersAbove || !above)
        return Status::engine(SQLITE_ERROR, QStringLiteral("no last row"));
    qint64 done = 0;
    const auto tick = [&]() -> Status {
        if (++done % kProgressEvery == 0 && progress && !progress(done, total))
            return Status::failure(Status::Cause::Cancelled, QStringLiteral("import cancelled"));
        return {};
    };
    std::optional<SmallCache> cache;
    if (holdings >= qint64(kCountAtEnd))
        cache.emplace(m_db);
    // Into a table that holds fewer rows than come in, building the indexes anew from sorted
    // rows costs less than keeping them up row by row.
    std::optional<IndexesSuspended> indexes;
    if (holdings >= qint64(kCountAtEnd)) {
        const std::optional<qint64> held = firstNumber(m_db, kHoldingCount, read);
        if (!read)
            return read;
        if (held && *held <= holdings)
            if (!indexes.emplace(m_db, kHoldingTable).status())
                return indexes->status();
    }
    // Many rows are counted once at the end, not one by one through the counts' triggers.
    std::optional<CountsSuspended> counts;
    const auto character = [&](const CharacterFields& c) -> Status {
        Query q = m_db.query(kImportCharacter);
        q.with(c.account, c.name, c.location, c.server, c.note);
        if (Status s = q->run(); !s)
            return s;
        return tick();
    };
    const auto holding = [&](const Holding& h) -> Status {
        if (!counts && holdings >= qint64(kCountAtEnd))
            if (!counts.emplace(m_db).status())
                return counts->status();
        Query q = m_db.query(kImportHolding);
        q.with(h.owner, h.item, h.quantity, h.category);
        if (Status s = q->run(); !s)
            return s;
        return tick();
    };
    if (Status s = feed(character, holding); !s)
        return s;
    if (indexes)
        if (Status s = indexes->resume(); !s)
            return s;
    if (counts)
        if (Status s = counts->resume(above); !s)
            return s;
    if (progress && !progress(total, total))
        return Status::failure(Status::Cause::Cancelled, QStringLiteral("import cancelled"));
    // The step walks through every row twice, in pieces of SQLite's work between which the
    // progress ticks come only now and then: on a worker thread, as long steps run.
    if (m_db.recording())
        if (Status s = m_db.runLong([&] {
                return detail::writeRowsStep(
                    m_db, {StepKind::Import, {}, {}, {}, total},
                    {{"캐릭정보T", detail::RowChange::Inserted, charactersAbove},
                     {"아이템T", detail::RowChange::Inserted, above}});
            });
            !s)
            return s;
    return tx.commit();
}

} // namespace store
