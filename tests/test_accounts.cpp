/*
 * Drives the main window's account commands and table resets through its widgets and compares what
 * is stored and what is shown before and after each one. init builds a fixture with fixed rows, a
 * test starts the window, and run sets off a command by its object name. Answers to message boxes
 * are queued before the command that opens them, and cleanup checks that no queued answer was left
 * over and no other box appeared. The tables and screen helpers turn database and window into
 * string lists, so that one comparison covers them whole.
 */
#include "editor/frm_cname.h"
#include "support/ui.h"

#include <QAction>
#include <QPushButton>

// The account commands of the main window and the two table resets.

using toolkit::MessageBox;

namespace {

// Line feed first, then carriage return. The question is compared as a whole string, so this order
// matters.
const QString kReturn = QString(QChar(10)) + QChar(13);

QString deleteQuestion(const QString& name) {
    return "캐릭명 : " + name + "을 삭제 하시겠습니까?" + kReturn +
           "(캐릭명이 가진 아이템도 함께 삭제됩니다,초기화 후 복구는 불가능)";
}
const QString kCharacterReset = "계정DB를 초기화 하시겠습니까? (초기화 후 복구는 불가능)";
const QString kItemReset = "아이템DB를 초기화 하시겠습니까? (초기화 후 복구는 불가능)";

// Both tables, every row quoted.
QStringList tables(TempStore& s) {
    // quote() writes NULL as NULL, empty text as '' and the text 5 as '5', so a change of type or
    // from NULL to empty shows in a comparison. Entry 0 is the character table, entry 1 the item
    // table.
    return {s.scalar("SELECT group_concat(r, ';') FROM (SELECT quote(ID)||'|'||quote(계정명)||'|'"
                     "||quote(캐릭명)||'|'||quote(위치)||'|'||quote(서버)||'|'||quote(기타) AS r "
                     "FROM 캐릭정보T ORDER BY ID)"),
            s.scalar("SELECT group_concat(r, ';') FROM (SELECT quote(ID)||'|'||quote(캐릭명)||'|'"
                     "||quote(아이템)||'|'||quote(수량)||'|'||quote(분류) AS r "
                     "FROM 아이템T ORDER BY ID)")};
}

// Every grid, list, view box and shared value of the main window.
QStringList screen(const MainFixture& f) {
    // Tests rely on the order of the entries: index 0 is FGCName, index 1 is FGItem, and the last
    // one is the shared state. Add new widgets without moving these.
    QStringList out;
    for (const char* g : {"FGCName", "FGItem", "FGDisItem", "FGAllItem"})
        out << QString(g) + ": " + ui::rows(f.grid(g)).join(" / ");
    for (const char* c : {"CmbCName", "CmbmoveCname", "CmbItem", "CmbAllitem", "CmbFGitemBun",
                          "CmdmodItemBun", "CmbAllItemBun"})
        out << QString(c) + ": " + f.combo(c)->currentText() + " [" +
                   ui::entries(f.combo(c)).join(",") + "]";
    for (const char* e : {"TxtCName", "TxtCSite", "TxtLocation", "txtmodItem", "txtmodCount"})
        out << QString(e) + ": " + f.edit(e)->text();
    const Module1& s = f.state;
    out << QString("state: %1 %2 %3 %4 %5")
               .arg(s.SelCnameID)
               .arg(s.SelCname)
               .arg(s.SelItemID)
               .arg(s.SelItemName)
               .arg(s.CnameMode);
    return out;
}

} // namespace

// QtTest feeds each slot ending in _data to the slot of the same name without that ending, and
// runs init and cleanup around every row. The private helper is not a slot and so is not run as a
// test.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandsWithoutSelection_data();
    void commandsWithoutSelection();
    void openingTheEditor();
    void deletion_data();
    void deletion();
    void deletionNeedsTheNamedRow_data();
    void deletionNeedsTheNamedRow();
    void answeringNoChangesNothing_data();
    void answeringNoChangesNothing();
    void characterReset();
    void itemReset();
    void refusedChangeLeavesEverything_data();
    void refusedChangeLeavesEverything();
    void goneCharacterLeavesThePicker_data();
    void goneCharacterLeavesThePicker();

private:
    void run(const QByteArray& command);
    std::unique_ptr<MainFixture> f;
    qint64 gana = 0, dara = 0, maba = 0;
};

