#include "test_faults_support.h"

#include "editor/frm_cname.h"
#include "store/backup.h"
#include "store/inventory.h"
#include "store/schema.h"
#include "support/ui.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>

// Store faults while the program runs: each action, met by each fault, must tell the user in
// Korean, leave the stored data as it was, and work again once the fault is gone.

using toolkit::MessageBox;

namespace {

// A small filesystem of our own, in a mount namespace of this process only; empty when the
// system does not allow one, and then why in smallFsReason.
QString smallFs;
// Written only when mountSmallFs() gives up; the disk full rows print it as the reason for
// skipping.
QString smallFsReason;

// smallFs is assigned last, so a non-empty value means that the namespace, the private mounts and
// the tmpfs are all in place.
void mountSmallFs() {
    if (unshare(CLONE_NEWNS) != 0) {
        smallFsReason = QStringLiteral("unshare(CLONE_NEWNS): ") + qt_error_string(errno);
        return;
    }
    // A new namespace starts with copies of the existing mounts, which may still pass mount events
    // on to the original ones. Making the whole tree private first keeps the tmpfs from showing up
    // outside this process.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        smallFsReason = QStringLiteral("private mounts: ") + qt_error_string(errno);
        return;
    }
    QByteArray dir = QDir::tempPath().toUtf8() + "/vesk-small-XXXXXX";
    // mkdtemp() replaces the X's in the buffer itself, so dir holds the real folder name from here
    // on. The limit of 1 MiB lets DiskFull use up the space quickly.
    if (!mkdtemp(dir.data()) || mount("tmpfs", dir.constData(), "tmpfs", 0, "size=1m") != 0) {
        // The error text is taken before rmdir(), which may change errno.
        smallFsReason = QStringLiteral("tmpfs: ") + qt_error_string(errno);
        rmdir(dir.constData());
        return;
    }
    smallFs = QString::fromUtf8(dir);
}

void unmountSmallFs() {
    if (smallFs.isEmpty())
        return;
    // MNT_DETACH takes the mount out of the tree at once even if something still has a file open
    // on it, so the empty folder below can then be removed.
    umount2(smallFs.toUtf8().constData(), MNT_DETACH);
    rmdir(smallFs.toUtf8().constData());
}

