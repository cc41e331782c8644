#pragma once

#include "base/cell_table.h"
#include "store/change_feed.h"
#include "store/status.h"
#include "store/step.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace store {

namespace detail {
class Recording;
}

// Rows read for a grid: every value already turned into text by the FieldText rule.
struct Table {
    int cols = 0;
    std::vector<QString> cells; // row-major

    int rows() const { return cols == 0 ? 0 : int(cells.size() / size_t(cols)); }
    const QString& at(int row, int col) const {
        return cells[size_t(row) * size_t(cols) + size_t(col)];
    }
};

class Statement;

// A listing read for a grid: every value turned into text by the FieldText rule, with its
// storage class as the cell's kind.
using TextTable = base::CellTable;
using StorageClass = base::CellKind;
// Appends the current row of a statement, by the FieldText rule.
void appendRow(TextTable& table, const Statement& s);

// One prepared statement, finalized with the object. SQL with more than one statement fails to
// prepare: the rest would silently never run.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const Status& prepareStatus() const { return m_prepare; }

    // Parameters count from 1, as in SQLite. The empty text is bound as the empty text, never Null.
    void bind(int index, const QString& text);
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, qint64(value)); }
    void bind(int index, std::optional<qint64> value);

    // Runs to the next row: true while there is one. A failure ends the rows and sets status().
    bool next();
    // Runs a statement that yields no rows.
    Status run();
    const Status& status() const { return m_status; }
    void reset();

    int columnCount() const;
    bool isNull(int col) const;
    qint64 int64(int col) const;
    double real(int col) const;
    std::optional<qint64> optionalInt64(int col) const;
    // The value as a whole number in the 32-bit range: an integer, or a fraction-free real.
    // None for a Null, a fraction, a text or a number past that range.
    std::optional<qint64> wholeInt32(int col) const;
    // FieldText: Null gives the empty text, a number its decimal text.
    QString text(int col) const;
    int type(int col) const;
    // The FieldText as UTF-8, valid until the next step.
    QByteArrayView utf8(int col) const;
    // A text's or bytes' own bytes, valid until the next step: utf8() copies each text
    // SQLite has not ended with a zero. A text's are in the store's encoding.
    QByteArrayView bytes(int col) const;
    // Binds a value as it was read: the same storage class and bytes.
    void bindAs(int index, int type, QByteArrayView bytes);
    // Binds one of SQLite's own values as it is: the same storage class and bytes.
    void bindValue(int index, const sqlite3_value* value);

private:
    friend class Database;
    friend class Query;
    // One that never runs: it fails with `refused`.
    explicit Statement(Status refused) : m_db(nullptr), m_prepare(refused), m_status(refused) {}
    // Before its connection closes: from then on it fails, and it holds nothing of the
    // connection.
    void finalize();
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    Status m_prepare;
    Status m_status;
    bool m_lent = false; // a cached statement that a Query uses now
};

// A statement on loan to one user at a time: a cached one, reset and its values unbound when
// the loan ends; or one of its own (a failed prepare, or a second live query of the same SQL).
// A query that outlives the connection's close fails from then on: the statement is shared
// with it, and finalized when the connection closes.
class Query {
public:
    Query(Query&& other) noexcept = default;
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    Query& operator=(Query&&) = delete;
    ~Query();

    Statement* operator->() const { return m_s.get(); }
    Statement& operator*() const { return *m_s; }

    template <class... Args> Query& with(const Args&... args) {
        int i = 1;
        (m_s->bind(i++, args), ...);
        return *this;
    }

private:
    friend class Database;
    Query(std::shared_ptr<Statement> s, bool cached) : m_s(std::move(s)), m_cached(cached) {
        m_s->m_lent = cached;
    }

    std::shared_ptr<Statement> m_s;
    bool m_cached = false;
};

class Database {
public:
    enum class OpenMode {
        ExistingOnly, // never creates: a missing file is an error
        CreateNew,    // creates the file; the caller then lays down the schema
        ReadOnly,     // never creates and never writes: a file to copy from
    };

    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Status open(const QString& path, OpenMode mode);
    // A store an earlier version left in WAL mode is checkpointed and taken back to the
    // rollback journal; SQLite removes its -wal and -shm. Only for a file that passed its
    // checks: a refused file stays as it was. While another program still has it open in WAL
    // mode the switch fails and the connection works in WAL mode as well.
    void leaveWriteAheadLog();
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString& path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // A statement that takes no values.
    Status exec(const char* sql);
    // The statement for this SQL text, prepared once for the whole run.
    Query query(const char* sql);

