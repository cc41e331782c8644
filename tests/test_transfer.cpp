/*
 * Drives the item transfer of the main window through its widgets, and in the last case calls the
 * store's transfer() directly, then checks what became of the stored items. A window case starts
 * on a fresh store, picks a holding of 가람, queues an answer for the message box it expects, types
 * a target and a quantity and clicks the button. It then compares the box texts and the item rows,
 * written as joined strings so that IDs, owners, quantities and categories are checked at once.
 * Those strings hard-code row IDs, so the order in which items are added matters throughout.
 */
#include "support/ui.h"

#include <QApplication>
#include <QPushButton>

using Box = toolkit::MessageBox;

namespace {

// These texts are compared character for character with what the boxes showed, so rewording one in
// the window means rewording it here.
const QString kNoPick = QStringLiteral("이동할 아이템을 선택하세요");
const QString kStale =
    QStringLiteral("선택한 아이템이 더 이상 없습니다. 아이템을 다시 선택하세요.");
const QString kSameName = QStringLiteral("기존 캐릭터명과 이동 캐릭터명이 같습니다.");
const QString kBadTarget = QStringLiteral("이동할 캐릭터 명이 올바르지 않습니다.");
const QString kBadCount = QStringLiteral("이동할 수량이 올바르지 않습니다.(숫자만가능)");
// Only the front of the message: the rows that use it append the quantity held at the moment of
// the transfer, such as "5".
const QString kTooMany = QStringLiteral("이동할 수량이 기존에 가진 수량보다 많습니다. 기존수량 : ");

// Three characters; 가람 holds 5 swords (ID 1) and 3 shields (ID 3), 나래 2 swords (ID 2).
struct Scene : MainFixture {
    Scene() {
        for (const char* name : {"가람", "나래", "다온"})
            store.addCharacter(QStringLiteral("계정"), QString::fromUtf8(name));
        // The order of these three calls fixes IDs 1, 2 and 3, which the expected rows spell out;
        // an item added later by a test starts at ID 4.
        store.addItem("가람", "검", 5, "무기");
        store.addItem("나래", "검", 2, "무기");
        store.addItem("가람", "방패", 3, "방어구");
    }
    // The window has to be active before a test goes on, because Qt reports focus changes and a
    // focus widget only for an active window, and several tests compare the focus.
    void open() {
        start();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Opens the window with 가람's swords picked; false once the test has failed.
    bool openOnSword();
};

// Every row of the item table in ID order: ID|캐릭명|아이템|수량|분류.
QStringList stored(TempStore& s) {
    // Reads the table itself rather than the window, so a row comes out as "1|가람|검|5|무기" whatever
    // the grid shows. The ORDER BY makes two snapshots comparable as plain lists.
    return lines(
        s.db()
            .table(s.db().query("SELECT ID, 캐릭명, 아이템, 수량, 분류 FROM 아이템T ORDER BY ID"))
            .value);
}

// What FGItem must show for a character: ID|아이템|수량|분류 by item name.
QStringList holdingsOf(TempStore& s, const QString& name) {
    auto t = s.inventory().holdingsTable(name);
    QStringList out;
    for (int r = 0; r < t.value.rows(); ++r)
        out << QStringList{t.value.at(r, 0), t.value.at(r, 1), t.value.at(r, 2), t.value.at(r, 3)}
                   .join('|');
    return out;
}

// Shows the owner first, which fills the grid, then looks for the item by name in column 1 and
// clicks its row. The checks here return from this helper only, so a caller must ask
// QTest::currentTestFailed() before it goes on.
void pickHolding(MainFixture& f, const QString& owner, const QString& item) {
    ui::pick(f.combo("CmbCName"), owner);
    toolkit::Grid* grid = f.grid("FGItem");
    int row = 0;
    // The bound is tested before the cell is read; running off the end leaves row equal to rows(),
    // which the next check reports as "not shown".
    while (row < grid->rows() && grid->textMatrix(row, 1) != item)
        ++row;
    QVERIFY2(row < grid->rows(), qPrintable(item + " not shown"));
    ui::clickRow(grid, row);
    // Confirms that the click reached the window's state, so a later refusal cannot be blamed on a
    // pick that never happened.
    QCOMPARE(f.state.SelItemName, item);
}

// A failed QVERIFY in open() or pickHolding() leaves only that function, so the result is taken
// from the test's overall state and covers both.
bool Scene::openOnSword() {
    open();
    pickHolding(*this, "가람", "검");
    return !QTest::currentTestFailed();
}

// The named input control that holds a focus widget.
QString controlOf(QWidget* w) {
    // Climbs from the widget to its parents, so focus on an inner part of a control is reported
    // under the control's own name. A null widget, or one outside these five controls, gives an
    // empty string.
    static const QStringList names = {"CmbCName", "CmbItem", "CmbmoveCname", "txtmoveItem",
                                      "txtmoveCount"};
    for (; w; w = w->parentWidget())
        if (names.contains(w->objectName()))
            return w->objectName();
    return {};
}

// Types the target and the quantity and clicks 이동; gives the controls that took the focus.
QStringList move(MainFixture& f, const QString& target, const QString& count) {
    // Both fields are filled before the focus is watched, so the list holds only what the click
    // caused and not the typing.
    ui::type(f.combo("CmbmoveCname"), target);
    ui::type(f.edit("txtmoveCount"), count);
    QStringList focus;
    // Focus on widgets without a listed name is dropped, and a repeat of the last name is not
    // added: CmbItem, then the button, then CmbItem again is recorded as a single CmbItem.
    auto c = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        const QString name = controlOf(now);
        if (!name.isEmpty() && (focus.isEmpty() || focus.last() != name))
            focus << name;
    });
    ui::click(f.get<QPushButton>("CmditemMove"));
    // The lambda holds a reference to the local list, so the connection must end before this
    // function returns; a later focus change would otherwise write to a dead object.
    QObject::disconnect(c);
    return focus;
}