// Run as another process: holds a write transaction on the file until stdin closes.
int holdLock(const char* path, const char* how) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE is left out, so a wrong path is an error instead of a new, empty database
    // with a lock nobody meets.
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    // IMMEDIATE takes the write lock but still lets others read; with a rollback journal,
    // EXCLUSIVE shuts out readers as well. The two lock faults differ only in this word.
    const QByteArray begin = QByteArray("BEGIN ") + how;
    if (sqlite3_exec(db, begin.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return 1;
    // Printed only once the lock is held, because Locked::set() waits for this line. Without the
    // flush it would stay in the buffer of the pipe while the process blocks in getchar().
    std::printf("locked\n");
    std::fflush(stdout);
    // The end of input also comes when the parent dies and its end of the pipe closes, so the lock
    // does not outlive the test run.
    while (std::getchar() != EOF) {
    }
    sqlite3_close(db); // rolls back
    return 0;
}

// A fault, set on construction and taken away by lift() or at destruction.
class Fault {
public:
    // Tests delete faults through this base. The derived destructors call lift() themselves, since
    // by the time this one runs the derived part is gone.
    virtual ~Fault() = default;
    // Empty when set; otherwise why it cannot be set here.
    virtual QString set() = 0;
    // Must bear being called twice: a test lifts the fault itself, and the destructor does so
    // again. It also runs after a set() that failed.
    virtual void lift() = 0;
    // What the file at the path must hold while the fault lasts, when not the data itself.
    virtual QByteArray expectedAtPath() const { return {}; }
};

// Works on a file or a folder. A flagged file cannot be written; a flagged folder refuses new,
// removed or renamed entries, such as a journal beside the store, while files already in it stay
// writable. The flag has to be off before QTemporaryDir deletes the folder, which holds because
// the tests declare the fault after the folder and so destroy it first.
class Immutable : public Fault {
public:
    explicit Immutable(QString path) : m_path(std::move(path)) {}
    ~Immutable() override { lift(); }
    QString set() override {
        if (!setImmutable(m_path, true))
            return QStringLiteral("cannot set the immutable flag: ") + qt_error_string(errno);
        // Set only on success, so that lift() does not clear a flag this object did not set.
        m_on = true;
        return {};
    }
    void lift() override {
        if (m_on)
            setImmutable(m_path, false);
        m_on = false;
    }

private:
    QString m_path;
    bool m_on = false;
};

// Holds the lock from a second process, which is this same executable started with --hold-lock.
// The how text is kept as a bare pointer, so it must outlive the object; the callers pass string
// literals.
class Locked : public Fault {
public:
    Locked(QString path, const char* how) : m_path(std::move(path)), m_how(how) {}
    ~Locked() override { lift(); }
    QString set() override {
        m_holder.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--hold-lock"), m_path, QLatin1String(m_how)});
        // Waiting for the line ensures that the lock is held before the test clicks. A holder that
        // could not open the file or begin its transaction exits without printing, which ends up
        // here as a failure too.
        if (!m_holder.waitForReadyRead(10000) || !m_holder.readLine().startsWith("locked"))
            return QStringLiteral("the lock holder did not start");
        return {};
    }
    void lift() override {
        if (m_holder.state() == QProcess::NotRunning)
            return;
        // Closing the channel gives the holder its end of input, and it then closes the database,
        // which rolls back. kill() is for a holder that does not end within ten seconds; the
        // system drops the locks of a dead process.
        m_holder.closeWriteChannel();
        if (!m_holder.waitForFinished(10000))
            m_holder.kill();
        m_holder.waitForFinished();
    }

private:
    QString m_path;
    const char* m_how;
    QProcess m_holder;
};

// The disk filled, or filled but for `leftKb` kilobytes.
class DiskFull : public Fault {
public:
    explicit DiskFull(const QString& dir, int leftKb = 0)
        : m_filler(dir + QStringLiteral("/filler")), m_left(qint64(leftKb) * 1024) {}
    ~DiskFull() override { lift(); }
    QString set() override {
        QFile f(m_filler);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return QStringLiteral("cannot write the filler");
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size()) {
        }
        while (f.write("x", 1) == 1) {
        }
        if (m_left > 0 && !f.resize(std::max<qint64>(0, f.size() - m_left)))
            return QStringLiteral("cannot shorten the filler");
        return {};
    }
    void lift() override { QFile::remove(m_filler); }

private:
    QString m_filler;
    qint64 m_left = 0;
};

// The file goes from its path; a second name keeps its content for the checks.
class Gone : public Fault {
public:
    Gone(QString path, bool replace) : m_path(std::move(path)), m_replace(replace) {}
    ~Gone() override { lift(); }
    QString set() override {
        if (link(m_path.toUtf8().constData(), kept().toUtf8().constData()) != 0)
            return QStringLiteral("link: ") + qt_error_string(errno);
        m_on = true;
        if (!m_replace) {
            QFile::remove(m_path);
            return {};
        }
        // Another store, moved over the path the way a copy program replaces a file.
        const QString other = m_path + QStringLiteral(".other");
        seedStore(other, {{"다른", "딴캐릭"}}, {{"딴캐릭", "딴템", 7, "기타"}});
        m_replacement = fileBytes(other);
        rename(other.toUtf8().constData(), m_path.toUtf8().constData());
        return {};
    }
    void lift() override {
        if (m_on)
            rename(kept().toUtf8().constData(), m_path.toUtf8().constData());
        m_on = false;
    }
    QByteArray expectedAtPath() const override { return m_replacement; }

private:
    QString kept() const { return m_path + QStringLiteral(".kept"); }
    QString m_path;
    bool m_replace;
    bool m_on = false;
    QByteArray m_replacement;
};

// One user action, from the first click to the one that writes, and what it writes.
struct Action {
    // Runs twice, before the fault and again for the retry, so it has to cope with what a refused
    // first attempt left behind.
    std::function<void(Running&)> prepare; // everything up to the writing click
    std::function<void(Running&)> click;
    QList<MessageBox::Answer> questions; // answered before the write
    // Must yield nothing on the seeded store, or the check after the retry would prove nothing.
    const char* done;                    // SQL that yields a row once the action took effect
    bool readsBeforeAsking = false;      // so that a read lock fails it before the question
};

