/*
 * Enters, changes, deletes and moves holdings through the main window's controls, then compares
 * the store, read by SQL, with what the window shows. init gives each test row its own store, and
 * the test starts the window itself. Modification and deletion work on the holding picked by a
 * click in FGItem, and SelItemID is back at 0 after them. Message boxes are answered from a
 * script, so answers have to be queued before the click that opens a box. The last two tests run
 * lists of steps and check the name lists and the grid against the store.
 */
#include "support/ui.h"

// Entry, modification and deletion of holdings, driven through the window's controls.

using toolkit::MessageBox;

class TestItems : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void entryRefusals_data();
    void entryRefusals();
    void entryQuantities_data();
    void entryQuantities();
    void keyboardFlow();
    void entryAcceptsAnyNameAsTyped();
    void namelessEntryAfterTransfer_data();
    void namelessEntryAfterTransfer();
    void modificationRefusals_data();
    void modificationRefusals();
    void modification();
    void answeringNoChangesNothing_data();
    void answeringNoChangesNothing();
    void deletionOfThePickedRow();
    void pickKeptAcrossCharacters();
    void stalePick_data();
    void stalePick();
    void nameListsAfterChanges_data();
    void nameListsAfterChanges();
    void holdingsAfterChangesAsRead_data();
    void holdingsAfterChangesAsRead();

private:
    void pickHolding(const QString& character, int row);
    std::unique_ptr<MainFixture> f;
    // ID of 가나's 포션 in the store, by which the tests find that row again whatever its name or
    // quantity has become.
    qint64 potion = 0;
};

// FGItem lists 가나's holdings by name, so 검 is row 0 and 포션 row 1, the row most picks below use. 다라
// starts with nothing, so a row found there came from the test. The window is not started yet,
// which lets a test add to the store first.
void TestItems::init() {
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("계정", "가나", "마을", "넷마블", "");
    f->store.addCharacter("계정2", "다라", "던전", "다음", "");
    f->store.addItem("가나", "검", 1, "무기");
    potion = f->store.addItem("가나", "포션", 5, "소모");
}

void TestItems::cleanup() {
    if (f)
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
}

// The character comes first, since picking it fills FGItem. The row is a position in the grid as
// it then stands, counted from 0, and not an ID.
void TestItems::pickHolding(const QString& character, int row) {
    ui::pick(f->combo("CmbCName"), character);
    ui::clickRow(f->grid("FGItem"), row);
}

// An empty cell leaves its control at the placeholder. The first row leaves all four there and is
// asked for the character, so that check comes before the others.
void TestItems::entryRefusals_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // clang-format off
    QTest::newRow("all placeholders") << "" << "" << "" << "" << "신규아이템을 입력할 캐릭명을 선택하세요" << "CmbCName";
    QTest::newRow("no category") << "가나" << "" << "활" << "3" << "아이템의 분류를 적으세요" << "CmbFGitemBun";
    QTest::newRow("no item") << "가나" << "무기" << "" << "3" << "신규 입력할 아이템을 적으세요" << "CmbItem";
    QTest::newRow("count placeholder") << "가나" << "무기" << "활" << "" << "수정할 수량을 입력하세요.(숫자만가능)" << "txtinsertCount";
    QTest::newRow("letters") << "가나" << "무기" << "활" << "세개" << "수정할 수량을 입력하세요.(숫자만가능)" << "txtinsertCount";
    QTest::newRow("fraction") << "가나" << "무기" << "활" << "2.5" << "수정할 수량을 입력하세요.(숫자만가능)" << "txtinsertCount";
    // One more than 2147483647, the largest signed 32-bit value, which entryQuantities expects to
    // be stored.
    QTest::newRow("past 32 bits") << "가나" << "무기" << "활" << "2147483648" << "수정할 수량을 입력하세요.(숫자만가능)" << "txtinsertCount";
    // clang-format on
}

