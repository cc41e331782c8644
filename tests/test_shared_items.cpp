/*
 * Drives the main window through scripted edits and, after each step, compares what its grids and
 * pickers hold with a second window loaded from the same file. A data row is a list of steps, each
 * one string cut at '|' into an operation and its arguments. sameAsFullRefresh lays down the
 * holdings, starts the window, and passes the steps to run, which works the controls as a user
 * would or writes to the tables by SQL. One window lives through the whole row, so what a refresh
 * leaves stale stays there for later steps to trip over.
 */
#include "support/ui.h"

#include "store/schema.h"

// The shared-items grid and the item-name pickers are brought up to date from the rows an
// action changed, and the character lists are read again only when their table changed; after
// every step they must show what a window loaded afresh on the same file shows, and that must
// be what the statements that state them give.

using Box = toolkit::MessageBox;

namespace {

// Plain text copied out of the controls, so that a snapshot outlives its window: afresh destroys
// its window on return and hands back only this.
struct Shown {
    QStringList listing;    // FGDisItem
    QStringList names;      // CmbAllitem
    QStringList characters; // FGCName, then CmbCName and CmbmoveCname
};

// The "--" entries keep the three character lists apart in one. Without them, a, b followed by c
// would compare equal to a followed by b, c, and a name that slipped from one list to the next
// would go unnoticed.
Shown shown(const FrmMain& w) {
    return {ui::rows(ui::find<toolkit::Grid>(&w, "FGDisItem")),
            ui::entries(ui::find<QComboBox>(&w, "CmbAllitem")),
            ui::rows(ui::find<toolkit::Grid>(&w, "FGCName")) + QStringList{"--"} +
                ui::entries(ui::find<QComboBox>(&w, "CmbCName")) + QStringList{"--"} +
                ui::entries(ui::find<QComboBox>(&w, "CmbmoveCname"))};
}

// What a window that reads everything shows, on a connection of its own.
Shown afresh(const QString& path) {
    // Destruction runs in reverse order of declaration, so the window goes before the inventory
    // and state it was built on, and the connection goes last.
    store::Database db;
    // A failure is returned as a listing, so that the comparison in the test fails and prints the
    // reason.
    if (!store::openStore(db, path))
        return {{"cannot open"}, {}, {}};
    store::Inventory inventory(db);
    Module1 state;
    FrmMain fresh(inventory, state);
    if (!fresh.load())
        return {{"cannot load"}, {}, {}};
    return shown(fresh);
}

// The listing as the single statement that states it gives it.
QStringList statementListing(TempStore& store) {
    return lines(store.inventory().sharedItemsTable().value);
}

} // namespace

class TestSharedItems : public QObject {
    Q_OBJECT
private slots:
    void sameAsFullRefresh_data();
    void sameAsFullRefresh();

private:
    void run(MainFixture& f, const QStringList& step);
    void show(MainFixture& f, const QString& owner, const QString& item);
};

// Brings up one holding as the selected one, which modify, delete and move need before their own
// click. The item is looked up in column 1 of the owner's grid, and the first match is taken when
// the owner holds it twice.
void TestSharedItems::show(MainFixture& f, const QString& owner, const QString& item) {
    f.combo("CmbCName")->setEditText(owner);
    f.window->CmbCName_Click();
    toolkit::Grid* grid = f.grid("FGItem");
    int row = 0;
    while (row < grid->rows() && grid->textMatrix(row, 1) != item)
        ++row;
    QVERIFY2(row < grid->rows(), qPrintable(owner + " holds no " + item));
    f.window->FGItem_Click(row);
}

