#include "store/history.h"

#include "store/history_programs.h"
#include "store/history_recording.h"
#include "store/indexes_suspended.h"
#include "store/schema_upgrade.h"

#include <QDateTime>

#include <cstring>
#include <limits>

// The session extension's declarations are in sqlite3.h only on request.
#define SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

namespace store {

namespace {

constexpr int kFormat = 1;
// Changes read between two ticks of a long action: well under a millisecond.
constexpr int kTickRows = 4096;

// `changes` comes last: SQLite keeps a zeroblob that ends its row as a count, where one
// followed by other values is filled with zeros in memory.
#define VESK_HISTORY_COLUMNS                                                                       \
    "(seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, who TEXT, item TEXT, target TEXT,"           \
    " amount INTEGER, at INTEGER NOT NULL, undone INTEGER NOT NULL DEFAULT 0,"                     \
    " program INTEGER, pieces TEXT, changes BLOB NOT NULL)"

constexpr const char* kCreate[] = {
    "CREATE TABLE IF NOT EXISTS vesk_history_format (version INTEGER NOT NULL)",
    "INSERT INTO vesk_history_format (version)"
    " SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM vesk_history_format)",
    // One row per step; `changes` is the SQLite changeset of the step's rows, `program` the
    // mark of the program that recorded it (Null in steps recorded before there were marks).
    // A step built from a whole table's rows is several changesets one after the other, each
    // complete, and `pieces` the offsets where they start, separated by commas: SQLite holds
    // the whole of a changeset in memory while it applies it, so the step is applied a piece
    // at a time.
    "CREATE TABLE IF NOT EXISTS vesk_history " VESK_HISTORY_COLUMNS,
};
// A history written before steps were marked and pieced is laid out anew at its first write,
// with the columns it lacks and `changes` last.
constexpr char kColumnOrder[] =
    "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('vesk_history')"
    " ORDER BY cid)";
constexpr char kCurrentOrder[] = "seq,kind,who,item,target,amount,at,undone,program,pieces,changes";
constexpr char kLaidOut[] = "CREATE TABLE vesk_history_laid_out " VESK_HISTORY_COLUMNS;
constexpr char kAddProgram[] = "ALTER TABLE vesk_history ADD COLUMN program INTEGER";
constexpr char kAddPieces[] = "ALTER TABLE vesk_history ADD COLUMN pieces TEXT";
constexpr char kLayOutFrom[] =
    "INSERT INTO vesk_history_laid_out SELECT seq, kind, who, item, target, amount, at, undone,"
    " program, pieces, changes FROM vesk_history";
constexpr const char* kLayOutEnd[] = {
    "DROP TABLE vesk_history",
    "ALTER TABLE vesk_history_laid_out RENAME TO vesk_history",
};
constexpr char kPiecesOf[] = "SELECT pieces FROM vesk_history WHERE seq = ?";
constexpr char kMakeRoomInPieces[] =
    "UPDATE vesk_history SET changes = zeroblob(?), pieces = ? WHERE seq = ?";
// A piece of a step built from rows: about a megabyte.
constexpr qint64 kPieceBytes = 1 << 20;
constexpr char kProgramOf[] = "SELECT program FROM vesk_history WHERE seq = ?";
// Every undone step is newer than every done one (a history found otherwise is refused as
// damaged): the undone ones are looked for above the newest done step, not in every row.
constexpr char kDropRedo[] =
    "DELETE FROM vesk_history WHERE undone = 1 AND seq >= ifnull((SELECT seq FROM vesk_history"
    " WHERE undone = 0 ORDER BY seq DESC LIMIT 1), -9223372036854775808)";
constexpr char kAddStep[] =
    "INSERT INTO vesk_history (kind, who, item, target, amount, at, changes, program)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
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
constexpr char kUndoneFrom[] = "SELECT seq, kind, who, item, target, amount, at, undone"
                               " FROM vesk_history WHERE undone = 0 AND seq >= ? ORDER BY seq";
constexpr char kChangesSize[] = "SELECT length(changes) FROM vesk_history WHERE seq = ?";
constexpr char kSetChanges[] = "UPDATE vesk_history SET changes = ? WHERE seq = ?";
constexpr char kMakeRoom[] = "UPDATE vesk_history SET changes = zeroblob(?) WHERE seq = ?";
// From this size on, a step's changes are written into its row in place.
constexpr qsizetype kLargeStep = 1 << 20;
constexpr char kMark[] = "UPDATE vesk_history SET undone = ? WHERE seq = ?";
// SQLite writes a row anew for any change of it, reading all of its changes into memory
// twice on the way (the value, then the row): a large step is marked with its changes copied
// into a row of a temporary table, its own row written again, and the changes copied back, a
// piece at a time. Room for them is made by an update: an insertion of a zeroblob fills it in
// memory.
constexpr char kAsideTable[] =
    "CREATE TEMP TABLE IF NOT EXISTS vesk_history_aside"
    " (seq, kind, who, item, target, amount, at, program, pieces, changes)";
constexpr char kSetAside[] =
    "INSERT INTO temp.vesk_history_aside SELECT seq, kind, who, item,"
    " target, amount, at, program, pieces, x'' FROM main.vesk_history WHERE seq = ?";
constexpr char kAsideRoom[] = "UPDATE temp.vesk_history_aside SET changes = zeroblob(?)";
constexpr char kDropStep[] = "DELETE FROM main.vesk_history WHERE seq = ?";
constexpr char kMarkedAgain[] =
    "INSERT INTO main.vesk_history (seq, kind, who, item, target, amount, at, undone, changes,"
    " program, pieces) SELECT seq, kind, who, item, target, amount, at, ?, x'', program, pieces"
    " FROM temp.vesk_history_aside";
constexpr char kAsideGone[] = "DELETE FROM temp.vesk_history_aside";
// From this many rows on, a step's indexes are dropped while it is applied.
constexpr int kBulkRows = 20000;
// Up to this many rows, the holdings a step changes are told to the windows one by one.
constexpr int kNotedRows = 50;
constexpr const char* kStepTables[] = {"캐릭정보T", "아이템T"};

[[maybe_unused]] Status engine(sqlite3* db, int rc) {
    return Status::engine(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

[[maybe_unused]] Status damaged(const char* what) {
    return Status::failure(Status::Cause::HistoryDamaged, QString::fromLatin1(what));
}

Status otherProgram() {
    return Status::failure(Status::Cause::OtherProgram,
                           QStringLiteral("a newer step of a program still open"));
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

Status layOut(Database& db) {
    QString order;
    {
        Query q = db.query(kColumnOrder);
        if (!q->next())
            return q->status().ok() ? damaged("no columns") : q->status();
        order = q->text(0);
    }
    if (order == QLatin1String(kCurrentOrder))
        return {};
    const QStringList have = order.split(u',');
    if (!have.contains(QLatin1String("program")))
        if (Status s = db.exec(kAddProgram); !s)
            return s;
    if (!have.contains(QLatin1String("pieces")))
        if (Status s = db.exec(kAddPieces); !s)
            return s;
    if (Status s = db.exec(kLaidOut); !s)
        return s;
    // Every step's changes are copied: one long step of SQLite, once.
    if (Status s = db.runLong(*db.query(kLayOutFrom)); !s)
        return s;
    for (const char* sql : kLayOutEnd)
        if (Status s = db.exec(sql); !s)
            return s;
    return {};
}

// Where the pieces of a step start; one piece, at 0, for a step that has no pieces.
std::vector<int> piecesOf(Database& db, qint64 seq) {
    std::vector<int> starts;
    Query q = db.query(kPiecesOf);
    q.with(seq);
    if (q->next()) {
        for (const QByteArray& n : q->utf8(0).toByteArray().split(',')) {
            bool ok = false;
            const int at = n.toInt(&ok);
            if (!ok || (!starts.empty() && at <= starts.back())) {
                starts.clear();
                break;
            }
            starts.push_back(at);
        }
    }
    if (starts.empty() || starts.front() != 0)
        starts = {0};
    return starts;
}

// Whether the step was recorded by another program that is open now.
bool ofAnotherProgram(Database& db, qint64 seq, qint64 ours) {
    Query q = db.query(kProgramOf);
    q.with(seq);
    // A history that has no marks yet has only steps of programs closed since.
    if (!q->next() || q->type(0) != SQLITE_INTEGER)
        return false;
    const qint64 mark = q->int64(0);
    return mark != ours && detail::ProgramMark::running(mark);
}

struct Blob {
    int size = 0;
    void* data = nullptr;
    ~Blob() { sqlite3_free(data); }
};

#ifdef VESK_HAVE_SESSION

// Any conflict stops the whole apply: a row that is not as the step left it was changed
// outside this history, and must not be overwritten.
int abortOnConflict(void*, int, sqlite3_changeset_iter*) {
    return SQLITE_CHANGESET_ABORT;
}

// The changeset of one step, streamed out of its row: the step of a whole table is as large as
// the table. Open for one pass at a time: a schema change (the indexes dropped for a large
// step) fails while the row is open.
class StepStream {
public:
    StepStream(sqlite3* h, qint64 seq) : m_h(h), m_seq(seq) {}
    ~StepStream() { close(); }
    StepStream(const StepStream&) = delete;
    StepStream& operator=(const StepStream&) = delete;

    // The bytes from `from` up to `to`, or to the end.
    int open(int from = 0, int to = std::numeric_limits<int>::max()) {
        close();
        m_at = from;
        m_end = to;
        m_rc = SQLITE_OK;
        return sqlite3_blob_open(m_h, "main", "vesk_history", "changes", m_seq, 0, &m_blob);
    }
    int size() const { return m_blob ? sqlite3_blob_bytes(m_blob) : 0; }
    // SQLITE_OK, or the failure of a read since it was opened.
    int close() {
        sqlite3_blob_close(m_blob);
        m_blob = nullptr;
        return std::exchange(m_rc, SQLITE_OK);
    }
    static int input(void* self, void* out, int* n) {
        auto* s = static_cast<StepStream*>(self);
        const int take = std::max(0, std::min({*n, s->size() - s->m_at, s->m_end - s->m_at}));
        if (take > 0)
            if (const int rc = sqlite3_blob_read(s->m_blob, out, take, s->m_at); rc != SQLITE_OK)
                return s->m_rc = rc;
        s->m_at += take;
        *n = take;
        return SQLITE_OK;
    }

private:
    sqlite3* m_h;
    qint64 m_seq;
    sqlite3_blob* m_blob = nullptr;
    int m_rc = SQLITE_OK;
    int m_at = 0, m_end = 0;
};

// What is applied: the changeset of one step, streamed from its row, or of several steps
// combined in memory.
class Changes {
public:
    Changes(StepStream& stream, std::vector<int> pieces)
        : m_stream(&stream), m_pieces(std::move(pieces)) {}
    explicit Changes(const Blob& combined) : m_combined(&combined) {}

    int start(sqlite3_changeset_iter** it) {
        if (!m_stream)
            return sqlite3changeset_start(it, m_combined->size, m_combined->data);
        if (const int rc = m_stream->open(); rc != SQLITE_OK)
            return rc;
        return sqlite3changeset_start_strm(it, &StepStream::input, m_stream);
    }
    int apply(sqlite3* h, int flags) {
        if (!m_stream)
            return sqlite3changeset_apply_v2(h, m_combined->size, m_combined->data, nullptr,
                                             abortOnConflict, nullptr, nullptr, nullptr, flags);
        int rc = SQLITE_OK;
        for (size_t i = 0; rc == SQLITE_OK && i < m_pieces.size(); ++i) {
            rc = m_stream->open(m_pieces[i], i + 1 < m_pieces.size()
                                                 ? m_pieces[i + 1]
                                                 : std::numeric_limits<int>::max());
            if (rc == SQLITE_OK)
                rc = sqlite3changeset_apply_v2_strm(h, &StepStream::input, m_stream, nullptr,
                                                    abortOnConflict, nullptr, nullptr, nullptr,
                                                    flags);
            if (const int read = m_stream->close(); read != SQLITE_OK)
                m_readFailed = read;
        }
        return rc;
    }
    // Ends a pass: the failure of a read from the step's row, if one failed, as against
    // changes that could not be made sense of.
    int endPass() {
        const int rc = m_stream ? m_stream->close() : SQLITE_OK;
        return rc != SQLITE_OK ? rc : std::exchange(m_readFailed, SQLITE_OK);
    }

private:
    StepStream* m_stream = nullptr;
    std::vector<int> m_pieces;
    int m_readFailed = SQLITE_OK;
    const Blob* m_combined = nullptr;
};

// How many row changes there are, and the holdings they touch when there are few.
struct Count {
    int rows = 0;
    std::optional<std::vector<qint64>> items;
};

Result<Count> countChanges(Database& db, Changes& changes) {
    sqlite3_changeset_iter* it = nullptr;
    Result<Count> r;
    r.value.items.emplace();
    int rc = changes.start(&it);
    bool goOn = true;
    while (rc == SQLITE_OK && goOn && sqlite3changeset_next(it) == SQLITE_ROW) {
        // A whole table's step is read through here, past SQLite's ticks.
        if (++r.value.rows % kTickRows == 0)
            goOn = db.tick();
        if (r.value.rows > kNotedRows) {
            r.value.items.reset();
            continue;
        }
        const char* table = nullptr;
        int columns = 0, op = 0;
        sqlite3_value* id = nullptr;
        rc = sqlite3changeset_op(it, &table, &columns, &op, nullptr);
        if (rc == SQLITE_OK && std::strcmp(table, "아이템T") == 0) {
            // The ID is the table's first column and its key.
            rc = op == SQLITE_INSERT ? sqlite3changeset_new(it, 0, &id)
                                     : sqlite3changeset_old(it, 0, &id);
            if (rc == SQLITE_OK && id && sqlite3_value_type(id) == SQLITE_INTEGER)
                r.value.items->push_back(sqlite3_value_int64(id));
            else
                r.value.items.reset();
        }
    }
    const int finished = sqlite3changeset_finalize(it);
    if (const int read = changes.endPass(); read != SQLITE_OK)
        return Result<Count>::failed(engine(db.handle(), read));
    if (!goOn)
        return Result<Count>::failed(
            Status::failure(Status::Cause::Cancelled, QStringLiteral("undo stopped")));
    if (rc != SQLITE_OK || finished != SQLITE_OK)
        return Result<Count>::failed(damaged("changeset unreadable"));
    return r;
}

// Applies changes, or their inverse, inside the caller's transaction; `items`, when there are
// few, gets the holdings they touched.
Status applyChanges(Database& db, Changes& changes, bool inverse,
                    std::optional<std::vector<qint64>>* items) {
    const Result<Count> count = countChanges(db, changes);
    if (!count.ok())
        return count.status;
    // A whole table coming back is faster with its indexes built once afterwards than kept up
    // row by row, and so are the counts the triggers keep.
    std::optional<CountsSuspended> counts;
    std::optional<IndexesSuspended> indexes;
    if (count.value.rows >= kBulkRows) {
        if (!counts.emplace(db).status())
            return counts->status();
        if (!indexes.emplace(db, kStepTables).status())
            return indexes->status();
    }
    // Rows of the two tables only: SQLite's own count takes in what their triggers write.
    const auto rowsChanged = [&] { return db.feed().rowsWritten(); };
    sqlite3* h = db.handle();
    const qint64 before = rowsChanged();
    const int rc = changes.apply(h, SQLITE_CHANGESETAPPLY_NOSAVEPOINT |
                                        (inverse ? SQLITE_CHANGESETAPPLY_INVERT : 0));
    const int read = changes.endPass();
    const qint64 applied = rowsChanged() - before;
    if (rc == SQLITE_ABORT)
        return Status::failure(Status::Cause::Conflict,
                               QStringLiteral("a row was changed outside"));
    if (read != SQLITE_OK)
        return engine(h, read);
    if (rc != SQLITE_OK)
        return engine(h, sqlite3_extended_errcode(h) ? sqlite3_extended_errcode(h) : rc);
    if (indexes)
        if (Status s = indexes->resume(); !s)
            return s;
    if (counts)
        if (Status s = counts->resume(); !s)
            return s;
    // A table whose columns no longer match is skipped by SQLite without a word.
    if (applied != count.value.rows)
        return Status::failure(Status::Cause::Conflict, QStringLiteral("rows skipped"));
    if (items)
        *items = count.value.items;
    return {};
}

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
        // A whole table's step is copied past SQLite's progress ticks.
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
    // Laying and freeing the pages of a whole table's step is one long step of SQLite each.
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

// Applies one step's changes, or their inverse, inside the caller's transaction, and marks it.
Status applyStep(Database& db, qint64 id, bool inverse,
                 std::optional<std::vector<qint64>>* items = nullptr) {
    if (items)
        items->reset();
    sqlite3* h = db.handle();
    StepStream stream(h, id);
    if (const int rc = stream.open(); rc != SQLITE_OK) {
        stream.close();
        return engine(h, rc);
    }
    const qint64 size = stream.size();
    stream.close();
    if (size <= 0)
        return damaged("empty step");
    std::vector<int> pieces = piecesOf(db, id);
    if (pieces.back() >= size)
        return damaged("pieces beyond the step");
    Changes changes(stream, std::move(pieces));
    if (Status s = applyChanges(db, changes, inverse, items); !s)
        return s;
    return markStep(db, id, inverse, size);
}

// Undoes `steps`, oldest first, as one changeset combined from theirs, and marks them.
Status undoCombined(Database& db, const std::vector<Step>& steps) {
    sqlite3* h = db.handle();
    sqlite3_changegroup* group = nullptr;
    if (const int rc = sqlite3changegroup_new(&group); rc != SQLITE_OK)
        return engine(h, rc);
    std::vector<qint64> sizes;
    Status s;
    for (const Step& step : steps) {
        StepStream stream(h, step.id);
        if (const int rc = stream.open(); rc != SQLITE_OK) {
            stream.close();
            s = engine(h, rc);
            break;
        }
        sizes.push_back(stream.size());
        const int rc = sizes.back() > 0
                           ? sqlite3changegroup_add_strm(group, &StepStream::input, &stream)
                           : SQLITE_CORRUPT;
        if (const int read = stream.close(); read != SQLITE_OK) {
            s = engine(h, read);
            break;
        }
        if (rc != SQLITE_OK) {
            s = damaged("changeset unreadable");
            break;
        }
    }
    Blob combined;
    if (s) {
        if (const int rc = sqlite3changegroup_output(group, &combined.size, &combined.data);
            rc != SQLITE_OK)
            s = engine(h, rc);
    }
    sqlite3changegroup_delete(group);
    if (!s)
        return s;
    Changes changes(combined);
    if (Status a = applyChanges(db, changes, true, nullptr); !a)
        return a;
    for (size_t i = 0; i < steps.size(); ++i)
        if (Status m = markStep(db, steps[i].id, true, sizes[i]); !m)
            return m;
    return {};
}

#else

Status applyStep(Database&, qint64, bool, std::optional<std::vector<qint64>>* = nullptr) {
    return Status::failure(Status::Cause::NotSupported, QStringLiteral("no session extension"));
}

Status undoCombined(Database& db, const std::vector<Step>&) {
    return applyStep(db, 0, true);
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
    if (Status s = layOut(db); !s)
        return Result<qint64>::failed(s);
    // A step undone may be a whole table's, its pages freed in one long step of SQLite.
    if (Status s = db.runLong(*db.query(kDropRedo)); !s)
        return Result<qint64>::failed(s);
    Query q = db.query(kAddStep);
    q.with(qint64(label.kind), label.character, label.item, label.target, label.amount,
           QDateTime::currentMSecsSinceEpoch());
    q->bindAs(7, SQLITE_BLOB, changes);
    if (const qint64 mark = db.stepMark())
        q->bind(8, mark);
    else
        q->bind(8, std::optional<qint64>());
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
    // Where each changeset of the step starts.
    void startChangeset() { m_starts.push_back(m_size); }
    qint64 changesetBytes() const { return m_starts.empty() ? 0 : m_size - m_starts.back(); }
    QByteArray starts() const {
        QByteArrayList n;
        for (const qint64 at : m_starts)
            n << QByteArray::number(at);
        return n.join(',');
    }

private:
    sqlite3_blob* m_blob;
    std::vector<qint64> m_starts;
    QByteArray m_piece;
    qint64 m_size = 0, m_at = 0;
    int m_rc = SQLITE_OK;
};

// SQLite's variable-length integer: big-endian groups of 7 bits, the last one of nine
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
            // A table with no rows of the step is not in the changeset at all; a large one
            // is in several.
            if (first || out.changesetBytes() >= kPieceBytes) {
                out.startChangeset();
                out.add(head);
            }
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
        Query room = db.query(kMakeRoomInPieces);
        room.with(sizing.size(), QString::fromLatin1(sizing.starts()), seq.value);
        // Zeros for a whole table's rows, written in one long step of SQLite.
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

History::History(Database& db) : m_db(db), m_mark(std::make_unique<detail::ProgramMark>()) {}

History::~History() = default;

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
    if (available()) {
        // Without its lock file this program's steps look closed to the others, which may then
        // undo them as they would a closed program's.
        m_mark->hold();
        m_db.setStepMark(m_mark->id());
    }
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

Result<std::optional<Step>> History::shift(bool undo) {
    using R = Result<std::optional<Step>>;
    m_itemRows.reset();
    m_otherProgramsStep.reset();
    if (!available())
        return R::failed(Status::failure(Status::Cause::HistoryOff, QStringLiteral("no history")));
    Transaction tx(m_db, Transaction::Record::None);
    if (!tx.status())
        return R::failed(tx.status());
    if (!hasTable(m_db))
        return {};
    R r = oneStep(m_db, undo ? kNextUndo : kNextRedo);
    if (!r.ok() || !r.value)
        return r;
    if (ofAnotherProgram(m_db, r.value->id, m_mark->id())) {
        m_otherProgramsStep = r.value;
        return R::failed(otherProgram());
    }
    if (Status s = layOut(m_db); !s)
        return R::failed(s);
    std::optional<std::vector<qint64>> rows;
    if (Status s = applyStep(m_db, r.value->id, undo, &rows); !s)
        return R::failed(s);
    if (Status s = tx.commit(); !s)
        return R::failed(s);
    r.value->undone = undo;
    m_itemRows = std::move(rows);
    return r;
}

Result<std::optional<Step>> History::undo() {
    return shift(true);
}

Result<std::optional<Step>> History::redo() {
    return shift(false);
}

Result<std::vector<Step>> History::undoThrough(qint64 id) {
    using R = Result<std::vector<Step>>;
    m_itemRows.reset();
    m_otherProgramsStep.reset();
    if (!available())
        return R::failed(Status::failure(Status::Cause::HistoryOff, QStringLiteral("no history")));
    Transaction tx(m_db, Transaction::Record::None);
    if (!tx.status())
        return R::failed(tx.status());
    R r;
    if (!hasTable(m_db))
        return r;
    std::vector<Step> steps; // oldest first
    {
        Query q = m_db.query(kUndoneFrom);
        q.with(id);
        while (q->next())
            steps.push_back(stepOf(*q));
        if (!q->status())
            return R::failed(q->status());
    }
    if (steps.empty())
        return r;
    for (const Step& s : steps) {
        if (ofAnotherProgram(m_db, s.id, m_mark->id())) {
            m_otherProgramsStep = s;
            return R::failed(otherProgram());
        }
    }
    if (Status s = layOut(m_db); !s)
        return R::failed(s);
    // Steps as large as a table are applied one by one, each a piece at a time.
    bool large = steps.size() == 1;
    for (const Step& s : steps) {
        Query size = m_db.query(kChangesSize);
        size.with(s.id);
        large = large || !size->next() || size->int64(0) >= kLargeStep;
    }
    if (large) {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (Status s = applyStep(m_db, it->id, true); !s)
                return R::failed(s);
    } else if (Status s = undoCombined(m_db, steps); !s) {
        return R::failed(s);
    }
    if (Status s = tx.commit(); !s)
        return R::failed(s);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        it->undone = true;
        r.value.push_back(*it);
    }
    return r;
}

} // namespace store
