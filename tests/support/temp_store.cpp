/*
 * Creates a store in a temporary folder and lets a test fill it and read it back. Some helpers go
 * through the program's own Inventory and Query, others through bare SQLite statements on the same
 * connection, m_db, so both see the same data. A failed creation, insert, exec or prepare ends the
 * process through qFatal, so callers have no status to check. leaveInWalMode stands apart: it
 * opens a connection of its own by path and reports failure in its result.
 */
#include "support/temp_store.h"

#include "store/schema.h"

#include <QMap>
#include <QTest>

#include <sqlite3.h>

// Member order matters: m_dir must exist before m_path is derived from it, and, destroyed last, it
// removes the folder after m_db is gone.
TempStore::TempStore() : m_path(m_dir.filePath("Vesk_ACCESS.mdb")) {
    const store::Status s = store::createStore(m_db, m_path);
    if (!s)
        qFatal("cannot create a test store: %s", qPrintable(s.engineText()));
}

qint64 TempStore::addCharacter(const QString& account, const QString& name, const QString& location,
                               const QString& server, const QString& note) {
    auto r = m_inventory.insertCharacter({account, name, location, server, note});
    if (!r.ok())
        qFatal("addCharacter: %s", qPrintable(r.status.engineText()));
    return r.value;
}

// Inserts straight into the table, past m_inventory, unlike addCharacter.
qint64 TempStore::addItem(const QString& name, const QString& item, std::optional<qint64> quantity,
                          const QString& category) {
    store::Query q =
        m_db.query("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (?,?,?,?)");
    q.with(name, item, quantity, category);
    if (!q->run())
        qFatal("addItem: %s", qPrintable(q->status().engineText()));
    return m_db.lastInsertId();
}

void TempStore::exec(const char* sql) {
    const store::Status s = m_db.exec(sql);
    if (!s)
        qFatal("exec %s: %s", sql, qPrintable(s.engineText()));
}

namespace {
// Holds one prepared statement for a scope, so that early returns such as the one in scalar()
// finalize it too.
struct Raw {
    sqlite3_stmt* stmt = nullptr;
    Raw(sqlite3* db, const QString& sql) {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            qFatal("prepare %s: %s", qPrintable(sql), sqlite3_errmsg(db));
    }
    ~Raw() { sqlite3_finalize(stmt); }
};
} // namespace

// Counts rows by stepping through them: a "SELECT count(*)" query gives 1 here, whatever number it
// selects.
int TempStore::count(const QString& sql) {
    Raw r(m_db.handle(), sql);
    int n = 0;
    while (sqlite3_step(r.stmt) == SQLITE_ROW)
        ++n;
    return n;
}

QString TempStore::scalar(const QString& sql) {
    Raw r(m_db.handle(), sql);
    if (sqlite3_step(r.stmt) != SQLITE_ROW)
        return QString();
    // Copied before r finalizes the statement, which frees SQLite's text. A NULL column gives a
    // null string, just as no row does.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(r.stmt, 0)));
}

QStringList TempStore::itemNamesIn(const QString& category) {
    store::Query q =
        m_db.query("SELECT DISTINCT 아이템 FROM 아이템T WHERE 분류 = ? ORDER BY 아이템");
    q.with(category);
    QStringList out;
    while (q->next())
        out << q->text(0);
    return out;
}

QMap<QString, qint64> TempStore::totals() {
    // total() yields 0.0 for a group of NULLs where sum() would yield NULL; quantities 3, NULL and
    // 4 read as 7.0, stored as 7.
    Raw r(m_db.handle(), "SELECT 아이템, total(수량) FROM 아이템T GROUP BY 아이템");
    QMap<QString, qint64> m;
    while (sqlite3_step(r.stmt) == SQLITE_ROW)
        m[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(r.stmt, 0)))] =
            qint64(sqlite3_column_double(r.stmt, 1));
    return m;
}

QStringList lines(const store::Table& table) {
    QStringList out;
    for (int r = 0; r < table.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.cols; ++c)
            cells << table.at(r, c);
        out << cells.join('|');
    }
    return out;
}

bool leaveInWalMode(const QString& path, const QStringList& statements) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    // These run first, so that the caller's statements are committed to the log and no automatic
    // checkpoint moves them into the file.
    QStringList all{"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0"};
    all += statements;
    for (const QString& sql : all) {
        char* err = nullptr;
        // After the first failure ok short-circuits the rest; err then stays null, which
        // sqlite3_free accepts.
        if (ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            qWarning("%s: %s", qPrintable(sql), err);
            ok = false;
        }
        sqlite3_free(err);
    }
    // A kill leaves the -wal and -shm as they are.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    return ok;
}
