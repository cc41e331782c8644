/*
 * Drives the character editor through the main window and checks which questions a save asks, what
 * the two tables hold afterwards and what the window shows. Every case starts from the four
 * characters and three holdings that init() stores. A case opens the editor with edit(), types a
 * name, queues its replies with answer() and only then clicks save, because the boxes are answered
 * during that click. Tables are compared as one string in ID order, so a lost, added or reordered
 * row shows up at once.
 */
#include "editor/frm_cname.h"
#include "support/ui.h"

#include <QPushButton>

// Holdings belong to a character by name: a rename in the editor offers to take them along,
// and a name that another character already carries is saved only when the user agrees.

using toolkit::MessageBox;

namespace {

// Compared letter for letter with the text of the box, so a change of wording in the editor has to
// be made here too. The same holds for the two questions below.
const QString kShared = QStringLiteral("같은 캐릭명의 캐릭터가 이미 있습니다. 두 캐릭터가 아이템 "
                                       "목록을 함께 쓰게 됩니다. 저장할까요?");

// Asked when holdings are stored under the new name but no character carries it. With a carrier,
// kShared is asked instead.
QString leftQuestion(int n) {
    return QStringLiteral("이 이름으로 된 보유 아이템 %1개가 이미 있습니다. 이 캐릭터의 것으로 "
                          "합칠까요?")
        .arg(n);
}

// Asked about the renamed character's own holdings, after any question about the new name has been
// answered Yes.
QString moveQuestion(int n) {
    return QStringLiteral("보유 아이템 %1개도 새 캐릭명으로 옮길까요?").arg(n);
}

} // namespace

class TestNames : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rename_data();
    void rename();
    void addWithATakenName_data();
    void addWithATakenName();
    void moveIsOneStep();

private:
    FrmCname* edit(const QString& name); // opens the editor on the row, or for a new one
    void answer(const QString& answers);
    QString characters() { return f->store.scalar(kCharacters); }
    QString holdings() { return f->store.scalar(kHoldings); }
    // The inner select puts the rows in ID order before they are joined, and names that occur
    // twice stay twice. After init() this gives "가나,다라,사아,사아".
    static constexpr char kCharacters[] =
        "SELECT group_concat(캐릭명, ',') FROM (SELECT 캐릭명 FROM 캐릭정보T ORDER BY ID)";
    static constexpr char kHoldings[] = "SELECT group_concat(캐릭명 || ':' || 아이템, ',') "
                                        "FROM (SELECT 캐릭명, 아이템 FROM 아이템T ORDER BY ID)";
    // Built anew by init() for each data row, so no case sees the changes of another.
    std::unique_ptr<MainFixture> f;
};

void TestNames::init() {
    f = std::make_unique<MainFixture>();
    f->store.addCharacter("계정", "가나", "마을", "넷마블", "");
    f->store.addCharacter("계정", "다라", "던전", "다음", "");
    // Two rows that share one name and its holdings, as an older store may hold them.
    f->store.addCharacter("계정", "사아", "성", "다음", "");
    f->store.addCharacter("계정2", "사아", "탑", "다음", "");
    f->store.addItem("가나", "검", 1, "무기");
    f->store.addItem("가나", "포션", 5, "소모");
    f->store.addItem("사아", "활", 2, "무기");
    // The rows go in before the window starts, so that it comes up with them.
    f->start();
}

// Also runs after a failed case. A box that no case had planned for fails here, even where the
// test function itself did not look. The closing qWait(0) lets events left from the teardown run
// before the next fixture is built.
void TestNames::cleanup() {
    if (f)
        QVERIFY2(f->boxes.unexpected().isEmpty(), qPrintable(f->boxes.unexpected().join(" / ")));
    f.reset();
    QTest::qWait(0);
}

// Gives null when no editor came up, so callers check the result before they use it. An empty name
// means a new character.
FrmCname* TestNames::edit(const QString& name) {
    if (name.isEmpty()) {
        ui::click(f->get<QWidget>("CmdCnameInsert"));
    } else {
        toolkit::Grid* grid = f->grid("FGCName");
        int row = 0;
        // Stops at the first row with this name in column 2. For the shared name "사아" that is the
        // one with the lower ID, as the expected "가나,다라,사랑,사아" shows. The name must be in the
        // grid, or row ends up at rows().
        while (row < grid->rows() && grid->textMatrix(row, 2) != name)
            ++row;
        ui::clickRow(grid, row);
        ui::click(f->get<QWidget>("CmdCnameMod"));
    }
    FrmCname* e = f->window->editor();
    if (e && !QTest::qWaitForWindowExposed(e))
        qWarning("editor not exposed");
    return e;
}

