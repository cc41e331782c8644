#include "test_faults_support.h"

#include "store/backup.h"
#include "store/inventory.h"
#include "store/schema.h"
#include "store/shared_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

// Commits of a store that the program has open wait in a log beside the file until they are
// copied into it; whatever reads, copies or replaces the file meanwhile must still see one
// store, and a closed store is one ordinary file.

using namespace store;

namespace {

// Whether the header marks the file as one in log mode (bytes 18 and 19).
bool headerSaysLog(const QString& path) {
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

} // namespace

class TestWriteAheadLog : public QObject {
    Q_OBJECT
private slots:
    void closedStoreIsOneOrdinaryFile();
    void longActionsLogCopiedAtItsEnd();
    void longActionsCopyIsItsOwnWrite();
    void storesOwnLongStepsRunAside_data();
    void storesOwnLongStepsRunAside();
    void unbreakableStepsRunAside_data();
    void unbreakableStepsRunAside();
    void backupHoldsWhatWaitsInTheLog();
    void restoreThroughTheLog();
    void fileChangedWhileCommitsWait_data();
    void fileChangedWhileCommitsWait();
};

void TestWriteAheadLog::closedStoreIsOneOrdinaryFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    {
        Database db;
        QVERIFY(openStore(db, path).ok());
        Inventory inv(db);
        QVERIFY(inv.insertItem("가나", "방패", 2, "방어구").ok());
        // The commit waits in the log: the file alone does not hold it yet.
        QVERIFY(db.writeAheadLog());
        QVERIFY(headerSaysLog(path));
        QVERIFY(QFileInfo(path + "-wal").size() > 0);
    }
    QCOMPARE(besideStore(path), QStringList{"Vesk_ACCESS.mdb"});
    QVERIFY(!headerSaysLog(path));
#ifdef __linux__
    // On a medium that cannot be written, nothing need be made beside it to read it.
    if (!setImmutable(dir.path(), true))
        QSKIP("cannot set the immutable flag");
    Database ro;
    const Status opened = openStoreToRead(ro, path);
    const int rows = ro.list(ro.query("SELECT 아이템 FROM 아이템T")).value.size();
    ro.close();
    setImmutable(dir.path(), false);
    QVERIFY2(opened.ok(), qPrintable(opened.engineText()));
    QCOMPARE(rows, 2);
#endif
}

// The log of a long action is copied into the file once the action's Progress ends, not by
// its commit; after other commits, by a thread of its own, which no action waits for, and
// whose writes are the connection's own.
void TestWriteAheadLog::longActionsLogCopiedAtItsEnd() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {});
    Database db;
    QVERIFY(openStore(db, path).ok());
    Inventory inv(db);
    ImportRows rows;
    for (int i = 0; i < 30000; ++i)
        rows.holdings.push_back(
            {0, "가나", QStringLiteral("긴 이름의 아이템 %1").arg(i), i, "기타", {}});
    const qint64 before = QFileInfo(path).size();
    {
        int ticks = 0;
        Database::Progress progress(db, [&] { ++ticks; });
        QVERIFY(inv.importRows(rows).ok());
        QVERIFY(db.writeAheadLog());
        QCOMPARE(QFileInfo(path).size(), before);
        QVERIFY(ticks > 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!db.logCopyRunning(), 30000);
    const qint64 copied = QFileInfo(path).size();
    QVERIFY(copied > before + (1 << 20));
    QVERIFY(inv.importRows(rows).ok());
    const quint64 connection = db.stamp("아이템T").connection;
    // Actions while it may still run: the same store, not opened anew.
    QVERIFY(db.revalidate().ok());
    QVERIFY(inv.insertItem("가나", "창", 1, "무기").ok());
    QCOMPARE(db.list(db.query("SELECT count(*) FROM 아이템T")).value, QStringList{"60001"});
    QTRY_VERIFY_WITH_TIMEOUT(!db.logCopyRunning(), 30000);
    QVERIFY(QFileInfo(path).size() > copied + (1 << 20));
    QVERIFY(db.revalidate().ok());
    QVERIFY(inv.insertItem("가나", "검", 2, "무기").ok());
    QCOMPARE(db.stamp("아이템T").connection, connection);
    QCOMPARE(db.list(db.query("SELECT count(*) FROM 아이템T")).value, QStringList{"60002"});
    db.close();
    QCOMPARE(besideStore(path), QStringList{"Vesk_ACCESS.mdb"});
    QCOMPARE(integrity(path), QString("ok"));
}

