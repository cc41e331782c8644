/*
 * Checks how backups of the store are named, pruned, made and restored, both by calling the store
 * functions directly and through the window's file menu. Most window tests queue the message box
 * answers, trigger a menu action and then compare snapshots of the database files with those taken
 * before. Backups with fixed dates are planted in the backup folder under names built by
 * backupName, so that age and reason are known in advance. Each test sets up its own store, so no
 * test depends on another having run.
 */
#include "test_faults_support.h"

#include "store/backup.h"
#include "support/ui.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <sqlite3.h>

// Backups of the whole store: which are taken and kept, and restoring one.

using toolkit::MessageBox;

namespace {

const QString kItemReset = "아이템DB를 초기화 하시겠습니까? (초기화 후 복구는 불가능)";

// Follows the program's own naming, so planted files are taken for real backups:
// "2001-02-03_04-05-06" and "daily" give "Vesk_ACCESS_2001-02-03_04-05-06_daily.mdb". A stamp may
// carry a counter such as "-2" at its end.
QString backupName(const QString& stamp, const QString& reason) {
    return "Vesk_ACCESS_" + stamp + "_" + reason + ".mdb";
}

// The result is sorted by name, which is why callers sort the list they expect before comparing.
QStringList fileNames(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

void sql(const QString& path, const char* statement) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The result is kept and checked after the close, because a failing QCOMPARE returns at once
    // and would leave the connection open. It returns from this helper alone: the calling test is
    // marked as failed but runs on.
    const int rc = sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

// The restore dialog the window shows now.
QDialog* restoreDialog(FrmMain& w) {
    // A dialog closed earlier may still be a child of the window under the same name, so the
    // visible one is looked for. Null means that none is open.
    for (QDialog* d : w.findChildren<QDialog*>("DlgRestore"))
        if (d->isVisible())
            return d;
    return nullptr;
}

// Gives one string per backup, its columns joined by bars: time, reason, characters, items, as in
// "2001-02-03 04:05:06|하루 첫 실행|2|3".
QStringList listed(QDialog* d) {
    QStringList rows;
    auto* list = d->findChild<QTreeWidget*>("LstBackups");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join('|');
    }
    return rows;
}

// Opens "백업에서 복원…" and restores the backup listed with that date and time.
void restoreFrom(FrmMain& w, const QString& when) {
    // trigger() returns while the dialog is still open, so the lines below can work on it like a
    // user would.
    w.findChild<QAction*>("mBackupRestore")->trigger();
    QDialog* d = restoreDialog(w);
    QVERIFY(d);
    auto* list = d->findChild<QTreeWidget*>("LstBackups");
    const auto found = list->findItems(when, Qt::MatchExactly, 0);
    // The time is exact to the second, so the caller must make sure that no two listed backups
    // share it.
    QCOMPARE(found.size(), 1);
    list->setCurrentItem(found.front());
    ui::click(d->findChild<QPushButton*>("CmdRestore"));
}

// The part of a message before its closing line.
QString body(const QString& message) {
    // Cuts at the last blank line. Without one, lastIndexOf gives -1, and left(-1) returns the
    // whole message.
    return message.left(message.lastIndexOf("\n\n"));
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void namesAndCopy();
    void newestTwentyKept();
    void madeAndResetBackupsKept();
    void dailyBackupDue_data();
    void dailyBackupDue();
    void dailyBackupBeforeFirstChange();
    void resetBacksUpFirst();
    void resetWhenBackupFails_data();
    void resetWhenBackupFails();
    void fileMenu();
    void backupNow();
    void backupNowFails();
    void restore();
    void restoreDeclined();
    void restoreRefusesBadBackup_data();
    void restoreRefusesBadBackup();
    void openFolder();
    void openFolderFails_data();
    void openFolderFails();
};

// A backup is the whole store, named by date and time in characters every system takes.
void TestBackup::namesAndCopy() {
    TempStore s;
    s.addCharacter("계정", "가나");
    s.addItem("가나", "검", 1, "무기");
    // A missing count and an empty category: the copy must keep both as they are.
    s.addItem("가나", "포션", std::nullopt, "");
    const auto r = store::makeBackup(s.db(), store::BackupReason::BeforeReset);
    QVERIFY2(r.ok(), qPrintable(r.status.engineText()));
    const QString name = QFileInfo(r.value).fileName();
    // The time is written with hyphens because Windows does not allow colons in file names. The
    // ending tells the reason, here "reset".
    QVERIFY2(
        QRegularExpression("^Vesk_ACCESS_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_reset\\.mdb$")
            .match(name)
            .hasMatch(),
        qPrintable(name));
    QCOMPARE(QFileInfo(r.value).absolutePath(),
             QDir(QFileInfo(s.path()).absolutePath()).filePath("backups"));
    QCOMPARE(snapshot(r.value), snapshot(s.path()));
    QCOMPARE(fileNames(store::backupFolder(s.path())), QStringList{name});

    // A second within the same second gets a name of its own and lists as the newer one.
    const auto again = store::makeBackup(s.db(), store::BackupReason::BeforeRestore);
    QVERIFY(again.ok());
    const auto all = store::listBackups(s.path());
    // This also holds if the clock moves on to the next second between the two calls; the newer
    // backup is first in the list either way.
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].path, again.value);
    QCOMPARE(all[0].reason, store::BackupReason::BeforeRestore);
}