// One letter for each box, in the order they come up: "YN" queues Yes, then No. A letter other
// than Y counts as No.
void TestNames::answer(const QString& answers) {
    for (QChar a : answers)
        f->boxes.then(a == 'Y' ? MessageBox::Yes : MessageBox::No);
}

void TestNames::rename_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("name"); // typed over the row's name
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("characters"); // afterwards, by ID
    QTest::addColumn<QString>("holdings");
    QTest::addColumn<int>("left"); // holdings under the new name that no character carries
    const QStringList move2{moveQuestion(2)};
    // clang-format off
    QTest::newRow("holdings, Yes") << "가나" << "가람" << "Y" << move2 << "가람,다라,사아,사아" << "가람:검,가람:포션,사아:활" << 0;
    QTest::newRow("holdings, No") << "가나" << "가람" << "N" << move2 << "가람,다라,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    QTest::newRow("no holdings") << "다라" << "다솜" << "" << QStringList{} << "가나,다솜,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    // No question here: the second "사아" still carries the old name, so the holdings stay with it.
    QTest::newRow("shared old name") << "사아" << "사랑" << "" << QStringList{} << "가나,다라,사랑,사아" << "가나:검,가나:포션,사아:활" << 0;
    QTest::newRow("name kept") << "가나" << "가나" << "" << QStringList{} << "가나,다라,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    QTest::newRow("shared name kept") << "사아" << "사아" << "" << QStringList{} << "가나,다라,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    // The question about the shared name comes first. Only after a Yes to it is the move offered,
    // so a first No leaves a single box, as two rows below.
    QTest::newRow("to a taken name, Yes, Yes") << "가나" << "다라" << "YY" << QStringList{kShared, moveQuestion(2)} << "다라,다라,사아,사아" << "다라:검,다라:포션,사아:활" << 0;
    QTest::newRow("to a taken name, Yes, No") << "가나" << "다라" << "YN" << QStringList{kShared, moveQuestion(2)} << "다라,다라,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    QTest::newRow("to a taken name, No") << "가나" << "다라" << "N" << QStringList{kShared} << "가나,다라,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    // "다라" has no holdings to move, and those under "사아" have carriers, so the shared name is the
    // only thing asked about.
    QTest::newRow("to the name of the pair") << "다라" << "사아" << "Y" << QStringList{kShared} << "가나,사아,사아,사아" << "가나:검,가나:포션,사아:활" << 0;
    QTest::newRow("onto left holdings, No") << "다라" << "바다" << "N" << QStringList{leftQuestion(1)} << "가나,다라,사아,사아" << "가나:검,가나:포션,사아:활,바다:방패" << 1;
    QTest::newRow("onto left holdings, Yes") << "다라" << "바다" << "Y" << QStringList{leftQuestion(1)} << "가나,바다,사아,사아" << "가나:검,가나:포션,사아:활,바다:방패" << 1;
    // Both questions come up: the one holding left under "바다" is joined by the two moved from
    // "가나", which keep their IDs and so stay first in the list.
    QTest::newRow("onto left holdings, Yes, take own") << "가나" << "바다" << "YY" << QStringList{leftQuestion(1), moveQuestion(2)} << "바다,다라,사아,사아" << "바다:검,바다:포션,사아:활,바다:방패" << 1;
    // clang-format on
}

