/*
 * Checks what the main window shows when a character, a grid row or a category is picked, and what
 * it must leave alone. Rows added before start() are read as the window comes up; later ones need
 * a refresh such as ReqCname or DisItem, or a pick that reads the store. A pick shows in two
 * places, the boxes of the window and the selection in f->state, and the tests compare both. The
 * seeds give 포션 to both characters, so one item has two holders.
 */
#include "support/ui.h"
#include "toolkit/pick_list.h"

// The character view, the pick of a holding and the search frame.

class TestView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pickingACharacterShowsItsView();
    void sameNameTwice();
    void unknownNameLeavesDetails();
    void clickOnAHoldingLoadsThePick();
    void clicksThatDoNothing_data();
    void clicksThatDoNothing();
    void clickAfterTheItemsWereEmptied();
    void nullFieldsAreShown();
    void characterGridSetsTheSelection();
    void otherGridsSwitchTheViewOnly();
    void categoryFilter();
    void categoryFilterFillsTheEntryBox_data();
    void categoryFilterFillsTheEntryBox();
    void categoryFilterAfterChanges_data();
    void categoryFilterAfterChanges();
    void holders();

private:
    std::unique_ptr<MainFixture> f;
};

// One account and its character carry an apostrophe, so a lookup that pasted the name into its SQL
// text would break on it.
void TestView::init() {
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("용사계정", "가나", "마을", "넷마블", "주캐릭");
    f->store.addCharacter("test'acct", "o'neil", "던전", "다음", "");
    f->store.addItem("가나", "포션", 5, "소모");
    f->store.addItem("가나", "검", 1, "무기");
    f->store.addItem("o'neil", "포션", 3, "소모");
    f->store.addItem("o'neil", "방패", 2, "방어");
}

void TestView::cleanup() {
    if (f)
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

// A pick fills the account, site and location boxes and the holdings grid, then moves the focus to
// the item box, ready for an entry.
void TestView::pickingACharacterShowsItsView() {
    f->start();
    ui::pick(f->combo("CmbCName"), "o'neil");
    QCOMPARE(f->edit("TxtCName")->text(), QString("test'acct"));
    QCOMPARE(f->edit("TxtCSite")->text(), QString("다음"));
    QCOMPARE(f->edit("TxtLocation")->text(), QString("던전"));
    const QStringList rows = ui::rows(f->grid("FGItem"));
    QCOMPARE(rows.size(), 2);
    // Just the ends are compared, which leaves out the leading column. 방패 comes first by name
    // although 포션 was added before it.
    QVERIFY(rows[0].endsWith("|방패|2|방어"));
    QVERIFY(rows[1].endsWith("|포션|3|소모"));
    QTRY_COMPARE(ui::focused(), (QWidget*)f->combo("CmbItem"));
    // A character without holdings empties the grid.
    f->store.addCharacter("x", "빈손", "", "", "");
    // The character was added after the start, so the picker has to be filled again before it can
    // offer the name.
    f->window->ReqCname();
    ui::pick(f->combo("CmbCName"), "빈손");
    QCOMPARE(f->grid("FGItem")->rows(), 0);
}

// Holdings belong to a name, not to an account. With two accounts for 가나 the grid shows all three
// items of that name, while the detail boxes have room for one account.
void TestView::sameNameTwice() {
    f->store.addCharacter("둘째계정", "가나", "창고", "다음", "");
    f->store.addItem("가나", "활", 1, "무기");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    QCOMPARE(f->edit("TxtCName")->text(), QString("둘째계정")); // the last row read stands
    QCOMPARE(f->grid("FGItem")->rows(), 3);
}

// The name is not in the list and cannot be picked, so the handler is called directly on the typed
// text. The details of the last character stay, but the grid is emptied, as nobody of that name
// holds anything.
void TestView::unknownNameLeavesDetails() {
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    ui::type(f->combo("CmbCName"), "없는 캐릭");
    f->window->CmbCName_Click();
    QCOMPARE(f->edit("TxtCName")->text(), QString("용사계정"));
    QCOMPARE(f->grid("FGItem")->rows(), 0);
}

// A click copies the holding into both the modify and the move boxes. The chosen ID and the
// negative quantity show that the values arrive as stored, with no limit at zero.
void TestView::clickOnAHoldingLoadsThePick() {
    f->store.exec("INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량, 분류) VALUES (40000, '가나', "
                  "'가면', -7, '장식')");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    ui::clickRow(f->grid("FGItem"), 0); // 가면: the first by name
    QCOMPARE(f->state.SelItemID, 40000);
    QCOMPARE(f->state.SelItemName, QString("가면"));
    // The quantity is optional because a stored one can be NULL; nullFieldsAreShown has that case.
    QCOMPARE(f->state.SelItemCount, std::optional<qint64>(-7));
    QCOMPARE(f->edit("txtmodItem")->text(), QString("가면"));
    QCOMPARE(f->edit("txtmoveItem")->text(), QString("가면"));
    QCOMPARE(f->edit("txtmodCount")->text(), QString("-7"));
    QCOMPARE(f->edit("txtmoveCount")->text(), QString("-7"));
    QCOMPARE(f->combo("CmdmodItemBun")->currentText(), QString("장식"));
}

// An empty character stands for the picker showing its placeholder; a name is picked as usual.
void TestView::clicksThatDoNothing_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("row");
    // clang-format off
    QTest::newRow("placeholder still shown") << "" << 0;
    // 가나 holds two items, so row 5 lies past the end.
    QTest::newRow("below the last row") << "가나" << 5;
    QTest::newRow("empty grid") << "빈손" << 0;
    // clang-format on
}

