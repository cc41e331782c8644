#include "store/backup.h"

#include "store/background.h"
#include "store/schema.h"
#include "store/schema_upgrade.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace store {

namespace {

constexpr char kFolder[] = "backups";
constexpr char kStamp[] = "yyyy-MM-dd_HH-mm-ss";
constexpr char kPart[] = ".part";
// As long as a change waits for another program's lock.
constexpr int kBusyWaitMs = 2000;
// A copy left by a program that was killed while taking it.
constexpr qint64 kStalePartSecs = 3600;

constexpr char kCountRows[] =
    "SELECT (SELECT count(*) FROM 캐릭정보T), (SELECT count(*) FROM 아이템T)";

const char* tag(BackupReason r) {
    switch (r) {
    case BackupReason::Daily:
        return "daily";
    case BackupReason::BeforeReset:
        return "reset";
    case BackupReason::BeforeRestore:
        return "restore";
    case BackupReason::Manual:
        return "manual";
    }
    return "daily";
}

QString baseName(const QString& storePath) {
    return QFileInfo(storePath).completeBaseName();
}

QString suffix(const QString& storePath) {
    const QString s = QFileInfo(storePath).suffix();
    return s.isEmpty() ? QStringLiteral("mdb") : s;
}

struct Named {
    BackupFile file;
    int sequence = 1; // a second backup within the same second
};

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

// yyyy-MM-dd_HH-mm-ss, a d for each digit.
bool stampShaped(QStringView text) {
    constexpr char kShape[] = "dddd-dd-dd_dd-dd-dd";
    for (size_t i = 0; i + 1 < sizeof kShape; ++i)
        if (kShape[i] == 'd' ? !isDigit(text[i]) : text[i] != QLatin1Char(kShape[i]))
            return false;
    return true;
}

// A backup's name taken apart: store_yyyy-MM-dd_HH-mm-ss[-N]_reason.suffix[.part]. By plain
// string tests: this runs on worker threads, which keep no regular expression (MinGW's
// emulated thread-local storage is gone before PCRE2's JIT stack of an ending thread).
std::optional<Named> parseName(const QString& name, const QString& storePath, bool part) {
    const QString head = baseName(storePath) + QLatin1Char('_');
    const QString tail =
        QLatin1Char('.') + suffix(storePath) + (part ? QLatin1String(kPart) : QLatin1String());
    if (!name.startsWith(head) || !name.endsWith(tail) || name.size() < head.size() + tail.size())
        return std::nullopt;
    QStringView rest = QStringView(name).mid(head.size());
    rest.chop(tail.size());
    constexpr qsizetype kStampLength = 19;
    if (rest.size() <= kStampLength || !stampShaped(rest))
        return std::nullopt;
    Named n;
    n.file.taken = QDateTime::fromString(rest.left(kStampLength).toString(), QLatin1String(kStamp));
    if (!n.file.taken.isValid())
        return std::nullopt;
    rest = rest.mid(kStampLength);
    if (rest.startsWith(QLatin1Char('-'))) {
        const qsizetype end = rest.indexOf(QLatin1Char('_'));
        const QStringView number = rest.mid(1, end < 0 ? -1 : end - 1);
        bool ok = end > 0 && allDigits(number);
        n.sequence = ok ? number.toInt(&ok) : 0;
        if (!ok)
            return std::nullopt;
        rest = rest.mid(end);
    }
    if (!rest.startsWith(QLatin1Char('_')))
        return std::nullopt;
    rest = rest.mid(1);
    if (rest == QLatin1String("daily"))
        n.file.reason = BackupReason::Daily;
    else if (rest == QLatin1String("reset"))
        n.file.reason = BackupReason::BeforeReset;
    else if (rest == QLatin1String("restore"))
        n.file.reason = BackupReason::BeforeRestore;
    else if (rest == QLatin1String("manual"))
        n.file.reason = BackupReason::Manual;
    else
        return std::nullopt;
    return n;
}

// Newest first, by the date in the name.
std::vector<Named> scan(const QString& storePath, bool withParts = false) {
    const QDir dir(backupFolder(storePath));
    std::vector<Named> out;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files)) {
        std::optional<Named> n = parseName(f.fileName(), storePath, withParts);
        if (!n)
            continue;
        n->file.path = f.absoluteFilePath();
        out.push_back(std::move(*n));
    }
    std::sort(out.begin(), out.end(), [](const Named& a, const Named& b) {
        if (a.file.taken != b.file.taken)
            return a.file.taken > b.file.taken;
        return a.sequence > b.sequence;
    });
    return out;
}