// Reads through a connection of its own, so the answer comes from the file and not from the
// window. SQL that does not compile also gives false.
bool holds(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const bool yes = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                     sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return yes;
}

void pickCharacter(Running& r, const QString& name) {
    ui::pick(r.get<QComboBox>("CmbCName"), name);
}

// The row numbers, counts and SQL below rely on the rows that faultDuringAction() seeds: 가나 with
// one 검 and five 포션, 다라 with two 포션.
Action action(const QString& name) {
    if (name == "entry")
        return {[](Running& r) {
                    pickCharacter(r, "가나");
                    ui::type(r.get<QComboBox>("CmbFGitemBun"), "무기");
                    ui::type(r.get<QComboBox>("CmbItem"), "활");
                    ui::type(r.get<QLineEdit>("txtinsertCount"), "3");
                },
                [](Running& r) { ui::click(r.get<QPushButton>("CmdInsert")); },
                {},
                "SELECT 1 FROM 아이템T WHERE 아이템 = '활' AND 수량 = 3"};
    if (name == "modification")
        return {[](Running& r) {
                    pickCharacter(r, "가나");
                    // Row 1 of 가나's holdings is the 포션 row; row 0, which the deletion uses, is 검.
                    ui::clickRow(r.get<toolkit::Grid>("FGItem"), 1);
                    ui::type(r.get<QLineEdit>("txtmodCount"), "9");
                },
                [](Running& r) { ui::click(r.get<QPushButton>("CmditemMod")); },
                {MessageBox::Yes},
                "SELECT 1 FROM 아이템T WHERE 캐릭명 = '가나' AND 아이템 = '포션' AND 수량 = 9"};
    if (name == "deletion")
        return {[](Running& r) {
                    pickCharacter(r, "가나");
                    ui::clickRow(r.get<toolkit::Grid>("FGItem"), 0);
                },
                [](Running& r) { ui::click(r.get<QPushButton>("CmditemDel")); },
                {MessageBox::Yes},
                "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM 아이템T WHERE 아이템 = '검')"};
    if (name == "transfer")
        return {[](Running& r) {
                    pickCharacter(r, "가나");
                    ui::clickRow(r.get<toolkit::Grid>("FGItem"), 1);
                    // Typed: a refresh that the fault made fail leaves the list empty.
                    ui::type(r.get<QComboBox>("CmbmoveCname"), "다라");
                    // Moving 2 of 가나's 5 leaves 3, and 다라's 2 become 4. The SQL asks for both
                    // counts, so a transfer that did only one half would not pass.
                    ui::type(r.get<QLineEdit>("txtmoveCount"), "2");
                },
                [](Running& r) { ui::click(r.get<QPushButton>("CmditemMove")); },
                {},
                "SELECT 1 FROM 아이템T a, 아이템T b WHERE a.캐릭명 = '가나' AND a.아이템 = '포션'"
                " AND a.수량 = 3 AND b.캐릭명 = '다라' AND b.아이템 = '포션' AND b.수량 = 4"};
    // 다라 is row 1 and owns 포션, so the SQL checks that both the character and its items are gone.
    if (name == "character deletion")
        return {[](Running& r) { ui::clickRow(r.get<toolkit::Grid>("FGCName"), 1); },
                [](Running& r) { ui::click(r.get<QPushButton>("CmdCnameDel")); },
                {MessageBox::Yes},
                "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM 캐릭정보T WHERE 캐릭명 = '다라')"
                " AND NOT EXISTS (SELECT 1 FROM 아이템T WHERE 캐릭명 = '다라')",
                true};
    if (name == "editor save")
        return {[](Running& r) {
                    // A failed save keeps the editor open with what was typed.
                    if (!r.window().editor()) {
                        ui::clickRow(r.get<toolkit::Grid>("FGCName"), 0);
                        ui::click(r.get<QPushButton>("CmdCnameMod"));
                        QTRY_VERIFY(r.window().editor());
                    }
                    ui::type(r.get<QLineEdit>("txtCnameLoc"), "성");
                },
                [](Running& r) { ui::click(r.get<QPushButton>("CmdCnameSave")); },
                {},
                "SELECT 1 FROM 캐릭정보T WHERE 캐릭명 = '가나' AND 위치 = '성'"};
    // The step to undo or redo is made before the fault, once: a refused one stays in place.
    const auto enterBow = [](Running& r) {
        // A refused undo leaves the 활 stored. Entering it again for the retry would record a
        // second entry, and one undo would no longer remove it.
        if (holds(r.session.db.path(), "SELECT 1 FROM 아이템T WHERE 아이템 = '활'"))
            return;
        pickCharacter(r, "가나");
        ui::type(r.get<QComboBox>("CmbFGitemBun"), "무기");
        ui::type(r.get<QLineEdit>("txtinsertCount"), "3");
        ui::type(r.get<QComboBox>("CmbItem"), "활");
        ui::click(r.get<QPushButton>("CmdInsert"));
    };
    const auto trigger = [](Running& r, const char* entry) {
        ui::find<QAction>(&r.window(), entry)->trigger();
    };
    // The lambdas capture by value because the returned Action outlives the local enterBow and
    // trigger.
    if (name == "undo")
        return {enterBow,
                [=](Running& r) { trigger(r, "mUndo"); },
                {},
                "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM 아이템T WHERE 아이템 = '활')"};
    if (name == "redo")
        return {[=](Running& r) {
                    // After a refused redo the undone step is still waiting and mRedo stays
                    // enabled. Only the first pass has to enter the 활 and undo it.
                    if (ui::find<QAction>(&r.window(), "mRedo")->isEnabled())
                        return;
                    enterBow(r);
                    trigger(r, "mUndo");
                },
                [=](Running& r) { trigger(r, "mRedo"); },
                {},
                "SELECT 1 FROM 아이템T WHERE 아이템 = '활' AND 수량 = 3"};
    if (name == "item reset")
        return {[](Running&) {},
                [](Running& r) { ui::find<QAction>(&r.window(), "mItemClear")->trigger(); },
                {MessageBox::Yes},
                "SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM 아이템T)"};
    if (name == "restore")
        return {[](Running& r) {
                    // An older backup that holds other data than the store.
                    const QString older = store::backupFolder(r.session.db.path()) +
                                          "/Vesk_ACCESS_2001-01-01_00-00-00_daily.mdb";
                    // The backup is still there on the retry, so it is seeded only once.
                    if (!QFileInfo::exists(older))
                        seedStore(older, {{"백업", "복원캐릭"}}, {{"복원캐릭", "옛검", 4, "무기"}});
                },
                [](Running& r) {
                    r.window().findChild<QAction*>("mBackupRestore")->trigger();
                    QDialog* dialog = nullptr;
                    // A dialog from an earlier attempt may still exist as a hidden child, so the
                    // visible one is used.
                    for (QDialog* d : r.window().findChildren<QDialog*>("DlgRestore"))
                        if (d->isVisible())
                            dialog = d;
                    QVERIFY(dialog);
                    auto* list = dialog->findChild<QTreeWidget*>("LstBackups");
                    // Takes the last entry as the oldest backup, the one dated 2001 that prepare
                    // made. The SQL would not find 복원캐릭 if another backup were restored, and its
                    // count of 1 shows that the two seeded characters were replaced, not added to.
                    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
                    ui::click(dialog->findChild<QPushButton*>("CmdRestore"));
                },
                {MessageBox::Yes},
                "SELECT 1 FROM 캐릭정보T WHERE 캐릭명 = '복원캐릭' AND (SELECT count(*) FROM "
                "캐릭정보T) = 1"};
    // Aborts the run, so a name added to kActions without a branch above cannot pass unnoticed.
    qFatal("no action %s", qPrintable(name));
}