// move() on a transfer that is refused, its box answered with OK: the store stays as it was.
// `focus`, when given, hears which controls took the focus.
void moveRefused(MainFixture& f, const QString& target, const QString& count,
                 QStringList* focus = nullptr) {
    // The snapshot is taken here and not at the start of the test, so rows a test changed after
    // its pick count as part of the expected state.
    const QStringList before = stored(f.store);
    // The answer is queued ahead of the click because the box comes up while the click is being
    // handled.
    f.boxes.then(Box::Ok);
    const QStringList focused = move(f, target, count);
    // Handed over before the comparison, since a failing QCOMPARE returns at once and would leave
    // the caller's list empty.
    if (focus)
        *focus = focused;
    QCOMPARE(stored(f.store), before);
}

// The state the window must reach after a finished attempt, whether the items moved or were
// refused: the pick is dropped, the focus is back on CmbItem, the transfer and category boxes are
// empty and the lists are read anew.
void verifyClosed(MainFixture& f) {
    QCOMPARE(f.state.SelItemID, 0);
    QCOMPARE(controlOf(QApplication::focusWidget()), QString("CmbItem"));
    for (const char* name :
         {"CmbItem", "CmbmoveCname", "CmbFGitemBun", "CmdmodItemBun", "CmbAllItemBun"})
        QVERIFY2(f.combo(name)->currentText().isEmpty(), name);
    // The expected lists come from the store at this moment, so a window that kept its old lists
    // after a change in the store fails here.
    QCOMPARE(ui::entries(f.combo("CmbmoveCname")), f.store.inventory().allNames().value);
    QCOMPARE(ui::entries(f.combo("CmbItem")), f.store.inventory().itemNames().value);
    // CmbCName is not among the cleared boxes: the character shown stays, and the grid must hold
    // that character's present items.
    QCOMPARE(ui::rows(f.grid("FGItem")), holdingsOf(f.store, f.combo("CmbCName")->currentText()));
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a slot once for each row its
// _data partner adds, so the two names must match up to the suffix.
class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    void movesAndConserves_data();
    void movesAndConserves();
    void refusals_data();
    void refusals();
    void pickServesOneTransfer();
    void stalePickAfterReset();
    void ownerChangedInPicker();
    void heldCountIsReadAtTransfer_data();
    void heldCountIsReadAtTransfer();
    void lowestTargetRowReceives_data();
    void lowestTargetRowReceives();
    void failedSecondStatementRollsBack_data();
    void failedSecondStatementRollsBack();
    void unreadCharactersLeaveTheTargetBoxEmpty();
    void sumOutsideRangeRefused_data();
    void sumOutsideRangeRefused();
    void storeRefusesWhatTheWindowWouldNot_data();
    void storeRefusesWhatTheWindowWouldNot();
};