void TestNames::rename() {
    QFETCH(QString, row);
    QFETCH(QString, name);
    QFETCH(QString, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QString, characters);
    QFETCH(QString, holdings);
    QFETCH(int, left);
    // Goes straight into the store after start-up, under the new name, which makes holdings
    // without a character. They get the highest IDs and stand last in the expected string.
    for (int i = 0; i < left; ++i)
        f->store.addItem(name, "방패", 3, "방어구");
    // The character view shows the row being renamed.
    ui::pick(f->combo("CmbCName"), row);
    FrmCname* e = edit(row);
    QVERIFY(e);
    ui::type(ui::find<QLineEdit>(e, "txtCnameName"), name);
    // Typed in every case, so that a save with the name kept still has something to change.
    // Counting rows with this place later tells whether the save went through.
    ui::type(ui::find<QLineEdit>(e, "txtCnameLoc"), "새 위치");
    answer(answers);
    ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
    QCOMPARE(f->boxes.texts(), boxes);
    QVERIFY(f->boxes.allAnswered());
    for (const MessageBox::Shown& box : f->boxes.shown())
        QCOMPARE(box.defaultAnswer, box.text == kShared || box.text == leftQuestion(left)
                                        ? MessageBox::No
                                        : MessageBox::Yes);
    QCOMPARE(this->characters(), characters);
    QCOMPARE(this->holdings(), holdings);
    // Refused, the editor stays open with what was typed; saved, it closes.
    const bool refused =
        answers.startsWith('N') && (boxes.value(0) == kShared || boxes.value(0) == leftQuestion(1));
    if (refused) {
        QCOMPARE(f->window->editor(), e);
        QCOMPARE(ui::find<QLineEdit>(e, "txtCnameName")->text(), name);
        QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 위치 = '새 위치'"), 0);
    } else {
        QTRY_VERIFY(!f->window->editor());
        QCOMPARE(f->store.count("SELECT * FROM 캐릭정보T WHERE 위치 = '새 위치'"), 1);
    }
    // Holdings that went along take the character view with them.
    const bool moved = boxes.contains(moveQuestion(2)) && answers.endsWith('Y');
    const QString shown = moved ? name : row;
    QCOMPARE(f->combo("CmbCName")->currentText(), shown);
    QStringList items;
    for (const QString& r : ui::rows(f->grid("FGItem")))
        items << r.section('|', 1, 1);
    QStringList stored =
        f->store
            .scalar("SELECT group_concat(아이템, ',') FROM 아이템T WHERE 캐릭명 = '" + shown + "'")
            .split(',', Qt::SkipEmptyParts);
    items.sort();
    stored.sort();
    QCOMPARE(items, stored);
}

void TestNames::addWithATakenName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("characters");
    // clang-format off
    QTest::newRow("taken, Yes") << "가나" << "Y" << QStringList{kShared} << "가나,다라,사아,사아,가나";
    QTest::newRow("taken, No") << "가나" << "N" << QStringList{kShared} << "가나,다라,사아,사아";
    QTest::newRow("taken twice, Yes") << "사아" << "Y" << QStringList{kShared} << "가나,다라,사아,사아,사아";
    QTest::newRow("free") << "마바" << "" << QStringList{} << "가나,다라,사아,사아,마바";
    // A blank at the end makes another name: nothing is asked, and the blank is stored.
    QTest::newRow("differs in blanks") << "가나 " << "" << QStringList{} << "가나,다라,사아,사아,가나 ";
    // clang-format on
}

void TestNames::addWithATakenName() {
    QFETCH(QString, name);
    QFETCH(QString, answers);
    QFETCH(QStringList, boxes);
    QFETCH(QString, characters);
    FrmCname* e = edit({});
    QVERIFY(e);
    ui::type(ui::find<QLineEdit>(e, "txtCnameName"), name);
    answer(answers);
    ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
    QCOMPARE(f->boxes.texts(), boxes);
    QVERIFY(f->boxes.allAnswered());
    if (!boxes.isEmpty())
        QCOMPARE(f->boxes.shown().front().defaultAnswer, MessageBox::No);
    QCOMPARE(this->characters(), characters);
    // The editor stays open only after a No. Closing may take a turn of the event loop, hence the
    // retry.
    QTRY_COMPARE(f->window->editor() == e, answers == "N");
    // The holdings of a shared name stay where they are.
    QCOMPARE(holdings(), QString("가나:검,가나:포션,사아:활"));
}

void TestNames::moveIsOneStep() {
    f->store.addItem("다라", "포션", 1, "소모");
    // The potion above went into the store behind the window's back, so the grid of shared items
    // has to be filled again.
    f->window->DisItem();
    const auto shared = [this] { return ui::rows(f->grid("FGDisItem")).join(';'); };
    QCOMPARE(shared(), QString("포션|가나|5|소모;포션|다라|1|소모"));
    FrmCname* e = edit("가나");
    QVERIFY(e);
    ui::type(ui::find<QLineEdit>(e, "txtCnameName"), "가람");
    answer("Y");
    ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
    QCOMPARE(holdings(), QString("가람:검,가람:포션,사아:활,다라:포션"));
    // The shared-items grid names the holder by its new name.
    QCOMPARE(shared(), QString("포션|가람|5|소모;포션|다라|1|소모"));
    // A single undo has to take back the new name and the moved holdings together. If they were
    // two steps, one of the two comparisons below would fail.
    f->window->undo();
    QCOMPARE(characters(), QString("가나,다라,사아,사아"));
    QCOMPARE(holdings(), QString("가나:검,가나:포션,사아:활,다라:포션"));
    QCOMPARE(shared(), QString("포션|가나|5|소모;포션|다라|1|소모"));
}

QTEST_MAIN(TestNames)
#include "test_names.moc"