const QStringList kActions = {
    "entry",       "modification", "deletion", "transfer", "character deletion",
    "editor save", "item reset",   "undo",     "redo",     "restore"};

} // namespace

class TestFaultsRunning : public QObject {
    Q_OBJECT
private slots:
    void faultDuringAction_data();
    void faultDuringAction();
    void faultDuringDailyBackup_data();
    void faultDuringDailyBackup();
    void littleSpaceAtFirstChange_data();
    void littleSpaceAtFirstChange();
    void diskFullAtClose();
};

// Crosses 7 faults with 10 actions into 70 rows, named like "disk full, undo". The two lock faults
// share one expected message, and so do the deleted and the replaced file.
void TestFaultsRunning::faultDuringAction_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("cause"); // the piece of the message that names the fault
    const QList<std::pair<const char*, const char*>> faults = {
        {"read-only file", "읽기 전용"},
        {"read-only folder", "읽기 전용"},
        {"write lock held elsewhere", "다른 프로그램이 데이터 파일을 사용하고 있습니다"},
        {"file being written elsewhere", "다른 프로그램이 데이터 파일을 사용하고 있습니다"},
        {"disk full", "디스크 공간이 부족합니다"},
        {"file deleted", "데이터 파일이 삭제되었거나 다른 파일로 바뀌었습니다"},
        {"file replaced", "데이터 파일이 삭제되었거나 다른 파일로 바뀌었습니다"},
    };
    for (const auto& [fault, cause] : faults)
        for (const QString& a : kActions)
            QTest::addRow("%s, %s", fault, qPrintable(a)) << fault << a << cause;
}

