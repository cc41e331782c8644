#include "test_faults_support.h"

#include "store/backup.h"
#include "store/inventory.h"
#include "store/schema.h"
#include "store/shared_listing.h"
#include "support/temp_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// The store keeps SQLite's rollback journal with synchronous=FULL: after every commit the file
// alone is the whole store, whatever then reads, copies or replaces it; a store an earlier
// version left in WAL mode is taken back to one file, its commits kept.

using namespace store;

namespace {

// Whether the header marks the file as one in WAL mode (bytes 18 and 19).
bool headerSaysWal(const QString& path) {
    const QByteArray h = fileBytes(path).left(20);
    return h.size() == 20 && h[18] == 2 && h[19] == 2;
}

// Every row of a table, every column quoted, in the order of `orderBy`.
QStringList tableRows(const QString& path, const QString& table, const QString& orderBy) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = ("SELECT * FROM " + table + " ORDER BY " + orderBy).toUtf8();
    QStringList rows;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        rows << QString::fromUtf8(sqlite3_errmsg(db));
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            cells << QString::number(sqlite3_column_type(st, c)) + ":" +
                         QString::fromUtf8(
                             reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        rows << cells.join('|');
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

ImportRows manyHoldings(int n) {
    ImportRows rows;
    for (int i = 0; i < n; ++i)
        rows.holdings.push_back({0,
                                 i % 3 ? "가나" : "다라",
                                 QStringLiteral("아이템 %1").arg(i % 700),
                                 i % 50,
                                 i % 7 ? "기타" : "무기",
                                 {}});
    return rows;
}

QStringList besideStore(const QString& path) {
    const QFileInfo f(path);
    return QDir(f.absolutePath())
        .entryList({f.fileName() + "*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

bool execOn(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char* err = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", sql, err);
    sqlite3_free(err);
    sqlite3_close(db);
    return ok;
}

// Writes other bytes over the file in place, as a copy program does, with the change
// counters of the store that is there: only the content tells them apart.
void copyOverInPlace(const QString& from, const QString& path) {
    QByteArray other = fileBytes(from);
    const QByteArray mine = fileBytes(path);
    QVERIFY(other.size() >= 100 && mine.size() >= 100);
    other.replace(24, 4, mine.mid(24, 4));
    other.replace(92, 4, mine.mid(92, 4));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QCOMPARE(f.write(other), other.size());
}

QString integrity(const QString& path) {
    Database db;
    if (!openStoreToRead(db, path))
        return "cannot open";
    Query q = db.query("PRAGMA integrity_check");
    return q->next() ? q->text(0) : q->status().engineText();
}

// A commit hook that holds the commit on its thread until this thread has seen it run there,
// then lets it through or turns it into a rollback.
struct HeldCommit {
    std::atomic<bool> seen{false};
    bool refuse = false;
    static int hook(void* self) {
        auto* h = static_cast<HeldCommit*>(self);
        for (int i = 0; i < 10000 && !h->seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return h->refuse ? 1 : 0;
    }
};

// A store in a folder of its own, of the character 가나 of 계정 and `items`; open() opens
// `db` on it as the program does.
struct Store {
    explicit Store(const QList<SeedItem>& items = {{"가나", "검", 1, "무기"}}) {
        seedStore(path, {{"계정", "가나"}}, items);
    }
    bool open() { return openStore(db, path).ok(); }

    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    Database db;
    Inventory inv{db};
};

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void fileAloneAfterCommit_data();
    void fileAloneAfterCommit();
    void storeLeftInWalMode_data();
    void storeLeftInWalMode();
    void longActionIsItsOwnWrite();
    void storesOwnLongStepsRunOnAWorker_data();
    void storesOwnLongStepsRunOnAWorker();
    void unbreakableStepsRunOnAWorker_data();
    void unbreakableStepsRunOnAWorker();
    void restoreIntoTheFile_data();
    void restoreIntoTheFile();
    void fileChangedBetweenCommits_data();
    void fileChangedBetweenCommits();
    void readerOnAnotherConnection_data();
    void readerOnAnotherConnection();
};

// Right after a commit, with the store still open: the file alone, as a copy program or a
// backup takes it, holds the change, and nothing lies beside it.
void TestJournal::fileAloneAfterCommit_data() {
    QTest::addColumn<QString>("copy");
    // clang-format off
    QTest::newRow("the file copied alone") << "file";
    QTest::newRow("a backup through the program's connection") << "backup";
    QTest::newRow("a backup through a connection of its own") << "own backup";
    QTest::newRow("read from a medium that cannot be written, once closed") << "read-only";
    // clang-format on
}

void TestJournal::fileAloneAfterCommit() {
    QFETCH(QString, copy);
    Store f;
    QVERIFY(f.open());
    QVERIFY(f.inv.insertItem("가나", "방패", 2, "방어구").ok());
    QCOMPARE(besideStore(f.path), QStringList{"Vesk_ACCESS.mdb"});
    QVERIFY(!headerSaysWal(f.path));
    QString copied = f.dir.filePath("copy.mdb");
    if (copy == "file") {
        QVERIFY(QFile::copy(f.path, copied));
    } else if (copy == "read-only") {
        f.db.close();
#ifdef __linux__
        // Nothing need be made beside the file to read it.
        if (!setImmutable(f.dir.path(), true))
            QSKIP("cannot set the immutable flag");
        Database ro;
        const Status opened = openStoreToRead(ro, f.path);
        const int rows = ro.list(ro.query("SELECT 아이템 FROM 아이템T")).value.size();
        ro.close();
        setImmutable(f.dir.path(), false);
        QVERIFY2(opened.ok(), qPrintable(opened.engineText()));
        QCOMPARE(rows, 2);
        return;
#else
        QSKIP("no immutable flag here");
#endif
    } else {
        const auto r = copy == "backup" ? makeBackup(f.db, BackupReason::BeforeReset)
                                        : makeBackupOf(f.path, BackupReason::Daily);
        QVERIFY2(r.ok(), qPrintable(r.status.engineText()));
        copied = r.value;
    }
    QCOMPARE(snapshot(copied), snapshot(f.path));
    QCOMPARE(snapshot(copied).filter("'방패'").size(), 1);
    QVERIFY(!headerSaysWal(copied));
    QCOMPARE(besideStore(copied), QStringList{QFileInfo(copied).fileName()});
    QCOMPARE(integrity(copied), QString("ok"));
}

// A store that an earlier version left in WAL mode, cleanly or killed with commits still in
// its -wal: opened, it keeps every commit and is one file in the rollback journal again.
void TestJournal::storeLeftInWalMode_data() {
    QTest::addColumn<bool>("killed");  // with commits left in the -wal
    QTest::addColumn<bool>("started"); // by the program, else through a connection alone
    // clang-format off
    QTest::newRow("killed, opened") << true << false;
    QTest::newRow("killed, the program started on it") << true << true;
    QTest::newRow("closed cleanly, opened") << false << false;
    // clang-format on
}

void TestJournal::storeLeftInWalMode() {
    QFETCH(bool, killed);
    QFETCH(bool, started);
    const Store f;
    QVERIFY(leaveInWalMode(f.path,
                           {"INSERT INTO 아이템T (캐릭명, 아이템, 수량) VALUES ('가나', '활', 3)",
                            "UPDATE 아이템T SET 수량 = 7 WHERE 아이템 = '검'"}));
    if (!killed)
        QVERIFY(execOn(f.path, "PRAGMA wal_checkpoint(TRUNCATE)"));
    QVERIFY(headerSaysWal(f.path));
    if (killed)
        QVERIFY(QFileInfo(f.path + "-wal").size() > 0);
    const QStringList want = snapshot(f.path); // read through the -wal
    QCOMPARE(want.filter("'활'").size(), 1);
    {
        std::unique_ptr<Running> program;
        Database db;
        if (started) {
            program = std::make_unique<Running>(f.path);
            QVERIFY(program->started);
            QVERIFY2(program->boxes.shown().empty(),
                     qPrintable(program->boxes.texts().join(" / ")));
        } else {
            QVERIFY(openStore(db, f.path).ok());
        }
        Database& open = started ? program->session.db : db;
        QCOMPARE(open.list(open.query("SELECT 수량 FROM 아이템T ORDER BY 아이템")).value,
                 (QStringList{"7", "3"}));
        // One file already while it is open: the file alone holds every commit.
        QVERIFY(!headerSaysWal(f.path));
        QCOMPARE(besideStore(f.path), QStringList{"Vesk_ACCESS.mdb"});
        const QString alone = f.dir.filePath("alone.mdb");
        QVERIFY(QFile::copy(f.path, alone));
        QCOMPARE(snapshot(alone), want);
        Inventory inv(open);
        QVERIFY(inv.insertItem("가나", "방패", 1, "방어구").ok());
        QCOMPARE(besideStore(f.path), QStringList{"Vesk_ACCESS.mdb"});
    }
    QCOMPARE(snapshot(f.path).filter("'방패'").size(), 1);
    QCOMPARE(snapshot(f.path).filter("'활'").size(), 1);
    QCOMPARE(integrity(f.path), QString("ok"));
}

// A long action's commit is the connection's own write: the next action does not open the
// file anew, so nothing that watches the store reads it again whole.
void TestJournal::longActionIsItsOwnWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}, {"계정", "다라"}}, {});
    Database db;
    QVERIFY(openStore(db, path).ok());
    Inventory inv(db);
    const qint64 before = QFileInfo(path).size();
    {
        int ticks = 0;
        Database::Progress progress(db, [&] { ++ticks; });
        QVERIFY(inv.importRows(manyHoldings(30000)).ok());
        QVERIFY(ticks > 0);
    }
    QVERIFY(QFileInfo(path).size() > before + (1 << 20));
    QCOMPARE(besideStore(path), QStringList{"Vesk_ACCESS.mdb"});
    const quint64 connection = db.connectionId();
    QVERIFY(connection != 0);
    QVERIFY(db.revalidate().ok());
    QCOMPARE(db.connectionId(), connection);
    QVERIFY(inv.insertItem("가나", "창", 1, "무기").ok());
    QCOMPARE(db.connectionId(), connection);
    QCOMPARE(db.list(db.query("SELECT count(*) FROM 아이템T")).value, QStringList{"30001"});
}

// The store's own long steps of a bulk change (the totals laid anew, the listing's counts
// read whole) run on a worker thread under a Progress: the same store and listing as
// without one, and a stop said meanwhile leaves the store as it was.
void TestJournal::storesOwnLongStepsRunOnAWorker_data() {
    QTest::addColumn<int>("stopAt"); // the tick, made while a step runs on the worker, that stops
    // clang-format off
    QTest::newRow("never stopped") << 0;
    QTest::newRow("stopped at the first tick on the worker") << 1;
    QTest::newRow("stopped at the fourth tick on the worker") << 4;
    QTest::newRow("stopped at the twentieth tick on the worker") << 20;
    // clang-format on
}

void TestJournal::storesOwnLongStepsRunOnAWorker() {
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.mdb"), onWorker = dir.filePath("on_worker.mdb");
    for (const QString& p : {plain, onWorker})
        seedStore(p, {{"계정", "가나"}, {"계정", "다라"}}, {{"가나", "검", 1, "무기"}});
    const ImportRows rows = manyHoldings(20000);
    Database plainDb;
    QVERIFY(openStore(plainDb, plain).ok());
    Inventory plainInv(plainDb);
    QVERIFY(plainInv.importRows(rows).ok());
    SharedListing plainListing(plainInv);
    QVERIFY(plainListing.sync().ok());

    Database db;
    QVERIFY(openStore(db, onWorker).ok());
    Inventory inv(db);
    SharedListing listing(inv);
    QVERIFY(listing.sync().ok());
    const QStringList atStart = snapshot(onWorker);
    const QStringList totalsAtStart = tableRows(onWorker, "아이템합계T", "아이템");
    int workerTicks = 0;
    Status s;
    {
        Database::Progress progress(db, std::function<bool()>([&] {
                                        if (db.busyElsewhere())
                                            ++workerTicks;
                                        return stopAt == 0 || workerTicks < stopAt;
                                    }),
                                    [] {});
        s = inv.importRows(rows);
    }
    if (s.ok()) {
        Database::Progress progress(db, [] {});
        QVERIFY(listing.sync().ok());
    }
    QVERIFY(workerTicks > 0);
    if (!s.ok()) {
        QVERIFY(stopAt > 0);
        QCOMPARE(s.cause(), Status::Cause::Cancelled);
        QCOMPARE(snapshot(onWorker), atStart);
        QCOMPARE(tableRows(onWorker, "아이템합계T", "아이템"), totalsAtStart);
        QCOMPARE(integrity(onWorker), QString("ok"));
        return;
    }
    QVERIFY(stopAt == 0 || workerTicks < stopAt);
    QCOMPARE(snapshot(onWorker), snapshot(plain));
    QCOMPARE(tableRows(onWorker, "아이템합계T", "아이템"),
             tableRows(plain, "아이템합계T", "아이템"));
    QCOMPARE(listing.rowCount(), plainListing.rowCount());
    QVERIFY(listing.rowCount() > 0);
    const auto mine = listing.rows(0, int(listing.rowCount()));
    const auto theirs = plainListing.rows(0, int(plainListing.rowCount()));
    QVERIFY(mine.ok() && theirs.ok());
    for (qint64 r = 0; r < listing.rowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(mine.value.text(int(r), c), theirs.value.text(int(r), c));
    QCOMPARE(integrity(onWorker), QString("ok"));
}

// The steps of a long action in which SQLite calls no progress handler (its commit, a table
// emptied at once) run on a worker thread while the ticks go on here; meanwhile the connection
// refuses this thread, and a commit that fails there leaves the store as it was.
void TestJournal::unbreakableStepsRunOnAWorker_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("refused");
    // clang-format off
    QTest::newRow("import") << "import" << false;
    QTest::newRow("import, its commit fails") << "import" << true;
    QTest::newRow("emptying") << "empty" << false;
    QTest::newRow("emptying, its commit fails") << "empty" << true;
    // clang-format on
}

void TestJournal::unbreakableStepsRunOnAWorker() {
    QFETCH(QString, action);
    QFETCH(bool, refused);
    Store f({{"가나", "검", 1, "무기"}, {"가나", "활", 2, "무기"}});
    QVERIFY(f.open());
    QVERIFY(f.inv.insertItem("가나", "창", 1, "무기").ok());
    const QStringList atStart = snapshot(f.path);
    ImportRows rows;
    rows.holdings.push_back({0, "가나", "방패", 3, "방어구", {}});
    HeldCommit held;
    held.refuse = refused;
    const std::thread::id here = std::this_thread::get_id();
    bool tickedElsewhere = false;
    int whileOnWorker = 0;
    Status readMeanwhile;
    Status s;
    {
        Database::Progress progress(f.db, [&] {
            tickedElsewhere |= std::this_thread::get_id() != here;
            if (!f.db.busyElsewhere())
                return;
            ++whileOnWorker;
            Query q = f.db.query("SELECT count(*) FROM 아이템T");
            QVERIFY(!q->next());
            readMeanwhile = q->status();
            held.seen = true;
        });
        sqlite3_commit_hook(f.db.handle(), &HeldCommit::hook, &held);
        s = action == "import" ? f.inv.importRows(rows) : f.inv.clearItems();
        sqlite3_commit_hook(f.db.handle(), nullptr, nullptr);
    }
    QCOMPARE(s.ok(), !refused);
    QVERIFY(!tickedElsewhere);
    QVERIFY(whileOnWorker > 0);
    QCOMPARE(readMeanwhile.cause(), Status::Cause::Busy);
    QVERIFY(!f.db.busyElsewhere());
    const QStringList now = snapshot(f.path);
    if (refused)
        QCOMPARE(now, atStart);
    else if (action == "import")
        QCOMPARE(now.filter("'방패'").size(), 1);
    else
        QCOMPARE(now.filter("'검'").size(), 0);
    // The connection is this thread's again.
    QVERIFY(f.inv.insertItem("가나", "투구", 1, "방어구").ok());
    QCOMPARE(snapshot(f.path).filter("'투구'").size(), 1);
    QCOMPARE(integrity(f.path), QString("ok"));
}

// A backup copied over the store: a backup whose pages are of another size (an older store's)
// included, which a store in WAL mode could not take.
void TestJournal::restoreIntoTheFile_data() {
    QTest::addColumn<int>("pageSize"); // the backup's
    // clang-format off
    QTest::newRow("pages as the store's") << 4096;
    QTest::newRow("pages of 1024 bytes") << 1024;
    QTest::newRow("pages of 8192 bytes") << 8192;
    // clang-format on
}

void TestJournal::restoreIntoTheFile() {
    QFETCH(int, pageSize);
    const Store f;
    const QString older = f.dir.filePath("older.mdb");
    seedStore(older, {{"옛계정", "다라"}}, {{"다라", "활", 3, "무기"}, {"다라", "빵", 1, "음식"}});
    QVERIFY(execOn(older, qPrintable(QString("PRAGMA page_size=%1; VACUUM").arg(pageSize))));
    QCOMPARE(tableRows(older, "pragma_page_size", "1"), QStringList{QString("1:%1").arg(pageSize)});
    const QStringList restored = snapshot(older);
    {
        Database db;
        QVERIFY(openStore(db, f.path).ok());
        Inventory inv(db);
        QVERIFY(inv.insertItem("가나", "방패", 2, "방어구").ok());
        const auto r = restoreBackup(db, older);
        QVERIFY2(r.ok(), qPrintable(r.status.engineText()));
        QCOMPARE(snapshot(f.path), restored);
        QCOMPARE(besideStore(f.path), QStringList{"Vesk_ACCESS.mdb"});
        QVERIFY(inv.insertItem("다라", "방패", 1, "방어구").ok());
    }
    QCOMPARE(snapshot(f.path).filter("'방패'").size(), 1);
    QCOMPARE(integrity(f.path), QString("ok"));
}

// What another hand does to the file between two of our commits, and then the next change:
// a store copied over in place is worked on alone, with every cache dropped, and nothing else
// loses a commit.
void TestJournal::fileChangedBetweenCommits_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("firstKept");
    // clang-format off
    QTest::newRow("another store copied over in place") << "copy" << false;
#ifdef Q_OS_UNIX
    // cp is a POSIX tool.
    QTest::newRow("another store copied over by cp") << "cp" << false;
#endif
    QTest::newRow("its permissions changed") << "chmod" << true;
    QTest::newRow("another program commits") << "commit" << true;
    // clang-format on
}