QString freshName(const QString& storePath, BackupReason reason) {
    const QDateTime now = QDateTime::fromString(
        QDateTime::currentDateTime().toString(QLatin1String(kStamp)), QLatin1String(kStamp));
    // A second backup within the same second, whatever its reason, orders after the first.
    int sequence = 1;
    for (const bool parts : {false, true})
        for (const Named& n : scan(storePath, parts))
            if (n.file.taken == now)
                sequence = std::max(sequence, n.sequence + 1);
    const QString name =
        baseName(storePath) + QLatin1Char('_') + now.toString(QLatin1String(kStamp)) +
        (sequence > 1 ? QLatin1Char('-') + QString::number(sequence) : QString()) +
        QLatin1Char('_') + QLatin1String(tag(reason)) + QLatin1Char('.') + suffix(storePath);
    return QDir(backupFolder(storePath)).filePath(name);
}

// Deletes all but the newest kBackupsKept, newest by when each file was written: a clock that
// was ahead, or went back, names a backup later than it is, and a name dated in the future
// counts as older than any other. Never `made`, nor the newest taken before a reset.
void prune(const QString& storePath, const QString& made) {
    struct Kept {
        QString path;
        bool protect = false;
        QDateTime order;
    };
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<Kept> all;
    bool resetSeen = false;
    for (const Named& n : scan(storePath)) {
        const bool lastReset =
            n.file.reason == BackupReason::BeforeReset && !resetSeen && n.file.taken <= now;
        resetSeen = resetSeen || lastReset;
        const QDateTime written = QFileInfo(n.file.path).lastModified();
        all.push_back({n.file.path, lastReset || n.file.path == made,
                       n.file.taken > now ? QDateTime::fromMSecsSinceEpoch(0) : written});
    }
    std::stable_sort(all.begin(), all.end(), [](const Kept& a, const Kept& b) {
        if (a.protect != b.protect)
            return a.protect;
        return a.order > b.order;
    });
    for (size_t i = kBackupsKept; i < all.size(); ++i)
        QFile::remove(all[i].path);
    for (const Named& part : scan(storePath, true))
        if (QFileInfo(part.file.path).lastModified().secsTo(now) > kStalePartSecs)
            QFile::remove(part.file.path);
}