void TestItems::entryRefusals() {
    QFETCH(QString, character);
    QFETCH(QString, category);
    QFETCH(QString, item);
    QFETCH(QString, count);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    f->start();
    if (!character.isEmpty())
        ui::pick(f->combo("CmbCName"), character);
    if (!category.isEmpty())
        ui::type(f->combo("CmbFGitemBun"), category);
    if (!item.isEmpty())
        ui::type(f->combo("CmbItem"), item);
    if (!count.isEmpty())
        ui::type(f->edit("txtinsertCount"), count);
    // Queued ahead of the click, because the box opens and is answered while the click is still
    // being handled.
    f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>("CmdInsert"));
    QCOMPARE(f->boxes.texts(), QStringList{message});
    QWidget* expected = f->get<QWidget>(focus.toLatin1());
    // Focus may arrive only after the click has returned, hence the wait.
    QTRY_COMPARE(ui::focused(), expected);
    // Still just the two holdings from init.
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 2);
    // The closing steps ran: category and count are back to their placeholders.
    QCOMPARE(f->combo("CmbFGitemBun")->currentText(), QString("분류 선택"));
    QCOMPARE(f->edit("txtinsertCount")->text(), QString("수량"));
    QCOMPARE(ui::entries(f->combo("CmbAllItemBun")), (QStringList{"ALL", "무기", "소모"}));
}

void TestItems::entryQuantities_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("stored");
    // clang-format off
    QTest::newRow("plus sign") << "+5" << 5LL;
    // A decimal point is accepted as long as the value is whole; entryRefusals has 2.5 turned
    // down.
    QTest::newRow("point zero") << "5.0" << 5LL;
    QTest::newRow("zero") << "0" << 0LL;
    QTest::newRow("negative") << "-3" << -3LL;
    QTest::newRow("largest") << "2147483647" << 2147483647LL;
    QTest::newRow("thousands separators") << "12,345" << 12345LL;
    QTest::newRow("full-width digits") << "１２３" << 123LL;
    QTest::newRow("spaces around") << " 12 " << 12LL;
    // clang-format on
}

void TestItems::entryQuantities() {
    QFETCH(QString, text);
    QFETCH(qint64, stored);
    f->start();
    ui::pick(f->combo("CmbCName"), "다라");
    ui::type(f->combo("CmbFGitemBun"), "무기");
    // init stores no 활, so the queries by name below can meet only the new row.
    ui::type(f->combo("CmbItem"), "활");
    ui::type(f->edit("txtinsertCount"), text);
    ui::click(f->get<QWidget>("CmdInsert"));
    QCOMPARE(f->store.scalar("SELECT 수량 FROM 아이템T WHERE 아이템 = '활'"),
             QString::number(stored));
    // SQLite lets one column hold values of different types, and the comparison above sees only
    // text. typeof tells that a number was stored and not the characters typed.
    QCOMPARE(f->store.scalar("SELECT typeof(수량) FROM 아이템T WHERE 아이템 = '활'"),
             QString("integer"));
}