// The window is not started here, so a test can still add rows before it calls start(). Tests
// depend on these holdings: 가나 has two item rows, 다라 one and 마바 none.
void TestAccounts::init() {
    f = std::make_unique<MainFixture>();
    gana = f->store.addCharacter("계정1", "가나", "마을", "넷마블", "");
    dara = f->store.addCharacter("계정2", "다라", "던전", "다음", "");
    maba = f->store.addCharacter("계정3", "마바", "성", "다음", "");
    f->store.addItem("가나", "검", 1, "무기");
    f->store.addItem("가나", "포션", 5, "소모");
    f->store.addItem("다라", "포션", 3, "소모");
}

// A queued answer that no box used up fails the test just as an unexpected box does, so each test
// must queue exactly the answers its commands need.
void TestAccounts::cleanup() {
    if (f) {
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
        QVERIFY(f->boxes.allAnswered());
    }
    f.reset();
    // Lets the event loop handle what is still queued, deferred deletions included, before the
    // next fixture is built.
    QTest::qWait(0);
}

// The first letter decides: "mItemClear" is looked up as a menu action and triggered,
// "CmdCnameDel" as a widget and clicked. The test is case-sensitive, so a widget whose name starts
// with a small m would not be found this way.
void TestAccounts::run(const QByteArray& command) {
    if (command.startsWith('m'))
        f->get<QAction>(command.constData())->trigger();
    else
        ui::click(f->get<QWidget>(command.constData()));
}

void TestAccounts::commandsWithoutSelection_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("modify") << QByteArray("CmdCnameMod") << "수정할 계정을 선택하세요";
    // This text ends with a full stop and the one above does not; the comparison is exact.
    QTest::newRow("delete") << QByteArray("CmdCnameDel") << "삭제할 계정을 선택하세요.";
    // clang-format on
}

void TestAccounts::commandsWithoutSelection() {
    QFETCH(QByteArray, command);
    QFETCH(QString, message);
    f->start();
    // A view switched through the picker is no selection.
    ui::pick(f->combo("CmbCName"), "가나");
    // Taken after the pick, so that what the pick itself changed on screen counts as the expected
    // state.
    const QStringList before = screen(*f) + tables(f->store);
    f->boxes.then(MessageBox::Ok);
    run(command);
    QCOMPARE(f->boxes.texts(), QStringList{message});
    QCOMPARE(f->boxes.shown()[0].kind, MessageBox::Kind::Information);
    QVERIFY(!f->window->editor());
    QCOMPARE(screen(*f) + tables(f->store), before);
}

void TestAccounts::openingTheEditor() {
    f->start();
    ui::click(f->get<QWidget>("CmdCnameInsert"));
    QVERIFY(f->window->editor());
    QCOMPARE(f->state.CnameMode, int(Module1::Add));
    f->window->editor()->close();
    // The editor may go away only once the event loop runs, so this polls instead of checking
    // once. The second half needs it gone to be sure that editor() returns the new one.
    QTRY_VERIFY(!f->window->editor());

    ui::clickRow(f->grid("FGCName"), 1);
    ui::click(f->get<QWidget>("CmdCnameMod"));
    FrmCname* e = f->window->editor();
    QVERIFY(e);
    QCOMPARE(f->state.CnameMode, int(Module1::Modify));
    QCOMPARE(ui::find<QLineEdit>(e, "txtCnameName")->text(), QString("다라"));
    // Without a parent widget, Qt treats the editor as an independent window and does not keep it
    // above the main window.
    QVERIFY(!e->parentWidget());
}

void TestAccounts::deletion_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("twin"); // another character row carries the same name
    // clang-format off
    QTest::newRow("with item rows") << 0 << false;
    QTest::newRow("without item rows") << 2 << false;
    QTest::newRow("name shared by two rows") << 0 << true;
    // clang-format on
}