void TestJournal::fileChangedBetweenCommits() {
    QFETCH(QString, event);
    QFETCH(bool, firstKept);
    const Store f;
    const QString other = f.dir.filePath("other.mdb");
    seedStore(other, {{"남", "사자"}, {"남2", "호랑이"}}, {{"사자", "활", 2, "무기"}});
    const QStringList copied = snapshot(other);
    {
        Database db;
        QVERIFY(openStore(db, f.path).ok());
        Inventory inv(db);
        QVERIFY(inv.insertItem("가나", "방패", 2, "방어구").ok());
        const quint64 connection = db.connectionId();
        QTest::qWait(20); // past the coarse tick of the file system's clock: its times move on
        if (event == "copy") {
            copyOverInPlace(other, f.path);
        } else if (event == "cp") {
            QCOMPARE(QProcess::execute("cp", {other, f.path}), 0);
        } else if (event == "chmod") {
            QVERIFY(QFile::setPermissions(f.path, QFile::permissions(f.path) | QFile::ExeOwner));
        } else {
            QVERIFY(execOn(f.path,
                           "INSERT INTO 아이템T (캐릭명, 아이템, 수량) VALUES ('가나', '창', 1)"));
        }
        // Before the next action reads: what the window shows is read from the file now there.
        QVERIFY(db.revalidate().ok());
        if (event == "copy" || event == "cp") {
            QVERIFY(db.connectionId() != connection);
            QCOMPARE(db.list(db.query("SELECT 캐릭명 FROM 캐릭정보T ORDER BY 캐릭명")).value,
                     (QStringList{"사자", "호랑이"}));
        }
        const auto second = inv.insertItem(firstKept ? "가나" : "사자", "투구", 1, "방어구");
        QVERIFY2(second.ok(), qPrintable(second.status.engineText()));
    }
    const QStringList now = snapshot(f.path);
    QCOMPARE(now.filter("'투구'").size(), 1);
    QCOMPARE(now.filter("'방패'").size(), firstKept ? 1 : 0);
    if (!firstKept)
        for (const QString& row : copied)
            QVERIFY2(now.contains(row), qPrintable(row));
    if (event == "commit")
        QCOMPARE(now.filter("'창'").size(), 1);
    QCOMPARE(integrity(f.path), QString("ok"));
    QCOMPARE(besideStore(f.path), QStringList{"Vesk_ACCESS.mdb"});
}