void TestItems::keyboardFlow() {
    f->start();
    ui::pick(f->combo("CmbCName"), "다라");
    QTRY_COMPARE(ui::focused(), (QWidget*)f->combo("CmbItem"));
    QLineEdit* item = f->combo("CmbItem")->lineEdit();
    // Return in the item box makes the entry, here plain and with Shift; further down the keypad's
    // Enter and Ctrl+Return have to do the same.
    for (auto [name, modifier] : {std::pair{"활", Qt::NoModifier}, {"화살", Qt::ShiftModifier}}) {
        ui::type(f->combo("CmbItem"), name);
        ui::type(f->combo("CmbFGitemBun"), "무기");
        ui::type(f->edit("txtinsertCount"), "10");
        // Filling in the other fields may have taken the focus, and the key has to arrive in the
        // item box.
        item->setFocus();
        QTest::keyClick(item, Qt::Key_Return, modifier);
        QCOMPARE(f->store.count(QString("SELECT * FROM 아이템T WHERE 캐릭명='다라' AND 아이템='%1'")
                                    .arg(QString(name))),
                 1);
        QTRY_COMPARE(ui::focused(), (QWidget*)f->combo("CmbItem"));
        // The name stays for a next entry while category and quantity fall back to their
        // placeholders. That is why an Enter right after an entry is refused for its category.
        QCOMPARE(item->text(), QString(name));
        QCOMPARE(f->combo("CmbFGitemBun")->currentText(), QString("분류 선택"));
        QCOMPARE(f->edit("txtinsertCount")->text(), QString("수량"));
        // A row reads ID, name, quantity, category. The new ID is not known here, so the match
        // starts at the bar behind it, which also ties it to the beginning of the name.
        QVERIFY(ui::rows(f->grid("FGItem"))
                    .join(';')
                    .contains(QString("|%1|10|무기").arg(QString(name))));
        // The entry left its name in the box, and the keys typed after the loop are meant for an
        // empty one.
        item->clear();
    }
    QVERIFY(f->boxes.shown().empty());
    // Enter at once after an entry is refused for its category.
    ui::typeKeys(item, "화살");
    f->boxes.then(MessageBox::Ok);
    QTest::keyClick(item, Qt::Key_Enter);
    QCOMPARE(f->boxes.texts(), QStringList{"아이템의 분류를 적으세요"});
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 캐릭명='다라'"), 2);
    // Entry never merges: the same item again is a second row.
    ui::type(f->combo("CmbFGitemBun"), "무기");
    // The refusal kept 화살 in the item box, so only category and quantity are filled in again
    // before the key is sent there.
    ui::type(f->edit("txtinsertCount"), "1");
    item->setFocus();
    QTest::keyClick(item, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 캐릭명='다라' AND 아이템='화살'"), 2);
}

// The character has an apostrophe, the category double quotes and the item a blank at each end:
// quotes have to reach the store as plain text, and nothing may be trimmed. In the query, two
// apostrophes inside a literal stand for one. The character is none of those init added, and the
// entry is taken all the same.
void TestItems::entryAcceptsAnyNameAsTyped() {
    f->start();
    ui::type(f->combo("CmbCName"), "it's 새캐릭");
    ui::type(f->combo("CmbFGitemBun"), "\"따옴표\"");
    ui::type(f->combo("CmbItem"), " 활 ");
    ui::type(f->edit("txtinsertCount"), "1");
    ui::click(f->get<QWidget>("CmdInsert"));
    QCOMPARE(
        f->store.count("SELECT * FROM 아이템T WHERE 캐릭명 = 'it''s 새캐릭' AND 아이템 = ' 활 '"
                       " AND 분류 = '\"따옴표\"'"),
        1);
    // The grid shows the holdings of the new character, which has this one row.
    QCOMPARE(f->grid("FGItem")->rows(), 1);
}

// A transfer leaves the item and category boxes empty, so comparing them with the placeholders
// alone would let a nameless entry through. Names made only of blanks count as missing too, also
// with the wide blank U+3000. Where both names are missing, the category is asked for first.
void TestItems::namelessEntryAfterTransfer_data() {
    QTest::addColumn<QString>("category"); // typed; empty: as the transfer left it
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::addColumn<QString>("focus");
    const QString category = "아이템의 분류를 적으세요";
    const QString item = "신규 입력할 아이템을 적으세요";
    // clang-format off
    QTest::newRow("only a quantity") << "" << "" << category << "CmbFGitemBun";
    QTest::newRow("no category") << "" << "활" << category << "CmbFGitemBun";
    QTest::newRow("blank category") << "   " << "활" << category << "CmbFGitemBun";
    QTest::newRow("wide blank category") << " \u3000 " << "활" << category << "CmbFGitemBun";
    QTest::newRow("no item") << "무기" << "" << item << "CmbItem";
    QTest::newRow("blank item") << "무기" << "  " << item << "CmbItem";
    QTest::newRow("wide blank item") << "무기" << "\u3000" << item << "CmbItem";
    QTest::newRow("both named") << "무기" << "활" << "" << "CmbItem";
    // clang-format on
}

void TestItems::namelessEntryAfterTransfer() {
    QFETCH(QString, category);
    QFETCH(QString, item);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    // The row is found by its full text, ID included, so the test does not depend on where the
    // grid puts it.
    ui::clickRow(f->grid("FGItem"),
                 ui::rows(f->grid("FGItem")).indexOf(QString("%1|포션|5|소모").arg(potion)));
    ui::type(f->combo("CmbmoveCname"), "다라");
    ui::type(f->edit("txtmoveCount"), "2");
    ui::click(f->get<QWidget>("CmditemMove"));
    QCOMPARE(f->store.scalar("SELECT 수량 FROM 아이템T WHERE 캐릭명 = '다라'"), QString("2"));
    // The transfer leaves both boxes empty, not at their placeholders.
    QCOMPARE(f->combo("CmbItem")->currentText(), QString());
    QCOMPARE(f->combo("CmbFGitemBun")->currentText(), QString());
    QCOMPARE(f->combo("CmbCName")->currentText(), QString("가나"));

    if (!category.isEmpty())
        ui::type(f->combo("CmbFGitemBun"), category);
    if (!item.isEmpty())
        ui::type(f->combo("CmbItem"), item);
    ui::type(f->edit("txtinsertCount"), "3");
    // An answer is queued only where a refusal is due, so a box in the row that should be stored
    // counts as unexpected.
    if (!message.isEmpty())
        f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>("CmdInsert"));
    QCOMPARE(f->boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
    QTRY_COMPARE(ui::focused(), f->get<QWidget>(focus.toLatin1()));
    // Moving 2 of the 5 포션 leaves 3 with 가나 and gives 다라 a row of its own; with 검 that makes three
    // rows, and a stored entry is the fourth.
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), message.isEmpty() ? 4 : 3);
    // 12288 is U+3000. trim takes both kinds of blank off the ends, so a name made of nothing else
    // comes out empty.
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE trim(아이템, ' ' || char(12288)) = '' "
                            "OR trim(분류, ' ' || char(12288)) = ''"),
             0);
}