// The copy of a long action's log at its end is the connection's own write: the next action
// does not open the file anew, so nothing that watches the store reads it again whole.
void TestWriteAheadLog::longActionsCopyIsItsOwnWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}, {"계정", "다라"}}, {});
    Database db;
    QVERIFY(openStore(db, path).ok());
    Inventory inv(db);
    const qint64 before = QFileInfo(path).size();
    {
        Database::Progress progress(db, [] {});
        ImportRows rows;
        for (int i = 0; i < 30000; ++i)
            rows.holdings.push_back(
                {0, "가나", QStringLiteral("긴 이름의 아이템 %1").arg(i), i, "기타", {}});
        QVERIFY(inv.importRows(rows).ok());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!db.logCopyRunning(), 30000); // copied after the Progress's end
    QVERIFY(QFileInfo(path).size() > before + (1 << 20));
    const quint64 connection = db.stamp("아이템T").connection;
    QVERIFY(connection != 0);
    QVERIFY(db.revalidate().ok());
    QCOMPARE(db.stamp("아이템T").connection, connection);
    QVERIFY(inv.insertItem("가나", "창", 1, "무기").ok());
    QCOMPARE(db.stamp("아이템T").connection, connection);
}

// The store's own long steps of a bulk change (the totals laid anew, the listing's counts
// read whole) run on a thread of their own under a Progress: the same store and listing as
// without one, and a stop said meanwhile leaves the store as it was.
void TestWriteAheadLog::storesOwnLongStepsRunAside_data() {
    QTest::addColumn<int>("stopAt"); // the tick made while a step runs aside that says stop
    // clang-format off
    QTest::newRow("never stopped") << 0;
    QTest::newRow("stopped at the first tick aside") << 1;
    QTest::newRow("stopped at the fourth tick aside") << 4;
    QTest::newRow("stopped at the twentieth tick aside") << 20;
    // clang-format on
}

void TestWriteAheadLog::storesOwnLongStepsRunAside() {
    QFETCH(int, stopAt);
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.mdb"), aside = dir.filePath("aside.mdb");
    for (const QString& p : {plain, aside})
        seedStore(p, {{"계정", "가나"}, {"계정", "다라"}}, {{"가나", "검", 1, "무기"}});
    const ImportRows rows = manyHoldings(20000);
    Database plainDb;
    QVERIFY(openStore(plainDb, plain).ok());
    Inventory plainInv(plainDb);
    QVERIFY(plainInv.importRows(rows).ok());
    SharedListing plainListing(plainInv);
    QVERIFY(plainListing.sync().ok());

    Database db;
    QVERIFY(openStore(db, aside).ok());
    Inventory inv(db);
    SharedListing listing(inv);
    QVERIFY(listing.sync().ok());
    const QStringList atStart = snapshot(aside);
    const QStringList totalsAtStart = tableRows(aside, "아이템합계T", "아이템");
    int asideTicks = 0;
    Status s;
    {
        Database::Progress progress(db, std::function<bool()>([&] {
                                        if (db.busyElsewhere())
                                            ++asideTicks;
                                        return stopAt == 0 || asideTicks < stopAt;
                                    }),
                                    [] {});
        s = inv.importRows(rows);
    }
    if (s.ok()) {
        Database::Progress progress(db, [] {});
        QVERIFY(listing.sync().ok());
    }
    QVERIFY(asideTicks > 0);
    if (!s.ok()) {
        QVERIFY(stopAt > 0);
        QCOMPARE(s.cause(), Status::Cause::Cancelled);
        QCOMPARE(snapshot(aside), atStart);
        QCOMPARE(tableRows(aside, "아이템합계T", "아이템"), totalsAtStart);
        QCOMPARE(integrity(aside), QString("ok"));
        return;
    }
    QVERIFY(stopAt == 0 || asideTicks < stopAt);
    QCOMPARE(snapshot(aside), snapshot(plain));
    QCOMPARE(tableRows(aside, "아이템합계T", "아이템"), tableRows(plain, "아이템합계T", "아이템"));
    QCOMPARE(listing.rowCount(), plainListing.rowCount());
    QVERIFY(listing.rowCount() > 0);
    const auto mine = listing.rows(0, int(listing.rowCount()));
    const auto theirs = plainListing.rows(0, int(plainListing.rowCount()));
    QVERIFY(mine.ok() && theirs.ok());
    for (qint64 r = 0; r < listing.rowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(mine.value.text(int(r), c), theirs.value.text(int(r), c));
    QCOMPARE(integrity(aside), QString("ok"));
}

// The steps of a long action that the engine cannot break into (its commit, a table emptied
// at once) run on a thread of their own while the ticks go on here; meanwhile the connection
// refuses this thread, and a commit that fails there leaves the store as it was.
void TestWriteAheadLog::unbreakableStepsRunAside_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("refused");
    // clang-format off
    QTest::newRow("import") << "import" << false;
    QTest::newRow("import, its commit fails") << "import" << true;
    QTest::newRow("emptying") << "empty" << false;
    QTest::newRow("emptying, its commit fails") << "empty" << true;
    // clang-format on
}

