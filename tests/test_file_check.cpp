#include "test_faults_support.h"

#include "editor/frm_cname.h"
#include "state/failure_text.h"
#include "store/backup.h"
#include "store/integrity_check.h"
#include "store/schema.h"
#include "store/schema_upgrade.h"
#include "support/ui.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// The store is read whole after the window shows: a file damaged where only that reading sees
// it is refused then, as start-up refused it, and nothing is ever written to it.

using toolkit::MessageBox;

namespace {

// What start-up said of the file when it read it whole before showing the window.
QString refusalOf(const QString& path) {
    store::Database db;
    const store::Status s = store::openStore(db, path);
    if (s.cause() != store::Status::Cause::Damaged)
        qFatal("the file is not refused as damaged");
    return state::storeFileText(QStringLiteral("데이터 파일을 사용할 수 없습니다."), path, s) +
           state::endingNote();
}

// A store in a folder of its own, damaged where only a whole reading sees it: what start-up
// says of it, and its bytes, which nothing may change.
struct Damaged {
    Damaged() {
        seedDeepIndexStore(path);
        made = damageDeepIndex(path);
        if (made) {
            refusal = refusalOf(path);
            bytes = fileBytes(path);
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    bool made = false;
    QString refusal;
    QByteArray bytes;
};

// The program as app::start leaves it, but with the check held by `beforeRead`.
struct Held {
    Held(const QString& path, std::function<void()> beforeRead) {
        // Whenever the check's verdict comes, its box is answered and kept.
        boxes.otherwise(MessageBox::No);
        if (!store::openStoreForStart(db, path))
            qFatal("the store does not open");
        window = std::make_unique<FrmMain>(inventory, state);
        if (!window->load())
            qFatal("the window does not load");
        window->showCentred();
        window->startFileCheck(std::move(beforeRead));
        window->startDailyBackup();
    }
    ~Held() {
        window.reset();
        db.close();
    }
    template <class T> T* get(const char* name) const { return ui::find<T>(window.get(), name); }

    MessageBox::Script boxes;
    store::Database db;
    store::Inventory inventory{db};
    Module1 state;
    std::unique_ptr<FrmMain> window;
};

} // namespace

class TestFileCheck : public QObject {
    Q_OBJECT
private slots:
    void damagedFileRefusedAfterWindowShows();
    void changeWaitsThenIsRefused_data();
    void changeWaitsThenIsRefused();
    void soundFileTakesChanges();
    void olderStoreUpgradedOnlyWhenWhole_data();
    void olderStoreUpgradedOnlyWhenWhole();
    void closingWhileChecking();
    void stoppedCheckRefusesWrites();
};

void TestFileCheck::damagedFileRefusedAfterWindowShows() {
    const Damaged d;
    QVERIFY(d.made);
    Held h(d.path, {});
    QVERIFY(h.window->isVisible());
    QSignalSpy ended(h.window.get(), &FrmMain::storeUnusable);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(h.boxes.texts(), QStringList{d.refusal});
    // No day's backup of a damaged file either.
    QVERIFY(store::listBackups(d.path).empty());
    QCOMPARE(fileBytes(d.path), d.bytes);
}

void TestFileCheck::changeWaitsThenIsRefused_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("boxes"); // its question or its own message, then the file's
    // clang-format off
    QTest::newRow("entry") << "entry" << 1;
    QTest::newRow("deletion") << "deletion" << 2;
    QTest::newRow("item reset") << "item reset" << 2;
    QTest::newRow("editor save") << "editor save" << 2;
    // clang-format on
}

void TestFileCheck::changeWaitsThenIsRefused() {
    QFETCH(QString, change);
    QFETCH(int, boxes);
    const Damaged d;
    QVERIFY(d.made);

    // The check starts reading only once the change waits for it.
    std::atomic<bool> sawWait{false};
    store::Database* db = nullptr;
    std::atomic<bool> ready{false};
    Held h(d.path, [&] {
        while (!ready)
            std::this_thread::yield();
        for (int i = 0; i < 30000 && !db->writesWaiting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawWait = db->writesWaiting();
    });
    db = &h.db;
    ready = true;
    QSignalSpy ended(h.window.get(), &FrmMain::storeUnusable);

    ui::pick(h.get<QComboBox>("CmbCName"), "가나");
    if (change == "entry") {
        ui::type(h.get<QComboBox>("CmbFGitemBun"), "무기");
        ui::type(h.get<QComboBox>("CmbItem"), "활");
        ui::type(h.get<QLineEdit>("txtinsertCount"), "3");
        ui::click(h.get<QPushButton>("CmdInsert"));
    } else if (change == "deletion") {
        ui::clickRow(h.get<toolkit::Grid>("FGItem"), 0);
        h.boxes.then(MessageBox::Yes);
        ui::click(h.get<QPushButton>("CmditemDel"));
    } else if (change == "item reset") {
        h.boxes.then(MessageBox::Yes);
        ui::find<QAction>(h.window.get(), "mItemClear")->trigger();
    } else if (change == "editor save") {
        ui::clickRow(h.get<toolkit::Grid>("FGCName"), 1);
        ui::click(h.get<QPushButton>("CmdCnameMod"));
        QTRY_VERIFY(h.window->editor());
        auto* location = h.window->editor()->findChild<QLineEdit*>("txtCnameLoc");
        QVERIFY(location);
        ui::type(location, "성");
        ui::click(h.window->editor()->findChild<QPushButton*>("CmdCnameSave"));
    }

    QVERIFY(sawWait);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(h.boxes.texts().size(), boxes);
    QCOMPARE(h.boxes.texts().last(), d.refusal);
    QVERIFY(store::listBackups(d.path).empty());
    QCOMPARE(fileBytes(d.path), d.bytes);
}

void TestFileCheck::soundFileTakesChanges() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedDeepIndexStore(path);
    Running r(path);
    QVERIFY(r.started);
    QSignalSpy ended(&r.window(), &FrmMain::storeUnusable);
    ui::pick(r.get<QComboBox>("CmbCName"), "가나");
    ui::type(r.get<QComboBox>("CmbFGitemBun"), "무기");
    ui::type(r.get<QComboBox>("CmbItem"), "활");
    ui::type(r.get<QLineEdit>("txtinsertCount"), "3");
    ui::click(r.get<QPushButton>("CmdInsert"));
    QVERIFY(snapshot(path).join('\n').contains("'가나'|'활'|3|'무기'"));
    QCOMPARE(store::listBackups(path).size(), size_t(1));
    QTest::qWait(0);
    QVERIFY(r.boxes.shown().empty());
    QCOMPARE(ended.size(), 0);
}

void TestFileCheck::olderStoreUpgradedOnlyWhenWhole_data() {
    QTest::addColumn<bool>("damaged");
    // clang-format off
    QTest::newRow("sound") << false;
    QTest::newRow("damaged") << true;
    // clang-format on
}

// A store of an older program gets its counts at its first start: the one write of a start,
// made only after the file was read whole.
void TestFileCheck::olderStoreUpgradedOnlyWhenWhole() {
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedDeepIndexStore(path);
    {
        store::Database db;
        QVERIFY(db.open(path, store::Database::OpenMode::ExistingOnly));
        for (const char* sql : {"DROP TRIGGER 아이템수T_입력", "DROP TRIGGER 아이템수T_삭제",
                                "DROP TRIGGER 아이템수T_수정", "DROP TABLE 아이템수T"})
            QVERIFY(db.exec(sql));
        QVERIFY(!store::keepsCounts(db).value);
    }
    if (damaged)
        QVERIFY(damageDeepIndex(path));
    const QString expected = damaged ? refusalOf(path) : QString();
    const QByteArray bytes = fileBytes(path);

    MessageBox::Script boxes;
    boxes.otherwise(MessageBox::No);
    app::Session session;
    const int rc = app::start(session, path);
    if (damaged) {
        QCOMPARE(rc, int(app::StoreUnusable));
        QCOMPARE(boxes.texts(), QStringList{expected});
        QCOMPARE(fileBytes(path), bytes);
        return;
    }
    QCOMPARE(rc, int(app::Started));
    QVERIFY(store::keepsCounts(session.db).value);
    session.window.reset();
    session.db.close();
    QVERIFY(boxes.texts().isEmpty());
}

// Closing the window stops a check that still reads, and waits neither for it nor for the
// day's backup behind it.
void TestFileCheck::closingWhileChecking() {
    const Damaged d;
    QVERIFY(d.made);
    std::atomic<bool> reading{false};
    {
        Held h(d.path, [&] { reading = true; });
        while (!reading)
            std::this_thread::yield();
        h.window->close();
    }
    QTest::qWait(0);
    QCOMPARE(fileBytes(d.path), d.bytes);
    QVERIFY(store::listBackups(d.path).empty());
}

// A check stopped before it read the file vouches for nothing: writes stay refused.
void TestFileCheck::stoppedCheckRefusesWrites() {
    TempStore t;
    t.addItem("가나", "검", 1, "무기");
    std::promise<void> go;
    std::shared_future<void> gone = go.get_future().share();
    store::IntegrityCheck check(t.db(), [gone] { gone.wait(); });
    check.cancel();
    go.set_value();
    QCOMPARE(int(check.result().cause()), int(store::Status::Cause::Cancelled));
    const QStringList before = snapshot(t.path());
    const auto r = t.inventory().insertItem("가나", "활", 3, "무기");
    QCOMPARE(int(r.status.cause()), int(store::Status::Cause::Cancelled));
    QCOMPARE(snapshot(t.path()), before);
}

QTEST_MAIN(TestFileCheck)
#include "test_file_check.moc"