// The rows also fix the order of the checks. With all three fields at their placeholders the
// quantity is complained about, with a good quantity the category, and the item last. The row
// without a pick names no focus, and none is checked.
void TestItems::modificationRefusals_data() {
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // clang-format off
    QTest::newRow("no pick") << false << "" << "" << "" << "수정할 아이템을 선택하세요" << "";
    QTest::newRow("count placeholder") << true << "수량" << "분류 선택" << "수정할 아이템 명" << "수정할 수량을 입력하세요.(숫자만가능)" << "txtmodCount";
    QTest::newRow("fraction") << true << "1.5" << "" << "" << "수정할 수량을 입력하세요.(숫자만가능)" << "txtmodCount";
    QTest::newRow("category placeholder") << true << "3" << "분류 선택" << "수정할 아이템 명" << "아이템의 분류를 적으세요" << "CmdmodItemBun";
    QTest::newRow("item placeholder") << true << "3" << "" << "수정할 아이템 명" << "아이템명을 적으세요" << "txtmodItem";
    // An empty cell already means that the field is left alone, so emptying it needs a mark of its
    // own.
    QTest::newRow("category cleared") << true << "3" << "<cleared>" << "" << "아이템의 분류를 적으세요" << "CmdmodItemBun";
    QTest::newRow("category of spaces") << true << "3" << "   " << "" << "아이템의 분류를 적으세요" << "CmdmodItemBun";
    QTest::newRow("item cleared") << true << "3" << "" << "<cleared>" << "아이템명을 적으세요" << "txtmodItem";
    QTest::newRow("item of spaces") << true << "3" << "" << "  " << "아이템명을 적으세요" << "txtmodItem";
    // clang-format on
}