// Arguments are read by position and not counted, so a step must carry as many as its operation
// names. A closing '|' gives an empty last argument, because split keeps empty parts.
void TestSharedItems::run(MainFixture& f, const QStringList& s) {
    const QString op = s[0];
    if (op == "insert") { // owner, item, quantity, category
        f.combo("CmbCName")->setEditText(s[1]);
        f.combo("CmbItem")->setEditText(s[2]);
        f.edit("txtinsertCount")->setText(s[3]);
        f.combo("CmbFGitemBun")->setEditText(s[4]);
        f.window->CmdInsert_Click();
    } else if (op == "modify") { // owner, item, new item, quantity, category
        show(f, s[1], s[2]);
        f.edit("txtmodItem")->setText(s[3]);
        f.edit("txtmodCount")->setText(s[4]);
        f.combo("CmdmodItemBun")->setEditText(s[5]);
        // The answer is queued ahead of the click, because the click is what raises the question.
        f.boxes.then(Box::Yes);
        f.window->CmditemMod_Click();
    } else if (op == "delete") { // owner, item
        show(f, s[1], s[2]);
        f.boxes.then(Box::Yes);
        f.window->CmditemDel_Click();
    } else if (op == "move") { // owner, item, target, quantity
        show(f, s[1], s[2]);
        f.combo("CmbmoveCname")->setEditText(s[3]);
        f.edit("txtmoveCount")->setText(s[4]);
        f.window->CmditemMove_Click();
    } else if (op == "delchar") { // name
        toolkit::Grid* grid = f.grid("FGCName");
        int row = 0;
        while (row < grid->rows() && grid->textMatrix(row, 2) != s[1])
            ++row;
        f.window->FGCName_Click(row);
        f.boxes.then(Box::Yes);
        f.window->CmdCnameDel_Click();
        // The test loop refreshes names and characters but never calls DisItem, so this step does,
        // as do sql and other. The remaining operations leave it out: there the click itself has
        // to bring the listing up to date.
        f.window->DisItem();
    } else if (op == "clearitems") {
        f.boxes.then(Box::Yes);
        f.window->mItemClear_Click();
    } else if (op == "sql") { // on the window's own connection
        f.store.exec(s[1].toUtf8().constData());
        f.window->DisItem();
    } else if (op == "other") { // on a connection of another program
        // The write is made and the connection closed before the window is asked to refresh, so
        // the window did not make this change and can learn of it only from the file.
        store::Database other;
        QVERIFY(store::openStore(other, f.store.path()));
        QVERIFY(other.exec(s[1].toUtf8().constData()));
        other.close();
        f.window->DisItem();
    } else {
        QFAIL(qPrintable("no such step: " + op));
    }
}