    Result<Table> table(Query q);
    Result<TextTable> textTable(Query q);
    Result<QStringList> list(Query q);

    qint64 lastInsertId() const;
    int changes() const;
    // Whether a statement waits, up to the busy timeout, for another program's lock before it
    // fails. One user action waits once, not once for every statement it runs.
    void setWaitWhenBusy(bool wait);

    // Fails when the file at our path is no longer the one the connection writes to: writing
    // then would go to a deleted file and be lost.
    Status checkFileInPlace() const;
    // Before an action reads or writes: when the file's size or times differ from what they
    // were after this connection's own last write, another program wrote it, or copied
    // another store over it in place. SQLite would trust its cached pages when the file's
    // change counter happens to match, mixing two files; so the connection is opened anew,
    // every cache dropped. Fails with FileMoved when the file is gone or replaced under the
    // connection, or with the cause when it cannot be opened anew (read-only, not a store);
    // the connection then stays as it was, to be read but not written.
    Status revalidate();
    // Fails when the file or the folder that must take its journal is read-only: the change
    // would fail only at commit, and its journal would then block reading until it is writable.
    Status checkWritable() const;

    // Every committed change to the two tables, for each reader once.
    ChangeFeed& feed() { return m_feed; }
    // Changes with every connection opened anew: what was learnt of the file may no longer hold.
    quint64 connectionId() const { return m_connection; }
    // Runs `sql`, a DELETE of every row of `table`, with the feed's triggers off it: SQLite
    // then drops the table's pages at once. The feed reports the table as changed whole.
    Status emptyAtOnce(const char* table, const char* sql);

    // Everything may have changed (the whole file was copied over): the next take is whole.
    void forgetChanges() {
        m_feed.everything();
        ++m_connection;
    }

    // Writes wait until `until` is ready: a copy of the file that another connection is taking
    // must hold it as it was before the first change, and a file not yet checked whole must
    // not be written to. A failure it yields refuses every write from then on.
    void holdWritesUntil(QFuture<Status> until) { m_writesHeld.push_back(std::move(until)); }
    // Waits for every hold; the failure that refuses writes, if one did.
    Status waitForHeldWrites();
    // Whether a write waits for a hold now; may be asked from another thread.
    bool writesWaiting() const { return m_writesWaiting; }

    // Whether each change is recorded as an undo step (History turns it on when the store's
    // history can take it).
    void setRecording(bool on) { m_recording = on; }
    bool recording() const { return m_recording; }
    // The mark that History puts on the steps recorded through this connection; 0 for none.
    void setStepMark(qint64 mark) { m_stepMark = mark; }
    qint64 stepMark() const { return m_stepMark; }
    // Commits made through this connection so far, and who hears of each one.
    quint64 commits() const { return m_commits; }
    void setCommitListener(std::function<void()> listener) { m_onCommit = std::move(listener); }
    // A change committed without a Transaction (a whole store copied in), counted and heard of
    // as one, and the file as it leaves it noted as this connection's own write.
    void countCommit();
    // Whether a step of this connection runs on another thread now (see Progress).
    // On the worker thread that runs the step it is not: that step uses the connection.
    bool busyElsewhere() const { return elsewhere(); }
    // From a long loop of the store's own, outside SQLite: the living Progress's tick, if
    // one lives; false when it says to stop. On the worker thread it only tells that.
    bool tick() {
        if (m_elsewhere)
            return !m_stopWorker;
        return !m_progress || !m_progress->m_goOn || m_progress->m_goOn();
    }
    // Runs a statement whose single steps take long (an index built from its sorted rows, a
    // count by groups): with a Progress that has something to do meanwhile, on a worker
    // thread, its ticks made here; one that says no interrupts it, and it fails with Cancelled.
    Status runLong(Statement& st) { return runOnWorker(st, OnWorker::Breakable); }
    // The same for a long piece of the store's own work that uses this connection and nothing
    // the window's thread touches meanwhile (the totals laid anew, a listing read whole): run
    // here, or with a Progress on a worker thread while its ticks are made here.
    Status runLong(const std::function<Status()>& work) {
        return runOnWorker(work, OnWorker::Breakable);
    }