// The rows pin down how a transfer is stored. Moving the whole quantity to a target without the
// item changes the owner and keeps the ID; moving a part adds a new row. If the target already
// holds the item, its row takes the sum, and a source that gave everything disappears.
void TestTransfer::movesAndConserves_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("category"); // typed into CmdmodItemBun; empty keeps the pick's
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("match");
    const QString shield = "3|가람|방패|3|방어구";
    // clang-format off
    QTest::newRow("whole, target lacks it") << "다온" << "5" << "" << QStringList{"1|다온|검|5|무기", "2|나래|검|2|무기", shield} << "";
    // A quantity with a zero fraction counts as a whole number, while "2.5" is turned down in
    // refusals().
    QTest::newRow("whole written with a point") << "다온" << "5.00" << "" << QStringList{"1|다온|검|5|무기", "2|나래|검|2|무기", shield} << "";
    QTest::newRow("whole to an unregistered name") << "미등록" << "5" << "" << QStringList{"1|미등록|검|5|무기", "2|나래|검|2|무기", shield} << "";
    QTest::newRow("part, target lacks it") << "다온" << "3" << "" << QStringList{"1|가람|검|2|무기", "2|나래|검|2|무기", shield, "4|다온|검|3|무기"} << "";
    // The edited category goes to the new row only; the 2 swords that stay with 가람 keep 무기.
    QTest::newRow("part with the category edited") << "다온" << "3" << "보관" << QStringList{"1|가람|검|2|무기", "2|나래|검|2|무기", shield, "4|다온|검|3|보관"} << "";
    // 2 + 5 = 7 lands in row 2 and row 1 is gone. The last column is the item name that
    // MoveMatchItem must carry when the target already had the item.
    QTest::newRow("whole, target holds it") << "나래" << "5" << "" << QStringList{"2|나래|검|7|무기", shield} << "검";
    QTest::newRow("part, target holds it") << "나래" << "3" << "" << QStringList{"1|가람|검|2|무기", "2|나래|검|5|무기", shield} << "검";
    // Zero is not a refusal: a target without the item gets a row with quantity 0, and the source
    // keeps its 5.
    QTest::newRow("zero, target lacks it") << "다온" << "0" << "" << QStringList{"1|가람|검|5|무기", "2|나래|검|2|무기", shield, "4|다온|검|0|무기"} << "";
    QTest::newRow("zero, target holds it") << "나래" << "0" << "" << QStringList{"1|가람|검|5|무기", "2|나래|검|2|무기", shield} << "검";
    // A negative quantity runs the transfer backwards: 5 - (-2) = 7 for the source and -2 for the
    // target, still 5 in all.
    QTest::newRow("negative, target lacks it") << "다온" << "-2" << "" << QStringList{"1|가람|검|7|무기", "2|나래|검|2|무기", shield, "4|다온|검|-2|무기"} << "";
    QTest::newRow("negative, target holds it") << "나래" << "-2" << "" << QStringList{"1|가람|검|7|무기", "2|나래|검|0|무기", shield} << "검";
    // clang-format on
}

void TestTransfer::movesAndConserves() {
    QFETCH(QString, target);
    QFETCH(QString, count);
    QFETCH(QString, category);
    QFETCH(QStringList, after);
    QFETCH(QString, match);
    Scene f;
    if (!f.openOnSword())
        return;
    // Taken before the move and compared after it, so a transfer that creates or loses items fails
    // even where the expected rows were written wrongly.
    const auto totals = f.store.totals();
    // Typed after the pick because the pick supplies the category that this replaces.
    if (!category.isEmpty())
        ui::type(f.combo("CmdmodItemBun"), category);

    move(f, target, count);

    QCOMPARE(f.boxes.texts(), QStringList());
    QCOMPARE(stored(f.store), after);
    QCOMPARE(f.store.totals(), totals);
    QCOMPARE(f.state.MoveMatchItem, match);
    QCOMPARE(f.combo("CmbCName")->currentText(), QString("가람"));
    verifyClosed(f);
}