void TestWriteAheadLog::unbreakableStepsRunAside() {
    QFETCH(QString, action);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}, {"가나", "활", 2, "무기"}});
    Database db;
    QVERIFY(openStore(db, path).ok());
    Inventory inv(db);
    // In log mode from here, as after the window's first change.
    QVERIFY(inv.insertItem("가나", "창", 1, "무기").ok());
    const QStringList atStart = snapshot(path);
    ImportRows rows;
    rows.holdings.push_back({0, "가나", "방패", 3, "방어구", {}});
    HeldCommit held;
    held.refuse = refused;
    const std::thread::id here = std::this_thread::get_id();
    bool tickedElsewhere = false;
    int whileAside = 0;
    Status readMeanwhile;
    Status s;
    {
        Database::Progress progress(db, [&] {
            tickedElsewhere |= std::this_thread::get_id() != here;
            if (!db.busyElsewhere())
                return;
            ++whileAside;
            Query q = db.query("SELECT count(*) FROM 아이템T");
            QVERIFY(!q->next());
            readMeanwhile = q->status();
            held.seen = true;
        });
        sqlite3_commit_hook(db.handle(), &HeldCommit::hook, &held);
        s = action == "import" ? inv.importRows(rows) : inv.clearItems();
        sqlite3_commit_hook(db.handle(), nullptr, nullptr);
    }
    QCOMPARE(s.ok(), !refused);
    QVERIFY(!tickedElsewhere);
    QVERIFY(whileAside > 0);
    QCOMPARE(readMeanwhile.cause(), Status::Cause::Busy);
    QVERIFY(!db.busyElsewhere());
    const QStringList now = snapshot(path);
    if (refused)
        QCOMPARE(now, atStart);
    else if (action == "import")
        QCOMPARE(now.filter("'방패'").size(), 1);
    else
        QCOMPARE(now.filter("'검'").size(), 0);
    // The connection is this thread's again.
    QVERIFY(inv.insertItem("가나", "투구", 1, "방어구").ok());
    QCOMPARE(snapshot(path).filter("'투구'").size(), 1);
    QCOMPARE(integrity(path), QString("ok"));
}

void TestWriteAheadLog::backupHoldsWhatWaitsInTheLog() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    Database db;
    QVERIFY(openStore(db, path).ok());
    Inventory inv(db);
    QVERIFY(inv.insertItem("가나", "방패", 2, "방어구").ok());
    QVERIFY(db.writeAheadLog());

    for (const bool ownConnection : {false, true}) {
        const auto r = ownConnection ? makeBackupOf(path, BackupReason::Daily)
                                     : makeBackup(db, BackupReason::BeforeReset);
        QVERIFY2(r.ok(), qPrintable(r.status.engineText()));
        QCOMPARE(snapshot(r.value), snapshot(path));
        QVERIFY(!headerSaysLog(r.value));
        QCOMPARE(besideStore(r.value), QStringList{QFileInfo(r.value).fileName()});
    }
}