// With the rollback journal a reader on another connection (another program, a check or a
// copy of the file) keeps a commit from finishing until it ends: the change waits for it
// within the busy timeout, or is held until a copy that reads longer is done, and fails for
// no reader.
void TestJournal::readerOnAnotherConnection_data() {
    QTest::addColumn<QString>("reader");
    // clang-format off
    QTest::newRow("another program reads for a moment") << "program";
    QTest::newRow("a backup copies the file meanwhile") << "backup";
    // clang-format on
}

void TestJournal::readerOnAnotherConnection() {
    QFETCH(QString, reader);
    Store f;
    QVERIFY(f.open());
    QVERIFY(f.inv.importRows(manyHoldings(20000)).ok());
    std::atomic<bool> reading{false};
    std::thread other;
    std::unique_ptr<BackgroundBackup> backup;
    if (reader == "program") {
        other = std::thread([&] {
            sqlite3* r = nullptr;
            sqlite3_open_v2(f.path.toUtf8().constData(), &r, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(r, "SELECT 아이템 FROM 아이템T", -1, &st, nullptr);
            sqlite3_step(st); // a read transaction from here to the finalize
            reading = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            sqlite3_finalize(st);
            sqlite3_close(r);
        });
        while (!reading)
            std::this_thread::yield();
    } else {
        backup = std::make_unique<BackgroundBackup>(f.db, BackupReason::Daily);
    }
    const auto entered = f.inv.insertItem("가나", "방패", 2, "방어구");
    QVERIFY2(entered.ok(), qPrintable(entered.status.engineText()));
    if (other.joinable())
        other.join();
    if (backup) {
        QVERIFY2(backup->result().ok(), qPrintable(backup->result().status.engineText()));
        // The copy holds the store as it was before the change.
        QCOMPARE(snapshot(backup->result().value).filter("'방패'").size(), 0);
    }
    QCOMPARE(snapshot(f.path).filter("'방패'").size(), 1);
    QCOMPARE(integrity(f.path), QString("ok"));
}

QTEST_MAIN(TestJournal)
#include "test_journal.moc"