void TestFaultsRunning::faultDuringAction() {
    QFETCH(QString, fault);
    QFETCH(QString, action);
    QFETCH(QString, cause);
    if (fault == "disk full" && smallFs.isEmpty())
        QSKIP(qPrintable("no small filesystem here: " + smallFsReason));
    // Only the disk full row goes on the small filesystem; an empty template makes QTemporaryDir
    // use its default place.
    QTemporaryDir tmp(fault == "disk full" ? smallFs + "/XXXXXX" : QString());
    const QString path = tmp.filePath("Vesk_ACCESS.mdb");
    seedStore(
        path, {{"계정", "가나"}, {"계정2", "다라"}},
        {{"가나", "검", 1, "무기"}, {"가나", "포션", 5, "소모"}, {"다라", "포션", 2, "소모"}});

    auto run = std::make_unique<Running>(path);
    QVERIFY(run->started);
    // The colons are needed because the fetched column hides the function of the same name.
    const Action a = ::action(action);
    a.prepare(*run);
    // A failed check inside a lambda only leaves that lambda, so the failure has to be picked up
    // here.
    QVERIFY(!QTest::currentTestFailed());
    // Taken after prepare, since preparing an undo or redo already changes the store.
    const QStringList before = snapshot(path);

    std::unique_ptr<Fault> f;
    if (fault == "read-only file")
        f = std::make_unique<Immutable>(path);
    else if (fault == "read-only folder")
        f = std::make_unique<Immutable>(tmp.path());
    else if (fault == "write lock held elsewhere")
        f = std::make_unique<Locked>(path, "IMMEDIATE");
    else if (fault == "file being written elsewhere")
        f = std::make_unique<Locked>(path, "EXCLUSIVE");
    else if (fault == "disk full")
        f = std::make_unique<DiskFull>(tmp.path());
    else
        f = std::make_unique<Gone>(path, fault == "file replaced");
    if (const QString why = f->set(); !why.isEmpty())
        QSKIP(qPrintable(why));

    // Drops what start and preparation showed, so the checks below see only the boxes of this
    // click.
    run->boxes.clear();
    // When even reading is locked out, an action that reads first fails before it asks. An answer
    // queued for that question would stay unused and fail allAnswered().
    if (!(fault == "file being written elsewhere" && a.readsBeforeAsking))
        for (MessageBox::Answer q : a.questions)
            run->boxes.then(q);
    // The backup before a reset only reads the store and writes its own folder, so only these
    // faults stop it; the user is told and goes on without it, and the reset meets the fault.
    const bool backupFails =
        action == "item reset" &&
        QStringList{"file being written elsewhere", "disk full", "file deleted", "file replaced"}
            .contains(fault);
    // The reset then shows three boxes: its own question (Yes), the failed backup (Yes, go on
    // without it) and the error of the reset itself (Ok).
    if (backupFails)
        run->boxes.then(MessageBox::Yes);
    run->boxes.then(MessageBox::Ok);
    // One wait of 2 s stays well below the limit of 4000 ms, while two waits reach it and fail.
    QElapsedTimer clock;
    clock.start();
    a.click(*run);
    // The busy timeout (2 s) is waited out once per action, not once per statement.
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed()) + " ms"));

    // Together the two checks pin the boxes down exactly: none that was not planned, and none of
    // the planned ones missing.
    QVERIFY2(run->boxes.unexpected().isEmpty(), qPrintable(run->boxes.unexpected().join(" / ")));
    QVERIFY2(run->boxes.allAnswered(), qPrintable(run->boxes.texts().join(" / ")));
    const QString message = run->boxes.shown().back().text;
    QVERIFY2(message.contains(cause), qPrintable(message));
    if (backupFails) {
        // The error of the reset comes last, so the backup question is the one before it. Its
        // default must be No, so that a bare Enter does not wipe the items without a backup.
        const MessageBox::Shown& asked = run->boxes.shown().end()[-2];
        QVERIFY2(asked.text.contains(cause), qPrintable(asked.text));
        QCOMPARE(asked.defaultAnswer, MessageBox::No);
    }
    QVERIFY(run->window().isVisible());
    // Only the replaced file has expected bytes; this checks that the program left the other store
    // alone.
    if (!f->expectedAtPath().isEmpty())
        QCOMPARE(fileBytes(path), f->expectedAtPath());

    f->lift();
    // Compared only after the lift, because until then the path may be locked, empty or hold
    // another store.
    QCOMPARE(snapshot(path), before);

    // Usable again: the same action, once more, goes through.
    run->boxes.clear();
    a.prepare(*run);
    // Only the action's own questions are answered this time, so any error or backup warning
    // counts as unexpected.
    for (MessageBox::Answer q : a.questions)
        run->boxes.then(q);
    a.click(*run);
    QVERIFY2(run->boxes.unexpected().isEmpty(), qPrintable(run->boxes.unexpected().join(" / ")));
    QVERIFY2(holds(path, a.done), qPrintable(snapshot(path).join("\n")));
}