// The character goes by its ID, the item rows by the name. With the twin, four characters become
// three and one 가나 row stays, yet both 가나 item rows go and just the one of 다라 is left. Row 2 is
// 마바, who holds nothing, so all three item rows must survive.
void TestAccounts::deletion() {
    QFETCH(int, row);
    QFETCH(bool, twin);
    if (twin)
        f->store.addCharacter("계정4", "가나", "항구", "넷마블", "");
    f->start();
    ui::clickRow(f->grid("FGCName"), row);
    const qint64 id = f->state.SelCnameID;
    const QString name = f->state.SelCname;
    const int othersItems =
        f->store.count(QString("SELECT * FROM 아이템T WHERE 캐릭명 <> '%1'").arg(name));
    const int characters = f->store.count("SELECT * FROM 캐릭정보T");
    const QStringList before = screen(*f);

    f->boxes.then(MessageBox::Yes);
    run("CmdCnameDel");
    QCOMPARE(f->boxes.texts(), QStringList{deleteQuestion(name)});
    QCOMPARE(f->boxes.shown()[0].kind, MessageBox::Kind::Question);

    QCOMPARE(f->store.count(QString("SELECT * FROM 캐릭정보T WHERE ID = %1").arg(id)), 0);
    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), characters - 1);
    QCOMPARE(f->store.count(QString("SELECT * FROM 아이템T WHERE 캐릭명 = '%1'").arg(name)), 0);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), othersItems);
    QCOMPARE(f->store.count(QString("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '%1'").arg(name)),
             twin ? 1 : 0);

    // Only the character lists follow; the rest keeps what it showed.
    const QStringList after = screen(*f);
    QCOMPARE(f->grid("FGCName")->rows(), characters - 1);
    // The bar after the ID keeps ID 1 from matching a row that starts with "10|".
    for (const QString& r : ui::rows(f->grid("FGCName")))
        QVERIFY(!r.startsWith(QString::number(id) + "|"));
    QCOMPARE(ui::entries(f->combo("CmbmoveCname")).contains(name), twin);
    // Entry 0 is the FGCName line, checked above, so the loop starts at 1. FGItem and the shared
    // state are among the compared lines: they still show the deleted character's data after the
    // command.
    for (int i = 1; i < before.size(); ++i)
        if (!before[i].startsWith("CmbCName") && !before[i].startsWith("CmbmoveCname"))
            QCOMPARE(after[i], before[i]);
}

void TestAccounts::deletionNeedsTheNamedRow_data() {
    QTest::addColumn<QString>("before");
    // clang-format off
    QTest::newRow("add-mode editor cancelled") << "add, cancel";
    QTest::newRow("add-mode editor saved") << "add, save";
    QTest::newRow("row renamed in the editor") << "rename";
    QTest::newRow("row already deleted") << "delete";
    // clang-format on
}

// Each case picks 가나 and then does something that parts the pick from its row. The name in the
// shared state still reads 가나 afterwards, so the delete command cannot go by that name alone: it
// must answer with a notice and change nothing.
void TestAccounts::deletionNeedsTheNamedRow() {
    QFETCH(QString, before);
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    if (before.startsWith("add")) {
        ui::click(f->get<QWidget>("CmdCnameInsert"));
        FrmCname* e = f->window->editor();
        QVERIFY(e);
        ui::type(ui::find<QLineEdit>(e, "txtCnameName"), "사아");
        ui::click(ui::find<QPushButton>(e, before.endsWith("save") ? "CmdCnameSave" : "CmdClose"));
    } else if (before == "rename") {
        ui::click(f->get<QWidget>("CmdCnameMod"));
        FrmCname* e = f->window->editor();
        QVERIFY(e);
        ui::type(ui::find<QLineEdit>(e, "txtCnameName"), "가나2");
        // The holdings stay under the old name, where the delete's question finds them.
        f->boxes.then(MessageBox::No);
        ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
        // Checked before clear(), which empties the record so that the count of one box further
        // down covers the last delete alone.
        QVERIFY(f->boxes.allAnswered());
        QVERIFY(f->boxes.unexpected().isEmpty());
        f->boxes.clear();
    } else {
        f->boxes.then(MessageBox::Yes);
        run("CmdCnameDel");
        f->boxes.clear();
    }
    QTRY_VERIFY(!f->window->editor());
    QCOMPARE(f->state.SelCname, QString("가나"));
    // Taken after the preparing step, so its own changes are not held against the delete.
    const QStringList stored = tables(f->store);
    const QStringList shown = screen(*f);

    f->boxes.then(MessageBox::Ok);
    run("CmdCnameDel");
    QCOMPARE(f->boxes.shown().size(), size_t(1));
    QCOMPARE(f->boxes.shown()[0].kind, MessageBox::Kind::Information);
    QCOMPARE(tables(f->store), stored);
    QCOMPARE(screen(*f), shown);

    // A fresh click names the row again.
    f->boxes.clear();
    ui::clickRow(f->grid("FGCName"), 0);
    // Read from the grid because the first row depends on the case: after the earlier delete it is
    // no longer 가나 but 다라.
    const QString name = f->grid("FGCName")->textMatrix(0, 2);
    f->boxes.then(MessageBox::Yes);
    run("CmdCnameDel");
    QCOMPARE(f->boxes.texts(), QStringList{deleteQuestion(name)});
    QCOMPARE(f->store.count(QString("SELECT * FROM 캐릭정보T WHERE 캐릭명 = '%1'").arg(name)), 0);
}