Status engineFailure(sqlite3* db, int code) {
    return Status::engine(code, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

// Copies every page of `from` into `to` in one step of SQLite's online backup, which writes
// `to` in one transaction. Another program's lock is waited for as a change waits for it.
Status copyPages(sqlite3* from, sqlite3* to, bool waitWhenBusy) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        return engineFailure(to, sqlite3_extended_errcode(to));
    QElapsedTimer clock;
    clock.start();
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(b, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || !waitWhenBusy ||
            clock.elapsed() >= kBusyWaitMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int finish = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE && finish == SQLITE_OK)
        return {};
    const int code = rc == SQLITE_DONE ? finish : rc;
    return Status::engine(code, QString::fromUtf8(sqlite3_errstr(code)));
}

// A copy of a store in WAL mode says so in its header. Read once, so that SQLite sees that,
// and taken back to the rollback journal, it is one ordinary file, which a read-only medium or
// an older program opens as it is.
Status leaveWalMode(sqlite3* db) {
    if (const int rc =
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        return engineFailure(db, rc);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE", -1, &st, nullptr);
    bool left = false;
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        left =
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "delete") == 0;
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        return engineFailure(db, rc);
    if (!left)
        return Status::engine(SQLITE_ERROR, QStringLiteral("the copy stays in WAL mode"));
    return {};
}

Result<QString> copyToBackup(sqlite3* from, const QString& storePath, BackupReason reason) {
    const QString folder = backupFolder(storePath);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
        return Result<QString>::failed(
            Status::engine(SQLITE_READONLY,
                           QStringLiteral("cannot write to ") + QDir::toNativeSeparators(folder)));
    const QString path = freshName(storePath, reason);
    const QString part = path + QLatin1String(kPart);

    sqlite3* to = nullptr;
    int rc = sqlite3_open_v2(part.toUtf8().constData(), &to,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Status s;
    if (rc != SQLITE_OK)
        s = engineFailure(to, rc);
    // A copy that fails is thrown away whole, so it needs no journal; one sync at its end.
    if (s)
        rc = sqlite3_exec(to, "PRAGMA journal_mode=OFF; PRAGMA synchronous=FULL", nullptr, nullptr,
                          nullptr);
    if (s && rc != SQLITE_OK)
        s = engineFailure(to, rc);
    if (s)
        s = copyPages(from, to, true);
    if (s)
        s = leaveWalMode(to);
    rc = sqlite3_close(to);
    if (s && rc != SQLITE_OK)
        s = Status::engine(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (s && !QFile::rename(part, path))
        s = Status::engine(SQLITE_CANTOPEN,
                           QStringLiteral("cannot rename ") + QDir::toNativeSeparators(part));
    if (!s) {
        for (const char* engineFile : {"", "-journal", "-wal", "-shm"})
            QFile::remove(part + QLatin1String(engineFile));
        return Result<QString>::failed(s);
    }
    prune(storePath, path);
    return {path, {}};
}

} // namespace

QString backupFolder(const QString& storePath) {
    return QDir(QFileInfo(storePath).absolutePath()).filePath(QLatin1String(kFolder));
}

std::vector<BackupFile> listBackups(const QString& storePath) {
    std::vector<BackupFile> out;
    for (Named& n : scan(storePath))
        out.push_back(std::move(n.file));
    return out;
}

bool dailyBackupDue(const QString& storePath, const QDate& today) {
    for (const Named& n : scan(storePath))
        if (n.file.reason == BackupReason::Daily && n.file.taken.date() == today)
            return false;
    return true;
}

Result<QString> makeBackup(Database& db, BackupReason reason) {
    // Not of a file that failed its check, nor one still being checked.
    if (Status s = db.waitForHeldWrites(); !s)
        return Result<QString>::failed(s);
    if (Status s = db.checkFileInPlace(); !s)
        return Result<QString>::failed(s);
    return copyToBackup(db.handle(), db.path(), reason);
}

Result<QString> makeBackupOf(const QString& storePath, BackupReason reason) {
    Database db;
    if (Status s = db.open(storePath, Database::OpenMode::ReadOnly); !s)
        return Result<QString>::failed(s);
    return copyToBackup(db.handle(), storePath, reason);
}

// --- BackgroundBackup ---

BackgroundBackup::BackgroundBackup(Database& db, BackupReason reason,
                                   std::optional<QFuture<Status>> after) {
    m_copy = runInBackground([path = db.path(), reason, after = std::move(after)] {
        const Status whole = after ? after->result() : Status();
        return whole ? makeBackupOf(path, reason) : Result<QString>::failed(whole);
    });
    // A failed copy holds nothing back: the changes go on without it.
    db.holdWritesUntil(m_copy.then([](const Result<QString>&) { return Status(); }));
}

BackgroundBackup::~BackgroundBackup() {
    m_copy.waitForFinished();
}

bool BackgroundBackup::finished() const {
    return m_copy.isFinished();
}

const Result<QString>& BackgroundBackup::result() {
    if (!m_result) {
        m_copy.waitForFinished(); // not only its result: finished() says so from then on
        m_result = m_copy.result();
    }
    return *m_result;
}

// --- Reading and restoring a backup ---

BackupSummary summarizeBackup(const QString& path) {
    BackupSummary out;
    Database db;
    if (!db.open(path, Database::OpenMode::ReadOnly))
        return out;
    Query q = db.query(kCountRows);
    if (q->next()) {
        out.characters = q->int64(0);
        out.holdings = q->int64(1);
    }
    return out;
}

Status checkBackup(const QString& path) {
    Database db;
    return openStoreToRead(db, path);
}

Result<QString> restoreBackup(Database& db, const QString& path) {
    using R = Result<QString>;
    Status s = db.waitForHeldWrites();
    if (s)
        s = db.revalidate();
    if (s)
        s = db.checkWritable();
    if (!s)
        return R::failed(s);
    Database from;
    if (s = openStoreToRead(from, path); !s)
        return R::failed(s);
    Result<QString> kept = makeBackup(db, BackupReason::BeforeRestore);
    if (!kept.ok())
        return kept;
    s = copyPages(from.handle(), db.handle(), true);
    db.forgetChanges();
    if (!s)
        return R::failed(s);
    // A backup from before the kept tables gets them now, as the store would at its next start;
    // until then every reading of the listing and totals would walk all holdings.
    (void)upgradeSchema(db);
    db.countCommit();
    return kept;
}

} // namespace store
