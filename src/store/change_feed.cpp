/*
 * Turns the row changes a SQLite connection makes to two tables into a log that several readers
 * follow at their own pace. Temporary triggers call onRow, which appends entries numbered m_serial
 * + 1; publish raises m_serial and so makes them visible, while a rollback removes them. take and
 * changedSince first run look, which checks triggers and data version, publishes when no
 * transaction is open and puts missing triggers back. Where rows cannot be told one by one, a
 * whole-table mark stands in for them. attach comes first on a new connection, since the triggers
 * call the function it registers.
 */
#include "store/change_feed.h"

#include "store/database.h"

#include <sqlite3.h>

#include <algorithm>

namespace store {

namespace {

// The triggers below spell this name out with five arguments; attach must register exactly that.
constexpr char kFunction[] = "vesk_changed";
// vesk_changed(table, counted, ID, 분류, 아이템): `counted` is 0 for the second call of an
// UPDATE, which reports the row as it is now.
constexpr const char* kWatch[2] = {
    "CREATE TEMP TRIGGER IF NOT EXISTS vesk_changes_character_i AFTER INSERT ON main.캐릭정보T"
    " BEGIN SELECT vesk_changed(0, 1, NEW.ID, NULL, NULL); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS vesk_changes_character_d AFTER DELETE ON main.캐릭정보T"
    " BEGIN SELECT vesk_changed(0, 1, OLD.ID, NULL, NULL); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS vesk_changes_character_u AFTER UPDATE ON main.캐릭정보T"
    " BEGIN SELECT vesk_changed(0, 1, OLD.ID, NULL, NULL), vesk_changed(0, 0, NEW.ID, NULL, NULL);"
    " END;",
    "CREATE TEMP TRIGGER IF NOT EXISTS vesk_changes_holding_i AFTER INSERT ON main.아이템T"
    " BEGIN SELECT vesk_changed(1, 1, NEW.ID, NEW.분류, NEW.아이템); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS vesk_changes_holding_d AFTER DELETE ON main.아이템T"
    " BEGIN SELECT vesk_changed(1, 1, OLD.ID, OLD.분류, OLD.아이템); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS vesk_changes_holding_u AFTER UPDATE ON main.아이템T"
    " BEGIN SELECT vesk_changed(1, 1, OLD.ID, OLD.분류, OLD.아이템),"
    " vesk_changed(1, 0, NEW.ID, NEW.분류, NEW.아이템); END;",
};
constexpr const char* kUnwatch[2] = {
    "DROP TRIGGER IF EXISTS temp.vesk_changes_character_i;"
    "DROP TRIGGER IF EXISTS temp.vesk_changes_character_d;"
    "DROP TRIGGER IF EXISTS temp.vesk_changes_character_u;",
    "DROP TRIGGER IF EXISTS temp.vesk_changes_holding_i;"
    "DROP TRIGGER IF EXISTS temp.vesk_changes_holding_d;"
    "DROP TRIGGER IF EXISTS temp.vesk_changes_holding_u;",
};
// A trigger's body is compiled with the first statement that fires it: these compile all six,
// so that a table without the columns they name fails here and not in a user's change.
constexpr const char* kCompile[] = {
    "INSERT INTO main.캐릭정보T SELECT * FROM main.캐릭정보T WHERE 0",
    "UPDATE main.캐릭정보T SET ID = ID WHERE 0",
    "DELETE FROM main.캐릭정보T WHERE 0",
    "INSERT INTO main.아이템T SELECT * FROM main.아이템T WHERE 0",
    "UPDATE main.아이템T SET ID = ID WHERE 0",
    "DELETE FROM main.아이템T WHERE 0",
};
// The underscores are escaped because LIKE takes a bare one for any character.
constexpr char kOurTriggers[] = "SELECT count(*) FROM temp.sqlite_master WHERE type = 'trigger'"
                                " AND name LIKE 'vesk\\_changes\\_%' ESCAPE '\\'";
constexpr char kTempSchema[] = "PRAGMA temp.schema_version";
constexpr char kMainSchema[] = "PRAGMA main.schema_version";
constexpr char kDataVersion[] = "PRAGMA data_version";

// Past this many rows of one table in one commit, the commit is reported as a whole change.
constexpr size_t kRowsKept = 8192;
// Committed entries kept for readers that have not taken them yet.
constexpr size_t kEntriesKept = 16384;

// -1 when no row comes back, which callers treat as "cannot tell".
qint64 pragma(Database& db, const char* sql) {
    Query q = db.query(sql);
    return q->next() ? q->int64(0) : -1;
}

// Numbers are kept in their text form: integer 12 and text '12' have the same bytes and differ in
// type only. The bytes are copied, as SQLite's values last only for the call; NULL leaves them
// empty.
void read(sqlite3_value* v, StoredValue& out) {
    out.type = sqlite3_value_type(v);
    if (out.type == SQLITE_BLOB)
        out.bytes =
            QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
    else if (out.type != SQLITE_NULL)
        out.bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                               sqlite3_value_bytes(v));
}

} // namespace

