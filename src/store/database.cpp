#include "store/database.h"

#include "store/background.h"
#include "store/history_recording.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace store {

namespace {

Status engineFailure(sqlite3* db, int code) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return Status::engine(code, QString::fromUtf8(text));
}

Status::Cause causeOf(int code) {
    using C = Status::Cause;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return C::Busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return C::ReadOnly;
    case SQLITE_FULL:
        return C::Full;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return C::Damaged;
    case SQLITE_CANTOPEN:
        return C::CantOpen;
    case SQLITE_IOERR:
        return C::IoError;
    case SQLITE_CONSTRAINT:
        return C::Constraint;
    case SQLITE_TOOBIG:
        return C::TooBig;
    case SQLITE_INTERRUPT: // only a Progress that said no stops a statement
        return C::Cancelled;
    default:
        return C::Other;
    }
}

// About a millisecond of work between two ticks of a Progress.
constexpr int kProgressOps = 20000;

// Whether the text holds nothing to run: blanks, comments, empty statements.
bool nothingToRun(sqlite3* db, const char* sql) {
    while (sql && *sql) {
        sqlite3_stmt* st = nullptr;
        const char* rest = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, &rest) != SQLITE_OK)
            return false;
        if (st) {
            sqlite3_finalize(st);
            return false;
        }
        if (rest == sql)
            break;
        sql = rest;
    }
    return true;
}

// Another program's commit takes milliseconds; a lock held longer is a conflict the user
// should hear of while the click is still fresh.
constexpr int kBusyTimeoutMs = 2000;

constexpr char kCommit[] = "COMMIT";

Status busyElsewhereFailure() {
    return Status::failure(Status::Cause::Busy,
                           QStringLiteral("the connection is in use on another thread"));
}

} // namespace

Status Status::engine(int code, QString text) {
    Status s;
    s.m_engineCode = code == SQLITE_OK ? SQLITE_ERROR : code;
    s.m_cause = causeOf(s.m_engineCode);
    s.m_engineText = std::move(text);
    return s;
}

// --- Statement ---

Statement::Statement(sqlite3* db, const char* sql) : m_db(db) {
    if (!db) {
        m_prepare = m_status = Status::engine(SQLITE_MISUSE, QStringLiteral("no open database"));
        return;
    }
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, &tail);
    if (rc != SQLITE_OK) {
        m_prepare = engineFailure(db, rc);
    } else if (!nothingToRun(db, tail)) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_prepare =
            Status::engine(SQLITE_MISUSE, QStringLiteral("SQL after the first statement: ") +
                                              QString::fromUtf8(tail));
    }
    m_status = m_prepare;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::finalize() {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_db = nullptr;
    m_prepare = m_status = Status::engine(SQLITE_MISUSE, QStringLiteral("the database was closed"));
}

void Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // A non-null pointer keeps the empty text from being stored as Null.
    sqlite3_bind_text(m_stmt, index, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()),
                      SQLITE_TRANSIENT);
}

void Statement::bind(int index, qint64 value) {
    sqlite3_bind_int64(m_stmt, index, value);
}

void Statement::bind(int index, std::optional<qint64> value) {
    if (value)
        bind(index, *value);
    else
        sqlite3_bind_null(m_stmt, index);
}

bool Statement::next() {
    if (!m_prepare.ok())
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_status = engineFailure(m_db, rc);
    return false;
}

Status Statement::run() {
    while (next()) {
    }
    return m_status;
}

void Statement::reset() {
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_status = m_prepare;
}

int Statement::columnCount() const {
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

bool Statement::isNull(int col) const {
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

qint64 Statement::int64(int col) const {
    return sqlite3_column_int64(m_stmt, col);
}

std::optional<qint64> Statement::optionalInt64(int col) const {
    if (isNull(col))
        return std::nullopt;
    return int64(col);
}

std::optional<qint64> Statement::wholeInt32(int col) const {
    constexpr qint64 lo = std::numeric_limits<qint32>::min(),
                     hi = std::numeric_limits<qint32>::max();
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(m_stmt, col);
        if (v >= lo && v <= hi)
            return v;
        return std::nullopt;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(m_stmt, col);
        if (d >= double(lo) && d <= double(hi) && d == std::floor(d))
            return qint64(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString Statement::text(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_column_int64(m_stmt, col));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_column_double(m_stmt, col), 'g', 15);
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col));
    }
    }
}

double Statement::real(int col) const {
    return sqlite3_column_double(m_stmt, col);
}