// The oldest go first; files the program did not name are never touched.
void TestBackup::newestTwentyKept() {
    TempStore s;
    s.addCharacter("계정", "가나");
    const QString folder = store::backupFolder(s.path());
    QVERIFY(QDir().mkpath(folder));
    QStringList older;
    // Gives 25 daily backups from 2001-01-01 to 2001-01-25. The day is padded to two digits to fit
    // the name pattern.
    for (int i = 0; i < 25; ++i) {
        const QString name =
            backupName(QString("2001-01-%1_08-00-00").arg(i + 1, 2, 10, QChar('0')), "daily");
        QVERIFY(QFile::copy(s.path(), QDir(folder).filePath(name)));
        older << name;
    }
    // Near misses of the pattern: no time stamp, the store's own file name, and a different
    // prefix. They must neither be deleted nor use up one of the kept places.
    const QStringList foreign = {"메모.txt", "Vesk_ACCESS_사본.mdb", "Vesk_ACCESS.mdb",
                                 "Other_2001-01-01_08-00-00_daily.mdb"};
    for (const QString& f : foreign)
        QVERIFY(QFile::copy(s.path(), QDir(folder).filePath(f)));

    const auto r = store::makeBackup(s.db(), store::BackupReason::Daily);
    QVERIFY(r.ok());
    const auto kept = store::listBackups(s.path());
    QCOMPARE(kept.size(), size_t(store::kBackupsKept));
    QCOMPARE(kept.front().path, r.value);
    // With the new backup there are 26, six more than are kept, so days 01 to 06 go and days 07 to
    // 25 stay beside the new one. The 6 is tied to a limit of twenty and must change with
    // kBackupsKept.
    QStringList expected = older.mid(6) + foreign + QStringList{QFileInfo(r.value).fileName()};
    expected.sort();
    QCOMPARE(fileNames(folder), expected);
}