void ChangeFeed::onRow(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ChangeFeed& f = *static_cast<ChangeFeed*>(sqlite3_user_data(ctx));
    const int table = sqlite3_value_int(argv[0]) == Holdings ? Holdings : Characters;
    // Counted before the return below, so that rows still count once the table has collapsed into
    // one mark.
    if (sqlite3_value_int(argv[1]) != 0)
        ++f.m_written;
    if (f.m_pendingWhole[table])
        return;
    Entry e;
    e.serial = f.m_serial + 1;
    e.table = quint8(table);
    e.id = sqlite3_value_int64(argv[2]);
    if (table == Holdings) {
        read(argv[3], e.category);
        read(argv[4], e.item);
    }
    f.add(std::move(e));
}

// Uncommitted entries lie at the tail, so everything from the first one on goes. m_written stays:
// it counts rows written, not rows committed.
void ChangeFeed::onRollback(void* self) {
    ChangeFeed& f = *static_cast<ChangeFeed*>(self);
    const auto pending = std::find_if(f.m_entries.begin(), f.m_entries.end(),
                                      [&](const Entry& e) { return e.serial > f.m_serial; });
    f.m_entries.erase(pending, f.m_entries.end());
    f.m_pendingWhole[0] = f.m_pendingWhole[1] = false;
    f.m_pendingRows[0] = f.m_pendingRows[1] = 0;
}

void ChangeFeed::add(Entry e) {
    // The limit is on entries, and an UPDATE adds two: 4096 updated rows fill it, and the next one
    // turns the table's rows into a mark.
    if (!e.whole && m_pendingRows[e.table] < kRowsKept) {
        ++m_pendingRows[e.table];
        m_entries.push_back(std::move(e));
        return;
    }
    // The table's rows of this commit give way to one mark.
    const quint8 table = e.table;
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(),
                       [&](const Entry& x) { return x.serial > m_serial && x.table == table; }),
        m_entries.end());
    Entry whole;
    whole.serial = m_serial + 1;
    whole.table = table;
    whole.whole = true;
    m_entries.push_back(std::move(whole));
    // From here until the commit or rollback, onRow and wholeTable add nothing more for this
    // table.
    m_pendingWhole[table] = true;
    m_pendingRows[table] = 0;
}

void ChangeFeed::publish() {
    // Looking at the last entry is enough, since pending ones are always appended. With m_serial 7
    // they carry 8, and raising it to 8 commits them all at once; without any, the serial stands
    // still.
    if (!m_entries.empty() && m_entries.back().serial > m_serial)
        ++m_serial;
    m_pendingWhole[0] = m_pendingWhole[1] = false;
    m_pendingRows[0] = m_pendingRows[1] = 0;
    if (m_entries.size() <= kEntriesKept)
        return;
    // Nothing is pending any more, so this empties the whole log. A reader that had seen m_serial
    // loses nothing; one further behind gets a whole report.
    const auto pending = std::find_if(m_entries.begin(), m_entries.end(),
                                      [&](const Entry& e) { return e.serial > m_serial; });
    m_entries.erase(m_entries.begin(), pending);
    m_dropped = m_serial;
}

void ChangeFeed::wholeTable(Table table) {
    if (m_pendingWhole[table])
        return;
    Entry e;
    e.table = quint8(table);
    e.whole = true;
    add(std::move(e));
    // Outside a transaction no commit will follow to publish the mark, so it is done here; inside
    // one it waits and goes with a rollback.
    if (m_db.isOpen() && sqlite3_get_autocommit(m_db.handle()))
        publish();
}

void ChangeFeed::everything() {
    wholeTable(Characters);
    wholeTable(Holdings);
}

void ChangeFeed::attach() {
    m_watching = false;
    m_paused[0] = m_paused[1] = false;
    m_tempSchema = m_failedAtSchema = m_dataVersion = -1;
    if (sqlite3* h = m_db.handle()) {
        sqlite3_create_function_v2(h, kFunction, 5, SQLITE_UTF8, this, &ChangeFeed::onRow, nullptr,
                                   nullptr, nullptr);
        sqlite3_rollback_hook(h, &ChangeFeed::onRollback, this);
    }
    everything();
}

// While paused, SQLite's total fills in for the missing triggers, less what the remaining ones
// counted. Paused at total 100 and m_written 40, then 50 unwatched and 3 watched rows: 43 + (53 -
// 3) = 93.
qint64 ChangeFeed::rowsWritten() const {
    qint64 n = m_written + m_writtenWhilePaused;
    if ((m_paused[0] || m_paused[1]) && m_db.isOpen())
        n += sqlite3_total_changes64(m_db.handle()) - m_pausedAtTotal -
             (m_written - m_pausedAtWritten);
    return n;
}

void ChangeFeed::pause(Table table) {
    if (!m_db.isOpen())
        return;
    // One baseline serves both tables: pausing the second must not move it, or the rows since the
    // first pause would be lost from the count.
    if (!m_paused[0] && !m_paused[1]) {
        m_pausedAtTotal = sqlite3_total_changes64(m_db.handle());
        m_pausedAtWritten = m_written;
    }
    (void)m_db.exec(kUnwatch[table]);
    m_paused[table] = true;
    m_watching = false;
    wholeTable(table);
}

