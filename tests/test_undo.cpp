/*
 * Drives the main window as a user would, by typing, clicks, keys and menu actions, and then
 * checks what reached the store file, the status bar, the grids and the message boxes. Qt Test
 * runs init() and cleanup() around each test, so a test begins with a new fixture of two
 * characters holding one item each. The window is opened by the test itself, through start(), so
 * that rows can be added first. Undo is mostly judged by comparing a snapshot of the store from
 * before a change with one taken afterwards.
 */
#include "editor/frm_cname.h"
#include "main/history_window.h"
#include "store/history.h"
#include "store/schema.h"
#include "support/ui.h"
#include "test_faults_support.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sqlite3.h>

// Undo and redo through the windows: the 편집 menu and its keys, the text boxes' own typing
// undo, the status bar, the refreshes, the history window, and the start with a history that
// cannot be used.

using toolkit::MessageBox;

namespace {

QAction* action(const MainFixture& f, const char* name) {
    return ui::find<QAction>(f.window.get(), name);
}

QString status(const MainFixture& f) {
    return f.window->statusBar()->currentMessage();
}

// Changes the file through a connection of its own, as another program would. Without
// SQLITE_OPEN_CREATE a wrong path makes no new file, and the comparison fails. A failed QCOMPARE
// marks the test as failed but returns only from this helper, so the caller goes on.
void outside(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

// Private slots are what Qt Test runs, so enter() stands outside them. A test with data rows gets
// init() and cleanup() around each row, which keeps one row's steps out of the next.
class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void editMenu();
    void undoAfterEnterInItemBox();
    void typingIsUndoneFirst();
    void keysInTheEditor();
    void resetIsOneStep();
    void refusedAfterAnOutsideChange();
    void anotherProgramsNewerStep();
    void historyWindow();
    // The _data ending ties this slot to holdingsAfterUndoAsRead(), which runs once for each row
    // added here.
    void holdingsAfterUndoAsRead_data();
    void holdingsAfterUndoAsRead();
    void startWithANewerHistory();

private:
    void enter(const QString& item, const QString& count);
    std::unique_ptr<MainFixture> f;
};

// The rows are put in before start(), and editMenu() finds undo disabled after it, so seeding does
// not count as a step. Later tests rely on these quantities: 홍길동 has 검 1 and 김철수 has 붉은 물약 2.
void TestUndo::init() {
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("계정", "홍길동", "마을", "넷마블", "");
    f->store.addCharacter("계정2", "김철수", "던전", "다음", "");
    f->store.addItem("홍길동", "검", 1, "무기");
    f->store.addItem("김철수", "붉은 물약", 2, "소모");
}

// A message box that the test did not expect fails it here, even when its own checks passed.
void TestUndo::cleanup() {
    if (f)
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

// An entry as a user makes it: the category and quantity, then the item and Enter.
void TestUndo::enter(const QString& item, const QString& count) {
    ui::type(f->combo("CmbFGitemBun"), "소모");
    ui::type(f->edit("txtinsertCount"), count);
    ui::type(f->combo("CmbItem"), item);
    // The key goes to the line edit inside the combo box, and the focus remains in CmbItem
    // afterwards, which undoAfterEnterInItemBox() depends on.
    QTest::keyClick(f->combo("CmbItem")->lineEdit(), Qt::Key_Return);
}

void TestUndo::editMenu() {
    f->start();
    const QList<QAction*> top = f->window->menuBar()->actions();
    QCOMPARE(top[0]->text(), QString("&File")); // shown as "File", F underlined for Alt+F
    QCOMPARE(top[1]->text(), QString("편집"));  // Alt+E opens it, the caption stays as it is
    QAction* undo = action(*f, "mUndo");
    QAction* redo = action(*f, "mRedo");
    QCOMPARE(undo->text(), QString("실행 취소"));
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QCOMPARE(undo->shortcut(), QKeySequence("Ctrl+Z"));
    QCOMPARE(redo->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
    QCOMPARE(action(*f, "mHistory")->text(), QString("변경 기록…"));

    // One entry must announce itself once, since the windows would otherwise refresh more than
    // needed or not at all.
    QSignalSpy changed(f->window.get(), &FrmMain::storeChanged);
    ui::pick(f->combo("CmbCName"), "홍길동");
    enter("붉은 물약", "5");
    QCOMPARE(changed.count(), 1);
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QString("실행 취소: 붉은 물약 입력"));
    QVERIFY2(status(*f).contains("홍길동 붉은 물약 5 입력") && status(*f).contains("Ctrl+Z"),
             qPrintable(status(*f)));

    // A modification to the values the row has is stored, but is no step.
    ui::clickRow(f->grid("FGItem"), 0);
    // The answer is queued before the click, because the box comes up while the click is being
    // handled.
    f->boxes.then(MessageBox::Yes);
    ui::click(f->get<QPushButton>("CmditemMod"));
    QCOMPARE(undo->text(), QString("실행 취소: 붉은 물약 입력"));
    // The first pass showed that the undo caption stays. With the line emptied, the second pass
    // shows that such a modification writes no message either.
    f->window->statusBar()->clearMessage();
    ui::clickRow(f->grid("FGItem"), 0);
    f->boxes.then(MessageBox::Yes);
    ui::click(f->get<QPushButton>("CmditemMod"));
    QCOMPARE(status(*f), QString());
    // The count starts again from zero, so the undo below brings it to 1 and the redo to 2.
    changed.clear();

    undo->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(status(*f), QString("되돌림: 홍길동 붉은 물약 5 입력  (다시 실행: Ctrl+Y)"));
    QCOMPARE(redo->text(), QString("다시 실행: 붉은 물약 입력"));
    // The entry was the only step: neither the seeded rows nor the two unchanged modifications
    // left anything to undo.
    QVERIFY(!undo->isEnabled());
    redo->trigger();
    QCOMPARE(changed.count(), 2);
    QVERIFY(status(*f).startsWith("다시 실행함: 홍길동 붉은 물약 5 입력"));
}

void TestUndo::undoAfterEnterInItemBox() {
    f->start();
    ui::pick(f->combo("CmbCName"), "홍길동");
    const QStringList before = snapshot(f->store.path());
    enter("붉은 물약", "5");
    const QStringList after = snapshot(f->store.path());
    QCOMPARE(ui::rows(f->grid("FGItem")).size(), 2);
    QCOMPARE(ui::focused(), f->combo("CmbItem"));

    // The box still shows what was typed, yet the key now undoes the entry.
    QTest::keyClick(f->combo("CmbItem")->lineEdit(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(snapshot(f->store.path()), before);
    QCOMPARE(ui::rows(f->grid("FGItem")).size(), 1);
    QCOMPARE(f->combo("CmbItem")->currentText(), QString("붉은 물약"));
    QVERIFY(status(*f).startsWith("되돌림: 홍길동 붉은 물약 5 입력"));

    QTest::keyClick(f->combo("CmbItem")->lineEdit(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(snapshot(f->store.path()), after); // the same ID again
    QCOMPARE(ui::rows(f->grid("FGItem")).size(), 2);
    // Undoes once more so that Ctrl+Shift+Z, the second key for redo, has a step to bring back.
    QTest::keyClick(f->combo("CmbItem")->lineEdit(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f->combo("CmbItem")->lineEdit(), Qt::Key_Z,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(snapshot(f->store.path()), after);
}

// The counterpart of undoAfterEnterInItemBox(): here the box holds typing not yet used, so the
// keys act on its text and the store keeps the entry, although that could be undone too.
void TestUndo::typingIsUndoneFirst() {
    f->start();
    ui::pick(f->combo("CmbCName"), "홍길동");
    enter("붉은 물약", "5");
    const QStringList after = snapshot(f->store.path());
    QLineEdit* box = f->edit("txtmodItem");
    box->setFocus();
    // Puts the cursor at the end with nothing selected. The x is then added as the last character,
    // and the text without it is typed.chopped(1); over a selection it would replace text instead.
    box->end(false);
    ui::typeKeys(box, "x");
    const QString typed = box->text();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), typed.chopped(1));
    QCOMPARE(snapshot(f->store.path()), after);
    QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(box->text(), typed);
    QCOMPARE(snapshot(f->store.path()), after);
}

// Undo and redo keys pressed in the character editor must reach the store's steps and refresh the
// main window's grid while the editor stays open.
void TestUndo::keysInTheEditor() {
    f->start();
    ui::click(f->get<QPushButton>("CmdCnameInsert"));
    QTRY_VERIFY(f->window->editor());
    FrmCname* e = f->window->editor();
    ui::type(ui::find<QLineEdit>(e, "txtCnameName"), "박영수");
    ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
    QTRY_VERIFY(!f->window->editor());
    QTRY_VERIFY(action(*f, "mUndo")->isEnabled());
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '박영수'"), 1);

    ui::click(f->get<QPushButton>("CmdCnameInsert"));
    QTRY_VERIFY(f->window->editor());
    // The first editor has closed, so its pointer must not be used again.
    e = f->window->editor();
    QLineEdit* account = ui::find<QLineEdit>(e, "txtCnameCName");
    // The editor gives this box the focus by itself. Nothing has been typed in it, so the key has
    // no typing to take back and undoes the saved character.
    QTRY_VERIFY(account->hasFocus());
    QTest::keyClick(account, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '박영수'"), 0);
    QVERIFY(ui::rows(f->grid("FGCName")).join(' ').indexOf("박영수") < 0);
    QTest::keyClick(account, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '박영수'"), 1);
    QVERIFY(ui::rows(f->grid("FGCName")).join(' ').indexOf("박영수") >= 0);
}

// A reset removes two rows but is a single step, so one undo must restore the whole snapshot.
void TestUndo::resetIsOneStep() {
    f->start();
    const QStringList before = snapshot(f->store.path());
    f->boxes.then(MessageBox::Yes);
    action(*f, "mItemClear")->trigger();
    QCOMPARE(f->boxes.texts(),
             QStringList{"아이템DB를 초기화 하시겠습니까? (초기화 후 복구는 불가능)"});
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 0);
    QVERIFY2(status(*f).contains("아이템초기화: 2개"), qPrintable(status(*f)));
    QCOMPARE(action(*f, "mUndo")->text(), QString("실행 취소: 아이템초기화"));
    action(*f, "mUndo")->trigger();
    QCOMPARE(snapshot(f->store.path()), before);
    QVERIFY(ui::entries(f->combo("CmbItem")).contains("검"));

    f->boxes.clear();
    f->boxes.then(MessageBox::Yes);
    action(*f, "mCnameClear")->trigger();
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 0);
    QVERIFY2(status(*f).contains("계정초기화: 2개"), qPrintable(status(*f)));
    action(*f, "mUndo")->trigger();
    // This is the snapshot from before the first reset, so both resets and both undos must end at
    // the starting store.
    QCOMPARE(snapshot(f->store.path()), before);
    QCOMPARE(f->grid("FGCName")->rows(), 2);
}

void TestUndo::refusedAfterAnOutsideChange() {
    f->start();
    ui::pick(f->combo("CmbCName"), "홍길동");
    enter("붉은 물약", "5");
    // The character is named as well because 김철수 also holds 붉은 물약. The entered row goes from 5 to
    // 6 and is no longer as the step left it.
    outside(f->store.path(), "UPDATE 아이템T SET 수량 = 6 WHERE 아이템 = '붉은 물약' "
                             "AND 캐릭명 = '홍길동'");
    // Taken after the outside change, so the refused undo must leave the 6 in place.
    const QStringList before = snapshot(f->store.path());
    f->boxes.then(MessageBox::Ok);
    action(*f, "mUndo")->trigger();
    QCOMPARE(snapshot(f->store.path()), before);
    QVERIFY2(f->boxes.texts().value(0).startsWith("실행 취소할 수 없습니다.") &&
                 f->boxes.texts().value(0).contains("다른 곳"),
             qPrintable(f->boxes.texts().join('\n')));
    // A refusal does not use up the step.
    QVERIFY(action(*f, "mUndo")->isEnabled());
}

// Programs A (this window) and B on one store: A enters 붉은 물약, B enters 활. A's 실행 취소
// names B's newer step and changes nothing; once B has taken it back, A's undo takes its own.
void TestUndo::anotherProgramsNewerStep() {
    f->start();
    store::Database bDb;
    QVERIFY(store::openStore(bDb, f->store.path()).ok());
    store::Inventory bInventory(bDb);
    store::History b(bDb);
    // B's history is open before B enters 활, so that entry is recorded as B's step and can be
    // named in the message.
    QCOMPARE(b.open(), store::History::Availability::On);
    ui::pick(f->combo("CmbCName"), "홍길동");
    enter("붉은 물약", "5");
    QVERIFY(bInventory.insertItem("김철수", "활", 1, "무기").ok());
    const QStringList before = snapshot(f->store.path());
    f->boxes.then(MessageBox::Ok);
    action(*f, "mUndo")->trigger();
    QCOMPARE(snapshot(f->store.path()), before);
    QCOMPARE(f->boxes.texts(),
             QStringList{"실행 취소할 수 없습니다. 이 변경(김철수 활 1 입력)은 이 데이터 파일을 "
                         "함께 열고 있는 다른 프로그램에서 한 것입니다. 그 프로그램에서 실행 "
                         "취소하거나 그 프로그램을 닫은 뒤 다시 하세요.\n\n저장된 데이터는 "
                         "바뀌지 않았습니다."});
    QVERIFY(b.undo().value);
    action(*f, "mUndo")->trigger();
    // With both entries taken back, neither 활 nor the quantity 5 is left, only the two seeded
    // rows.
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 아이템 = '활' OR 수량 = 5"), 0);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 2);
}

void TestUndo::historyWindow() {
    f->start();
    ui::pick(f->combo("CmbCName"), "김철수");
    ui::clickRow(f->grid("FGItem"), 0);
    ui::type(f->combo("CmbmoveCname"), "홍길동");
    ui::type(f->edit("txtmoveCount"), "1");
    ui::click(f->get<QPushButton>("CmditemMove"));
    ui::pick(f->combo("CmbCName"), "홍길동");
    enter("활", "3");
    action(*f, "mUndo")->trigger();

    action(*f, "mHistory")->trigger();
    HistoryWindow* w = f->window->historyWindow();
    QVERIFY(w);
    auto* list = ui::find<QTreeWidget>(w, "HistoryList");
    // The newest step comes first, and an undone step stays listed, marked 취소됨, for as long as it
    // can be redone.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(1), QString("홍길동 활 3 입력"));
    QCOMPARE(list->topLevelItem(0)->text(2), QString("취소됨"));
    QCOMPARE(list->topLevelItem(1)->text(1), QString("김철수 → 홍길동: 붉은 물약 1 이동"));
    QCOMPARE(list->topLevelItem(1)->text(2), QString());
    QVERIFY(QDateTime::fromString(list->topLevelItem(1)->text(0), "yyyy-MM-dd HH:mm:ss").isValid());

    // It follows changes: a new one drops the undone step.
    enter("창", "1");
    // Still two rows: 창 takes the place of the undone 활, and the move stays below it.
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(1), QString("홍길동 창 1 입력"));
    QCOMPARE(list->topLevelItem(0)->text(2), QString());

    auto* here = ui::find<QPushButton>(w, "CmdUndoHere");
    // Choosing the older row undoes it and the newer one above it, so 창 and the move go in one
    // click, reported as 2 steps. 홍길동 is left with 검 alone and 김철수 has 2 again.
    list->setCurrentItem(list->topLevelItem(1));
    QVERIFY(here->isEnabled());
    ui::click(here);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 캐릭명 = '홍길동'"), 1);
    QCOMPARE(f->store.scalar("SELECT 수량 FROM 아이템T WHERE 캐릭명 = '김철수'"), QString("2"));
    QCOMPARE(list->topLevelItem(0)->text(2), QString("취소됨"));
    QCOMPARE(list->topLevelItem(1)->text(2), QString("취소됨"));
    QVERIFY(status(*f).startsWith("되돌림: 2개 단계"));
    QCOMPARE(f->grid("FGItem")->rows(), 1);
}

// A history in a newer format must cost only undo: the start warns once, and entries are still
// stored.
void TestUndo::startWithANewerHistory() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedStore(path, {{"계정", "홍길동"}}, {{"홍길동", "검", 1, "무기"}});
    outside(path, "CREATE TABLE vesk_history_format (version INTEGER NOT NULL);"
                  "INSERT INTO vesk_history_format VALUES (7)");
    {
        // The scope closes the program before the file is read at the end. enter() cannot serve
        // here, as it works on the fixture's window.
        Running run(path);
        QVERIFY(run.started);
        QCOMPARE(run.boxes.shown().size(), size_t(1));
        QVERIFY(run.boxes.texts()[0].contains("새 버전"));
        QVERIFY(run.boxes.texts()[0].contains("데이터는 그대로 쓸 수 있고"));
        run.boxes.clear();
        ui::pick(run.get<QComboBox>("CmbCName"), "홍길동");
        ui::type(run.get<QComboBox>("CmbFGitemBun"), "무기");
        ui::type(run.get<QLineEdit>("txtinsertCount"), "2");
        ui::type(run.get<QComboBox>("CmbItem"), "활");
        ui::click(run.get<QPushButton>("CmdInsert"));
        QVERIFY(run.boxes.shown().empty());
        // The entry went through without a box but made no step.
        QVERIFY(!ui::find<QAction>(&run.window(), "mUndo")->isEnabled());
    }
    QVERIFY(snapshot(path).join(' ').contains("'활'"));
}

void TestUndo::holdingsAfterUndoAsRead_data() {
    // A change, then undo and redo in turn, each checked: "enter N" enters N for 홍길동,
    // "rename R N" and "delete R" change its row R, "move R T Q" moves Q of it to T, "pick C"
    // shows C.
    QTest::addColumn<QStringList>("steps");
    // clang-format off
    QTest::newRow("an entry") << QStringList{"enter 가"};
    QTest::newRow("an entry of a name held") << QStringList{"enter 검"};
    // 가 and 힣 are the first and last Hangul syllables, so the rename carries the row from the top
    // of 가, 검, 활 to the bottom of 검, 활, 힣, and undo must carry it back.
    QTest::newRow("a rename") << QStringList{"enter 가", "rename 0 힣"};
    QTest::newRow("a deletion") << QStringList{"enter 힣", "delete 0"};
    QTest::newRow("a part moved") << QStringList{"enter 가", "move 0 김철수 1"};
    // Row 1 is 붉은 물약, between 검 and 활. All 3 go to 김철수, who already holds 2.
    QTest::newRow("the whole moved to a holder") << QStringList{"enter 붉은 물약", "move 1 김철수 3"};
    QTest::newRow("another character shown") << QStringList{"enter 가", "pick 김철수"};
    // clang-format on
}

void TestUndo::holdingsAfterUndoAsRead() {
    QFETCH(QStringList, steps);
    // With 검 and 활 both held, a row can return to the top, the middle or the end of the grid.
    f->store.addItem("홍길동", "활", 4, "무기");
    f->start();
    ui::pick(f->combo("CmbCName"), "홍길동");
    for (const QString& step : steps) {
        const QStringList a = step.split(' ');
        if (a[0] == "pick") {
            ui::pick(f->combo("CmbCName"), a[1]);
        } else if (a[0] == "enter") {
            // The step was split at spaces, so a name such as 붉은 물약 is joined together again.
            enter(a.mid(1).join(' '), "3");
        } else {
            ui::clickRow(f->grid("FGItem"), a[1].toInt());
            if (a[0] == "move") {
                ui::type(f->combo("CmbmoveCname"), a[2]);
                ui::type(f->edit("txtmoveCount"), a[3]);
                ui::click(f->get<QWidget>("CmditemMove"));
                // A move asks no question, so no answer may be queued for it.
                continue;
            }
            if (a[0] == "rename")
                ui::type(f->edit("txtmodItem"), a[2]);
            f->boxes.then(MessageBox::Yes);
            ui::click(f->get<QWidget>(a[0] == "delete" ? "CmditemDel" : "CmditemMod"));
        }
    }
    // Only the last change is undone, redone and undone again, so after "enter 가" and "rename 0 힣"
    // the entry itself stays.
    for (const bool undoing : {true, false, true}) {
        if (undoing)
            f->window->undo();
        else
            f->window->redo();
        // Asks the window which character it shows now instead of assuming 홍길동, so the check also
        // holds after "pick 김철수".
        const QString shown = f->combo("CmbCName")->currentText();
        const auto read = f->store.inventory().holdingsTable(shown);
        QVERIFY(read.ok());
        // The grid must match a fresh read of the store row for row, order included, however the
        // window brought it up to date.
        QCOMPARE(ui::rows(f->grid("FGItem")), lines(read.value));
    }
}

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