// A clock that was ahead named twenty backups a month later: they count as the oldest, and
// neither the backup just made nor the newest one before a reset is ever pruned.
void TestBackup::madeAndResetBackupsKept() {
    TempStore s;
    s.addCharacter("계정", "가나");
    const QString folder = store::backupFolder(s.path());
    QVERIFY(QDir().mkpath(folder));
    const QDateTime ahead = QDateTime::currentDateTime().addDays(30);
    QStringList future;
    // Steps of one second give each file a name of its own and fill the folder exactly to the
    // limit, so each further backup forces one out.
    for (int i = 0; i < store::kBackupsKept; ++i) {
        future << backupName(ahead.addSecs(i).toString("yyyy-MM-dd_HH-mm-ss"), "daily");
        QVERIFY(QFile::copy(s.path(), QDir(folder).filePath(future.back())));
    }
    // Judged by date alone, this backup would be the oldest of 21 and be pruned as soon as it was
    // made.
    const auto daily = store::makeBackup(s.db(), store::BackupReason::Daily);
    QVERIFY(daily.ok());
    QVERIFY(QFile::exists(daily.value));
    // The planted files are daily ones too, but dated a month ahead; it is the backup just made
    // that settles today.
    QVERIFY(!store::dailyBackupDue(s.path(), QDate::currentDate()));
    const auto reset = store::makeBackup(s.db(), store::BackupReason::BeforeReset);
    QVERIFY(reset.ok());
    QVERIFY(QFile::exists(reset.value));
    QVERIFY(QFile::exists(daily.value));
    QCOMPARE(int(fileNames(folder).size()), store::kBackupsKept);

    // Backups made after the reset push out every other before the reset's.
    QStringList later;
    for (int i = 0; i < store::kBackupsKept; ++i) {
        const auto r = store::makeBackup(s.db(), store::BackupReason::BeforeRestore);
        QVERIFY(r.ok());
        QVERIFY(QFile::exists(r.value));
        later << QFileInfo(r.value).fileName();
    }
    // Twenty later backups and the reset's make 21 that compete for twenty places. The reset's
    // keeps its place, so the first of the later ones goes, as do the daily backup and the planted
    // files.
    QStringList expected = later.mid(1) + QStringList{QFileInfo(reset.value).fileName()};
    expected.sort();
    QCOMPARE(fileNames(folder), expected);
}

void TestBackup::dailyBackupDue_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("due");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    // clang-format off
    QTest::newRow("none") << QStringList{} << true;
    // Yesterday's last second still leaves one due: the calendar day counts, not the hours passed.
    QTest::newRow("yesterday's") << QStringList{backupName(yesterday + "_23-59-59", "daily")} << true;
    // Just a daily backup settles the day; one made for a reset, or by hand as in the last row,
    // does not.
    QTest::newRow("a reset's today") << QStringList{backupName(today + "_00-00-01", "reset")} << true;
    QTest::newRow("today's") << QStringList{backupName(today + "_00-00-01", "daily")} << false;
    QTest::newRow("today's, second") << QStringList{backupName(today + "_07-00-00-2", "daily")} << false;
    // The ending ".part" marks a copy that was not finished, which must not count as today's
    // backup.
    QTest::newRow("today's, unfinished") << QStringList{backupName(today + "_07-00-00", "daily") + ".part"} << true;
    QTest::newRow("one made today by hand") << QStringList{backupName(today + "_00-00-01", "manual")} << true;
    // clang-format on
}

void TestBackup::dailyBackupDue() {
    QFETCH(QStringList, present);
    QFETCH(bool, due);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    QDir().mkpath(store::backupFolder(path));
    // Empty files are enough, and the store itself does not exist here: the answer comes from the
    // names in the folder.
    for (const QString& name : present)
        QFile(QDir(store::backupFolder(path)).filePath(name)).open(QIODevice::WriteOnly);
    QCOMPARE(store::dailyBackupDue(path, QDate::currentDate()), due);
}

// The day's first start copies the store as it was, even when a change comes at once; the
// next start of the day takes none.
void TestBackup::dailyBackupBeforeFirstChange() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    const QStringList before = snapshot(path);
    {
        // Declared before the session and so destroyed after it: the script is still in place
        // while the session closes.
        MessageBox::Script boxes;
        app::Session session;
        QCOMPARE(app::start(session, path), int(app::Started));
        // Straight away: the change waits for the copy.
        QVERIFY(session.inventory.deleteCharacter(1, "가나").ok());
        session.window->settleDailyBackup();
        QVERIFY2(boxes.shown().empty(), qPrintable(boxes.texts().join(" / ")));
        session.window.reset();
    }
    const auto taken = store::listBackups(path);
    QCOMPARE(taken.size(), size_t(1));
    QCOMPARE(taken[0].reason, store::BackupReason::Daily);
    QCOMPARE(taken[0].taken.date(), QDate::currentDate());
    QCOMPARE(snapshot(taken[0].path), before);
    // Proves that the deletion reached the store. Otherwise the backup would match the earlier
    // state whether or not it was made first.
    QVERIFY(snapshot(path) != before);

    Running again(path);
    QVERIFY(again.started);
    QCOMPARE(store::listBackups(path).size(), size_t(1));
}

