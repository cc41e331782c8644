/*
 * Adds, edits, deletes and clears holdings (아이템T) and characters (캐릭정보T), two tables tied together
 * by the text of the character's name and not by an ID. Each write opens a Transaction, tests its
 * status before touching a row, runs its statements and commits last, so any early return skips
 * the commit. Single-row writes label the transaction for the history, while clearing a table
 * writes its own undo step. Edits and deletions aimed at a row that has gone or changed answer
 * with a stale pick.
 */
#include "store/inventory.h"

#include "store/history_recording.h"
#include "store/schema_upgrade.h"

#include <cstring>

namespace store {

namespace {

constexpr char kInsertItem[] =
    "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (?, ?, ?, ?)";
constexpr char kUpdateItem[] = "UPDATE 아이템T SET 아이템 = ?, 수량 = ?, 분류 = ? WHERE ID = ?";
constexpr char kDeleteItem[] = "DELETE FROM 아이템T WHERE ID = ?";
constexpr char kInsertCharacter[] =
    "INSERT INTO 캐릭정보T (계정명, 캐릭명, 위치, 서버, 기타) VALUES (?, ?, ?, ?, ?)";
constexpr char kUpdateCharacter[] =
    "UPDATE 캐릭정보T SET 계정명 = ?, 캐릭명 = ?, 위치 = ?, 서버 = ?, 기타 = ? WHERE ID = ?";
constexpr char kCharacterNameById[] = "SELECT 캐릭명 FROM 캐릭정보T WHERE ID = ?";
// EXISTS yields 0 or 1. The ID test leaves out the character being edited, so only another row
// bearing the name counts.
constexpr char kOtherCharacterNamed[] =
    "SELECT EXISTS (SELECT 1 FROM 캐릭정보T WHERE 캐릭명 = ? AND ID <> ?)";
constexpr char kMoveHoldings[] = "UPDATE 아이템T SET 캐릭명 = ? WHERE 캐릭명 = ?";
constexpr char kDeleteItemsOf[] = "DELETE FROM 아이템T WHERE 캐릭명 = ?";
constexpr char kDeleteCharacter[] = "DELETE FROM 캐릭정보T WHERE ID = ?";
constexpr char kItemById[] = "SELECT 캐릭명, 아이템, 수량 FROM 아이템T WHERE ID = ?";
constexpr char kClearCharacters[] = "delete from 캐릭정보T";
constexpr char kClearItems[] = "delete from 아이템T";

Status stale() {
    return Status::failure(Status::Cause::StalePick, QStringLiteral("no such row"));
}

} // namespace

// The owner and item of a holding, for the label of its step.
Result<std::optional<StepLabel>> Inventory::itemLabel(qint64 id, StepKind kind) {
    Query q = m_db.query(kItemById);
    q.with(id);
    Result<std::optional<StepLabel>> r;
    // A missing row leaves the value empty under a good status, so callers test the status first
    // and the value second.
    if (q->next())
        r.value = StepLabel{kind, q->text(0), q->text(1), {}, q->optionalInt64(2)};
    r.status = q->status();
    return r;
}

Result<qint64> Inventory::insertItem(const QString& name, const QString& item, qint64 quantity,
                                     const QString& category) {
    Transaction tx(m_db);
    if (!tx.status())
        return Result<qint64>::failed(tx.status());
    Query q = m_db.query(kInsertItem);
    q.with(name, item, quantity, category);
    if (Status s = q->run(); !s)
        return Result<qint64>::failed(s);
    // Read straight after the INSERT, since a later insert on the same connection would replace
    // it.
    const qint64 id = m_db.lastInsertId();
    tx.label({StepKind::Entry, name, item, {}, quantity});
    if (Status s = tx.commit(); !s)
        return Result<qint64>::failed(s);
    return {id, {}};
}

// Compares the stored row with the copy the caller picked. An ID alone proves too little: if the
// pick showed quantity 5 and the row now holds 3, the ID still matches but the pick is stale.
// Callers run this inside their own transaction, before they write.
Status Inventory::checkPicked(const Holding& picked) {
    auto now = holding(picked.id);
    if (!now.ok())
        return now.status;
    if (!now.value)
        return stale();
    // Another program may have moved or changed the row since the pick.
    const Holding& h = *now.value;
    if (h.owner != picked.owner || h.item != picked.item ||
        h.storedQuantity != picked.storedQuantity || h.category != picked.category)
        return stale();
    return {};
}

// Changes item, quantity and category but never the owner; `picked` gives both the ID and the
// content the row must still have.
Status Inventory::updateItem(const Holding& picked, const QString& item, qint64 quantity,
                             const QString& category) {
    Transaction tx(m_db);
    if (!tx.status())
        return tx.status();
    if (Status s = checkPicked(picked); !s)
        return s;
    auto label = itemLabel(picked.id, StepKind::Modification);
    if (!label.ok())
        return label.status;
    if (!label.value)
        return stale();
    Query q = m_db.query(kUpdateItem);
    q.with(item, quantity, category, picked.id);
    if (Status s = q->run(); !s)
        return s;
    // SQLite counts a matched row even if its new values equal the old, so zero means no row has
    // this ID.
    if (m_db.changes() == 0)
        return stale();
    // The label was read before the UPDATE and supplies the owner; item and amount are replaced,
    // so a change from 3 to 5 is labelled 5.
    label.value->item = item;
    label.value->amount = quantity;
    tx.label(*label.value);
    return tx.commit();
}

Status Inventory::deleteItem(const Holding& picked) {
    Transaction tx(m_db);
    if (!tx.status())
        return tx.status();
    if (Status s = checkPicked(picked); !s)
        return s;
    // Must come before the DELETE, as the owner, item and quantity can't be read afterwards.
    auto label = itemLabel(picked.id, StepKind::Deletion);
    if (!label.ok())
        return label.status;
    if (!label.value)
        return stale();
    Query q = m_db.query(kDeleteItem);
    q.with(picked.id);
    if (Status s = q->run(); !s)
        return s;
    if (m_db.changes() == 0)
        return stale();
    tx.label(*label.value);
    return tx.commit();
}

Result<qint64> Inventory::insertCharacter(const CharacterFields& f) {
    Transaction tx(m_db);
    if (!tx.status())
        return Result<qint64>::failed(tx.status());
    Query q = m_db.query(kInsertCharacter);
    q.with(f.account, f.name, f.location, f.server, f.note);
    if (Status s = q->run(); !s)
        return Result<qint64>::failed(s);
    const qint64 id = m_db.lastInsertId();
    tx.label({StepKind::AddCharacter, f.name, {}, {}, {}});
    if (Status s = tx.commit(); !s)
        return Result<qint64>::failed(s);
    return {id, {}};
}

// With Holdings::Follow, a rename from A to B also rewrites A's holdings to B, unless another
// character is still named A. Otherwise holdings keep the old name.
Status Inventory::updateCharacter(qint64 id, const CharacterFields& f, Holdings holdings) {
    Transaction tx(m_db);
    if (!tx.status())
        return tx.status();
    // Stays empty unless holdings follow and the row exists; empty means no holdings are moved.
    std::optional<QString> oldName;
    if (holdings == Holdings::Follow) {
        // The old name has to be fetched before the UPDATE below overwrites it.
        Query q = m_db.query(kCharacterNameById);
        q.with(id);
        if (q->next())
            oldName = q->text(0);
        if (!q->status())
            return q->status();
    }
    {
        Query q = m_db.query(kUpdateCharacter);
        q.with(f.account, f.name, f.location, f.server, f.note, id);
        if (Status s = q->run(); !s)
            return s;
        // The row went while the editor was open (an undo, a restore, another program).
        if (m_db.changes() == 0)
            return Status::failure(Status::Cause::StalePick, QStringLiteral("캐릭정보T"));
    }
    // Empty means no move was tried; 0 means it ran and the old name had no holdings.
    std::optional<qint64> moved;
    if (oldName && *oldName != f.name) {
        // Holdings that another character row still names are that character's too.
        Query shared = m_db.query(kOtherCharacterNamed);
        shared.with(*oldName, id);
        const bool found = shared->next();
        if (!shared->status())
            return shared->status();
        if (!found || shared->int64(0) == 0) {
            Query q = m_db.query(kMoveHoldings);
            q.with(f.name, *oldName);
            if (Status s = q->run(); !s)
                return s;
            moved = m_db.changes();
        }
    }
    tx.label({StepKind::ModifyCharacter, f.name, {}, {}, moved});
    return tx.commit();
}

Status Inventory::deleteCharacter(qint64 id, const QString& name) {
    Transaction tx(m_db);
    if (!tx.status())
        return tx.status();
    {
        Query q = m_db.query(kCharacterNameById);
        q.with(id);
        const bool found = q->next();
        if (!q->status())
            return q->status();
        // The name selects the holdings to delete, so the row must still bear it; after a rename
        // elsewhere, the wrong holdings would go.
        if (!found || q->text(0) != name)
            return stale();
    }
    qint64 holdings = 0;
    {
        Query q = m_db.query(kDeleteItemsOf);
        q.with(name);
        if (Status s = q->run(); !s)
            return s;
        // Taken before the next DELETE, which sets a new count.
        holdings = m_db.changes();
    }
    Query q = m_db.query(kDeleteCharacter);
    q.with(id);
    if (Status s = q->run(); !s)
        return s;
    tx.label({StepKind::DeleteCharacter, name, {}, {}, holdings});
    return tx.commit();
}

// The undo step of emptying a table is built from its rows by hand, with no session attached:
// SQLite then drops the table's pages at once, instead of deleting 100,000 rows one by
// one with their index entries; and the step goes to the file as it is read, never held.
Status Inventory::clearTable(const char* sql, const char* table, StepKind kind) {
    Transaction tx(m_db, Transaction::Record::None);
    if (!tx.status())
        return tx.status();
    // The step is built from the table's rows, so it must be written before they are emptied.
    if (m_db.recording())
        if (Status s = detail::writeRowsStep(m_db, {kind, {}, {}, {}, {}},
                                             {{table, detail::RowChange::Deleted}});
            !s)
            return s;
    // Emptied in one go, not row by row through the counts' triggers.
    std::optional<CountsSuspended> counts;
    // Compares the characters, not the pointers. Only the holdings table has its counts suspended,
    // and the optional keeps them so until the resume below.
    if (std::strcmp(table, "아이템T") == 0)
        if (!counts.emplace(m_db).status())
            return counts->status();
    if (Status s = m_db.emptyAtOnce(table, sql); !s)
        return s;
    // Resumed before the commit, so a failure here returns with the emptying uncommitted.
    if (counts)
        if (Status s = counts->resume(); !s)
            return s;
    return tx.commit();
}

Status Inventory::clearCharacters() {
    return clearTable(kClearCharacters, "캐릭정보T", StepKind::ClearCharacters);
}

Status Inventory::clearItems() {
    // The SQL and the table name must agree: the name picks the rows saved for undo and whether
    // counts are suspended.
    return clearTable(kClearItems, "아이템T", StepKind::ClearItems);
}

} // namespace store