// The digits in the row names give the order of the window's checks. Swapping two checks makes a
// row report another message, because its remaining fields are wrong as well.
void TestTransfer::refusals_data() {
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("item");     // the holding of 가람 picked
    QTest::addColumn<QString>("moveItem"); // typed into txtmoveItem after the pick, if not empty
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus"); // where the refusal put the focus, empty when not moved
    // Each row also fails every later check, so only the first failing one may speak.
    // clang-format off
    QTest::newRow("no pick") << false << "" << "" << "가람" << "x" << kNoPick << "";
    QTest::newRow("holding without a quantity") << true << "물약" << "" << "가람" << "x" << "선택한 아이템에 수량이 없어 이동할 수 없습니다. 먼저 수량을 수정하세요." << "";
    QTest::newRow("1 item name edited") << true << "검" << "방패" << "가람" << "x" << "이동할 아이템명이 다릅니다." << "";
    QTest::newRow("2 target is the character shown") << true << "검" << "" << "가람" << "x" << kSameName << "CmbmoveCname";
    QTest::newRow("3 target placeholder") << true << "검" << "" << "이동할 캐릭터 명" << "x" << kBadTarget << "CmbmoveCname";
    QTest::newRow("3 empty target") << true << "검" << "" << "" << "x" << kBadTarget << "CmbmoveCname";
    // The picked item really bears the placeholder's name, so the comparison with the pick
    // succeeds and only the placeholder check can stop it.
    QTest::newRow("4 item placeholder") << true << "이동할 아이템 명" << "" << "나래" << "x" << "이동할 아이템 명이 올바르지 않습니다." << "txtmoveItem";
    QTest::newRow("5 letters") << true << "검" << "" << "나래" << "abc" << kBadCount << "txtmoveCount";
    QTest::newRow("5 placeholder") << true << "검" << "" << "나래" << "이동할 수량" << kBadCount << "txtmoveCount";
    QTest::newRow("5 empty") << true << "검" << "" << "나래" << "" << kBadCount << "txtmoveCount";
    QTest::newRow("5 fraction") << true << "검" << "" << "나래" << "2.5" << kBadCount << "txtmoveCount";
    // One below the smallest 32-bit value. Being negative, it is not above the held 5 either, so
    // only the range check can refuse it.
    QTest::newRow("5 past 32 bits") << true << "검" << "" << "나래" << "-2147483649" << kBadCount << "txtmoveCount";
    QTest::newRow("6 above the held count") << true << "검" << "" << "나래" << "6" << kTooMany + "5" << "txtmoveCount";
    // The limit is a signed comparison: -3 is greater than the held -4, so it is refused and the
    // message ends in -4.
    QTest::newRow("6 above a negative count") << true << "빚" << "" << "나래" << "-3" << kTooMany + "-4" << "txtmoveCount";
    // clang-format on
}

void TestTransfer::refusals() {
    QFETCH(bool, pick);
    QFETCH(QString, item);
    QFETCH(QString, moveItem);
    QFETCH(QString, target);
    QFETCH(QString, count);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Scene f;
    // Extra holdings that the rows pick from: one without a quantity, one named like the
    // placeholder and one with a negative quantity.
    f.store.addItem("가람", "물약", std::nullopt, "소모품");
    f.store.addItem("가람", "이동할 아이템 명", 1, "기타");
    f.store.addItem("가람", "빚", -4, "기타");
    f.open();
    if (pick) {
        pickHolding(f, "가람", item);
        if (QTest::currentTestFailed())
            return;
    } else {
        // Shows the character without clicking a row, so the grid is filled but nothing is picked.
        ui::pick(f.combo("CmbCName"), "가람");
    }
    if (!moveItem.isEmpty())
        ui::type(f.edit("txtmoveItem"), moveItem);
    // Written behind the window's back: the refresh must show it.
    f.store.addItem("가람", "활", 1, "원거리");
    QStringList focused;
    moveRefused(f, target, count, &focused);

    QCOMPARE(f.boxes.texts(), QStringList{message});
    QVERIFY(f.boxes.unexpected().isEmpty());
    // A refusal tied to a field focuses that field first, and the reset that follows moves on to
    // CmbItem; the others show the second step only.
    const QStringList wantFocus =
        focus.isEmpty() ? QStringList{"CmbItem"} : QStringList{focus, "CmbItem"};
    QCOMPARE(focused, wantFocus);
    // 원거리 belongs only to the item added after the pick, so its presence proves that the category
    // list was read again.
    QVERIFY(ui::entries(f.combo("CmbFGitemBun")).contains("원거리"));
    verifyClosed(f);
}