// A reset backs the table up after its question and before it empties it.
void TestBackup::resetBacksUpFirst() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addItem("가나", "검", 1, "무기");
    f.start();
    const QStringList before = snapshot(f.store.path());

    f.boxes.then(MessageBox::No);
    f.window->findChild<QAction*>("mItemClear")->trigger();
    // Shows that a No makes no backup, and that starting the fixture makes no daily one either, so
    // the single backup found below is the reset's.
    QVERIFY(store::listBackups(f.store.path()).empty());

    f.boxes.then(MessageBox::Yes);
    f.window->findChild<QAction*>("mItemClear")->trigger();
    QVERIFY2(f.boxes.unexpected().isEmpty(), qPrintable(f.boxes.unexpected().join(" / ")));
    // The record covers both attempts, one question each: a backup that succeeds adds no box of
    // its own.
    QCOMPARE(f.boxes.texts(), QStringList({kItemReset, kItemReset}));
    const auto taken = store::listBackups(f.store.path());
    QCOMPARE(taken.size(), size_t(1));
    QCOMPARE(taken[0].reason, store::BackupReason::BeforeReset);
    QCOMPARE(snapshot(taken[0].path), before);
    QCOMPARE(f.store.count("SELECT 1 FROM 아이템T"), 0);
}

void TestBackup::resetWhenBackupFails_data() {
    QTest::addColumn<QString>("reset");
    QTest::addColumn<int>("goOn"); // the answer to going on without a backup
    QTest::addColumn<int>("characters");
    // The last two columns are the rows left in each table. Stopping leaves 1 and 1; going on
    // empties just the table that was to be reset, so the item reset gives 1 and 0 and the
    // character reset 0 and 1.
    QTest::addColumn<int>("holdings");
    // clang-format off
    QTest::newRow("item reset, stop") << "mItemClear" << int(MessageBox::No) << 1 << 1;
    QTest::newRow("item reset, go on") << "mItemClear" << int(MessageBox::Yes) << 1 << 0;
    QTest::newRow("character reset, stop") << "mCnameClear" << int(MessageBox::No) << 1 << 1;
    QTest::newRow("character reset, go on") << "mCnameClear" << int(MessageBox::Yes) << 0 << 1;
    // clang-format on
}

// The user hears why there is no backup and chooses; No is the default and changes nothing.
void TestBackup::resetWhenBackupFails() {
    QFETCH(QString, reset);
    QFETCH(int, goOn);
    QFETCH(int, characters);
    QFETCH(int, holdings);
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addItem("가나", "검", 1, "무기");
    // A file where the folder should be.
    QFile(store::backupFolder(f.store.path())).open(QIODevice::WriteOnly);
    f.start();

    // The first answer is for the reset question, the second for the question whether to go on
    // without a backup.
    f.boxes.then(MessageBox::Yes).then(MessageBox::Answer(goOn));
    f.window->findChild<QAction*>(reset)->trigger();
    QVERIFY2(f.boxes.unexpected().isEmpty(), qPrintable(f.boxes.unexpected().join(" / ")));
    QVERIFY(f.boxes.allAnswered());
    QCOMPARE(f.boxes.shown().size(), size_t(2));
    const MessageBox::Shown& asked = f.boxes.shown()[1];
    QCOMPARE(asked.kind, MessageBox::Kind::Question);
    QCOMPARE(asked.defaultAnswer, MessageBox::No);
    QVERIFY2(
        asked.text.startsWith("초기화하기 전에 백업을 만들지 못했습니다.") &&
            asked.text.contains(QDir::toNativeSeparators(store::backupFolder(f.store.path()))) &&
            asked.text.endsWith("백업 없이 초기화하시겠습니까?"),
        qPrintable(asked.text));
    QCOMPARE(f.store.count("SELECT 1 FROM 캐릭정보T"), characters);
    QCOMPARE(f.store.count("SELECT 1 FROM 아이템T"), holdings);
}