void TestView::clicksThatDoNothing() {
    QFETCH(QString, character);
    QFETCH(int, row);
    f->store.addCharacter("x", "빈손", "", "", "");
    f->start();
    if (character.isEmpty()) {
        // The grid still shows rows of a character, but the picker shows its placeholder.
        ui::pick(f->combo("CmbCName"), "가나");
        // Changes the text without a pick, so the grid keeps its rows. The click then hits a real
        // row, and it is the placeholder alone that makes it count for nothing.
        f->combo("CmbCName")->setEditText("캐릭명 선택");
    } else {
        ui::pick(f->combo("CmbCName"), character);
    }
    ui::clickRow(f->grid("FGItem"), row);
    // Row 50 is past the end of these grids too, so none of them may switch the view or set a
    // selection.
    for (auto* g : {f->grid("FGCName"), f->grid("FGDisItem"), f->grid("FGAllItem")})
        ui::clickRow(g, 50);
    // 0 means that nothing is selected, and the box still has its prompt.
    QCOMPARE(f->state.SelItemID, 0);
    QCOMPARE(f->edit("txtmodItem")->text(), QString("수정할 아이템 명"));
    QCOMPARE(f->state.SelCnameID, 0);
}

// The name is taken from the grid, the quantity and category from the store. When the row is gone
// from the store, the name changes to 검 while 5 and 소모 stay from the pick before.
void TestView::clickAfterTheItemsWereEmptied() {
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    // Loads known values first, so that what the second click leaves standing can be told from
    // what it sets.
    ui::clickRow(f->grid("FGItem"), 1); // 포션, 5
    QVERIFY(f->store.inventory().clearItems().ok());
    ui::clickRow(f->grid("FGItem"), 0); // 검, gone from the store, still in the grid
    QCOMPARE(f->edit("txtmodItem")->text(), QString("검"));
    QCOMPARE(f->state.SelItemName, QString("검"));
    QCOMPARE(f->edit("txtmodCount")->text(), QString("5"));
    QCOMPARE(f->state.SelItemCount, std::optional<qint64>(5));
    QCOMPARE(f->combo("CmdmodItemBun")->currentText(), QString("소모"));
}

void TestView::nullFieldsAreShown() {
    f->store.exec(
        "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', NULL, NULL, NULL)");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    QCOMPARE(f->grid("FGItem")->rows(), 3);
    // NULL sorts before any text in SQLite, so the new row is the first; its three fields are
    // shown as empty texts.
    QVERIFY(ui::rows(f->grid("FGItem"))[0].endsWith("|||"));
    ui::clickRow(f->grid("FGItem"), 0);
    QVERIFY(f->state.SelItemID != 0);
    // A missing quantity stays missing and does not become 0.
    QCOMPARE(f->state.SelItemCount, std::nullopt);
    QCOMPARE(f->edit("txtmodCount")->text(), QString());
}

// A click in the character grid does two things: it selects the character, with the ID from column
// 0 of the row, and it switches the view as a pick in CmbCName would.
void TestView::characterGridSetsTheSelection() {
    f->start();
    ui::clickRow(f->grid("FGCName"), 1);
    QCOMPARE(f->state.SelCnameID, f->grid("FGCName")->textMatrix(1, 0).toLongLong());
    QCOMPARE(f->state.SelCname, QString("o'neil"));
    QCOMPARE(f->combo("CmbCName")->currentText(), QString("o'neil"));
    QCOMPARE(f->edit("TxtCName")->text(), QString("test'acct"));
    QTRY_COMPARE(ui::focused(), (QWidget*)f->combo("CmbItem"));
}