// A pick serves one transfer: the fields keep their texts, but nothing moves again until the
// next pick, and a target left empty by the last transfer is not taken as a name.
void TestTransfer::pickServesOneTransfer() {
    Scene f;
    if (!f.openOnSword())
        return;
    const auto totals = f.store.totals();
    // 2 of the 5 swords move, leaving 3 with 가람 and giving 나래 2 + 2 = 4.
    move(f, "나래", "2");
    const QStringList once = {"1|가람|검|3|무기", "2|나래|검|4|무기", "3|가람|방패|3|방어구"};
    QCOMPARE(stored(f.store), once);
    QCOMPARE(f.edit("txtmoveItem")->text(), QString("검"));

    f.boxes.then(Box::Ok);
    move(f, "나래", "2");
    QCOMPARE(f.boxes.texts(), QStringList{kNoPick});
    QCOMPARE(stored(f.store), once);

    // With a fresh pick the missing-pick refusal no longer applies, so the next click gets as far
    // as the target check.
    pickHolding(f, "가람", "검");
    if (QTest::currentTestFailed())
        return;
    f.boxes.then(Box::Ok);
    // move() is not used here because it would type a target; the box must stay as the last
    // transfer left it.
    ui::type(f.edit("txtmoveCount"), "1");
    ui::click(f.get<QPushButton>("CmditemMove"));
    QCOMPARE(f.boxes.texts(), (QStringList{kNoPick, kBadTarget}));
    QCOMPARE(stored(f.store), once);
    QCOMPARE(f.store.totals(), totals);
    QVERIFY(f.boxes.unexpected().isEmpty());
}

// The picked row is gone; a target that holds the item must not be credited for it.
void TestTransfer::stalePickAfterReset() {
    Scene f;
    if (!f.openOnSword())
        return;
    QVERIFY(f.store.inventory().clearItems().ok());
    // Gives the target a sword row that could wrongly be credited: 2 + 5 = 7 would differ from the
    // snapshot in moveRefused().
    f.store.addItem("나래", "검", 2, "무기");
    moveRefused(f, "나래", "5");

    QCOMPARE(f.boxes.texts(), QStringList{kStale});
    verifyClosed(f);
}

// Showing another character after the pick: moving the row back to its own owner would
// delete it and credit nobody.
void TestTransfer::ownerChangedInPicker() {
    Scene f;
    if (!f.openOnSword())
        return;
    // The pick still points at 가람's row while the window shows 나래, so the target has to be
    // compared with the row's owner and not only with the character shown.
    ui::pick(f.combo("CmbCName"), "나래");
    QStringList focused;
    moveRefused(f, "가람", "5", &focused);

    QCOMPARE(f.boxes.texts(), QStringList{kSameName});
    QCOMPARE(focused, (QStringList{"CmbmoveCname", "CmbItem"}));
    QCOMPARE(f.combo("CmbCName")->currentText(), QString("나래"));
    verifyClosed(f);
}

// The quantity seen at the pick was 5. After lowering it to 3, a request for 4 is refused and the
// message names 3; after raising it to 8, a request for 8 moves the whole row, which keeps ID 1.
void TestTransfer::heldCountIsReadAtTransfer_data() {
    QTest::addColumn<int>("changedTo"); // the stored quantity, changed after the pick
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("after");
    const QString shield = "3|가람|방패|3|방어구";
    // clang-format off
    QTest::newRow("lowered") << 3 << "4" << QStringList{kTooMany + "3"} << QStringList{"1|가람|검|3|무기", "2|나래|검|2|무기", shield};
    QTest::newRow("raised, all of it moves") << 8 << "8" << QStringList{} << QStringList{"1|다온|검|8|무기", "2|나래|검|2|무기", shield};
    // clang-format on
}