void TestFaultsRunning::faultDuringDailyBackup_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause");
    // clang-format off
    QTest::newRow("read-only folder") << "read-only folder" << "읽기 전용";
    QTest::newRow("read-only backup folder") << "read-only backup folder" << "읽기 전용";
    QTest::newRow("disk full") << "disk full" << "디스크 공간이 부족합니다";
    // clang-format on
}

// The day's first start cannot take its backup: the user is told once, the program runs on
// the data as it was, and nothing is left of the copy.
void TestFaultsRunning::faultDuringDailyBackup() {
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    if (fault == "disk full" && smallFs.isEmpty())
        QSKIP(qPrintable("no small filesystem here: " + smallFsReason));
    QTemporaryDir tmp(fault == "disk full" ? smallFs + "/XXXXXX" : QString());
    const QString path = tmp.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    // Taken before the program starts, as the start itself is what is under test here.
    const QStringList before = snapshot(path);
    const QString folder = store::backupFolder(path);

    std::unique_ptr<Fault> f;
    if (fault == "read-only folder") {
        f = std::make_unique<Immutable>(tmp.path());
    } else if (fault == "read-only backup folder") {
        // The folder has to exist before it can be flagged. In the read-only folder row it does
        // not exist yet, and the program cannot create it.
        QVERIFY(QDir().mkpath(folder));
        f = std::make_unique<Immutable>(folder);
    } else {
        f = std::make_unique<DiskFull>(tmp.path());
    }
    if (const QString why = f->set(); !why.isEmpty())
        QSKIP(qPrintable(why));

    // Built after the fault is set, unlike in faultDuringAction(), because the daily backup is
    // attempted during the start.
    Running run(path);
    QVERIFY(run.started);
    QVERIFY(run.window().isVisible());
    QCOMPARE(run.boxes.shown().size(), size_t(1));
    const QString message = run.boxes.shown().front().text;
    QVERIFY2(message.contains("오늘의 자동 백업을 만들지 못했습니다") && message.contains(cause),
             qPrintable(message));
    QVERIFY(store::listBackups(path).empty());

    f->lift();
    // Looks at the plain files as well as at listBackups(), so that a partial copy under a name
    // the list does not recognise is found too. A folder that was never made also gives an empty
    // list.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
    QCOMPARE(snapshot(path), before);
    // Changes no longer wait for the copy.
    QVERIFY(run.session.inventory.insertItem("가나", "활", 2, "무기").ok());
}

