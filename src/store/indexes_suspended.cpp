#include "store/indexes_suspended.h"

namespace store {

namespace {

// The indexes a store declared itself: those SQLite makes for a constraint have no
// statement, and they stay.
constexpr char kIndexes[] = "SELECT name, sql FROM sqlite_master WHERE type = 'index'"
                            " AND tbl_name = ? AND sql IS NOT NULL";

} // namespace

IndexesSuspended::IndexesSuspended(Database& db, std::span<const char* const> tables) : m_db(db) {
    for (const char* table : tables) {
        Query q = db.query(kIndexes);
        q.with(QString::fromUtf8(table));
        while (q->next())
            m_indexes.emplace_back(q->utf8(0).toByteArray(), q->utf8(1).toByteArray());
        m_status = q->status();
        if (!m_status)
            return;
    }
    for (const auto& [name, sql] : m_indexes) {
        if (!m_status)
            break;
        // A name cannot be bound: it is written as an identifier, its quotes doubled.
        const QByteArray drop = "DROP INDEX \"" + QByteArray(name).replace('"', "\"\"") + '"';
        m_status = Statement(db.handle(), drop.constData()).run();
    }
}

Status IndexesSuspended::resume() {
    if (!m_status)
        return m_status;
    // Each index's rows are sorted in one SQLite step, far past a frame at a million
    // rows.
    for (const auto& [name, sql] : m_indexes) {
        Statement create(m_db.handle(), sql.constData());
        if (Status s = create.prepareStatus().ok() ? m_db.runLong(create) : create.prepareStatus();
            !s)
            return s;
    }
    m_indexes.clear();
    return {};
}

} // namespace store