void TestTransfer::heldCountIsReadAtTransfer() {
    QFETCH(int, changedTo);
    QFETCH(QString, count);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, after);
    Scene f;
    if (!f.openOnSword())
        return;
    f.store.exec(QStringLiteral("UPDATE 아이템T SET 수량 = %1 WHERE ID = 1")
                     .arg(changedTo)
                     .toUtf8()
                     .constData());
    // One answer for each expected message, so the row that succeeds queues none.
    for (int i = 0; i < messages.size(); ++i)
        f.boxes.then(Box::Ok);

    move(f, "다온", count);

    QCOMPARE(f.boxes.texts(), messages);
    QCOMPARE(stored(f.store), after);
}

// 나래 has two sword rows, IDs 2 and 4. The lower ID takes the quantity, 2 + 5 = 7 or 2 + 3 = 5, and
// row 4 stays at 4 with its own category.
void TestTransfer::lowestTargetRowReceives_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("after");
    const QString shield = "3|가람|방패|3|방어구";
    // clang-format off
    QTest::newRow("whole") << "5" << QStringList{"2|나래|검|7|무기", shield, "4|나래|검|4|예비"};
    QTest::newRow("part") << "3" << QStringList{"1|가람|검|2|무기", "2|나래|검|5|무기", shield, "4|나래|검|4|예비"};
    // clang-format on
}

void TestTransfer::lowestTargetRowReceives() {
    QFETCH(QString, count);
    QFETCH(QStringList, after);
    Scene f;
    f.store.addItem("나래", "검", 4, "예비");
    f.open();
    const auto totals = f.store.totals();
    pickHolding(f, "가람", "검");
    if (QTest::currentTestFailed())
        return;

    move(f, "나래", count);

    QCOMPARE(f.boxes.texts(), QStringList());
    QCOMPARE(stored(f.store), after);
    QCOMPARE(f.store.totals(), totals);
    QCOMPARE(f.state.MoveMatchItem, QString("검"));
}

// The triggers make SQLite abort the statement that credits the target. The debit of the source
// has already run by then, so an unchanged table proves that both are undone together.
void TestTransfer::failedSecondStatementRollsBack_data() {
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("count");
    const QString onInsert = "CREATE TRIGGER t BEFORE INSERT ON 아이템T BEGIN "
                             "SELECT RAISE(ABORT, 'x'); END";
    // Only the target's row (ID 2) refuses: the source's change goes through first.
    const QString onTarget = "CREATE TRIGGER t BEFORE UPDATE ON 아이템T WHEN OLD.ID = 2 BEGIN "
                             "SELECT RAISE(ABORT, 'x'); END";
    // clang-format off
    QTest::newRow("part, new row for the target") << onInsert << "다온" << "2";
    QTest::newRow("part, into the target's row") << onTarget << "나래" << "2";
    QTest::newRow("whole, into the target's row") << onTarget << "나래" << "5";
    // clang-format on
}

void TestTransfer::failedSecondStatementRollsBack() {
    QFETCH(QString, trigger);
    QFETCH(QString, target);
    QFETCH(QString, count);
    Scene f;
    if (!f.openOnSword())
        return;
    // Installed after the pick, so it can only affect the transfer. The trigger name can be the
    // same in each row because each run has its own store.
    f.store.exec(trigger.toUtf8().constData());
    moveRefused(f, target, count);

    QCOMPARE(f.boxes.texts().size(), 1);
    // Only the opening words are compared; what follows them is left open.
    QVERIFY2(f.boxes.texts().first().startsWith("아이템을 이동하지 못했습니다."),
             qPrintable(f.boxes.texts().first()));
    verifyClosed(f);
}

// The transfer goes through, but the refresh after it cannot read the characters: the target
// box is left empty, as a box whose list could not be read.
void TestTransfer::unreadCharactersLeaveTheTargetBoxEmpty() {
    Scene f;
    if (!f.openOnSword())
        return;
    // Makes sure the list had entries to begin with; otherwise the empty list checked at the end
    // would prove nothing.
    QVERIFY(!ui::entries(f.combo("CmbmoveCname")).isEmpty());
    // Another program took the table away.
    f.store.exec("ALTER TABLE 캐릭정보T RENAME TO 캐릭정보T_old");
    // This answer is for the failed read of the characters; the move itself raises no box, hence
    // exactly one text below.
    f.boxes.then(Box::Ok);

    move(f, "다온", "2");

    QCOMPARE(f.boxes.texts().size(), 1);
    QCOMPARE(stored(f.store).size(), 4); // the new row of 다온
    QVERIFY(f.combo("CmbmoveCname")->currentText().isEmpty());
    QCOMPARE(ui::entries(f.combo("CmbmoveCname")), QStringList());
    // The item list comes from a table that is still there, so one failed read must not stop the
    // other lists from being refreshed.
    QCOMPARE(ui::entries(f.combo("CmbItem")), f.store.inventory().itemNames().value);
}