    // While it lives, `tick` is called now and then from inside long statements, so that a
    // window can show that the program is busy. It must not touch this connection. A tick
    // that says no stops the statement: it fails with Cancelled.
    // Given `meanwhile`, the steps in which SQLite calls no progress handler (a commit, a
    // table emptied at once) run on a worker thread, and `meanwhile` is called here now and
    // then until they are done; busyElsewhere() says so meanwhile, and nothing here may use
    // the connection then: its statements fail as busy. The tick form calls `tick` for both.
    class Progress {
    public:
        Progress(Database& db, std::function<void()> tick);
        Progress(Database& db, std::function<bool()> goOn, std::function<void()> meanwhile = {});
        ~Progress();
        Progress(const Progress&) = delete;
        Progress& operator=(const Progress&) = delete;

    private:
        friend class Database;
        static int onProgress(void* self);
        void attach();
        Database& m_db;
        std::function<bool()> m_goOn;
        std::function<void()> m_meanwhile;
    };

private:
    friend class Transaction;
    struct Fingerprint {
        qint64 size = -1;
        qint64 modified = 0, born = 0, changed = 0; // ms since the epoch; 0 where unknown
        bool operator==(const Fingerprint&) const = default;
    };
    static Fingerprint fingerprintOf(const QString& path);
    Fingerprint m_fingerprint;
    // Remembers the file as this connection leaves it; called after every write.
    void noteOwnWrite();
    // Closes the connection.
    void closeHandle();
    bool m_waitWhenBusy = true;
    Progress* m_progress = nullptr; // the one that lives now, if one does
    // Runs `st` to its end; with a Progress that has something to do meanwhile, on a worker
    // thread while this one waits in its event loop and makes the Progress's ticks, or for a
    // step that cannot stop, what it does meanwhile. Breakable: a tick that says no interrupts
    // the step.
    enum class OnWorker { Breakable, Whole };
    Status runOnWorker(Statement& st, OnWorker how = OnWorker::Whole);
    Status runOnWorker(const std::function<Status()>& work, OnWorker how);
    // Busy for the waiting thread while a step runs on the worker thread, not for the worker.
    bool elsewhere() const;
    bool m_elsewhere = false;
    std::thread::id m_waiting; // the thread that waits while a step runs on a worker thread
    std::atomic<bool> m_stopWorker{false};

    // The feed on a connection opened anew.
    void watch();
    quint64 m_connection = 0;

    std::vector<QFuture<Status>> m_writesHeld;
    Status m_writesRefused;
    std::atomic<bool> m_writesWaiting{false};
    sqlite3* m_db = nullptr;
    QString m_path;
    struct Cached {
        std::string sql; // the key's text
        std::shared_ptr<Statement> statement;
    };
    // By SQL text: a buffer reused for other SQL must not find the old statement.
    std::unordered_map<std::string_view, std::unique_ptr<Cached>> m_cache;
    // Statements of their own that queries may still use, finalized at close.
    std::vector<std::weak_ptr<Statement>> m_own;
    Query ownQuery(std::shared_ptr<Statement> s);
    bool m_recording = false;
    qint64 m_stepMark = 0;
    quint64 m_commits = 0;
    std::function<void()> m_onCommit;
    ChangeFeed m_feed{*this};
};

// BEGIN IMMEDIATE on construction; rolls back on destruction unless committed. While the
// database records, what the transaction changes in the two tables becomes one undo step,
// written in the same transaction; label() says what it was.
class Transaction {
public:
    enum class Record { Step, None };
    explicit Transaction(Database& db, Record record = Record::Step);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    const Status& status() const { return m_status; }
    void label(StepLabel l) { m_label = std::move(l); }
    Status commit();

private:
    Database& m_db;
    Status m_status;
    bool m_active = false;
    StepLabel m_label;
    std::unique_ptr<detail::Recording> m_recording;
    bool m_begun = false;
};

} // namespace store