int Statement::type(int col) const {
    return sqlite3_column_type(m_stmt, col);
}

QByteArrayView Statement::utf8(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QByteArrayView(p, p ? sqlite3_column_bytes(m_stmt, col) : 0);
}

QByteArrayView Statement::bytes(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
    return QByteArrayView(p, p ? sqlite3_column_bytes(m_stmt, col) : 0);
}

void Statement::bindAs(int index, int type, QByteArrayView bytes) {
    switch (type) {
    case SQLITE_NULL:
        sqlite3_bind_null(m_stmt, index);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(m_stmt, index, bytes.isEmpty() ? "" : bytes.data(), int(bytes.size()),
                          SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_text(m_stmt, index, bytes.isEmpty() ? "" : bytes.data(), int(bytes.size()),
                          SQLITE_TRANSIENT);
    }
}

void Statement::bindValue(int index, const sqlite3_value* value) {
    sqlite3_bind_value(m_stmt, index, value);
}

// A cell's kind is the storage class as SQLite numbers it.
static_assert(int(StorageClass::Integer) == SQLITE_INTEGER &&
              int(StorageClass::Real) == SQLITE_FLOAT && int(StorageClass::Text) == SQLITE_TEXT &&
              int(StorageClass::Blob) == SQLITE_BLOB && int(StorageClass::Null) == SQLITE_NULL);

Query::~Query() {
    if (!m_s || !m_cached)
        return;
    m_s->reset();
    m_s->m_lent = false;
}

// --- Database ---

Database::~Database() {
    close();
}

namespace {

// A store left in WAL mode by an earlier version, its -wal perhaps holding the commits of a
// program that was killed, is checkpointed and taken back to the rollback journal; SQLite
// removes the -wal and -shm. While another program still has it open in WAL mode the switch
// fails and this connection works in WAL mode as well, until a start finds it alone.
void toRollbackJournal(sqlite3* db) {
    sqlite3_busy_timeout(db, 0);
    // The journal mode is known only once the header has been read.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
        SQLITE_OK)
        (void)sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
}

// Opens an SQLite connection with the program's settings; on failure nothing stays open.
Status openHandle(const QString& path, Database::OpenMode mode, sqlite3** out) {
    *out = nullptr;
    // In SQLite's default threading mode: a long step of a Progress runs on a worker thread.
    int flags = mode == Database::OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (mode == Database::OpenMode::CreateNew)
        flags |= SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &db,
                                   flags, nullptr);
    if (rc != SQLITE_OK) {
        Status s = engineFailure(db, rc);
        sqlite3_close(db);
        return s;
    }
    sqlite3_extended_result_codes(db, 1);
    if (mode == Database::OpenMode::ReadOnly) {
        // A file to copy from or to check is read through once: a larger cache only held pages
        // never read again, freed on a thread whose memory then stays with the process. Set
        // before the busy timeout: the setting reads the schema, and a lock another program
        // holds is waited for by the first statement, not here as well; the cache then keeps
        // its default size.
        (void)sqlite3_exec(db, "PRAGMA cache_size=-256", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        *out = db;
        return {};
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        return Status::engine(SQLITE_READONLY, QStringLiteral("the file is read-only"));
    }
    // A desktop store: every commit must survive a power cut. With the rollback journal the
    // file alone then holds every committed change: nothing waits beside it to be lost,
    // deleted or left out of a copy.
    // 16 MiB of pages: what one action reads again (the indexes' upper levels, a character's
    // rows, the listing's pages) stays in the cache, which a smaller one would push out in a
    // large store. A larger cache only fills with pages of whole tables read once, which the
    // system's file cache holds as well.
    char* err = nullptr;
    const int prc = sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA cache_size=-16384", nullptr,
                                 nullptr, &err);
    if (prc != SQLITE_OK) {
        Status s = Status::engine(sqlite3_extended_errcode(db),
                                  QString::fromUtf8(err ? err : sqlite3_errstr(prc)));
        sqlite3_free(err);
        sqlite3_close(db);
        return s;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    *out = db;
    return {};
}

// A connection opened again on the path, read through at once: a file that is no store fails
// here, not at the next action's first statement.
Status reopenHandle(const QString& path, sqlite3** out) {
    Status s = openHandle(path, Database::OpenMode::ExistingOnly, out);
    if (!s)
        return s;
    char* err = nullptr;
    const int rc = sqlite3_exec(*out, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err);
    if (rc != SQLITE_OK)
        s = Status::engine(sqlite3_extended_errcode(*out),
                           QString::fromUtf8(err ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    return s;
}

} // namespace

void Database::leaveWriteAheadLog() {
    if (!m_db || sqlite3_db_readonly(m_db, "main") != 0)
        return;
    toRollbackJournal(m_db);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

Status Database::open(const QString& path, OpenMode mode) {
    close();
    if (mode != OpenMode::CreateNew) {
        const QFileInfo file(path);
        if (!file.exists())
            return Status::failure(Status::Cause::FileMissing, QStringLiteral("file not found"));
        if (!file.isFile())
            return Status::failure(Status::Cause::NotAFile, QStringLiteral("not a file"));
    }
    sqlite3* db = nullptr;
    if (Status s = openHandle(path, mode, &db); !s)
        return s;
    m_db = db;
    m_path = path;
    m_waitWhenBusy = true;
    m_fingerprint = fingerprintOf(path);
    m_writesRefused = {}; // another file's verdict
    watch();
    return {};
}

void Database::watch() {
    ++m_connection;
    m_feed.attach();
    // A connection opened anew in the middle of a long action still reports its progress.
    if (m_progress)
        m_progress->attach();
}

Database::Fingerprint Database::fingerprintOf(const QString& path) {
    // The times as the file system gives them, in UTC: a file's information gives them in
    // local time, and each one taken back to UTC read the time zone again, 5 us a time on
    // every action.
    QFile f(path);
    Fingerprint p;
    if (!f.exists())
        return p;
    const auto ms = [&f](QFileDevice::FileTime which) {
        const QDateTime t = f.fileTime(which);
        return t.isValid() ? t.toMSecsSinceEpoch() : 0;
    };
    p.size = f.size();
    p.modified = ms(QFileDevice::FileModificationTime);
    // Where the platform tells them: a file made anew has another birth time, and any write
    // moves the status change time, which no copy program can set back.
    p.born = ms(QFileDevice::FileBirthTime);
    p.changed = ms(QFileDevice::FileMetadataChangeTime);
    return p;
}

void Database::noteOwnWrite() {
    if (m_db)
        m_fingerprint = fingerprintOf(m_path);
}

Status Database::revalidate() {
    if (Status s = checkFileInPlace(); !s)
        return s;
    if (fingerprintOf(m_path) == m_fingerprint)
        return {};
    // A statement still lent out would be left on the old connection: refuse rather than mix.
    for (const auto& [sql, cached] : m_cache)
        if (cached->statement->m_lent)
            return Status::failure(Status::Cause::FileMoved,
                                   QStringLiteral("the data file changed during a statement"));
    sqlite3* fresh = nullptr;
    Status s = reopenHandle(m_path, &fresh);
    if (!s) {
        // Nothing is written until it can be: the next action tries again.
        sqlite3_close(fresh);
        return s;
    }
    closeHandle();
    m_db = fresh;
    setWaitWhenBusy(m_waitWhenBusy);
    m_fingerprint = fingerprintOf(m_path);
    watch();
    return {};
}

void Database::closeHandle() {
    for (const auto& [sql, cached] : m_cache)
        cached->statement->finalize();
    for (const std::weak_ptr<Statement>& own : m_own)
        if (const std::shared_ptr<Statement> s = own.lock())
            s->finalize();
    m_cache.clear();
    m_own.clear();
    // Statements made outside the cache may still be open: SQLite frees the connection once
    // they are finalized.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void Database::close() {
    closeHandle();
}

Status Database::exec(const char* sql) {
    if (!m_db)
        return Status::engine(SQLITE_MISUSE, QStringLiteral("no open database"));
    if (elsewhere())
        return busyElsewhereFailure();
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc == SQLITE_OK)
        return {};
    Status s = Status::engine(sqlite3_extended_errcode(m_db),
                              QString::fromUtf8(err ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    return s;
}

Query Database::ownQuery(std::shared_ptr<Statement> s) {
    std::erase_if(m_own, [](const std::weak_ptr<Statement>& w) { return w.expired(); });
    m_own.push_back(s);
    return Query(std::move(s), false);
}

Query Database::query(const char* sql) {
    if (elsewhere())
        return Query(std::shared_ptr<Statement>(new Statement(busyElsewhereFailure())), false);
    const auto it = m_cache.find(std::string_view(sql));
    if (it != m_cache.end()) {
        Cached& c = *it->second;
        if (!c.statement->m_lent)
            return Query(c.statement, true);
        // A live query runs it: resetting it would pull its rows from under that one.
        return ownQuery(std::make_shared<Statement>(m_db, sql));
    }
    auto statement = std::make_shared<Statement>(m_db, sql);
    // Not cached: the cause (a missing table, a locked schema) may pass.
    if (!statement->prepareStatus().ok())
        return Query(std::move(statement), false);
    auto c = std::make_unique<Cached>();
    c->sql = sql;
    c->statement = std::move(statement);
    Cached& ref = *c;
    m_cache.emplace(std::string_view(ref.sql), std::move(c));
    return Query(ref.statement, true);
}

Result<Table> Database::table(Query q) {
    Result<Table> r;
    r.value.cols = q->columnCount();
    while (q->next())
        for (int c = 0; c < r.value.cols; ++c)
            r.value.cells.push_back(q->text(c));
    r.status = q->status();
    if (!r.ok())
        r.value = {};
    return r;
}

void appendRow(TextTable& table, const Statement& s) {
    for (int c = 0; c < table.cols(); ++c) {
        const auto kind = StorageClass(s.type(c));
        // Only a real is written differently from SQLite's own text.
        if (kind == StorageClass::Real)
            table.append(s.text(c).toUtf8(), kind);
        else
            table.append(s.utf8(c), kind);
    }
}

Result<TextTable> Database::textTable(Query q) {
    Result<TextTable> r{TextTable(q->columnCount()), {}};
    const int cols = r.value.cols();
    while (q->next())
        appendRow(r.value, *q);
    r.status = q->status();
    if (!r.ok())
        r.value = TextTable(cols);
    return r;
}

Result<QStringList> Database::list(Query q) {
    Result<QStringList> r;
    while (q->next())
        r.value.push_back(q->text(0));
    r.status = q->status();
    if (!r.ok())
        r.value.clear();
    return r;
}

qint64 Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const {
    return sqlite3_changes(m_db);
}

void Database::setWaitWhenBusy(bool wait) {
    m_waitWhenBusy = wait;
    if (m_db)
        sqlite3_busy_timeout(m_db, wait ? kBusyTimeoutMs : 0);
}

Status Database::checkFileInPlace() const {
    if (!m_db)
        return Status::engine(SQLITE_MISUSE, QStringLiteral("no open database"));
    if (elsewhere())
        return busyElsewhereFailure();
    int moved = 0;
    const int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    if (rc == SQLITE_OK && moved)
        return Status::failure(Status::Cause::FileMoved,
                               QStringLiteral("the data file was moved or deleted"));
    return {};
}

Status Database::emptyAtOnce(const char* table, const char* sql) {
    if (!m_db)
        return Status::engine(SQLITE_MISUSE, QStringLiteral("no open database"));
    if (elsewhere())
        return busyElsewhereFailure();
    // A trigger on the table would make SQLite delete row by row.
    m_feed.pause(std::strcmp(table, "아이템T") == 0 ? ChangeFeed::Holdings
                                                    : ChangeFeed::Characters);
    // Only the run, one step SQLite cannot break into, may go to a worker thread.
    Statement st(m_db, sql);
    return st.prepareStatus().ok() ? runOnWorker(st) : st.prepareStatus();
}

Status Database::checkWritable() const {
    const QFileInfo file(m_path);
    bool folderWritable = true;
#ifndef Q_OS_WIN
    // The journal is made beside the file. Windows ignores a folder's read-only attribute,
    // which Explorer sets on folders it customises, so there it says nothing.
    folderWritable = QFileInfo(file.absolutePath()).isWritable();
#endif
    if (!file.isWritable() || !folderWritable)
        return Status::engine(SQLITE_READONLY,
                              QStringLiteral("the data file or its folder is read-only"));
    return {};
}

// --- Progress ---

Database::Progress::Progress(Database& db, std::function<void()> tick)
    : Progress(db, std::function<bool()>([tick] {
                   if (tick)
                       tick();
                   return true;
               }),
               tick) {}

Database::Progress::Progress(Database& db, std::function<bool()> goOn,
                             std::function<void()> meanwhile)
    : m_db(db), m_goOn(std::move(goOn)), m_meanwhile(std::move(meanwhile)) {
    m_db.m_progress = this;
    attach();
}

void Database::Progress::attach() {
    if (!m_db.m_db)
        return;
    sqlite3_progress_handler(m_db.m_db, kProgressOps, &Progress::onProgress, this);
}

Database::Progress::~Progress() {
    m_db.m_progress = nullptr;
    if (!m_db.m_db)
        return;
    sqlite3_progress_handler(m_db.m_db, 0, nullptr, nullptr);
}

bool Database::elsewhere() const {
    return m_elsewhere && std::this_thread::get_id() == m_waiting;
}

Status Database::runOnWorker(Statement& st, OnWorker how) {
    if (!st.prepareStatus().ok())
        return st.run();
    return runOnWorker([&st] { return st.run(); }, how);
}

Status Database::runOnWorker(const std::function<Status()>& work, OnWorker how) {
    Progress* p = m_progress;
    // A step on the worker thread that runs another runs it there.
    if (!p || !p->m_meanwhile || sqlite3_threadsafe() == 0 || m_elsewhere)
        return work();
    // The ticks turn the window's event loop: SQLite must not call them on the worker thread.
    sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    m_elsewhere = true;
    m_waiting = std::this_thread::get_id();
    m_stopWorker = false;
    QFuture<Status> done = runInBackground([&work] { return work(); });
    bool stopped = false;
    waitInEventLoop(done, [&] {
        if (how == OnWorker::Whole) {
            p->m_meanwhile();
        } else if (p->m_goOn && !stopped && !p->m_goOn()) {
            // The one call that may come from another thread. Should the statement end
            // first, SQLite forgets it: the step then counts as stopped all the same.
            stopped = true;
            m_stopWorker = true;
            sqlite3_interrupt(m_db);
        }
    });
    done.waitForFinished();
    m_elsewhere = false;
    p->attach();
    const Status s = done.result();
    if (stopped && s.ok())
        return Status::engine(SQLITE_INTERRUPT,
                              QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT)));
    return s;
}

int Database::Progress::onProgress(void* self) {
    auto* p = static_cast<Progress*>(self);
    return p->m_goOn && !p->m_goOn() ? 1 : 0;
}

void Database::countCommit() {
    noteOwnWrite();
    m_feed.publish();
    ++m_commits;
    if (m_onCommit)
        m_onCommit();
}

Status Database::waitForHeldWrites() {
    m_writesWaiting = !m_writesHeld.empty();
    for (QFuture<Status>& held : m_writesHeld) {
        // Its result comes a moment before it counts as finished.
        held.waitForFinished();
        if (Status s = held.result(); !s && m_writesRefused.ok())
            m_writesRefused = s;
    }
    m_writesHeld.clear();
    m_writesWaiting = false;
    return m_writesRefused;
}

// --- Transaction ---

Transaction::Transaction(Database& db, Record record) : m_db(db) {
    m_status = db.waitForHeldWrites();
    if (m_status)
        m_status = db.revalidate();
    if (m_status)
        m_status = db.checkWritable();
    if (!m_status)
        return;
    db.m_feed.ready();
    m_status = db.exec("BEGIN IMMEDIATE");
    m_active = m_status.ok();
    m_begun = m_active;
    if (m_active && record == Record::Step && db.recording()) {
        auto r = detail::Recording::start(db);
        m_recording = std::move(r.value);
        m_status = r.status;
    }
}

Transaction::~Transaction() {
    m_recording.reset();
    // A failed rollback has no one to tell: SQLite rolls back what is left when the
    // connection closes, and nothing was committed.
    if (m_active)
        (void)m_db.exec("ROLLBACK");
    if (m_begun)
        m_db.noteOwnWrite();
}

Status Transaction::commit() {
    if (!m_active)
        return m_status.ok() ? Status::engine(SQLITE_MISUSE, QStringLiteral("no transaction"))
                             : m_status;
    if (!m_status)
        return m_status;
    if (m_recording) {
        // The step goes into the same transaction: the change and its record, or neither.
        if (Status s = m_recording->finish(m_db, m_label); !s)
            return s;
        m_recording.reset();
    }
    // The one step in which SQLite calls no progress handler, and after a large change the
    // rollback journal's syncs make it long: with a Progress, it runs on a worker thread.
    Status s;
    {
        Query commit = m_db.query(kCommit);
        s = commit->prepareStatus().ok() ? m_db.runOnWorker(*commit) : commit->prepareStatus();
    }
    if (s.ok()) {
        m_active = false;
        m_db.m_feed.publish();
        ++m_db.m_commits;
        if (m_db.m_onCommit)
            m_db.m_onCommit();
    }
    // On failure the destructor rolls back: a failed COMMIT may leave the transaction open.
    return s;
}

} // namespace store