void TestSharedItems::sameAsFullRefresh_data() {
    QTest::addColumn<QStringList>("steps"); // each "op|argument|..."
    // clang-format off
    QTest::newRow("entry joins a shared name") << QStringList{"insert|다온|검|1|무기"};
    QTest::newRow("entry makes a name shared") << QStringList{"insert|가람|포션|2|소모"};
    QTest::newRow("new name, then shared") << QStringList{"insert|가람|창|1|무기", "insert|나래|창|1|무기"};
    // 방패 starts with quantities 3 and 0, one positive holding, and an entry of zero does not alter
    // that. The 1 for 나래 makes two, and from then on the rows of zero are listed as well.
    QTest::newRow("rows of zero count once shared") << QStringList{"insert|가람|방패|0|방어구", "insert|나래|방패|1|방어구"};
    // Both ends of a rename at once: 검 is left with 가람's 5 alone and drops out, while 포션 gets a
    // second positive holding and comes in.
    QTest::newRow("renamed away and into") << QStringList{"modify|나래|검|포션|1|소모"};
    QTest::newRow("quantity to zero") << QStringList{"modify|나래|검|검|0|무기"};
    // 가방 sorts before 무기 and 활류 after it, so the two rows of 검 end up on either side of 활.
    QTest::newRow("category moves the rows") << QStringList{"modify|가람|검|검|5|가방", "modify|나래|검|검|2|활류"};
    QTest::newRow("deletion") << QStringList{"delete|나래|검", "delete|가람|검"};
    QTest::newRow("transfers") << QStringList{"move|가람|검|다온|2", "move|다온|검|가람|2", "move|가람|방패|나래|3", "move|다온|활|나래|4"};
    QTest::newRow("character deleted with its holdings") << QStringList{"delchar|나래"};
    QTest::newRow("table emptied, then entries") << QStringList{"clearitems", "insert|가람|검|1|무기", "insert|나래|검|1|무기"};
    QTest::newRow("null and empty categories") << QStringList{"sql|UPDATE 아이템T SET 분류 = NULL WHERE 아이템 = '방패'", "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('나래', '방패', 1, '')", "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가람', '포션', 1, '')", "modify|다온|방패|방패|2|방어구"};
    // To SQLite a blob never equals a text, even with the same bytes, so the two blob rows form a
    // shared name of their own beside the text 검. A NULL name is equal to nothing and cannot be
    // shared.
    QTest::newRow("null and blob names") << QStringList{"sql|UPDATE 아이템T SET 아이템 = NULL WHERE 캐릭명 = '나래'", "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES" " ('다온', CAST('검' AS BLOB), 1, '무기'), ('가람', CAST('검' AS BLOB), 2, '무기')", "insert|다온|검|1|무기"};
    QTest::newRow("null quantities") << QStringList{ "sql|UPDATE 아이템T SET 수량 = NULL WHERE 캐릭명 = '나래'", "insert|다온|포션|1|소모", "sql|UPDATE 아이템T SET 수량 = 3 WHERE 수량 IS NULL"};
    QTest::newRow("written by another program") << QStringList{"other|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류)" " VALUES ('다온', '포션', 3, '소모')", "insert|가람|활|1|무기"};
    QTest::newRow("characters written here") << QStringList{"sql|UPDATE 캐릭정보T SET 기타 = '없음' WHERE 캐릭명 = '다온'", "insert|가람|검|1|무기", "sql|INSERT INTO 캐릭정보T (계정명, 캐릭명) VALUES ('계정', '라온')", "move|가람|방패|라온|1"};
    QTest::newRow("characters written by another program") << QStringList{"insert|가람|검|1|무기", "other|INSERT INTO 캐릭정보T (계정명, 캐릭명) VALUES ('계정', '라온')", "insert|가람|활|1|무기"};
    QTest::newRow("characters emptied at once") << QStringList{"insert|가람|검|1|무기", "sql|DELETE FROM 캐릭정보T", "insert|가람|활|1|무기"};
    QTest::newRow("many rows at once") << QStringList{"sql|WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류)" " SELECT '다온', printf('화살%d', i % 7), 1, '무기' FROM n", "delete|다온|화살3"};
    // clang-format on
}

void TestSharedItems::sameAsFullRefresh() {
    QFETCH(QStringList, steps);
    MainFixture f;
    for (const char* name : {"가람", "나래", "다온"})
        f.store.addCharacter("계정", QString::fromUtf8(name));
    // 검 and 활 begin with two positive holdings each and are shared. 방패 and 포션 have one each and
    // stay out until a step changes that.
    f.store.addItem("가람", "검", 5, "무기");
    f.store.addItem("나래", "검", 2, "무기");
    f.store.addItem("가람", "방패", 3, "방어구");
    f.store.addItem("다온", "방패", 0, "방어구");
    f.store.addItem("나래", "포션", 1, "소모");
    f.store.addItem("다온", "활", 4, "무기");
    f.store.addItem("나래", "활", 1, "무기");
    f.start();
    for (const QString& step : steps) {
        run(f, step.split('|'));
        // A failed QVERIFY or QFAIL only returns from the function it stands in, so the loop has
        // to ask before it goes on to compare.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(f.boxes.unexpected().isEmpty(), qPrintable(f.boxes.unexpected().join(" / ")));
        // Not every action refreshes the item names or the characters.
        f.window->Allitem();
        f.window->ReqCname();
        const Shown full = afresh(f.store.path());
        const Shown now = shown(*f.window);
        QCOMPARE(now.listing, full.listing);
        QCOMPARE(now.names, full.names);
        QCOMPARE(now.characters, full.characters);
        // The window already equals the fresh one here, so holding the fresh one against the
        // statements covers both. An error that the two windows share would otherwise pass.
        QCOMPARE(full.listing, statementListing(f.store));
        QCOMPARE(full.names, f.store.inventory().itemNames().value);
    }
}

// The moc output is included because the Q_OBJECT class is defined in a .cpp; without it the
// meta-object that QTest reads the slots from would be missing at link time.
QTEST_MAIN(TestSharedItems)
#include "test_shared_items.moc"