void TestBackup::fileMenu() {
    MainFixture f;
    f.start();
    QStringList texts;
    for (const QAction* a : f.window->findChild<QMenu*>("mFile")->actions())
        texts << (a->isSeparator() ? QString("-") : a->text());
    // Pins the order of the first six entries, with separators as "-"; entries after them are free
    // to change.
    QCOMPARE(texts.mid(0, 6), QStringList({"계정초기화", "아이템초기화", "-", "지금 백업",
                                           "백업에서 복원…", "백업 폴더 열기"}));
}

// A backup on demand: the store as it is, named and pruned as the others, listed for a restore,
// and the user told where it went and what it holds.
void TestBackup::backupNow() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    // The recursive query makes 1234 item rows, enough for the thousands separator to appear as
    // "1,234" in the message and in the list.
    sql(f.store.path(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "1234) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) "
                        "SELECT '가나', '물약' || i, i, '소모' FROM n");
    const QString folder = store::backupFolder(f.store.path());
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < store::kBackupsKept; ++i)
        QVERIFY(QFile::copy(
            f.store.path(),
            QDir(folder).filePath(backupName(
                QString("2001-01-%1_08-00-00").arg(i + 1, 2, 10, QChar('0')), "daily"))));
    f.start();
    const QStringList before = snapshot(f.store.path());

    f.boxes.then(MessageBox::Ok);
    f.window->findChild<QAction*>("mBackupNow")->trigger();
    QVERIFY2(f.boxes.unexpected().isEmpty(), qPrintable(f.boxes.unexpected().join(" / ")));
    QVERIFY(f.boxes.allAnswered());
    const auto all = store::listBackups(f.store.path());
    // Twenty planted backups and the new one make 21, so 2001-01-01 goes and 2001-01-02 becomes
    // the last in the list.
    QCOMPARE(int(all.size()), store::kBackupsKept);
    QCOMPARE(all[0].reason, store::BackupReason::Manual);
    QCOMPARE(all.back().taken.date(), QDate(2001, 1, 2)); // the oldest went
    const QString name = QFileInfo(all[0].path).fileName();
    QVERIFY2(
        QRegularExpression("^Vesk_ACCESS_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_manual\\.mdb$")
            .match(name)
            .hasMatch(),
        qPrintable(name));
    QCOMPARE(snapshot(all[0].path), before);
    QCOMPARE(snapshot(f.store.path()), before);
    QCOMPARE(f.boxes.texts(), QStringList{"백업을 만들었습니다.\n\n파일: " + name +
                                          "\n백업 폴더: " + QDir::toNativeSeparators(folder) +
                                          "\n캐릭터 1명, 아이템 1,234개"});

    f.window->findChild<QAction*>("mBackupRestore")->trigger();
    QDialog* d = restoreDialog(*f.window);
    QVERIFY(d);
    QCOMPARE(listed(d).front(),
             all[0].taken.toString("yyyy-MM-dd HH:mm:ss") + "|지금 백업|1|1,234");
    d->reject();
}