// A click on a holder in the other two grids changes the character shown but not the selected one,
// so the window can show o'neil while 가나 is still selected.
void TestView::otherGridsSwitchTheViewOnly() {
    f->start();
    ui::clickRow(f->grid("FGCName"), 0); // 가나
    const qint64 id = f->state.SelCnameID;
    ui::clickRow(f->grid("FGDisItem"), 1); // 포션 held by o'neil
    QCOMPARE(f->combo("CmbCName")->currentText(), QString("o'neil"));
    QCOMPARE(f->edit("TxtCName")->text(), QString("test'acct"));
    QCOMPARE(f->state.SelCnameID, id);
    QCOMPARE(f->state.SelCname, QString("가나"));
    // 검 is held by 가나 alone, so row 0 leads back to that character.
    ui::pick(f->combo("CmbAllitem"), "검");
    ui::clickRow(f->grid("FGAllItem"), 0);
    QCOMPARE(f->combo("CmbCName")->currentText(), QString("가나"));
    QCOMPARE(f->state.SelCname, QString("가나"));
    QTRY_COMPARE(ui::focused(), (QWidget*)f->combo("CmbItem"));
}

// The category narrows the search list CmbAllitem, and picking one clears the text there. The
// entry box keeps all its names and whatever the user has typed.
void TestView::categoryFilter() {
    f->store.addItem("가나", "엘릭서", 1, "소모");
    f->start();
    ui::type(f->combo("CmbItem"), "직접 쓴 이름");
    ui::pick(f->combo("CmbAllItemBun"), "소모");
    QCOMPARE(ui::entries(f->combo("CmbAllitem")), (QStringList{"엘릭서", "포션"}));
    QCOMPARE(f->combo("CmbAllitem")->currentText(), QString());
    ui::pick(f->combo("CmbAllItemBun"), "ALL");
    QCOMPARE(ui::entries(f->combo("CmbAllitem")), (QStringList{"검", "방패", "엘릭서", "포션"}));
    QCOMPARE(ui::entries(f->combo("CmbItem")), (QStringList{"검", "방패", "엘릭서", "포션"}));
    QCOMPARE(f->combo("CmbItem")->currentText(), QString("직접 쓴 이름"));
    // A category no holding carries: nothing to list, the entry box keeps its list.
    ui::type(f->combo("CmbAllItemBun"), "없는 분류");
    // Typed, not picked, as the list does not offer this category; the handler runs on the text.
    f->window->CmbAllItemBun_Click();
    QVERIFY(ui::entries(f->combo("CmbAllitem")).isEmpty());
    QCOMPARE(ui::entries(f->combo("CmbItem")).size(), 4);
}

// Names of the category that the entry box lacks are added at its end, in name order. What it
// lists already keeps its place, and nothing is removed or listed twice.
void TestView::categoryFilterFillsTheEntryBox_data() {
    QTest::addColumn<QStringList>("listed"); // CmbItem's list before the pick
    QTest::addColumn<QStringList>("after");
    // 소모 holds 5 (once as a text, once as bytes), 엘릭서 and 포션.
    // clang-format off
    QTest::newRow("all listed, in order") << QStringList{"5", "검", "방패", "엘릭서", "포션"} << QStringList{"5", "검", "방패", "엘릭서", "포션"};
    // 포션 is there already, so 5 and 엘릭서 follow it; 검 stays although it is 무기.
    QTest::newRow("some lacking, in order") << QStringList{"검", "포션"} << QStringList{"검", "포션", "5", "엘릭서"};
    QTest::newRow("some lacking, out of order") << QStringList{"포션", "검"} << QStringList{"포션", "검", "5", "엘릭서"};
    QTest::newRow("all listed, out of order") << QStringList{"포션", "5", "엘릭서"} << QStringList{"포션", "5", "엘릭서"};
    QTest::newRow("empty") << QStringList{} << QStringList{"5", "엘릭서", "포션"};
    // clang-format on
}

void TestView::categoryFilterFillsTheEntryBox() {
    QFETCH(QStringList, listed);
    QFETCH(QStringList, after);
    f->store.addItem("가나", "엘릭서", 1, "소모");
    // The text '5' here and the bytes '5' below are different values to SQLite, so a DISTINCT
    // query returns both. They read the same on the screen, and the box must list a single 5.
    f->store.addItem("가나", "5", 1, "소모");
    f->store.exec("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('o''neil', CAST('5' AS "
                  "BLOB), 1, '소모')");
    f->start();
    ui::type(f->combo("CmbItem"), "직접 쓴 이름");
    // Twice: the second pick meets the list the first one left.
    for (int i = 0; i < 2; ++i) {
        // Puts the starting list back, so the second round has to fill it again even if the window
        // kept the category's names from the first.
        toolkit::setEntries(f->combo("CmbItem"), listed);
        ui::pick(f->combo("CmbAllItemBun"), "소모");
        QCOMPARE(ui::entries(f->combo("CmbItem")), after);
        ui::pick(f->combo("CmbAllItemBun"), "소모");
        QCOMPARE(ui::entries(f->combo("CmbItem")), after);
    }
    QCOMPARE(f->combo("CmbItem")->currentText(), QString("직접 쓴 이름"));
}