void TestAccounts::answeringNoChangesNothing_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("question");
    // clang-format off
    QTest::newRow("delete") << QByteArray("CmdCnameDel") << deleteQuestion("가나");
    QTest::newRow("character reset") << QByteArray("mCnameClear") << kCharacterReset;
    QTest::newRow("item reset") << QByteArray("mItemClear") << kItemReset;
    // clang-format on
}

// A character and an item are both picked first. The delete then gets as far as its question, and
// the state line holds real picks that a command going ahead despite the No could disturb.
void TestAccounts::answeringNoChangesNothing() {
    QFETCH(QByteArray, command);
    QFETCH(QString, question);
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    ui::clickRow(f->grid("FGItem"), 0);
    const QStringList before = screen(*f) + tables(f->store);
    f->boxes.then(MessageBox::No);
    run(command);
    QCOMPARE(f->boxes.texts(), QStringList{question});
    QCOMPARE(f->boxes.shown()[0].kind, MessageBox::Kind::Question);
    QCOMPARE(screen(*f) + tables(f->store), before);
}

void TestAccounts::characterReset() {
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    const QString items = tables(f->store)[1];
    const QString disItems = ui::rows(f->grid("FGDisItem")).join(" / ");
    const QStringList itemNames = ui::entries(f->combo("CmbItem"));
    const QStringList before = screen(*f);
    f->boxes.then(MessageBox::Yes);
    run("mCnameClear");
    QCOMPARE(f->boxes.texts(), QStringList{kCharacterReset});

    QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T"), 0);
    QCOMPARE(tables(f->store)[1], items);
    QCOMPARE(f->grid("FGCName")->rows(), 0);
    QVERIFY(ui::entries(f->combo("CmbCName")).isEmpty());
    QVERIFY(ui::entries(f->combo("CmbmoveCname")).isEmpty());
    // The picker keeps its text even though its list is now empty.
    QCOMPARE(f->combo("CmbCName")->currentText(), QString("가나"));
    // The holdings still show wherever items are listed.
    QCOMPARE(ui::rows(f->grid("FGDisItem")).join(" / "), disItems);
    QCOMPARE(ui::entries(f->combo("CmbItem")), itemNames);
    QCOMPARE(ui::entries(f->combo("CmbAllitem")), itemNames);
    // The three item rows use two categories, and each is listed once after "ALL".
    QCOMPARE(ui::entries(f->combo("CmbAllItemBun")), (QStringList{"ALL", "무기", "소모"}));
    // The character view and the shared state are left as they were.
    const QStringList after = screen(*f);
    QCOMPARE(after[1], before[1]); // FGItem
    QCOMPARE(after.last(), before.last());
    // This field shows the account of the chosen character, not its name, hence 계정1 for 가나.
    QCOMPARE(f->edit("TxtCName")->text(), QString("계정1"));
}

void TestAccounts::itemReset() {
    f->start();
    ui::clickRow(f->grid("FGCName"), 0);
    ui::clickRow(f->grid("FGItem"), 1);
    const QString characters = tables(f->store)[0];
    const QString names = ui::rows(f->grid("FGCName")).join(" / ");
    const QStringList before = screen(*f);
    f->boxes.then(MessageBox::Yes);
    run("mItemClear");
    QCOMPARE(f->boxes.texts(), QStringList{kItemReset});

    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 0);
    QCOMPARE(tables(f->store)[0], characters);
    QCOMPARE(ui::rows(f->grid("FGCName")).join(" / "), names);
    QCOMPARE(f->grid("FGDisItem")->rows(), 0);
    QVERIFY(ui::entries(f->combo("CmbItem")).isEmpty());
    QVERIFY(ui::entries(f->combo("CmbAllitem")).isEmpty());
    QVERIFY(ui::entries(f->combo("CmbFGitemBun")).isEmpty());
    // "ALL" does not come from the item rows, so it outlives them.
    QCOMPARE(ui::entries(f->combo("CmbAllItemBun")), QStringList{"ALL"});
    // The character view still shows the holdings until a character is chosen again, and the
    // pick still names the row that is gone.
    const QStringList after = screen(*f);
    QCOMPARE(after[1], before[1]);
    QCOMPARE(after.last(), before.last());
    // Makes sure that the equal state lines above compare a real pick and not two unset values.
    QVERIFY(f->state.SelItemID != 0);
}