// A folder that cannot be made is named as what failed; the store stays as it was.
void TestBackup::backupNowFails() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.store.addItem("가나", "검", 1, "무기");
    const QString folder = store::backupFolder(f.store.path());
    QFile(folder).open(QIODevice::WriteOnly); // a file where the folder should be
    f.start();
    const QStringList before = snapshot(f.store.path());

    f.boxes.then(MessageBox::Ok);
    f.window->findChild<QAction*>("mBackupNow")->trigger();
    QVERIFY(f.boxes.allAnswered());
    QCOMPARE(f.boxes.texts(),
             QStringList{"백업을 만들지 못했습니다. 백업 폴더를 만들 수 없거나 그 폴더에 쓸 수 "
                         "없습니다.\n백업 폴더: " +
                         QDir::toNativeSeparators(folder) +
                         "\n\n저장된 데이터는 바뀌지 않았습니다."});
    QCOMPARE(snapshot(f.store.path()), before);
    // The file in the way belongs to someone else: the failed backup must neither delete nor
    // replace it.
    QVERIFY(QFileInfo(folder).isFile());

    // And the store takes changes as before.
    f.boxes.clear();
    ui::pick(f.combo("CmbCName"), "가나");
    QCOMPARE(ui::rows(f.grid("FGItem")).size(), 1);
}

// The store becomes the backup, every view with it; what it held is backed up first.
void TestBackup::restore() {
    MainFixture f;
    // As many characters as the backup: only their names tell the lists apart.
    f.store.addCharacter("계정", "가나");
    f.store.addCharacter("계정", "사아");
    f.store.addItem("가나", "검", 1, "무기");
    f.store.addItem("가나", "포션", 5, "소모");
    const QString folder = store::backupFolder(f.store.path());
    const QString older = QDir(folder).filePath(backupName("2001-02-03_04-05-06", "daily"));
    QDir().mkpath(folder);
    seedStore(older, {{"옛계정", "다라"}, {"옛계정", "마바"}},
              {{"다라", "활", 3, "무기"}, {"마바", "활", 2, "무기"}, {"마바", "빵", 1, "음식"}});
    // Leaves one holding with a NULL category, which the views treat in a way of their own, as the
    // checks below show.
    sql(older, "UPDATE 아이템T SET 분류 = NULL WHERE 아이템 = '빵'");
    f.start();
    ui::pick(f.combo("CmbCName"), "가나");
    const QStringList current = snapshot(f.store.path());
    const QStringList restored = snapshot(older);
    // Counts the signals from here on, so that the whole restore can be held to exactly one.
    QSignalSpy changed(f.window.get(), &FrmMain::storeChanged);

    f.window->findChild<QAction*>("mBackupRestore")->trigger();
    QDialog* d = restoreDialog(*f.window);
    QVERIFY(d);
    QCOMPARE(listed(d), QStringList{"2001-02-03 04:05:06|하루 첫 실행|2|3"});
    d->reject();

    f.boxes.then(MessageBox::Yes);
    restoreFrom(*f.window, "2001-02-03 04:05:06");
    QVERIFY2(f.boxes.unexpected().isEmpty(), qPrintable(f.boxes.unexpected().join(" / ")));
    // The question is the only box: a restore that succeeds adds no message.
    QCOMPARE(f.boxes.texts(),
             QStringList{"2001-02-03 04:05:06에 만든 백업으로 복원하시겠습니까?\n이 백업: 캐릭터 "
                         "2명, 아이템 3개\n\n지금의 데이터는 복원하기 전에 따로 백업해 둡니다."});
    QCOMPARE(snapshot(f.store.path()), restored);
    QCOMPARE(changed.count(), 1);

    const auto all = store::listBackups(f.store.path());
    // The planted backup and the one made of the store just before it was replaced.
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].reason, store::BackupReason::BeforeRestore);
    QCOMPARE(snapshot(all[0].path), current);

    // Every view as a fresh start on the restored store shows it.
    QCOMPARE(ui::entries(f.combo("CmbCName")), QStringList({"다라", "마바"}));
    QCOMPARE(ui::rows(f.grid("FGCName")).size(), 2);
    // 빵 is left out here because its category is NULL, yet its name is in CmbAllitem and its
    // category appears as an empty entry in CmbAllItemBun.
    QCOMPARE(ui::rows(f.grid("FGDisItem")), QStringList({"활|다라|3|무기", "활|마바|2|무기"}));
    QCOMPARE(ui::entries(f.combo("CmbAllitem")), QStringList({"빵", "활"}));
    QCOMPARE(ui::entries(f.combo("CmbAllItemBun")), QStringList({"ALL", "", "무기"}));
    // 가나, picked before the restore, is not in the restored store, so the item grid must be empty
    // and no item selected.
    QCOMPARE(ui::rows(f.grid("FGItem")), QStringList());
    QCOMPARE(f.state.SelItemID, 0);

    // And the store goes on from there.
    f.boxes.clear();
    ui::pick(f.combo("CmbCName"), "다라");
    QCOMPARE(ui::rows(f.grid("FGItem")).size(), 1);
}