void TestView::categoryFilterAfterChanges_data() {
    // Steps: "pick C" the category C; "enter C I" an entry of item I in C for 가나 through the
    // window; "write C I" the same written behind the listing's back; "refresh" the listing.
    QTest::addColumn<QString>("steps");
    // clang-format off
    QTest::newRow("again after another") << "pick 소모|pick 무기|pick 소모";
    QTest::newRow("after every name") << "pick 소모|pick ALL|pick 소모";
    // 엘릭서 is entered after 소모 was listed once, so names kept from the first pick would be out of
    // date at the second.
    QTest::newRow("after an entry in it") << "pick 소모|enter 소모 엘릭서|pick 소모|pick 무기";
    QTest::newRow("after an entry elsewhere") << "pick 소모|enter 방어 갑옷|pick 소모|pick 방어";
    // 가시 is in no list before the entry and sorts ahead of 검, so it has to appear in the right
    // place and not just at the end.
    QTest::newRow("a name new to every list") << "pick 무기|enter 무기 가시|pick 무기|pick ALL|pick 무기";
    // The pick after the write is compared with the store as well, so 엘릭서 must be listed even
    // before the refresh has run.
    QTest::newRow("a write not yet heard") << "pick 소모|write 소모 엘릭서|pick 소모|refresh|pick 소모";
    // clang-format on
}

// Whichever way the names come, kept or read: the store's names in order, an empty text, each
// name in the entry box, and a pick of one of them looks up its holders.
void TestView::categoryFilterAfterChanges() {
    // The steps run in order on one window, so each pick meets what the earlier ones left behind.
    QFETCH(QString, steps);
    f->start();
    ui::type(f->combo("CmbItem"), "직접 쓴 이름");
    for (const QString& step : steps.split('|')) {
        const QStringList w = step.split(' ');
        if (w[0] == "enter") {
            ui::pick(f->combo("CmbCName"), "가나");
            ui::type(f->combo("CmbFGitemBun"), w[1]);
            ui::type(f->combo("CmbItem"), w[2]);
            ui::type(f->edit("txtinsertCount"), "1");
            ui::click(f->get<QWidget>("CmdInsert"));
            // The entry needed the item box for its own name; the typed text is put back so that
            // the check after the next pick still holds.
            ui::type(f->combo("CmbItem"), "직접 쓴 이름");
            continue;
        }
        if (w[0] == "write") {
            f->store.addItem("가나", w[2], 1, w[1]);
            continue;
        }
        if (w[0] == "refresh") {
            QVERIFY(f->window->DisItem());
            continue;
        }
        ui::pick(f->combo("CmbAllItemBun"), w[1]);
        // The expected names are read from the store at each pick, so the check follows entries
        // and outside writes without a list for each data row.
        store::Query q = f->store.db().query(
            w[1] == "ALL" ? "SELECT DISTINCT 아이템 FROM 아이템T ORDER BY 아이템"
                          : "SELECT DISTINCT 아이템 FROM 아이템T WHERE 분류 = ? ORDER BY 아이템");
        // The statement for ALL has no placeholder, so there is nothing to bind.
        if (w[1] != "ALL")
            q.with(w[1]);
        QStringList held;
        while (q->next())
            held << q->text(0);
        QCOMPARE(ui::entries(f->combo("CmbAllitem")), held);
        QCOMPARE(f->combo("CmbAllitem")->currentText(), QString());
        const QStringList items = ui::entries(f->combo("CmbItem"));
        for (const QString& name : held)
            QVERIFY2(items.contains(name), qPrintable(name));
        QCOMPARE(f->combo("CmbItem")->currentText(), QString("직접 쓴 이름"));
        // Needs at least one name, which each category picked in the data rows has. For 소모 it is
        // 포션, with two holders and so two rows.
        ui::pick(f->combo("CmbAllitem"), held.last());
        QCOMPARE(ui::rows(f->grid("FGAllItem")).size(),
                 f->store.count("SELECT * FROM 아이템T WHERE 아이템 = '" + held.last() + "'"));
    }
    // Neither the picks nor the entries may bring up a message box.
    QVERIFY(f->boxes.texts().isEmpty());
}

void TestView::holders() {
    f->start();
    ui::pick(f->combo("CmbAllitem"), "포션");
    // Compared in full, as this grid has no leading column before the holder. o'neil comes first
    // though 가나 was added before.
    QCOMPARE(ui::rows(f->grid("FGAllItem")), (QStringList{"o'neil|3|소모", "가나|5|소모"}));
}

QTEST_MAIN(TestView)
#include "test_view.moc"