bool ChangeFeed::triggersIntact() {
    const qint64 temp = pragma(m_db, kTempSchema);
    if (temp == m_tempSchema)
        return true;
    // Another temporary object came or went; a table dropped takes its triggers with it.
    if (pragma(m_db, kOurTriggers) != 6)
        return false;
    m_tempSchema = temp;
    return true;
}

void ChangeFeed::watch() {
    const qint64 schema = pragma(m_db, kMainSchema);
    // After a failure, tries again only once the main schema has changed.
    if (schema < 0 || schema == m_failedAtSchema)
        return;
    if (m_paused[0] || m_paused[1]) {
        // Settles the paused stretch before the triggers return, by the same sum as in
        // rowsWritten.
        m_writtenWhilePaused += sqlite3_total_changes64(m_db.handle()) - m_pausedAtTotal -
                                (m_written - m_pausedAtWritten);
        m_paused[0] = m_paused[1] = false;
    }
    bool ok = m_db.exec(kWatch[Characters]) && m_db.exec(kWatch[Holdings]);
    for (const char* sql : kCompile)
        ok = ok && Statement(m_db.handle(), sql).prepareStatus().ok();
    if (!ok) {
        (void)m_db.exec(kUnwatch[Characters]);
        (void)m_db.exec(kUnwatch[Holdings]);
        m_failedAtSchema = schema;
        // Rows are then counted as SQLite counts them.
        m_paused[0] = m_paused[1] = true;
        m_pausedAtTotal = sqlite3_total_changes64(m_db.handle());
        m_pausedAtWritten = m_written;
        return;
    }
    m_tempSchema = pragma(m_db, kTempSchema);
    m_watching = true;
}

// Needs autocommit: triggers created inside a transaction would vanish with its rollback while
// m_watching still said true.
void ChangeFeed::ready() {
    if (!m_watching && m_db.isOpen() && !m_db.busyElsewhere() &&
        sqlite3_get_autocommit(m_db.handle()))
        watch();
}

void ChangeFeed::look() {
    sqlite3* h = m_db.handle();
    const bool idle = sqlite3_get_autocommit(h) != 0;
    // Comes before watch, which records a new temp schema version and would hide that triggers had
    // been missing.
    if (m_watching && !triggersIntact()) {
        m_watching = false;
        everything();
    }
    const qint64 version = pragma(m_db, kDataVersion);
    // The first look after attach only notes the version, as attach has marked both tables
    // already.
    if (version < 0 || (m_dataVersion >= 0 && version != m_dataVersion))
        everything();
    m_dataVersion = version;
    if (idle) {
        // Also publishes rows written by single statements outside a transaction, which are
        // committed by now.
        publish();
        if (!m_watching)
            watch();
    }
}

ChangeReport ChangeFeed::take(Reader& reader) {
    ChangeReport out;
    const auto whole = [&] {
        out.characters = out.holdings = {true, true, {}};
        out.holdingKeys.clear();
    };
    if (!m_db.isOpen() || m_db.busyElsewhere()) {
        whole();
        // Forgets the reader's place, so that its next take is whole too.
        reader = {};
        return out;
    }
    look();
    if (!reader.started || reader.seen < m_dropped) {
        whole();
    } else {
        // Entries are in serial order, so a binary search finds the first unseen one. Seen 5 with
        // m_serial 7 reads serials 6 and 7 and leaves a pending 8 for later.
        const auto from =
            std::partition_point(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.serial <= reader.seen; });
        for (auto it = from; it != m_entries.end() && it->serial <= m_serial; ++it) {
            ChangeReport::Table& t = it->table == Holdings ? out.holdings : out.characters;
            if (t.whole)
                continue;
            t.changed = true;
            if (it->whole) {
                t.whole = true;
                // The mark covers the rows gathered from earlier commits too.
                t.rows.clear();
                if (it->table == Holdings)
                    out.holdingKeys.clear();
                continue;
            }
            t.rows.push_back(it->id);
            if (it->table == Holdings)
                out.holdingKeys.emplace_back(it->category, it->item);
        }
        for (ChangeReport::Table* t : {&out.characters, &out.holdings}) {
            std::sort(t->rows.begin(), t->rows.end());
            t->rows.erase(std::unique(t->rows.begin(), t->rows.end()), t->rows.end());
        }
    }
    reader = {true, m_serial};
    return out;
}

// Answers true when in doubt, and leaves the reader where it is: only take moves it on.
bool ChangeFeed::changedSince(const Reader& reader, Table table) {
    if (!m_db.isOpen() || m_db.busyElsewhere())
        return true;
    look();
    if (!reader.started || reader.seen < m_dropped)
        return true;
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
        return e.serial > reader.seen && e.serial <= m_serial && e.table == table;
    });
}

} // namespace store