void TestItems::modificationRefusals() {
    QFETCH(bool, pick);
    QFETCH(QString, count);
    QFETCH(QString, category);
    QFETCH(QString, item);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // An empty cell leaves the field as the pick filled it.
    const auto typed = [](const QString& text) { return text == "<cleared>" ? QString() : text; };
    f->start();
    if (pick) {
        pickHolding("가나", 1);
        if (!count.isEmpty())
            ui::type(f->edit("txtmodCount"), count);
        if (!category.isEmpty())
            ui::type(f->combo("CmdmodItemBun"), typed(category));
        if (!item.isEmpty())
            ui::type(f->edit("txtmodItem"), typed(item));
    }
    f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>("CmditemMod"));
    QCOMPARE(f->boxes.texts(), QStringList{message});
    if (!focus.isEmpty()) {
        QWidget* expected = f->get<QWidget>(focus.toLatin1());
        QTRY_COMPARE(ui::focused(), expected);
    }
    // 0 stands for no pick. A refused modification gives up the pick as well, while the stored
    // quantity stays at 5.
    QCOMPARE(f->state.SelItemID, 0);
    QCOMPARE(f->store.scalar(QString("SELECT 수량 FROM 아이템T WHERE ID=%1").arg(potion)),
             QString("5"));
    // The pick served one click: the next asks for a pick again.
    f->boxes.clear();
    f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>("CmditemMod"));
    QCOMPARE(f->boxes.texts(), QStringList{"수정할 아이템을 선택하세요"});
}

void TestItems::modification() {
    f->start();
    pickHolding("가나", 1);
    ui::type(f->edit("txtmodItem"), "하이 포션");
    // Negative quantities are accepted here as they are on entry.
    ui::type(f->edit("txtmodCount"), "-2");
    ui::type(f->combo("CmdmodItemBun"), "물약");
    f->boxes.then(MessageBox::Yes);
    ui::click(f->get<QWidget>("CmditemMod"));
    // The question quotes the new name, quantity and category, so the user confirms what will be
    // written.
    QCOMPARE(f->boxes.texts(), QStringList{"가나의 하이 포션이 -2개의 물약(으)로 수정됩니다."});
    // Read by ID, so this also shows that the same row was changed in place and stayed with 가나.
    QCOMPARE(
        f->store.scalar(
            QString("SELECT 캐릭명||'|'||아이템||'|'||수량||'|'||분류 FROM 아이템T WHERE ID=%1")
                .arg(potion)),
        QString("가나|하이 포션|-2|물약"));
    QCOMPARE(f->state.SelItemID, 0);
    QVERIFY(ui::rows(f->grid("FGItem")).join(';').contains("|하이 포션|-2|물약"));
    // 포션 was the only holding in 소모, so that category leaves the list as 물약 joins it.
    QCOMPARE(ui::entries(f->combo("CmbAllItemBun")), (QStringList{"ALL", "무기", "물약"}));
    // The refresh after a change leaves these boxes empty; answeringNoChangesNothing relies on
    // that to tell whether one ran.
    for (const char* name : {"CmbFGitemBun", "CmdmodItemBun", "CmbAllItemBun"})
        QCOMPARE(f->combo(name)->currentText(), QString());
}

void TestItems::answeringNoChangesNothing_data() {
    QTest::addColumn<QString>("button");
    // clang-format off
    QTest::newRow("modification") << "CmditemMod";
    QTest::newRow("deletion") << "CmditemDel";
    // clang-format on
}

void TestItems::answeringNoChangesNothing() {
    QFETCH(QString, button);
    f->start();
    pickHolding("가나", 1);
    // No stored holding has the quantity 9, so the count below would show a write that went
    // through despite the No.
    ui::type(f->edit("txtmodCount"), "9");
    // Kept for the last check, since a refresh would have emptied the box.
    const QString category = f->combo("CmdmodItemBun")->currentText();
    f->boxes.then(MessageBox::No);
    ui::click(f->get<QWidget>(button.toLatin1()));
    QCOMPARE(f->boxes.shown().size(), size_t(1));
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 수량 = 9"), 0);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 2);
    QCOMPARE(f->state.SelItemID, 0);
    QCOMPARE(f->combo("CmdmodItemBun")->currentText(), category); // no refresh ran
}