// Both sides must stay within 32 bits. 2147483000 + 1000 = 2147484000 is too high for the target,
// 2147483647 - (-1) = 2147483648 for the source, and -2147483648 + (-1) is too low for the target.
// In each row the other side would still fit.
void TestTransfer::sumOutsideRangeRefused_data() {
    QTest::addColumn<qint64>("source");
    QTest::addColumn<qint64>("held"); // by 나래, the target
    QTest::addColumn<QString>("count");
    // clang-format off
    QTest::newRow("target above the top") << 1000LL << 2147483000LL << "1000";
    QTest::newRow("source above the top") << 2147483647LL << 2LL << "-1";
    QTest::newRow("target below the bottom") << 5LL << -2147483648LL << "-1";
    // clang-format on
}

void TestTransfer::sumOutsideRangeRefused() {
    QFETCH(qint64, source);
    QFETCH(qint64, held);
    QFETCH(QString, count);
    // The plain fixture is used because Scene brings swords of its own, and these rows need
    // quantities chosen for each holder.
    MainFixture f;
    f.store.addCharacter("계정", "가람");
    f.store.addCharacter("계정", "나래");
    f.store.addItem("가람", "검", source, "무기");
    f.store.addItem("나래", "검", held, "무기");
    f.start();
    pickHolding(f, "가람", "검");
    if (QTest::currentTestFailed())
        return;
    moveRefused(f, "나래", count);

    QCOMPARE(f.boxes.texts(),
             QStringList{"이동하면 수량이 -2147483648 ~ 2147483647 범위를 벗어납니다. "
                         "아이템을 이동하지 않았습니다."});
    QCOMPARE(f.state.SelItemID, 0);
}

// The store keeps items whole even for a caller that skipped the window's checks.
void TestTransfer::storeRefusesWhatTheWindowWouldNot_data() {
    // The values carry the LL suffix because Qt Test requires the type of a datum to match its
    // column exactly. The cause is passed as an int, which needs no metatype for the enum.
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("target");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("code");
    // clang-format off
    QTest::newRow("gone") << 99LL << "검" << "나래" << 1LL << int(store::Status::Cause::StalePick);
    // Row 1 exists but is named 검, so the ID alone is not enough: the name given with it must
    // still match.
    QTest::newRow("renamed since the pick") << 1LL << "도끼" << "나래" << 1LL << int(store::Status::Cause::StalePick);
    QTest::newRow("no quantity") << 4LL << "물약" << "나래" << 0LL << int(store::Status::Cause::NoQuantity);
    QTest::newRow("to its owner") << 1LL << "검" << "가람" << 5LL << int(store::Status::Cause::Refused);
    QTest::newRow("to no name") << 1LL << "검" << "" << 5LL << int(store::Status::Cause::Refused);
    QTest::newRow("above the held count") << 1LL << "검" << "나래" << 6LL << int(store::Status::Cause::Refused);
    // Far below the held 5, so the limit on the held quantity lets it pass and the range has to be
    // checked separately.
    QTest::newRow("past 32 bits") << 1LL << "검" << "나래" << -2147483649LL << int(store::Status::Cause::OutOfRange);
    // clang-format on
}

void TestTransfer::storeRefusesWhatTheWindowWouldNot() {
    QFETCH(qint64, id);
    QFETCH(QString, item);
    QFETCH(QString, target);
    QFETCH(qint64, count);
    QFETCH(int, code);
    Scene f;
    // Becomes ID 4, the row that the "no quantity" case names.
    f.store.addItem("가람", "물약", std::nullopt, "소모품");
    const QStringList before = stored(f.store);

    // No window is opened here; the request goes straight to the store, with 가람 as the owner in
    // every row.
    const auto r = f.store.inventory().transfer({id, "가람", item, target, count, "무기"});

    QCOMPARE(int(r.status.cause()), code);
    QCOMPARE(stored(f.store), before);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