void TestWriteAheadLog::restoreThroughTheLog() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    const QString older = dir.filePath("older.mdb");
    seedStore(older, {{"옛계정", "다라"}}, {{"다라", "활", 3, "무기"}, {"다라", "빵", 1, "음식"}});
    const QStringList restored = snapshot(older);
    {
        Database db;
        QVERIFY(openStore(db, path).ok());
        Inventory inv(db);
        QVERIFY(inv.insertItem("가나", "방패", 2, "방어구").ok());
        const auto r = restoreBackup(db, older);
        QVERIFY2(r.ok(), qPrintable(r.status.engineText()));
        QCOMPARE(snapshot(path), restored);
        // The copy went through the log, which is not left that large.
        QCOMPARE(QFileInfo(path + "-wal").size(), 0);
        QVERIFY(inv.insertItem("다라", "방패", 1, "방어구").ok());
    }
    QCOMPARE(snapshot(path).filter("'방패'").size(), 1);
    QCOMPARE(integrity(path), QString("ok"));
}

// What another hand does to the file while one of our commits waits in the log, and then the
// next change: a store copied over in place is worked on alone, and nothing else loses a commit.
void TestWriteAheadLog::fileChangedWhileCommitsWait_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("firstKept");
    // Whether our log grew long enough first to be copied into the file by its thread, which
    // ended before the event: its writes are ours, the event's are not.
    QTest::addColumn<bool>("logCopied");
    // clang-format off
    QTest::newRow("another store copied over in place") << "copy" << false << false;
    QTest::newRow("its permissions changed") << "chmod" << true << false;
    QTest::newRow("another program commits") << "commit" << true << false;
    QTest::newRow("another program checkpoints the log") << "checkpoint" << true << false;
    QTest::newRow("another store copied over in place after our copy") << "copy" << false << true;
    QTest::newRow("another program commits after our copy") << "commit" << true << true;
    // clang-format on
}

void TestWriteAheadLog::fileChangedWhileCommitsWait() {
    QFETCH(QString, event);
    QFETCH(bool, firstKept);
    QFETCH(bool, logCopied);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    const QString other = dir.filePath("other.mdb");
    seedStore(other, {{"남", "사자"}, {"남2", "호랑이"}}, {{"사자", "활", 2, "무기"}});
    const QStringList copied = snapshot(other);
    {
        Database db;
        QVERIFY(openStore(db, path).ok());
        Inventory inv(db);
        const qint64 seeded = QFileInfo(path).size();
        if (logCopied) {
            ImportRows rows;
            for (int i = 0; i < 30000; ++i)
                rows.holdings.push_back(
                    {0, "가나", QStringLiteral("긴 이름의 아이템 %1").arg(i), i, "기타", {}});
            QVERIFY(inv.importRows(rows).ok());
        }
        QVERIFY(inv.insertItem("가나", "방패", 2, "방어구").ok());
        QVERIFY(db.writeAheadLog());
        if (logCopied) {
            QTRY_VERIFY_WITH_TIMEOUT(!db.logCopyRunning(), 30000);
            QVERIFY(QFileInfo(path).size() > seeded);
        }
        QTest::qWait(20); // past the coarse tick of the file system's clock: its times move on
        if (event == "copy")
            copyOverInPlace(other, path);
        else if (event == "chmod")
            QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));
        else if (event == "commit")
            QVERIFY(execOn(path,
                           "INSERT INTO 아이템T (캐릭명, 아이템, 수량) VALUES ('가나', '창', 1)"));
        else
            QVERIFY(execOn(path, "PRAGMA wal_checkpoint(PASSIVE)"));
        const auto second = inv.insertItem("가나", "투구", 1, "방어구");
        QVERIFY2(second.ok(), qPrintable(second.status.engineText()));
    }
    const QStringList now = snapshot(path);
    QCOMPARE(now.filter("'투구'").size(), 1);
    QCOMPARE(now.filter("'방패'").size(), firstKept ? 1 : 0);
    if (event == "copy")
        for (const QString& row : copied)
            QVERIFY2(now.contains(row), qPrintable(row));
    if (event == "commit")
        QCOMPARE(now.filter("'창'").size(), 1);
    QCOMPARE(integrity(path), QString("ok"));
    QCOMPARE(besideStore(path), QStringList{"Vesk_ACCESS.mdb"});
}

QTEST_MAIN(TestWriteAheadLog)
#include "test_write_ahead_log.moc"