void TestItems::deletionOfThePickedRow() {
    f->start();
    // The first click comes with no pick made, so the button has to ask for one and delete
    // nothing.
    f->boxes.then(MessageBox::Ok);
    ui::click(f->get<QWidget>("CmditemDel"));
    QCOMPARE(f->boxes.texts(), QStringList{"삭제할 아이템을 선택하세요"});
    f->boxes.clear();
    pickHolding("가나", 1);
    ui::type(f->edit("txtmodItem"), "다른 이름"); // the question shows it; the pick decides
    f->boxes.then(MessageBox::Yes);
    ui::click(f->get<QWidget>("CmditemDel"));
    QCOMPARE(f->boxes.texts(), QStringList{"가나의 다른 이름이 삭제됩니다."});
    // Looked up by ID, as no stored row ever had the name typed into the field.
    QCOMPARE(f->store.count(QString("SELECT * FROM 아이템T WHERE ID=%1").arg(potion)), 0);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 1);
    QCOMPARE(f->grid("FGItem")->rows(), 1);
    QCOMPARE(f->state.SelItemID, 0);
}

void TestItems::pickKeptAcrossCharacters() {
    f->start();
    pickHolding("가나", 1);
    // Showing another character does not drop the pick. The question then names 다라, the character
    // shown, while the row deleted is still 가나's 포션.
    ui::pick(f->combo("CmbCName"), "다라");
    f->boxes.then(MessageBox::Yes);
    ui::click(f->get<QWidget>("CmditemDel"));
    QCOMPARE(f->boxes.texts(), QStringList{"다라의 포션이 삭제됩니다."});
    QCOMPARE(f->store.count(QString("SELECT * FROM 아이템T WHERE ID=%1").arg(potion)), 0);
}

void TestItems::stalePick_data() {
    QTest::addColumn<QString>("button");
    // clang-format off
    QTest::newRow("modification") << "CmditemMod";
    QTest::newRow("deletion") << "CmditemDel";
    // clang-format on
}

void TestItems::stalePick() {
    QFETCH(QString, button);
    f->start();
    pickHolding("가나", 1);
    // The rows are removed behind the window, which goes on holding the ID of one that is gone. 새것
    // is added to show that no other row is hit in its place: it has to survive with its quantity
    // of 1.
    QVERIFY(f->store.inventory().clearItems().ok());
    f->store.addItem("다라", "새것", 1, "기타");
    // Two boxes follow each other, the question and then the notice that the item is gone, so the
    // test looks at the last text.
    f->boxes.then(MessageBox::Yes).then(MessageBox::Ok);
    ui::click(f->get<QWidget>(button.toLatin1()));
    QCOMPARE(f->boxes.texts().last(),
             QString("선택한 아이템이 더 이상 없습니다. 아이템을 다시 선택하세요."));
    QCOMPARE(f->store.count("SELECT * FROM 아이템T WHERE 아이템='새것' AND 수량=1"), 1);
    QCOMPARE(f->store.count("SELECT * FROM 아이템T"), 1);
    QCOMPARE(f->state.SelItemID, 0);
}

void TestItems::nameListsAfterChanges_data() {
    // Steps: "filter C" picks a category to search in, "enter N" enters item N for 가나,
    // "more R" and "delete R" change 가나's row R.
    QTest::addColumn<QStringList>("steps");
    // clang-format off
    QTest::newRow("a quantity") << QStringList{"more 0"};
    QTest::newRow("a quantity twice") << QStringList{"more 0", "more 1"};
    // The filter narrows CmbAllitem to the names in 무기; the change that follows has to bring 포션
    // back into it.
    QTest::newRow("a quantity after a filter") << QStringList{"filter 무기", "more 1"};
    QTest::newRow("a new name") << QStringList{"more 0", "enter 활"};
    // After the entry the rows are 검, 포션 and 활, so row 2 is the new name, which has to leave both
    // lists again.
    QTest::newRow("a new name deleted") << QStringList{"enter 활", "more 0", "delete 2"};
    // Row 0 is 검's only row. Once it is deleted, 포션 moves up, and the last step changes that one.
    QTest::newRow("a name's last row deleted") << QStringList{"more 0", "delete 0", "more 0"};
    QTest::newRow("a filter after a new name") << QStringList{"enter 활", "filter 소모", "more 0"};
    // clang-format on
}

