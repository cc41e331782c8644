#include "store/schema_upgrade.h"

#include "store/inventory.h"
#include "store/item_totals.h"

#include <sqlite3.h>

#include <algorithm>

namespace store {

namespace {

constexpr char kQuantityType[] =
    "SELECT type FROM pragma_table_info('아이템T') WHERE name = '수량'";
// The kept table's own objects: itself, its indexes, and its triggers on 아이템T.
constexpr char kKeptObjects[] = "SELECT sql FROM sqlite_master WHERE tbl_name IN (?1, '아이템T')"
                                " AND substr(name, 1, length(?1)) = ?1";
constexpr const char* kDrop[] = {
    "DROP TRIGGER IF EXISTS 아이템수T_입력",
    "DROP TRIGGER IF EXISTS 아이템수T_삭제",
    "DROP TRIGGER IF EXISTS 아이템수T_수정",
    "DROP TABLE IF EXISTS 아이템수T",
};
constexpr int kTriggers = 3; // the first of kDrop
constexpr char kEmptyCounts[] = "DELETE FROM 아이템수T";
// The counts of the holdings there are now; the column's own comparison decides `> 0`.
constexpr char kFill[] =
    "INSERT INTO 아이템수T (분류, 아이템, 길이, 보유, 양수)"
    " SELECT coalesce(분류, 0), coalesce(아이템, 0), %1, count(*), sum(coalesce(수량 > 0, 0))"
    " FROM 아이템T GROUP BY 1, 2, 3";
// The same for the rows added above a rowid, into the counts there are.
constexpr char kFillAbove[] =
    "INSERT INTO 아이템수T (분류, 아이템, 길이, 보유, 양수)"
    " SELECT coalesce(분류, 0), coalesce(아이템, 0), %1, count(*), sum(coalesce(수량 > 0, 0))"
    " FROM 아이템T WHERE rowid > ?1 GROUP BY 1, 2, 3"
    " ON CONFLICT (분류, 아이템, 길이) DO UPDATE SET 보유 = 보유 + excluded.보유,"
    " 양수 = 양수 + excluded.양수";

// The byte length of 수량 as the grids show it: a fraction is written by the program, not by
// SQLite, so its length is left unknown (-1).
QByteArray lengthOf(const char* v) {
    return QByteArray("CASE typeof(") + v + ") WHEN 'null' THEN 0 WHEN 'integer' THEN length(" + v +
           ") WHEN 'real' THEN -1 ELSE length(CAST(" + v + " AS BLOB)) END";
}

// NEW.수량 and OLD.수량 carry no affinity: the column's comparison with 0 is written out.
QByteArray positive(const char* v, bool textQuantity) {
    return QByteArray("coalesce(") + v + (textQuantity ? " > '0'" : " > 0") + ", 0)";
}

QByteArray added(bool text) {
    return "INSERT INTO 아이템수T (분류, 아이템, 길이, 보유, 양수) VALUES (coalesce(NEW.분류, 0),"
           " coalesce(NEW.아이템, 0), " +
           lengthOf("NEW.수량") + ", 1, " + positive("NEW.수량", text) +
           ") ON CONFLICT (분류, 아이템, 길이) DO UPDATE SET 보유 = 보유 + 1,"
           " 양수 = 양수 + excluded.양수;";
}

QByteArray removed(bool text) {
    const QByteArray key = "분류 = coalesce(OLD.분류, 0) AND 아이템 = coalesce(OLD.아이템, 0)"
                           " AND 길이 = " +
                           lengthOf("OLD.수량");
    return "UPDATE 아이템수T SET 보유 = 보유 - 1, 양수 = 양수 - " + positive("OLD.수량", text) +
           " WHERE " + key + "; DELETE FROM 아이템수T WHERE " + key + " AND 보유 = 0;";
}

QByteArray withLength(const char* sql) {
    return QString::fromUtf8(sql).arg(QString::fromUtf8(lengthOf("수량"))).toUtf8();
}

Result<bool> textQuantity(Database& db) {
    Query q = db.query(kQuantityType);
    Result<bool> r{false, {}};
    if (q->next()) {
        // SQLite's rules for a declared type: INT first, then the texts.
        const QString t = q->text(0).toUpper();
        r.value = !t.contains(QLatin1String("INT")) &&
                  (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
                   t.contains(QLatin1String("TEXT")));
    }
    r.status = q->status();
    return r;
}

// The totals anew, their triggers after the rows, inside the caller's transaction.
Status layTotals(Database& db) {
    // Kept before their grand total was: only that is new, and it comes from them.
    const Result<bool> kept = keepsTotalsButGrand(db);
    if (!kept.ok())
        return kept.status;
    if (kept.value)
        return addGrandTotal(db);
    for (const char* sql : totalsDrops())
        if (Status s = db.exec(sql); !s)
            return s;
    const std::vector<QByteArray> schema = totalsSchema();
    for (size_t i = 0; i < size_t(kTotalsTables); ++i)
        if (Status s = db.exec(schema[i].constData()); !s)
            return s;
    if (Status s = fillTotals(db); !s)
        return s;
    for (size_t i = kTotalsTables; i < schema.size(); ++i)
        if (Status s = db.exec(schema[i].constData()); !s)
            return s;
    return {};
}

} // namespace

std::vector<QByteArray> countSchema(bool text) {
    return {
        // Untyped keys keep each value's class; without rowid the key is the only tree.
        "CREATE TABLE 아이템수T (분류 NOT NULL, 아이템 NOT NULL, 길이 INTEGER NOT NULL,"
        " 보유 INTEGER NOT NULL, 양수 INTEGER NOT NULL, PRIMARY KEY (분류, 아이템, 길이))"
        " WITHOUT ROWID",
        "CREATE TRIGGER 아이템수T_입력 AFTER INSERT ON 아이템T BEGIN " + added(text) + " END",
        "CREATE TRIGGER 아이템수T_삭제 AFTER DELETE ON 아이템T BEGIN " + removed(text) + " END",
        "CREATE TRIGGER 아이템수T_수정 AFTER UPDATE OF 분류, 아이템, 수량 ON 아이템T BEGIN " +
            removed(text) + " " + added(text) + " END",
    };
}

Result<bool> keepsCounts(Database& db) {
    Inventory inventory(db);
    Result<bool> r = inventory.itemKeysCompareAsBytes();
    if (!r.ok() || !r.value)
        return r;
    const Result<bool> text = textQuantity(db);
    if (!text.ok())
        return text;
    return keptExactly(db, kCountTable, countSchema(text.value));
}

Result<bool> keptExactly(Database& db, const char* table, std::vector<QByteArray> want) {
    std::vector<QByteArray> have;
    Query q = db.query(kKeptObjects);
    q->bind(1, QString::fromUtf8(table));
    while (q->next())
        have.push_back(q->utf8(0).toByteArray());
    Result<bool> r{false, q->status()};
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    r.value = r.ok() && want == have;
    return r;
}

Status upgradeSchema(Database& db) {
    db.leaveWriteAheadLog();
    bool counts = false, totals = false;
    {
        Inventory inventory(db);
        const Result<bool> bytes = inventory.itemKeysCompareAsBytes();
        if (!bytes.ok() || !bytes.value)
            return bytes.status;
        const Result<bool> keeps = keepsCounts(db);
        if (!keeps.ok())
            return keeps.status;
        const Result<bool> kept = keepsTotals(db);
        if (!kept.ok())
            return kept.status;
        counts = !keeps.value;
        totals = !kept.value && canKeepTotals(db);
        if (!counts && !totals)
            return {};
    }
    const Result<bool> text = textQuantity(db);
    if (!text.ok())
        return text.status;
    Transaction tx(db, Transaction::Record::None);
    if (!tx.status())
        return tx.status();
    if (counts) {
        for (const char* sql : kDrop)
            if (Status s = db.exec(sql); !s)
                return s;
        const std::vector<QByteArray> schema = countSchema(text.value);
        if (Status s = db.exec(schema[0].constData()); !s)
            return s;
        if (Status s = db.exec(withLength(kFill).constData()); !s)
            return s;
        for (size_t i = 1; i < schema.size(); ++i)
            if (Status s = db.exec(schema[i].constData()); !s)
                return s;
    }
    if (totals)
        if (Status s = layTotals(db); !s)
            return s;
    return tx.commit();
}

CountsSuspended::CountsSuspended(Database& db) : m_db(db) {
    const Result<bool> keeps = keepsCounts(db);
    m_status = keeps.status;
    if (!keeps.ok())
        return;
    const Result<bool> kept = keepsTotals(db);
    m_status = kept.status;
    if (!kept.ok() || (!keeps.value && !kept.value))
        return;
    m_counts = keeps.value;
    m_totals = kept.value;
    const Result<bool> text = textQuantity(db);
    m_status = text.status;
    m_textQuantity = text.value;
    for (int i = 0; m_status && m_counts && i < kTriggers; ++i)
        m_status = db.exec(kDrop[i]);
    const std::vector<const char*> totalsDrop = totalsDrops();
    for (int i = 0; m_status && m_totals && i < kTotalsTriggers; ++i)
        m_status = db.exec(totalsDrop[size_t(i)]);
    // The change feed's triggers too: the change is reported as a whole one.
    if (m_status)
        db.feed().pause(ChangeFeed::Holdings);
    m_suspended = m_status.ok();
}

Status CountsSuspended::resume(std::optional<qint64> above) {
    if (!m_status || !m_suspended)
        return m_status;
    m_suspended = false;
    if (m_counts) {
        if (above) {
            const QByteArray sql = withLength(kFillAbove);
            Statement fill(m_db.handle(), sql.constData());
            fill.bind(1, *above);
            // The rows are sorted by their groups in one SQLite step.
            if (Status s = m_db.runLong(fill); !s)
                return s;
        } else {
            if (Status s = m_db.exec(kEmptyCounts); !s)
                return s;
            const QByteArray sql = withLength(kFill);
            Statement fill(m_db.handle(), sql.constData());
            if (Status s = m_db.runLong(fill); !s)
                return s;
        }
        const std::vector<QByteArray> schema = countSchema(m_textQuantity);
        for (size_t i = 1; i < schema.size(); ++i)
            if (Status s = m_db.exec(schema[i].constData()); !s)
                return s;
    }
    // Holders are told apart across old rows and new: the totals are laid anew whole.
    if (m_totals) {
        if (Status s = fillTotals(m_db); !s)
            return s;
        const std::vector<QByteArray> schema = totalsSchema();
        for (size_t i = kTotalsTables; i < schema.size(); ++i)
            if (Status s = m_db.exec(schema[i].constData()); !s)
                return s;
    }
    // Laid anew from 아이템T alone: the pause has reported the table as changed whole.
    return {};
}

} // namespace store