void TestBackup::restoreDeclined() {
    MainFixture f;
    f.store.addCharacter("계정", "가나");
    f.start();
    const auto kept = store::makeBackup(f.store.db(), store::BackupReason::Daily);
    QVERIFY(kept.ok());
    // Added after the backup, so store and backup differ; a restore that ran despite the No would
    // lose this row.
    f.store.addItem("가나", "검", 1, "무기");
    const QStringList before = snapshot(f.store.path());
    QSignalSpy changed(f.window.get(), &FrmMain::storeChanged);

    f.boxes.then(MessageBox::No);
    restoreFrom(*f.window,
                store::listBackups(f.store.path())[0].taken.toString("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(f.boxes.allAnswered());
    QCOMPARE(snapshot(f.store.path()), before);
    // The backup of the current data is made only after a Yes, so the list has not grown.
    QCOMPARE(store::listBackups(f.store.path()).size(), size_t(1));
    QCOMPARE(changed.count(), 0);
}

void TestBackup::restoreRefusesBadBackup_data() {
    QTest::addColumn<QString>("file");
    // clang-format off
    QTest::newRow("empty") << "empty";
    QTest::newRow("not a database") << "text";
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("table missing") << "no item table";
    QTest::newRow("column missing") << "no note column";
    QTest::newRow("newer format") << "schema format 5";
    // clang-format on
}

// Refused with the message start-up gives for the same file; nothing is asked or changed.
void TestBackup::restoreRefusesBadBackup() {
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    const QString folder = store::backupFolder(path);
    QDir().mkpath(folder);
    const QString bad = QDir(folder).filePath(backupName("2001-02-03_04-05-06", "reset"));
    // Writes a valid store first, so that each case built on it differs by a single defect and the
    // refusal can be put down to that.
    const auto good = [&] { seedStore(bad, {{"옛계정", "다라"}}, {{"다라", "활", 3, "무기"}}); };
    if (file == "empty") {
        QVERIFY(QFile(bad).open(QIODevice::WriteOnly));
    } else if (file == "text") {
        QFile t(bad);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("가나|검|1\n다라|포션|5\n");
    } else if (file == "corrupt") {
        good();
        // Past the first page, where the tables' pages are.
        QFile t(bad);
        QVERIFY(t.open(QIODevice::ReadWrite));
        // Steps of 4096 bytes follow SQLite's default page size. The bytes overwritten at the
        // start of each later page are its b-tree header, while the first page still passes as a
        // database.
        for (qint64 at = 4096; at < t.size(); at += 4096) {
            t.seek(at);
            t.write(QByteArray(8, '\xff'));
        }
    } else if (file == "no item table") {
        good();
        sql(bad, "DROP TABLE 아이템T");
    } else if (file == "no note column") {
        good();
        sql(bad, "ALTER TABLE 캐릭정보T DROP COLUMN 기타");
    } else if (file == "schema format 5") {
        good();
        QFile t(bad);
        QVERIFY(t.open(QIODevice::ReadWrite));
        // In SQLite's file header, bytes 44 to 47 hold the schema format number, most significant
        // byte first, and 4 is the highest one defined. The length is given explicitly because the
        // literal starts with a null byte and would otherwise end there.
        t.seek(44);
        t.write(QByteArray("\0\0\0\5", 4));
    }
    const QByteArray badBytes = fileBytes(bad);
    // Start-up offers to make a store of an empty file; a backup has nothing to offer.
    QString startMessage;
    if (file != "empty") {
        // Starting the program on the bad file itself yields the message that the restore is
        // expected to repeat.
        Running start(bad);
        QVERIFY(!start.started);
        QCOMPARE(start.boxes.shown().size(), size_t(1));
        startMessage = start.boxes.shown()[0].text;
    }
    Running run(path);
    QVERIFY(run.started);
    const QStringList before = snapshot(path);
    // Counted after the start, since the start may add the day's own backup.
    const size_t backups = store::listBackups(path).size();

    run.boxes.clear();
    // One answer is queued for the refusal; a question before it would be caught as an unexpected
    // box.
    run.boxes.then(MessageBox::Ok);
    restoreFrom(run.window(), "2001-02-03 04:05:06");
    QVERIFY2(run.boxes.unexpected().isEmpty(), qPrintable(run.boxes.unexpected().join(" / ")));
    QVERIFY(run.boxes.allAnswered());
    const QString message = run.boxes.shown()[0].text;
    // SQLite opens an empty file as a database without tables, so the complaint is about the first
    // missing table.
    if (file == "empty")
        QVERIFY2(message.contains("'캐릭정보T' 표가 없습니다"), qPrintable(message));
    else
        QCOMPARE(body(message), body(startMessage));
    QVERIFY2(
        message.endsWith("이 백업으로는 복원할 수 없습니다. 저장된 데이터는 바뀌지 않았습니다."),
        qPrintable(message));
    QCOMPARE(snapshot(path), before);
    // The bytes were read before both the start on this file and the restore, so this shows that
    // neither wrote to it.
    QCOMPARE(fileBytes(bad), badBytes);
    QCOMPARE(store::listBackups(path).size(), backups);
}

// Stands in for the system's file manager and collects the URLs it is given. Qt calls the handler
// by its slot name, so open must remain a slot and the class needs Q_OBJECT.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

void TestBackup::openFolder() {
    MainFixture f;
    f.start();
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    f.window->findChild<QAction*>("mBackupFolder")->trigger();
    // The handler applies to the whole process, so it is taken off right after the one call that
    // needs it and before a failing check can return.
    QDesktopServices::unsetUrlHandler("file");
    const QString folder = store::backupFolder(f.store.path());
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    // No backup was made in this test, so the folder has to exist without one.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(f.boxes.shown().empty());
}

void TestBackup::openFolderFails_data() {
    QTest::addColumn<bool>("folderIsAFile");
    // clang-format off
    QTest::newRow("no file manager opened") << false;
    QTest::newRow("folder cannot be made") << true;
    // clang-format on
}

// Said in a message naming the folder, so that the user can find it by hand.
void TestBackup::openFolderFails() {
    QFETCH(bool, folderIsAFile);
    MainFixture f;
    const QString folder = store::backupFolder(f.store.path());
    if (folderIsAFile)
        QFile(folder).open(QIODevice::WriteOnly);
    f.start();
    // A handler without the slot: openUrl returns false, as with no file manager to ask.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "missing");
    // QtTest fails a test if an announced message never comes. It is therefore announced just for
    // the case that gets as far as opening the URL; where the folder cannot be made, Qt is not
    // asked.
    if (!folderIsAFile)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No such method"));
    f.boxes.then(MessageBox::Ok);
    f.window->findChild<QAction*>("mBackupFolder")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    QVERIFY(f.boxes.allAnswered());
    // Both causes give the same text, so the user gets the folder's path either way.
    QCOMPARE(f.boxes.texts(), QStringList{"백업 폴더를 열지 못했습니다.\n\n폴더: " +
                                          QDir::toNativeSeparators(folder)});
}

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