void TestItems::nameListsAfterChanges() {
    QFETCH(QStringList, steps);
    f->start();
    for (const QString& step : steps) {
        const QString what = step.section(' ', 0, 0), arg = step.section(' ', 1);
        if (what == "filter") {
            ui::pick(f->combo("CmbAllItemBun"), arg);
            continue;
        }
        if (what == "enter") {
            ui::pick(f->combo("CmbCName"), "가나");
            ui::type(f->combo("CmbFGitemBun"), "무기");
            ui::type(f->combo("CmbItem"), arg);
            ui::type(f->edit("txtinsertCount"), "1");
            ui::click(f->get<QWidget>("CmdInsert"));
            continue;
        }
        pickHolding("가나", arg.toInt());
        // A deletion needs nothing typed, but both kinds of step ask a question, so the Yes below
        // serves either.
        if (what == "more")
            ui::type(f->edit("txtmodCount"), "9");
        f->boxes.then(MessageBox::Yes);
        ui::click(f->get<QWidget>(what == "more" ? "CmditemMod" : "CmditemDel"));
    }
    // Every name held, in the listing's order, in the search box and the entry box alike.
    const QString names = f->store.scalar("SELECT group_concat(아이템, '|') FROM (SELECT "
                                          "DISTINCT 아이템 FROM 아이템T ORDER BY 아이템)");
    // The expected names come from the store with repeats dropped, so a name held in two rows may
    // appear only once. No filter is applied to them, even after a filter step.
    QCOMPARE(ui::entries(f->combo("CmbAllitem")).join('|'), names);
    QCOMPARE(ui::entries(f->combo("CmbItem")).join('|'), names);
}

void TestItems::holdingsAfterChangesAsRead_data() {
    // Steps on 가나's rows, in FGItem's order: "enter N" enters item N, "rename R N" and "more R"
    // modify row R, "delete R" deletes it, "move R T Q" moves Q of it to T, "blob" and "null"
    // give a row of 가나 a name stored as bytes or none, "other N" has another connection enter
    // N for 가나, "pick C" shows character C.
    QTest::addColumn<QStringList>("steps");
    // clang-format off
    QTest::newRow("an entry first") << QStringList{"enter 가"};
    // 나무 sorts between 검 and 포션, so the new row belongs neither at the top nor at the end.
    QTest::newRow("an entry between") << QStringList{"enter 나무"};
    // 힣 is the last Hangul syllable in Unicode and 가 the first, so these two land at the ends of
    // the Korean names.
    QTest::newRow("an entry last") << QStringList{"enter 힣"};
    QTest::newRow("an entry of a name held") << QStringList{"enter 포션", "enter 검"};
    // 하프 sorts after 포션, so the first row has to travel to the end; the next case takes the last
    // row to the top.
    QTest::newRow("a rename forward") << QStringList{"rename 0 하프"};
    QTest::newRow("a rename backward") << QStringList{"rename 3 가"};
    QTest::newRow("a rename to a name held") << QStringList{"rename 0 포션"};
    QTest::newRow("a quantity") << QStringList{"more 2"};
    QTest::newRow("a deletion") << QStringList{"delete 1", "delete 0"};
    QTest::newRow("a part moved to a new holder") << QStringList{"move 0 다라 2"};
    QTest::newRow("the whole moved to a new holder") << QStringList{"move 1 다라 1"};
    QTest::newRow("a part moved to a holder") << QStringList{"move 2 다라 1"};
    QTest::newRow("the whole moved to a holder") << QStringList{"move 3 다라 2"};
    QTest::newRow("a move to the shown character") << QStringList{"pick 다라", "move 0 가나 1"};
    // SQLite sorts NULL before text and bytes after it, so a place found by comparing names as
    // text alone could differ from the one a read gives.
    QTest::newRow("names stored as bytes and none") << QStringList{"blob", "null", "enter 가", "enter 힣"};
    // 다시 enters the store between two of the window's own entries. After 힣 the grid has to show
    // all three, not just those it made itself.
    QTest::newRow("another connection's entry") << QStringList{"enter 나무", "other 다시", "enter 힣"};
    // Going to 다라 and back fills the grid twice before the change, which then has to show among
    // 가나's rows.
    QTest::newRow("a change after another character") << QStringList{"pick 다라", "pick 가나", "more 1"};
    // clang-format on
}

