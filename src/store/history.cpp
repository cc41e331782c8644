#include "store/history.h"

#include "store/history_recording.h"
#include "store/indexes_suspended.h"
#include "store/schema_upgrade.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <limits>

// The undo history records each change with the engine's session extension, which its
// header declares only on request.
#define SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

namespace store {

namespace {

constexpr int kFormat = 1;
// Changes read between two ticks of a long action: well under a millisecond.
constexpr int kTickRows = 4096;

constexpr const char* kCreate[] = {
    "CREATE TABLE IF NOT EXISTS vesk_history_format (version INTEGER NOT NULL)",
    "INSERT INTO vesk_history_format (version)"
    " SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM vesk_history_format)",
    // One row per step; `changes` is the SQLite changeset of the step's rows.
    "CREATE TABLE IF NOT EXISTS vesk_history ("
    " seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, who TEXT, item TEXT, target TEXT,"
    " amount INTEGER, at INTEGER NOT NULL, undone INTEGER NOT NULL DEFAULT 0,"
    " changes BLOB NOT NULL)",
};
// Every undone step is newer than every done one (a history found otherwise is refused as
// damaged): the undone ones are looked for above the newest done step, not in every row.
constexpr char kDropRedo[] =
    "DELETE FROM vesk_history WHERE undone = 1 AND seq >= ifnull((SELECT seq FROM vesk_history"
    " WHERE undone = 0 ORDER BY seq DESC LIMIT 1), -9223372036854775808)";
constexpr char kAddStep[] = "INSERT INTO vesk_history (kind, who, item, target, amount, at, "
                            "changes) VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr char kTrim[] = "DELETE FROM vesk_history WHERE seq <= (SELECT seq FROM vesk_history"
                         " ORDER BY seq DESC LIMIT 1 OFFSET ?)";

constexpr char kTables[] = "SELECT name FROM sqlite_master WHERE type = 'table'"
                           " AND name IN ('vesk_history', 'vesk_history_format')";
constexpr char kFormatRows[] = "SELECT version FROM vesk_history_format";
constexpr char kHistoryColumns[] = "PRAGMA table_info(vesk_history)";
constexpr char kCharacterKey[] = "PRAGMA table_info(캐릭정보T)";
constexpr char kItemKey[] = "PRAGMA table_info(아이템T)";
// Rows no version of this program writes: a wrong type, or an undone step below a done one.
constexpr char kBadRows[] =
    "SELECT EXISTS (SELECT 1 FROM vesk_history WHERE typeof(changes) <> 'blob'"
    "   OR typeof(kind) <> 'integer' OR typeof(at) <> 'integer' OR undone NOT IN (0, 1))"
    " OR (SELECT max(seq) FROM vesk_history WHERE undone = 0)"
    "  > (SELECT min(seq) FROM vesk_history WHERE undone = 1)";

constexpr char kSteps[] = "SELECT seq, kind, who, item, target, amount, at, undone"
                          " FROM vesk_history ORDER BY seq DESC";
constexpr char kNextUndo[] = "SELECT seq, kind, who, item, target, amount, at, undone"
                             " FROM vesk_history WHERE undone = 0 ORDER BY seq DESC LIMIT 1";
constexpr char kNextRedo[] =
    "SELECT seq, kind, who, item, target, amount, at, undone FROM vesk_history"
    " WHERE undone = 1 AND seq >= ifnull((SELECT seq FROM vesk_history WHERE undone = 0"
    " ORDER BY seq DESC LIMIT 1), -9223372036854775808) ORDER BY seq LIMIT 1";
constexpr char kChangesSize[] = "SELECT length(changes) FROM vesk_history WHERE seq = ?";
constexpr char kSetChanges[] = "UPDATE vesk_history SET changes = ? WHERE seq = ?";
constexpr char kMakeRoom[] = "UPDATE vesk_history SET changes = zeroblob(?) WHERE seq = ?";
// From this size on, a step's changes are written into its row in place.
constexpr qsizetype kLargeStep = 1 << 20;
constexpr char kMark[] = "UPDATE vesk_history SET undone = ? WHERE seq = ?";
// The engine writes a row anew for any change of it, reading all of its changes into memory
// twice on the way (the value, then the row): a large step is marked with its changes set
// aside in a temporary row, its own row written again, and the changes put back, a piece at a
// time. Room for them is made by an update: an insertion of a zeroblob fills it in memory.
constexpr char kAsideTable[] = "CREATE TEMP TABLE IF NOT EXISTS vesk_history_aside"
                               " (seq, kind, who, item, target, amount, at, changes)";
constexpr char kSetAside[] = "INSERT INTO temp.vesk_history_aside SELECT seq, kind, who, item,"
                             " target, amount, at, x'' FROM main.vesk_history WHERE seq = ?";
constexpr char kAsideRoom[] = "UPDATE temp.vesk_history_aside SET changes = zeroblob(?)";
constexpr char kDropStep[] = "DELETE FROM main.vesk_history WHERE seq = ?";
constexpr char kMarkedAgain[] =
    "INSERT INTO main.vesk_history (seq, kind, who, item, target, amount, at, undone, changes)"
    " SELECT seq, kind, who, item, target, amount, at, ?, x'' FROM temp.vesk_history_aside";
constexpr char kAsideGone[] = "DELETE FROM temp.vesk_history_aside";
// From this many rows on, a step's indexes are dropped while it is applied.
constexpr int kBulkRows = 20000;
// Up to this many rows, a step goes through statements kept prepared.
constexpr int kKeptRows = 50;
constexpr const char* kStepTables[] = {"캐릭정보T", "아이템T"};

[[maybe_unused]] Status engine(sqlite3* db, int rc) {
    return Status::engine(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

[[maybe_unused]] Status damaged(const char* what) {
    return Status::failure(Status::Cause::HistoryDamaged, QString::fromLatin1(what));
}

Step stepOf(const Statement& q) {
    Step s;
    s.id = q.int64(0);
    s.label.kind = StepKind(q.int64(1));
    s.label.character = q.text(2);
    s.label.item = q.text(3);
    s.label.target = q.text(4);
    s.label.amount = q.optionalInt64(5);
    s.at = q.int64(6);
    s.undone = q.int64(7) != 0;
    return s;
}

Result<std::optional<Step>> oneStep(Database& db, const char* sql) {
    Query q = db.query(sql);
    Result<std::optional<Step>> r;
    if (q->next())
        r.value = stepOf(*q);
    r.status = q->status();
    return r;
}

// Whether the ID column of a table is its primary key, which a session needs to tell rows
// apart.
Result<bool> keyed(Database& db, const char* tableInfo) {
    Query q = db.query(tableInfo);
    bool key = false;
    while (q->next())
        if (q->text(1) == QLatin1String("ID") && q->int64(5) == 1)
            key = true;
    return {key, q->status()};
}

struct Blob {
    int size = 0;
    void* data = nullptr;
    ~Blob() { sqlite3_free(data); }
};

// The engine's variable-length integer: big-endian groups of 7 bits, the last one of nine
// taking 8.
void putVarint(QByteArray& out, quint64 v) {
    if (v <= 0x7f) {
        out.append(char(v));
        return;
    }
    unsigned char buf[10];
    int n = 0;
    if (v & (quint64(0xff000000) << 32)) {
        buf[8] = static_cast<unsigned char>(v);
        v >>= 8;
        for (int i = 7; i >= 0; --i) {
            buf[i] = static_cast<unsigned char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        out.append(reinterpret_cast<const char*>(buf), 9);
        return;
    }
    do {
        buf[n++] = static_cast<unsigned char>((v & 0x7f) | 0x80);
        v >>= 7;
    } while (v != 0);
    buf[0] &= 0x7f;
    for (int i = n - 1; i >= 0; --i)
        out.append(char(buf[i]));
}

void putBigEndian(QByteArray& out, quint64 v) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

#ifdef VESK_HAVE_SESSION

// Any conflict stops the whole apply: a row that is not as the step left it was changed
// outside this history, and must not be overwritten.
int abortOnConflict(void*, int, sqlite3_changeset_iter*) {
    return SQLITE_CHANGESET_ABORT;
}

// Applying a step backwards inverts it on the way rather than in a copy of its own.
#ifdef SQLITE_CHANGESETAPPLY_INVERT
constexpr bool kInvertOnTheWay = true;
#else
constexpr bool kInvertOnTheWay = false;
#define SQLITE_CHANGESETAPPLY_INVERT 0
#define SQLITE_CHANGESETSTART_INVERT 0
#endif

// A step's changes as the engine reads them. Where the engine inverts on the way, they are
// read from the row a piece at a time and never held: the step of a whole table is as large
// as the table. Otherwise they are read into one buffer, and inverted there if need be.
class StepChanges {
public:
    StepChanges(Database& db, qint64 id, bool inverse) : m_db(db), m_h(db.handle()), m_id(id) {
        m_inverse = inverse;
        Query q = db.query(kChangesSize);
        q.with(id);
        if (q->next())
            m_size = q->int64(0);
        m_status = q->status();
        if (!m_status || m_size <= 0 || kInvertOnTheWay)
            return;
        // Held: one buffer filled from the row, inverted into a second one when undoing.
        if (int rc = open(); rc != SQLITE_OK) {
            m_status = engine(m_h, rc);
            return;
        }
        m_held.resize(qsizetype(m_size));
        const int rc = sqlite3_blob_read(m_blob, m_held.data(), int(m_held.size()), 0);
        close();
        if (rc != SQLITE_OK) {
            m_status = engine(m_h, rc);
            return;
        }
        if (inverse) {
            if (sqlite3changeset_invert(int(m_held.size()), m_held.data(), &m_inverted.size,
                                        &m_inverted.data) != SQLITE_OK)
                m_status = damaged("changeset cannot be inverted");
        }
    }
    ~StepChanges() { close(); }
    StepChanges(const StepChanges&) = delete;
    StepChanges& operator=(const StepChanges&) = delete;

    const Status& status() const { return m_status; }
    bool empty() const { return m_size <= 0; }
    qint64 bytes() const { return m_size; }

    Result<int> count() {
        sqlite3_changeset_iter* it = nullptr;
        bool blobFailed = false;
        int rc = start(&it, &blobFailed);
        if (rc != SQLITE_OK)
            return Result<int>::failed(blobFailed ? engine(m_h, rc)
                                                  : damaged("changeset unreadable"));
        int n = 0;
        bool goOn = true;
        // A whole table's step is read through here, past the engine's ticks.
        while (goOn && sqlite3changeset_next(it) == SQLITE_ROW)
            if (++n % kTickRows == 0)
                goOn = m_db.tick();
        rc = sqlite3changeset_finalize(it);
        if (!goOn) {
            close();
            return Result<int>::failed(
                Status::failure(Status::Cause::Cancelled, QStringLiteral("undo stopped")));
        }
        close();
        if (m_readFailed != SQLITE_OK)
            return Result<int>::failed(engine(m_h, m_readFailed));
        if (rc != SQLITE_OK)
            return Result<int>::failed(damaged("changeset unreadable"));
        return {n, {}};
    }

    // The engine's result code. The engine keeps all of a streamed changeset in memory while
    // it applies it (for the retries of constraint conflicts, which abort here anyway), so a
    // large step goes in batches of about a megabyte, each encoded afresh from its changes.
    int apply(bool batched) {
        const int flags = SQLITE_CHANGESETAPPLY_NOSAVEPOINT;
        if (batched)
            return applyInBatches(flags);
        if (!kInvertOnTheWay)
            return sqlite3changeset_apply_v2(m_h, size(), data(), nullptr, abortOnConflict, nullptr,
                                             nullptr, nullptr, flags);
        if (const int rc = open(); rc != SQLITE_OK)
            return rc;
        const int rc = sqlite3changeset_apply_v2_strm(
            m_h, &StepChanges::input, this, nullptr, abortOnConflict, nullptr, nullptr, nullptr,
            flags | (m_inverse ? SQLITE_CHANGESETAPPLY_INVERT : 0));
        close();
        return rc;
    }

    // A step of a few rows, applied through statements the connection keeps prepared: the
    // engine's own apply prepares its statements, and with them the programs of every trigger
    // on the table, anew on each call, most of an undo's time. Each row is checked as the
    // engine checks it: a deletion or an update finds the row with every old value the step
    // has, an insertion finds its key free, and anything else stops the whole apply. The
    // engine's result code; none, before any change, for a step whose tables' columns are
    // not those it was made with: the engine's apply then reports what it skips.
    std::optional<int> applyKept(Database& db) {
        std::vector<Shape> shapes;
        if (const std::optional<int> rc = walk(db, shapes, nullptr); !rc || *rc != SQLITE_OK)
            return rc;
        m_itemRows.emplace();
        return walk(db, shapes, &db);
    }
    // The IDs of the holdings applyKept changed, one for each row change, when it could tell.
    const std::optional<std::vector<qint64>>& itemRows() const { return m_itemRows; }

private:
    // A table's columns, as the engine's apply takes them from the table at the time.
    struct Shape {
        QByteArray table;
        QList<QByteArray> names; // quoted
        QByteArray keys;         // 1 for a column of the primary key
    };

    static std::optional<Shape> shapeOf(Database& db, const char* table) {
        const char* info = std::strcmp(table, "아이템T") == 0     ? kItemKey
                           : std::strcmp(table, "캐릭정보T") == 0 ? kCharacterKey
                                                                  : nullptr;
        if (!info)
            return std::nullopt;
        Shape s{table, {}, {}};
        Query q = db.query(info);
        while (q->next()) {
            s.names << '"' + q->utf8(1).toByteArray().replace('"', "\"\"") + '"';
            s.keys.append(char(q->int64(5) != 0));
        }
        if (!q->status())
            return std::nullopt;
        return s;
    }

    // One pass over the changes: without `target`, whether the kept statements can apply them
    // (none if not), with it, their apply.
    std::optional<int> walk(Database& db, std::vector<Shape>& shapes, Database* target) {
        bool fits = true;
        const int rc = eachChange([&](sqlite3_changeset_iter* it, const Change& ch) {
            auto shape = std::find_if(shapes.begin(), shapes.end(),
                                      [&](const Shape& s) { return s.table == ch.table; });
            if (target) {
                if (shape == shapes.end())
                    return SQLITE_CORRUPT;
                if (m_itemRows && std::strcmp(ch.table, "아이템T") == 0)
                    noteItemRow(it, ch);
                return applyRow(*target, *shape, it, ch.op);
            }
            if (shape == shapes.end()) {
                std::optional<Shape> read = shapeOf(db, ch.table);
                fits = read && read->names.size() == ch.columns;
                for (int c = 0; fits && c < ch.columns; ++c)
                    fits = (ch.keys[c] != 0) == (read->keys[c] != 0);
                if (fits)
                    shapes.push_back(std::move(*read));
            }
            // Every value a row's statement binds is in the step.
            int r = SQLITE_OK;
            for (int c = 0; fits && c < ch.columns; ++c) {
                sqlite3_value* v = nullptr;
                if (ch.op != SQLITE_INSERT) {
                    r = sqlite3changeset_old(it, c, &v);
                    fits = r == SQLITE_OK && (v || (ch.op == SQLITE_UPDATE && !ch.keys[c]));
                }
                if (fits && ch.op == SQLITE_INSERT) {
                    r = sqlite3changeset_new(it, c, &v);
                    fits = r == SQLITE_OK && v;
                }
            }
            return r != SQLITE_OK ? r : fits ? SQLITE_OK : kStop;
        });
        if (rc != SQLITE_OK)
            return rc;
        if (!fits)
            return std::nullopt;
        return SQLITE_OK;
    }

    static int applyRow(Database& db, const Shape& shape, sqlite3_changeset_iter* it, int op) {
        const int columns = int(shape.names.size());
        std::vector<sqlite3_value*> values;
        QByteArray sql;
        const auto value = [&](int c, bool old) {
            sqlite3_value* v = nullptr;
            (void)(old ? sqlite3changeset_old(it, c, &v) : sqlite3changeset_new(it, c, &v));
            return v;
        };
        const auto placeholder = [&](sqlite3_value* v) {
            values.push_back(v);
            return "?" + QByteArray::number(values.size());
        };
        // The old values, as the engine compares them; the key by equality.
        const auto found = [&] {
            QByteArray where;
            for (int c = 0; c < columns; ++c) {
                sqlite3_value* v = value(c, true);
                if (!v)
                    continue;
                where += (where.isEmpty() ? " WHERE " : " AND ") + shape.names[c] +
                         (shape.keys[c] ? " = " : " IS ") + placeholder(v);
            }
            return where;
        };
        const QByteArray table = "main.\"" + shape.table + '"';
        if (op == SQLITE_INSERT) {
            sql = "INSERT INTO " + table + " VALUES (";
            for (int c = 0; c < columns; ++c)
                sql += (c ? ", " : "") + placeholder(value(c, false));
            sql += ')';
        } else if (op == SQLITE_DELETE) {
            sql = "DELETE FROM " + table + found();
        } else {
            QByteArray set;
            for (int c = 0; c < columns; ++c)
                if (sqlite3_value* v = value(c, false))
                    set +=
                        (set.isEmpty() ? " SET " : ", ") + shape.names[c] + " = " + placeholder(v);
            if (set.isEmpty())
                return SQLITE_OK; // nothing to set
            sql = "UPDATE " + table + set + found();
        }
        Query q = db.query(sql.constData());
        if (!q->prepareStatus())
            return q->prepareStatus().engineCode() ? q->prepareStatus().engineCode() : SQLITE_ERROR;
        for (size_t i = 0; i < values.size(); ++i)
            q->bindValue(int(i + 1), values[i]);
        if (Status s = q->run(); !s) {
            // A key taken or a check failed: the engine's apply gives up on the row, and here
            // on the whole step.
            if ((s.engineCode() & 0xff) == SQLITE_CONSTRAINT)
                return SQLITE_ABORT;
            return s.engineCode() ? s.engineCode() : SQLITE_ERROR;
        }
        if (op != SQLITE_INSERT && db.changes() != 1)
            return SQLITE_ABORT;
        return SQLITE_OK;
    }

    static void putValue(QByteArray& out, sqlite3_value* v) {
        if (!v) {
            out.append('\0'); // not part of the change
            return;
        }
        const int type = sqlite3_value_type(v);
        out.append(char(type));
        switch (type) {
        case SQLITE_INTEGER:
            putBigEndian(out, quint64(sqlite3_value_int64(v)));
            break;
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            putBigEndian(out, bits);
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* bytes = type == SQLITE_TEXT
                                    ? static_cast<const void*>(sqlite3_value_text(v))
                                    : sqlite3_value_blob(v);
            const int n = sqlite3_value_bytes(v);
            putVarint(out, quint64(n));
            out.append(static_cast<const char*>(bytes), n);
            break;
        }
        default: // Null: the type says it all
            break;
        }
    }

    // Opens the changes for one walk, inverted on the way when undoing where the engine can;
    // on failure nothing stays open. `blobFailed`: the row could not be opened, as against
    // changes that could not be read.
    int start(sqlite3_changeset_iter** it, bool* blobFailed) {
        int rc = SQLITE_OK;
        if (kInvertOnTheWay) {
            if ((rc = open()) != SQLITE_OK) {
                *blobFailed = true;
                close();
                return rc;
            }
            rc = sqlite3changeset_start_v2_strm(it, &StepChanges::input, this,
                                                m_inverse ? SQLITE_CHANGESETSTART_INVERT : 0);
        } else {
            rc = sqlite3changeset_start(it, size(), data());
        }
        if (rc != SQLITE_OK)
            close();
        return rc;
    }

    int applyInBatches(int flags) {
        constexpr qsizetype kBatch = 1 << 20;
        QByteArray batch, head;
        QByteArray table;
        const auto flush = [&]() -> int {
            if (batch.size() <= head.size())
                return SQLITE_OK;
            const int r =
                sqlite3changeset_apply_v2(m_h, int(batch.size()), batch.data(), nullptr,
                                          abortOnConflict, nullptr, nullptr, nullptr, flags);
            batch = head;
            return r;
        };
        const int rc = eachChange([&](sqlite3_changeset_iter* it, const Change& ch) {
            if (table != ch.table || batch.size() >= kBatch) {
                if (const int r = flush(); r != SQLITE_OK)
                    return r;
                if (table != ch.table) {
                    table = ch.table;
                    head.clear();
                    head.append('T');
                    putVarint(head, quint64(ch.columns));
                    head.append(reinterpret_cast<const char*>(ch.keys), ch.columns);
                    head.append(table);
                    head.append('\0');
                    batch = head;
                }
            }
            batch.append(char(ch.op));
            batch.append(char(ch.indirect ? 1 : 0));
            for (int pass = 0; pass < 2; ++pass) {
                // A deletion has the old values, an insertion the new, an update both.
                const bool old = pass == 0;
                if ((old && ch.op == SQLITE_INSERT) || (!old && ch.op == SQLITE_DELETE))
                    continue;
                for (int c = 0; c < ch.columns; ++c) {
                    sqlite3_value* v = nullptr;
                    if (const int r =
                            old ? sqlite3changeset_old(it, c, &v) : sqlite3changeset_new(it, c, &v);
                        r != SQLITE_OK)
                        return r;
                    putValue(batch, v);
                }
            }
            return SQLITE_OK;
        });
        return rc != SQLITE_OK ? rc : flush();
    }

    struct Change {
        const char* table = nullptr;
        int columns = 0, op = 0, indirect = 0;
        unsigned char* keys = nullptr; // 1 for a column of the primary key
    };
    // Returned by a change's handler: no more changes, and no failure.
    static constexpr int kStop = -1;

    // The holding's ID, its one key column, as the change carries it.
    void noteItemRow(sqlite3_changeset_iter* it, const Change& ch) {
        std::optional<qint64> id;
        for (int c = 0; c < ch.columns; ++c) {
            if (!ch.keys[c])
                continue;
            sqlite3_value* v = nullptr;
            const int rc = ch.op == SQLITE_INSERT ? sqlite3changeset_new(it, c, &v)
                                                  : sqlite3changeset_old(it, c, &v);
            if (id || rc != SQLITE_OK || !v || sqlite3_value_type(v) != SQLITE_INTEGER) {
                m_itemRows.reset();
                return;
            }
            id = sqlite3_value_int64(v);
        }
        if (id)
            m_itemRows->push_back(*id);
        else
            m_itemRows.reset();
    }

    // One pass over the changes, each given to `handle` until it returns other than
    // SQLITE_OK; the first failure of the reading, of the handler or of the end, in that
    // order.
    template <typename Handle> int eachChange(Handle&& handle) {
        sqlite3_changeset_iter* it = nullptr;
        bool blobFailed = false;
        int rc = start(&it, &blobFailed);
        if (rc != SQLITE_OK)
            return rc;
        while (rc == SQLITE_OK && sqlite3changeset_next(it) == SQLITE_ROW) {
            Change ch;
            int keyColumns = 0;
            if ((rc = sqlite3changeset_op(it, &ch.table, &ch.columns, &ch.op, &ch.indirect)) !=
                    SQLITE_OK ||
                (rc = sqlite3changeset_pk(it, &ch.keys, &keyColumns)) != SQLITE_OK)
                break;
            rc = handle(it, std::as_const(ch));
        }
        const int finished = sqlite3changeset_finalize(it);
        close();
        if (m_readFailed != SQLITE_OK)
            return m_readFailed;
        if (rc == kStop)
            rc = SQLITE_OK;
        return rc != SQLITE_OK ? rc : finished;
    }

    int open() {
        close();
        m_at = 0;
        m_readFailed = SQLITE_OK;
        return sqlite3_blob_open(m_h, "main", "vesk_history", "changes", m_id, 0, &m_blob);
    }
    void close() {
        sqlite3_blob_close(m_blob);
        m_blob = nullptr;
    }
    int size() const { return m_inverse ? m_inverted.size : int(m_held.size()); }
    void* data() { return m_inverse ? m_inverted.data : m_held.data(); }
    static int input(void* self, void* out, int* n) {
        auto* c = static_cast<StepChanges*>(self);
        const int total = sqlite3_blob_bytes(c->m_blob);
        const int take = std::max(0, std::min(*n, total - c->m_at));
        if (take > 0) {
            if (const int rc = sqlite3_blob_read(c->m_blob, out, take, c->m_at); rc != SQLITE_OK) {
                c->m_readFailed = rc;
                return rc;
            }
        }
        c->m_at += take;
        *n = take;
        return SQLITE_OK;
    }

    Database& m_db;
    sqlite3* m_h;
    qint64 m_id;
    bool m_inverse = false;
    qint64 m_size = 0;
    Status m_status;
    sqlite3_blob* m_blob = nullptr;
    int m_at = 0;
    int m_readFailed = SQLITE_OK;
    std::optional<std::vector<qint64>> m_itemRows;
    QByteArray m_held;
    Blob m_inverted;
};

// Copies `size` bytes of one row's changes into another's, which has room for them, a piece
// at a time.
int copyChanges(Database& db, const char* fromDb, const char* fromTable, qint64 fromRow,
                const char* toDb, const char* toTable, qint64 toRow, qint64 size) {
    sqlite3* h = db.handle();
    sqlite3_blob* from = nullptr;
    sqlite3_blob* to = nullptr;
    int rc = sqlite3_blob_open(h, fromDb, fromTable, "changes", fromRow, 0, &from);
    if (rc == SQLITE_OK)
        rc = sqlite3_blob_open(h, toDb, toTable, "changes", toRow, 1, &to);
    if (rc == SQLITE_OK && (sqlite3_blob_bytes(from) != size || sqlite3_blob_bytes(to) != size))
        rc = SQLITE_CORRUPT;
    QByteArray piece(qsizetype(std::min<qint64>(size, kLargeStep)), Qt::Uninitialized);
    for (qint64 at = 0; rc == SQLITE_OK && at < size; at += piece.size()) {
        const int n = int(std::min<qint64>(piece.size(), size - at));
        rc = sqlite3_blob_read(from, piece.data(), n, int(at));
        if (rc == SQLITE_OK)
            rc = sqlite3_blob_write(to, piece.constData(), n, int(at));
        // A whole table's step is copied past the engine's ticks.
        if (rc == SQLITE_OK && !db.tick())
            rc = SQLITE_INTERRUPT;
    }
    sqlite3_blob_close(from);
    if (const int closed = sqlite3_blob_close(to); rc == SQLITE_OK)
        rc = closed;
    return rc;
}

// Marks the step undone or done again; `size` is the length of its changes.
Status markStep(Database& db, qint64 id, bool undone, qint64 size) {
    if (size < kLargeStep) {
        Query mark = db.query(kMark);
        mark.with(qint64(undone ? 1 : 0), id);
        return mark->run();
    }
    sqlite3* h = db.handle();
    // Laying and freeing the pages of a whole table's step is one step of the engine each.
    const auto runLong = [&db](const char* sql) {
        Query q = db.query(sql);
        return db.runLong(*q);
    };
    if (Status s = db.exec(kAsideTable); !s)
        return s;
    if (Status s = runLong(kAsideGone); !s)
        return s;
    {
        Query aside = db.query(kSetAside);
        aside.with(id);
        if (Status s = aside->run(); !s)
            return s;
        Query room = db.query(kAsideRoom);
        room.with(size);
        if (Status s = db.runLong(*room); !s)
            return s;
    }
    const qint64 asideRow = sqlite3_last_insert_rowid(h);
    if (const int rc = copyChanges(db, "main", "vesk_history", id, "temp", "vesk_history_aside",
                                   asideRow, size);
        rc != SQLITE_OK)
        return engine(h, rc);
    {
        Query drop = db.query(kDropStep);
        drop.with(id);
        if (Status s = db.runLong(*drop); !s)
            return s;
    }
    {
        Query again = db.query(kMarkedAgain);
        again.with(qint64(undone ? 1 : 0));
        if (Status s = again->run(); !s)
            return s;
        Query room = db.query(kMakeRoom);
        room.with(size, id);
        if (Status s = db.runLong(*room); !s)
            return s;
    }
    if (const int rc = copyChanges(db, "temp", "vesk_history_aside", asideRow, "main",
                                   "vesk_history", id, size);
        rc != SQLITE_OK)
        return engine(h, rc);
    return runLong(kAsideGone);
}

// Applies one step's changes, or their inverse, inside the caller's transaction.
Status applyStep(Database& db, qint64 id, bool inverse,
                 std::optional<std::vector<qint64>>* itemRows = nullptr) {
    if (itemRows)
        itemRows->reset();
    StepChanges changes(db, id, inverse);
    if (!changes.status())
        return changes.status();
    if (changes.empty())
        return damaged("empty step");
    sqlite3* h = db.handle();
    const Result<int> count = changes.count();
    if (!count.ok())
        return count.status;
    // A whole table coming back is faster with its indexes built once afterwards than kept up
    // row by row, and so are the counts the triggers keep.
    std::optional<CountsSuspended> counts;
    std::optional<IndexesSuspended> indexes;
    if (count.value >= kBulkRows) {
        if (!counts.emplace(db).status())
            return counts->status();
        if (!indexes.emplace(db, kStepTables).status())
            return indexes->status();
    }
    // Rows of the two tables only: the engine's own count takes in what their triggers write.
    const auto rowsChanged = [&] {
        return db.stamp("캐릭정보T").tableRows + db.stamp("아이템T").tableRows;
    };
    const qint64 before = rowsChanged();
    std::optional<int> kept;
    if (count.value <= kKeptRows)
        kept = changes.applyKept(db);
    const int rc = kept ? *kept : changes.apply(count.value >= kBulkRows);
    const qint64 applied = rowsChanged() - before;
    if (indexes && rc == SQLITE_OK)
        if (Status s = indexes->resume(); !s)
            return s;
    if (counts && rc == SQLITE_OK)
        if (Status s = counts->resume(); !s)
            return s;
    if (rc == SQLITE_ABORT)
        return Status::failure(Status::Cause::Conflict,
                               QStringLiteral("a row was changed outside"));
    if (rc != SQLITE_OK)
        return engine(h, sqlite3_extended_errcode(h) ? sqlite3_extended_errcode(h) : rc);
    // A table whose columns no longer match is skipped by the engine without a word.
    if (applied != count.value)
        return Status::failure(Status::Cause::Conflict, QStringLiteral("rows skipped"));
    if (Status s = markStep(db, id, inverse, changes.bytes()); !s)
        return s;
    if (itemRows && kept)
        *itemRows = changes.itemRows();
    return {};
}

#else

Status applyStep(Database&, qint64, bool, std::optional<std::vector<qint64>>* = nullptr) {
    return Status::failure(Status::Cause::NotSupported, QStringLiteral("no session extension"));
}

#endif

} // namespace

// --- Recording ---

namespace detail {

#ifdef VESK_HAVE_SESSION

Result<std::unique_ptr<Recording>> Recording::start(Database& db) {
    using R = Result<std::unique_ptr<Recording>>;
    sqlite3_session* s = nullptr;
    sqlite3* h = db.handle();
    if (const int rc = sqlite3session_create(h, "main", &s); rc != SQLITE_OK)
        return R::failed(engine(h, rc));
    std::unique_ptr<Recording> r(new Recording(s));
    for (const char* table : {"캐릭정보T", "아이템T"})
        if (const int rc = sqlite3session_attach(s, table); rc != SQLITE_OK)
            return R::failed(engine(h, rc));
    return {std::move(r), {}};
}

Recording::~Recording() {
    sqlite3session_delete(m_session);
}

Status Recording::finish(Database& db, const StepLabel& label) {
    if (sqlite3session_isempty(m_session))
        return {};
    Blob changes;
    if (const int rc = sqlite3session_changeset(m_session, &changes.size, &changes.data);
        rc != SQLITE_OK)
        return engine(db.handle(), rc);
    return writeStep(db, label,
                     QByteArrayView(static_cast<const char*>(changes.data), changes.size));
}

#else

Result<std::unique_ptr<Recording>> Recording::start(Database&) {
    return Result<std::unique_ptr<Recording>>::failed(
        Status::failure(Status::Cause::NotSupported, QStringLiteral("no session extension")));
}

Recording::~Recording() = default;

Status Recording::finish(Database&, const StepLabel&) {
    return {};
}

#endif

namespace {

// Puts a step's changes into its row as they lie, never copied: a large step's bytes go
// straight into the file, a small one's are bound to the statement as they are.
Status putChanges(Database& db, qint64 seq, QByteArrayView changes) {
    sqlite3* h = db.handle();
    const bool large = changes.size() >= kLargeStep;
    sqlite3_stmt* set = nullptr;
    int rc = sqlite3_prepare_v2(h, large ? kMakeRoom : kSetChanges, -1, &set, nullptr);
    if (rc == SQLITE_OK)
        rc = large ? sqlite3_bind_int64(set, 1, changes.size())
                   : sqlite3_bind_blob64(set, 1, changes.data(), sqlite3_uint64(changes.size()),
                                         SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(set, 2, seq);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(set) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(h);
    sqlite3_finalize(set);
    if (rc == SQLITE_OK && large) {
        sqlite3_blob* blob = nullptr;
        rc = sqlite3_blob_open(h, "main", "vesk_history", "changes", seq, 1, &blob);
        if (rc == SQLITE_OK)
            rc = sqlite3_blob_write(blob, changes.data(), int(changes.size()), 0);
        if (const int closed = sqlite3_blob_close(blob); rc == SQLITE_OK)
            rc = closed;
    }
    if (rc != SQLITE_OK)
        return engine(h, sqlite3_extended_errcode(h) ? sqlite3_extended_errcode(h) : rc);
    return {};
}

} // namespace

namespace {

// The newest step's row, with `changes` (none: still empty); the steps that could have been
// redone go.
Result<qint64> addStep(Database& db, const StepLabel& label, QByteArrayView changes = {}) {
    // Kept prepared: on every change but the first they find the tables there.
    for (const char* sql : kCreate)
        if (Status s = db.query(sql)->run(); !s)
            return Result<qint64>::failed(s);
    // A step undone may be a whole table's, its pages freed in one step of the engine.
    if (Status s = db.runLong(*db.query(kDropRedo)); !s)
        return Result<qint64>::failed(s);
    Query q = db.query(kAddStep);
    q.with(qint64(label.kind), label.character, label.item, label.target, label.amount,
           QDateTime::currentMSecsSinceEpoch());
    q->bindAs(7, SQLITE_BLOB, changes);
    if (Status s = q->run(); !s)
        return Result<qint64>::failed(s);
    return {qint64(sqlite3_last_insert_rowid(db.handle())), {}};
}

// The oldest steps beyond the bound go.
Status trimSteps(Database& db) {
    Query trim = db.query(kTrim);
    trim.with(qint64(kHistorySteps));
    return db.runLong(*trim);
}

} // namespace

Status writeStep(Database& db, const StepLabel& label, QByteArrayView changes) {
    // A row set to the values it had is in the session but not in its changeset.
    if (changes.isEmpty())
        return {};
    // A small step's changes go in with its row; a large one's straight into the file after.
    const bool large = changes.size() >= kLargeStep;
    auto seq = addStep(db, label, large ? QByteArrayView() : changes);
    if (!seq.ok())
        return seq.status;
    if (large)
        if (Status s = putChanges(db, seq.value, changes); !s)
            return s;
    return trimSteps(db);
}

namespace {

// Where a streamed step's bytes go: counted on a first pass, to make room for them in the
// step's row, then written into it a piece at a time.
class ChangesOut {
public:
    static constexpr qsizetype kPiece = 1 << 20;
    explicit ChangesOut(sqlite3_blob* blob = nullptr) : m_blob(blob) {}
    void add(QByteArrayView bytes) {
        m_size += bytes.size();
        if (!m_blob)
            return;
        m_piece.append(bytes);
        if (m_piece.size() >= kPiece)
            flush();
    }
    int flush() {
        if (m_blob && m_rc == SQLITE_OK && !m_piece.isEmpty()) {
            if (m_at + m_piece.size() > sqlite3_blob_bytes(m_blob))
                m_rc = SQLITE_CORRUPT; // more than the first pass counted
            else
                m_rc = sqlite3_blob_write(m_blob, m_piece.data(), int(m_piece.size()), int(m_at));
            m_at += m_piece.size();
        }
        m_piece.clear();
        return m_rc;
    }
    qint64 size() const { return m_size; }

private:
    sqlite3_blob* m_blob;
    QByteArray m_piece;
    qint64 m_size = 0, m_at = 0;
    int m_rc = SQLITE_OK;
};

// The rows of each part as the session would have recorded them, in ID order; `rows` counts
// them.
Status encodeRows(Database& db, const std::vector<StepPart>& parts, ChangesOut& out, qint64& rows) {
    rows = 0;
    for (const StepPart& part : parts) {
        QStringList columns;
        QByteArray keys;
        {
            Query q = db.query(std::strcmp(part.table, "아이템T") == 0 ? kItemKey : kCharacterKey);
            while (q->next()) {
                columns << q->text(1);
                keys.append(char(q->int64(5)));
            }
            if (!q->status())
                return q->status();
        }
        QByteArray head;
        head.append('T');
        putVarint(head, quint64(columns.size()));
        head.append(keys);
        head.append(QByteArray(part.table));
        head.append('\0');

        // Every column, in the table's order, by the key.
        QString sql = QStringLiteral("SELECT ");
        for (int c = 0; c < columns.size(); ++c)
            sql += (c ? QStringLiteral(", \"") : QStringLiteral("\"")) +
                   QString(columns[c]).replace(u'"', QStringLiteral("\"\"")) + u'"';
        sql += QStringLiteral(" FROM \"") + QString::fromUtf8(part.table) + u'"';
        if (part.above)
            sql += QStringLiteral(" WHERE rowid > ?");
        sql += QStringLiteral(" ORDER BY rowid");
        Statement q(db.handle(), sql.toUtf8().constData());
        if (part.above)
            q.bind(1, *part.above);
        const char op = char(part.change == RowChange::Inserted ? SQLITE_INSERT : SQLITE_DELETE);
        bool first = true;
        QByteArray row;
        while (q.next()) {
            // A table with no rows of the step is not in the changeset at all.
            if (first)
                out.add(head);
            first = false;
            ++rows;
            row.clear();
            row.append(op);
            row.append('\0'); // not indirect
            for (int c = 0; c < columns.size(); ++c) {
                // The storage class first: reading a blob's bytes as text changes it.
                const int type = q.type(c);
                switch (type) {
                case SQLITE_INTEGER:
                    row.append(char(SQLITE_INTEGER));
                    putBigEndian(row, quint64(q.int64(c)));
                    break;
                case SQLITE_FLOAT: {
                    const double d = q.real(c);
                    quint64 bits;
                    static_assert(sizeof bits == sizeof d);
                    std::memcpy(&bits, &d, sizeof bits);
                    row.append(char(SQLITE_FLOAT));
                    putBigEndian(row, bits);
                    break;
                }
                case SQLITE_NULL:
                    row.append(char(SQLITE_NULL));
                    break;
                default: { // text and blob: their bytes as stored
                    const QByteArrayView bytes = q.utf8(c);
                    row.append(char(type));
                    putVarint(row, quint64(bytes.size()));
                    row.append(bytes);
                }
                }
            }
            out.add(row);
        }
        if (!q.status())
            return q.status();
    }
    return {};
}

} // namespace

Status writeRowsStep(Database& db, StepLabel label, const std::vector<StepPart>& parts,
                     qint64* rows) {
    qint64 counted = 0;
    ChangesOut sizing;
    if (Status s = encodeRows(db, parts, sizing, counted); !s)
        return s;
    if (rows)
        *rows = counted;
    if (counted == 0)
        return {};
    if (sizing.size() > std::numeric_limits<int>::max())
        return Status::engine(SQLITE_TOOBIG, QStringLiteral("step too large"));
    label.amount = counted;
    auto seq = addStep(db, label);
    if (!seq.ok())
        return seq.status;
    sqlite3* h = db.handle();
    {
        Query room = db.query(kMakeRoom);
        room.with(sizing.size(), seq.value);
        // Zeros for a whole table's rows, written in one step of the engine.
        if (Status s = db.runLong(*room); !s)
            return s;
    }
    sqlite3_blob* blob = nullptr;
    if (const int rc = sqlite3_blob_open(h, "main", "vesk_history", "changes", seq.value, 1, &blob);
        rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return engine(h, rc);
    }
    ChangesOut out(blob);
    qint64 again = 0;
    Status s = encodeRows(db, parts, out, again);
    int rc = out.flush();
    if (const int closed = sqlite3_blob_close(blob); rc == SQLITE_OK)
        rc = closed;
    if (!s)
        return s;
    if (rc != SQLITE_OK)
        return engine(h, rc);
    // The transaction holds the rows still: both passes saw the same.
    if (again != counted || out.size() != sizing.size())
        return Status::failure(Status::Cause::HistoryDamaged, QStringLiteral("rows moved"));
    return trimSteps(db);
}

} // namespace detail

// --- History ---

History::Availability History::open() {
    m_db.setRecording(false);
    m_availability = [this] {
#ifndef VESK_HAVE_SESSION
        return Availability::NotSupported;
#endif
        for (const char* table : {kCharacterKey, kItemKey}) {
            const Result<bool> k = keyed(m_db, table);
            if (!k.ok())
                return Availability::Damaged;
            if (!k.value)
                return Availability::NoKey;
        }
        QStringList tables;
        {
            auto r = m_db.list(m_db.query(kTables));
            if (!r.ok())
                return Availability::Damaged;
            tables = r.value;
        }
        if (tables.isEmpty())
            return Availability::On;
        if (!tables.contains(QLatin1String("vesk_history_format")))
            return Availability::Damaged;
        {
            Query q = m_db.query(kFormatRows);
            std::optional<qint64> version;
            int rows = 0;
            while (q->next()) {
                ++rows;
                if (q->type(0) == SQLITE_INTEGER)
                    version = q->int64(0);
            }
            if (!q->status() || rows != 1 || !version || *version < 1)
                return Availability::Damaged;
            if (*version > kFormat)
                return Availability::Newer;
        }
        if (!tables.contains(QLatin1String("vesk_history")))
            return Availability::On;
        {
            Query q = m_db.query(kHistoryColumns);
            QStringList have;
            while (q->next())
                have << q->text(1);
            for (const char* c :
                 {"seq", "kind", "who", "item", "target", "amount", "at", "undone", "changes"})
                if (!have.contains(QLatin1String(c)))
                    return Availability::Damaged;
            if (!q->status())
                return Availability::Damaged;
        }
        Query q = m_db.query(kBadRows);
        if (!q->next() || q->int64(0) != 0)
            return Availability::Damaged;
        return Availability::On;
    }();
    m_db.setRecording(available());
    return m_availability;
}

Result<std::vector<Step>> History::steps() {
    Result<std::vector<Step>> r;
    if (!available())
        return r;
    {
        auto t = m_db.list(m_db.query(kTables));
        if (!t.ok())
            return Result<std::vector<Step>>::failed(t.status);
        if (!t.value.contains(QLatin1String("vesk_history")))
            return r;
    }
    Query q = m_db.query(kSteps);
    while (q->next())
        r.value.push_back(stepOf(*q));
    r.status = q->status();
    return r;
}

namespace {
bool hasTable(Database& db) {
    auto t = db.list(db.query(kTables));
    return t.ok() && t.value.contains(QLatin1String("vesk_history"));
}
} // namespace

Result<std::optional<Step>> History::nextUndo() {
    if (!available() || !hasTable(m_db))
        return {};
    return oneStep(m_db, kNextUndo);
}

Result<std::optional<Step>> History::nextRedo() {
    if (!available() || !hasTable(m_db))
        return {};
    return oneStep(m_db, kNextRedo);
}

Result<History::Next> History::next() {
    Result<Next> r;
    if (!available() || !hasTable(m_db))
        return r;
    auto u = oneStep(m_db, kNextUndo);
    if (!u.ok())
        return Result<Next>::failed(u.status);
    auto d = oneStep(m_db, kNextRedo);
    if (!d.ok())
        return Result<Next>::failed(d.status);
    r.value = {std::move(u.value), std::move(d.value)};
    return r;
}

namespace {

Result<std::optional<Step>> shift(Database& db, bool available, const char* pick, bool inverse,
                                  std::optional<std::vector<qint64>>& itemRows) {
    using R = Result<std::optional<Step>>;
    itemRows.reset();
    if (!available)
        return R::failed(Status::failure(Status::Cause::HistoryOff, QStringLiteral("no history")));
    Transaction tx(db, Transaction::Record::None);
    if (!tx.status())
        return R::failed(tx.status());
    if (!hasTable(db))
        return {};
    R r = oneStep(db, pick);
    if (!r.ok() || !r.value)
        return r;
    std::optional<std::vector<qint64>> rows;
    if (Status s = applyStep(db, r.value->id, inverse, &rows); !s)
        return R::failed(s);
    if (Status s = tx.commit(); !s)
        return R::failed(s);
    r.value->undone = inverse;
    itemRows = std::move(rows);
    return r;
}

} // namespace

Result<std::optional<Step>> History::undo() {
    return shift(m_db, available(), kNextUndo, true, m_itemRows);
}

Result<std::optional<Step>> History::redo() {
    return shift(m_db, available(), kNextRedo, false, m_itemRows);
}

Result<std::vector<Step>> History::undoThrough(qint64 id) {
    using R = Result<std::vector<Step>>;
    m_itemRows.reset();
    if (!available())
        return R::failed(Status::failure(Status::Cause::HistoryOff, QStringLiteral("no history")));
    Transaction tx(m_db, Transaction::Record::None);
    if (!tx.status())
        return R::failed(tx.status());
    R r;
    if (!hasTable(m_db))
        return r;
    for (;;) {
        auto next = oneStep(m_db, kNextUndo);
        if (!next.ok())
            return R::failed(next.status);
        if (!next.value || next.value->id < id)
            break;
        if (Status s = applyStep(m_db, next.value->id, true); !s)
            return R::failed(s);
        next.value->undone = true;
        r.value.push_back(*next.value);
    }
    if (r.value.empty())
        return r;
    if (Status s = tx.commit(); !s)
        return R::failed(s);
    return r;
}

} // namespace store