void TestAccounts::refusedChangeLeavesEverything_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("trigger");
    // RAISE(ABORT) makes the DELETE fail and undoes that statement alone, not earlier ones in the
    // same transaction. The delete command touches both tables, so one case refuses the character
    // row and another the item rows: whichever goes first, the other must not stay deleted. The
    // trigger fires per row, so the table must have rows to delete.
    const QByteArray onCharacters = "CREATE TRIGGER refuse BEFORE DELETE ON 캐릭정보T "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END";
    // clang-format off
    QTest::newRow("delete: character row refused") << QByteArray("CmdCnameDel") << onCharacters;
    QTest::newRow("delete: item rows refused") << QByteArray("CmdCnameDel") << QByteArray("CREATE TRIGGER refuse BEFORE DELETE ON 아이템T BEGIN SELECT RAISE(ABORT, 'refused'); END");
    QTest::newRow("character reset") << QByteArray("mCnameClear") << onCharacters;
    QTest::newRow("item reset") << QByteArray("mItemClear") << QByteArray("CREATE TRIGGER refuse BEFORE DELETE ON 아이템T BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // clang-format on
}

void TestAccounts::refusedChangeLeavesEverything() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, trigger);
    f->start();
    ui::clickRow(f->grid("FGCName"), 0); // 가나, who holds items
    f->store.exec(trigger.constData());
    const QStringList before = screen(*f) + tables(f->store);
    f->boxes.then(MessageBox::Yes).then(MessageBox::Ok);
    run(command);
    // The question comes first, then the notice that the change failed.
    QCOMPARE(f->boxes.shown().size(), size_t(2));
    QCOMPARE(f->boxes.shown()[1].kind, MessageBox::Kind::Information);
    QCOMPARE(screen(*f) + tables(f->store), before);
}

void TestAccounts::goneCharacterLeavesThePicker_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown"); // the picker's text before
    QTest::addColumn<bool>("gone");
    // clang-format off
    QTest::newRow("undo of its addition") << "undo add" << "임시캐릭" << true;
    QTest::newRow("redo of its deletion") << "redo delete" << "마바" << true;
    QTest::newRow("another character gone") << "undo add" << "다라" << false;
    QTest::newRow("a name typed by hand") << "undo add" << "손님" << false;
    // clang-format on
}

// An undo or redo that removes the character the picker shows resets the picker and its fields,
// so that an entry asks for a character instead of storing a holding for no one. A name typed by
// hand stays, as always.
void TestAccounts::goneCharacterLeavesThePicker() {
    QFETCH(QString, how);
    QFETCH(QString, shown);
    QFETCH(bool, gone);
    f->start();
    // Through the window's own connection, so that the window's history holds the step.
    store::Inventory& inv = f->store.inventory();
    if (how == "undo add") {
        QVERIFY(inv.insertCharacter({"계정9", "임시캐릭", "마을", "넷마블", ""}).ok());
    } else {
        // Deletes 마바 and brings it back at once, so that it can be picked and the redo below takes
        // it away again.
        QVERIFY(inv.deleteCharacter(maba, "마바").ok());
        f->window->undo();
    }
    f->window->ReqCname();
    if (shown == "손님")
        ui::type(f->combo("CmbCName"), shown);
    else
        ui::pick(f->combo("CmbCName"), shown);
    // Compares two truths: the field shows its placeholder 계정명 for the typed name 손님, which
    // belongs to no character, and something else for each picked name.
    QCOMPARE(f->edit("TxtCName")->text() == "계정명", shown == "손님");
    if (how == "redo delete")
        f->window->redo();
    else
        f->window->undo();
    QCOMPARE(f->combo("CmbCName")->currentText(), gone ? QString("캐릭명 선택") : shown);
    if (gone) {
        QCOMPARE(f->edit("TxtCName")->text(), QString("계정명"));
        QVERIFY(ui::rows(f->grid("FGItem")).isEmpty());
    }
    const QStringList before = tables(f->store);
    ui::type(f->combo("CmbFGitemBun"), "무기");
    ui::type(f->combo("CmbItem"), "활");
    ui::type(f->edit("txtinsertCount"), "1");
    // Queued just for the case that shows a box, since cleanup fails on an unused answer.
    if (gone)
        f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>("CmdInsert"));
    if (gone) {
        QCOMPARE(f->boxes.texts(), QStringList{"신규아이템을 입력할 캐릭명을 선택하세요"});
        QCOMPARE(tables(f->store), before);
    } else {
        // No row of init holds 활, so a count of 1 can only be the entry just made. It is stored
        // for 손님 too, although no such character exists.
        QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 아이템 = '활' AND 캐릭명 = '" + shown +
                                "'"),
                 1);
    }
}

QTEST_MAIN(TestAccounts)
#include "test_accounts.moc"