void TestItems::holdingsAfterChangesAsRead() {
    QFETCH(QStringList, steps);
    // With init's two holdings, 가나 now shows 가위, 검 and two rows of 포션 as rows 0 to 3, which the
    // row numbers in the steps refer to. 다라 holds 포션 too, so a move of it meets a holder.
    f->store.addItem("가나", "포션", 2, "소모");
    f->store.addItem("가나", "가위", 4, "무기");
    f->store.addItem("다라", "포션", 1, "소모");
    f->start();
    ui::pick(f->combo("CmbCName"), "가나");
    for (const QString& step : steps) {
        const QStringList a = step.split(' ');
        if (a[0] == "pick") {
            ui::pick(f->combo("CmbCName"), a[1]);
        } else if (a[0] == "enter") {
            ui::type(f->combo("CmbFGitemBun"), "무기");
            ui::type(f->combo("CmbItem"), a[1]);
            ui::type(f->edit("txtinsertCount"), "3");
            ui::click(f->get<QWidget>("CmdInsert"));
        } else if (a[0] == "blob" || a[0] == "null") {
            f->store.exec(a[0] == "blob"
                              ? "UPDATE 아이템T SET 아이템 = x'EAB080' WHERE 아이템 = '검'"
                              : "UPDATE 아이템T SET 아이템 = NULL WHERE 아이템 = '가위'");
            // The SQL went past the window, so the character is picked again to have the grid
            // filled from the changed rows.
            ui::pick(f->combo("CmbCName"), "가나");
        } else if (a[0] == "other") {
            // Lives only for this step: the second connection is gone before the window acts
            // again.
            store::Database other;
            QVERIFY(other.open(f->store.path(), store::Database::OpenMode::ExistingOnly).ok());
            QVERIFY(store::Inventory(other).insertItem("가나", a[1], 1, "기타").ok());
            continue; // the window hears of it at its next action
        } else {
            // Picks the character already shown, so a row number counts in that character's list:
            // after "pick 다라", row 0 is 다라's.
            pickHolding(f->combo("CmbCName")->currentText(), a[1].toInt());
            if (a[0] == "rename")
                ui::type(f->edit("txtmodItem"), a[2]);
            if (a[0] == "more")
                ui::type(f->edit("txtmodCount"), "9");
            if (a[0] == "move") {
                ui::type(f->combo("CmbmoveCname"), a[2]);
                ui::type(f->edit("txtmoveCount"), a[3]);
                ui::click(f->get<QWidget>("CmditemMove"));
                continue;
            }
            f->boxes.then(MessageBox::Yes);
            ui::click(f->get<QWidget>(a[0] == "delete" ? "CmditemDel" : "CmditemMod"));
        }
        // The shown character's holdings, as a read of them now gives them.
        const QString shown = f->combo("CmbCName")->currentText();
        // The comparison takes in the order of the rows, so a row with the right values in the
        // wrong place fails as well.
        const auto read = f->store.inventory().holdingsTable(shown);
        QVERIFY(read.ok());
        QCOMPARE(ui::rows(f->grid("FGItem")), lines(read.value));
    }
}

QTEST_MAIN(TestItems)
#include "test_items.moc"