void TestFaultsRunning::littleSpaceAtFirstChange_data() {
    QTest::addColumn<int>("leftKb");
    // clang-format off
    QTest::newRow("8 KB left") << 8;
    QTest::newRow("16 KB left") << 16;
    QTest::newRow("28 KB left") << 28;
    // clang-format on
}

// The first change of a session with a few kilobytes free: it goes through, or fails with the
// disk-full message; other readers read on, and nothing is left half written.
void TestFaultsRunning::littleSpaceAtFirstChange() {
    QFETCH(int, leftKb);
    if (smallFs.isEmpty())
        QSKIP(qPrintable("no small filesystem here: " + smallFsReason));
    QTemporaryDir tmp(smallFs + "/XXXXXX");
    const QString path = tmp.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {{"가나", "검", 1, "무기"}});
    Running run(path);
    QVERIFY(run.started);
    const Action a = ::action("entry");
    a.prepare(run);
    const QStringList before = snapshot(path);
    DiskFull full(tmp.path(), leftKb);
    if (const QString why = full.set(); !why.isEmpty())
        QSKIP(qPrintable(why));
    run.boxes.clear();
    a.click(run);
    const bool entered = holds(path, a.done);
    if (!entered) {
        QCOMPARE(run.boxes.shown().size(), size_t(1));
        const QString message = run.boxes.shown().front().text;
        QVERIFY2(message.contains("디스크 공간이 부족합니다"), qPrintable(message));
        QCOMPARE(snapshot(path), before);
    } else {
        QVERIFY2(run.boxes.shown().empty(), qPrintable(run.boxes.texts().join(" / ")));
    }
    // Another program reads the store meanwhile.
    QVERIFY(holds(path, "SELECT 1 FROM 아이템T WHERE 아이템 = '검'"));
    full.lift();
    if (!entered) {
        run.boxes.clear();
        a.prepare(run);
        a.click(run);
        QVERIFY2(run.boxes.shown().empty(), qPrintable(run.boxes.texts().join(" / ")));
        QVERIFY(holds(path, a.done));
    }
}

// The disk fills while the program is open and it is then closed: the file alone, as a copy
// takes it, is the whole store with every change.
void TestFaultsRunning::diskFullAtClose() {
    if (smallFs.isEmpty())
        QSKIP(qPrintable("no small filesystem here: " + smallFsReason));
    QTemporaryDir tmp(smallFs + "/XXXXXX");
    const QString path = tmp.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "가나"}}, {});
    {
        store::Database db;
        QVERIFY(store::openStore(db, path).ok());
        store::Inventory inv(db);
        for (int i = 0; i < 12; ++i)
            QVERIFY(inv.insertItem("가나", QString(800, QChar(u'가' + i)), i, "기타").ok());
        DiskFull full(tmp.path());
        if (const QString why = full.set(); !why.isEmpty())
            QSKIP(qPrintable(why));
        db.close();
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath("copy.mdb");
        QVERIFY(QFile::copy(path, copy));
        QVERIFY(holds(copy, "SELECT 1 FROM pragma_integrity_check WHERE integrity_check = 'ok'"));
        QVERIFY(holds(copy, "SELECT 1 WHERE (SELECT count(*) FROM 아이템T) = 12"));
    }
}

int main(int argc, char** argv) {
    // Handled before anything else, since the holder needs neither a mount nor a QApplication. It
    // inherits the mount namespace of the test and so sees the same paths.
    if (argc == 4 && qstrcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2], argv[3]);
    // Comes before QApplication because unshare() affects only the calling thread; threads and
    // processes started later inherit the new namespace.
    mountSmallFs();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesk_Item"));
    TestFaultsRunning t;
    const int rc = QTest::qExec(&t, argc, argv);
    unmountSmallFs();
    return rc;
}

#include "test_faults_running.moc"
