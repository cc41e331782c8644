/*
 * Each data row names an action, one control and one odd text, and runs the whole window against a
 * fresh temporary store. The test seeds the store, snapshots it, works out which refusal is due,
 * and then lets act() type and click. It then compares a second snapshot with the first and looks
 * the stored value up again. The answers to message boxes are queued before the click that raises
 * them. Failed checks inside the helpers return only from the helper, so the test asks afterwards
 * whether one has failed.
 */
#include "test_faults_support.h"

#include "editor/frm_cname.h"
#include "support/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <optional>

// Hostile and odd texts typed into every field of entry, modification, transfer and the editor.
// A name is stored and found exactly as typed; a quantity is taken by the numeric rule or
// refused with its field's message; nothing else in the store changes.

using toolkit::MessageBox;

namespace {

const QString kCountMessage = QStringLiteral("수정할 수량을 입력하세요.(숫자만가능)");
const QString kMoveCountMessage = QStringLiteral("이동할 수량이 올바르지 않습니다.(숫자만가능)");
// The 5 at the end is kHeld written out, so a change to the seeded quantity has to be made in this
// string too.
const QString kMoveAboveMessage =
    QStringLiteral("이동할 수량이 기존에 가진 수량보다 많습니다. 기존수량 : 5");
const QString kNoTargetMessage = QStringLiteral("이동할 캐릭터 명이 올바르지 않습니다.");
const QString kNoItemMessage = QStringLiteral("신규 입력할 아이템을 적으세요");
const QString kNoCategoryMessage = QStringLiteral("아이템의 분류를 적으세요");
const QString kNoModItemMessage = QStringLiteral("아이템명을 적으세요");
constexpr qint64 kHeld = 5; // 가나's 포션, the row that modification and transfer pick

// Types as a user would, the field cleared first: a key press for each ASCII character, and
// what an input method commits (Hangul, emoji, joiners and marks) one code point at a time.
// A long text is pasted.
void enter(QWidget* field, const QString& text) {
    QLineEdit* edit = qobject_cast<QLineEdit*>(field);
    // The field must be a line edit or an editable combo box; for the latter the typing goes to
    // its inner line edit.
    if (auto* combo = qobject_cast<QComboBox*>(field))
        edit = combo->lineEdit();
    edit->setFocus();
    edit->selectAll();
    // For an empty text this is the only input: the selection is deleted and nothing follows.
    QTest::keyClick(edit, Qt::Key_Delete);
    if (text.size() > 100) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    // The length test in the condition skips the loop after a paste, which would otherwise enter
    // the text twice.
    for (qsizetype i = 0; i < text.size() && text.size() <= 100;) {
        // A character outside the basic plane takes two UTF-16 units and must be committed whole.
        // In "검🗡️" the steps are 1 for the syllable, 2 for the dagger and 1 for the variation
        // selector after it.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, n);
        if (piece[0].unicode() >= 0x20 && piece[0].unicode() < 0x7f) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, piece);
            QApplication::sendEvent(edit, &press);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(piece);
            QApplication::sendEvent(edit, &commit);
        }
        i += n;
    }
    // Shows that the control neither cut nor altered the text, so later checks judge what the
    // program did with it. On failure only this function returns.
    QCOMPARE(edit->text(), text);
}

// The first value of a statement's first row, as text.
QString cell(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                sqlite3_column_bytes(st, 0));
    // The statement goes before the connection, since sqlite3_close refuses to close while one is
    // still open. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Returns the first row whose cell equals the text exactly, with no trimming, or -1. It sees only
// what the grid shows now, so the right character must be on display first.
int rowWith(const toolkit::Grid* grid, int col, const QString& text) {
    for (int r = 0; r < grid->rows(); ++r)
        if (grid->textMatrix(r, col) == text)
            return r;
    return -1;
}

// A snapshot row's table and ID: "I|2".
QString key(const QString& row) {
    // The rest of the row is dropped, so a row whose contents changed keeps the same key before
    // and after.
    return row.section(u'|', 0, 1);
}

QStringList untouched(const QStringList& rows, const QStringList& touched) {
    QStringList out;
    for (const QString& r : rows)
        if (!touched.contains(key(r)))
            out << r;
    return out;
}

struct Field {
    const char* action; // entry, modification, transfer, editor
    const char* name;   // the control
    int editorColumn;   // for the editor: the FGCName column that shows it
};

// Each of these 12 controls meets each of the 8 texts, which gives 96 rows; the three quantity
// fields with 18 texts add 54.
const Field kNameFields[] = {
    {"entry", "CmbItem", 0},
    {"entry", "CmbFGitemBun", 0},
    {"entry", "CmbCName", 0},
    {"modification", "txtmodItem", 0},
    {"modification", "CmdmodItemBun", 0},
    {"transfer", "txtmoveItem", 0},
    {"transfer", "CmbmoveCname", 0},
    {"editor", "txtCnameCName", 1},
    {"editor", "txtCnameName", 2},
    {"editor", "txtCnameLoc", 3},
    {"editor", "txtCnameServer", 4},
    {"editor", "txtCnameEtc", 5},
};
const Field kCountFields[] = {
    {"entry", "txtinsertCount", 0},
    {"modification", "txtmodCount", 0},
    {"transfer", "txtmoveCount", 0},
};

} // namespace

// Qt Test runs typed() once for each row of typed_data(). act() is kept out of the slots so that
// it is not run as a test itself.
class TestFaultsInput : public QObject {
    Q_OBJECT
private slots:
    void typed_data();
    void typed();

private:
    void act(Running& r, const QString& action, const QString& field, const QString& text,
             bool refused);
};

void TestFaultsInput::typed_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isCount");
    QTest::addColumn<std::optional<qint64>>("value"); // the quantity by the rule; none: refused

    // The long text is ten syllables repeated 1000 times, well past the limit above which enter()
    // pastes. Blanks and the empty text are separate cases because some fields refuse both and
    // others only the empty one.
    const QList<std::pair<const char*, QString>> names = {
        {"apostrophe", "it's"},
        {"quotes", "\"큰따옴표\" 'x'"},
        {"SQL injection", "x'); DROP TABLE 아이템T; --"},
        {"10,000 characters", QString("가나다라마바사아자차").repeated(1000)},
        {"emoji", "검🗡️👍🏽🏳️‍🌈"},
        {"combining marks", "e\u0301 \u1100\u1161\u11A8 a\u0308\u0323"},
        {"only blanks", "   "},
        {"empty", ""},
    };
    for (const Field& f : kNameFields)
        for (const auto& [label, text] : names)
            // clang-format off
            QTest::addRow("%s %s, %s", f.action, f.name, label) << f.action << f.name << f.editorColumn << text << false << std::optional<qint64>();

    // The pairs mark the edges of the rule: 2147483647 is taken and one more is refused, "1,234"
    // is 1234 but "1,23" is refused, a full-width 5 counts as 5 while Arabic-Indic digits do not.
    // A value here means only that the number is readable; a transfer may still refuse it as more
    // than is held.
    const QList<std::pair<QString, std::optional<qint64>>> counts = {
        {"1e3", {}},        {"0x10", {}},        {"+5", 5},
        {"-0", 0},          {"5.", 5},           {".5", {}},
        {"5.0", 5},         {"2.5", {}},         {"2147483647", 2147483647},
        {"2147483648", {}}, {"-2147483649", {}}, {"99999999999999999999", {}},
        {"５", 5},          {"١٢٣", {}},         {" 5 ", 5},
        {"5 5", {}},        {"1,234", 1234},     {"1,23", {}},
    };
    for (const Field& f : kCountFields)
        for (const auto& [text, value] : counts)
            QTest::addRow("%s %s, \"%s\"", f.action, f.name, qPrintable(text)) << f.action << f.name << 0 << text << true << value;
    // clang-format on
}

// Fills the action's fields with ordinary values, the one under test with the text, and runs it.
void TestFaultsInput::act(Running& r, const QString& action, const QString& field,
                          const QString& text, bool refused) {
    // Only the control under test gets the odd text. A refusal or a changed row can then be traced
    // to that one field.
    const auto set = [&](const char* name, const QString& normal) {
        enter(r.get<QWidget>(name), field == name ? text : normal);
    };
    auto* items = r.get<toolkit::Grid>("FGItem");
    if (action == "entry") {
        if (field == "CmbCName")
            set("CmbCName", {});
        else
            ui::pick(r.get<QComboBox>("CmbCName"), "가나");
        set("CmbFGitemBun", "무기");
        set("CmbItem", "활");
        set("txtinsertCount", "3");
        ui::click(r.get<QPushButton>("CmdInsert"));
    } else if (action == "modification") {
        // The character is picked before the row is looked up, because the grid must already list
        // 가나's items for 포션 to be found.
        ui::pick(r.get<QComboBox>("CmbCName"), "가나");
        ui::clickRow(items, rowWith(items, 1, "포션"));
        set("txtmodItem", "포션");
        set("txtmodCount", "9");
        set("CmdmodItemBun", "소모");
        if (!refused) // a refused quantity comes before the question
            r.boxes.then(MessageBox::Yes);
        ui::click(r.get<QPushButton>("CmditemMod"));
    } else if (action == "transfer") {
        ui::pick(r.get<QComboBox>("CmbCName"), "가나");
        // When the item name is under test, typed() has seeded a holding with that very name, so
        // the row can be clicked and the same text typed.
        const QString item = field == "txtmoveItem" ? text : "포션";
        ui::clickRow(items, rowWith(items, 1, item));
        set("txtmoveItem", item);
        set("CmbmoveCname", "다라");
        set("txtmoveCount", "2");
        ui::click(r.get<QPushButton>("CmditemMove"));
    } else {
        // The first row is taken to be 가나, whose ID is 1; the checks in typed() rely on this with
        // "C|1" and WHERE ID = 1.
        ui::clickRow(r.get<toolkit::Grid>("FGCName"), 0);
        ui::click(r.get<QPushButton>("CmdCnameMod"));
        // The editor's controls can be looked up only once it exists, so this waits for it.
        QTRY_VERIFY(r.window().editor());
        enter(r.get<QWidget>(qPrintable(field)), text);
        // A new name offers to take 가나's holdings along; they stay.
        if (field == "txtCnameName")
            r.boxes.then(MessageBox::No);
        ui::click(r.get<QPushButton>("CmdCnameSave"));
    }
}

void TestFaultsInput::typed() {
    QFETCH(QString, action);
    QFETCH(QString, field);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, isCount);
    QFETCH(std::optional<qint64>, value);

    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    // The checks below count on IDs following this order: 검 is I|1, 가나's 포션 I|2 and 다라's I|3. The
    // two rows added for txtmoveItem become I|4 and I|5.
    QList<SeedItem> seed = {
        {"가나", "검", 1, "무기"}, {"가나", "포션", kHeld, "소모"}, {"다라", "포션", 2, "소모"}};
    if (field == "txtmoveItem") // the item under test, held by both
        seed << SeedItem{"가나", text, kHeld, "소모"} << SeedItem{"다라", text, 2, "소모"};
    seedStore(path, {{"계정", "가나"}, {"계정2", "다라"}}, seed);
    // Taken before the program starts, so anything written at start-up would also show as a
    // difference.
    const QStringList before = snapshot(path);

    Running r(path);
    QVERIFY(r.started);
    QString refusal;
    // The order matters: an unreadable quantity is settled before *value is read. In a transfer
    // "1,23" gets the message about the number, while "1,234" reads as 1234, is above 5 and gets
    // the one about the amount held. An empty target name is refused but blanks are accepted
    // there, unlike the trimmed fields below.
    if (isCount && !value)
        refusal = action == "transfer" ? kMoveCountMessage : kCountMessage;
    else if (isCount && action == "transfer" && *value > kHeld)
        refusal = kMoveAboveMessage;
    else if (field == "CmbmoveCname" && text.isEmpty())
        refusal = kNoTargetMessage;
    else if (action == "entry" && field == "CmbItem" && text.trimmed().isEmpty())
        refusal = kNoItemMessage;
    else if (action == "entry" && field == "CmbFGitemBun" && text.trimmed().isEmpty())
        refusal = kNoCategoryMessage;
    else if (action == "modification" && field == "txtmodItem" && text.trimmed().isEmpty())
        refusal = kNoModItemMessage;
    else if (action == "modification" && field == "CmdmodItemBun" && text.trimmed().isEmpty())
        refusal = kNoCategoryMessage;
    if (!refusal.isEmpty())
        r.boxes.then(MessageBox::Ok);
    act(r, action, field, text, !refusal.isEmpty());
    // A failed check in act() or enter() has only left that function; without this line the test
    // would go on with a half-finished action.
    QVERIFY(!QTest::currentTestFailed());

    QVERIFY2(r.boxes.unexpected().isEmpty(), qPrintable(r.boxes.unexpected().join(" / ")));
    QVERIFY(r.boxes.allAnswered());
    const QStringList after = snapshot(path);
    if (!refusal.isEmpty()) {
        QCOMPARE(r.boxes.shown().back().text, refusal);
        // The whole snapshots must match, so a refused action may not even have added a row.
        QCOMPARE(after, before);
        return;
    }

    // What the action may touch: the character row it edits, the holdings it changes, and the
    // rows it adds; every other row stays as it was.
    QStringList touched;
    if (action == "editor")
        touched << "C|1";
    else if (action == "modification")
        touched << "I|2";
    else if (field == "txtmoveItem")
        touched << "I|4"
                << "I|5";
    else if (action == "transfer")
        touched << "I|2"
                << "I|3";
    // Rows whose key is new were added by the action and are exempt here; the lookups further down
    // judge their contents.
    QStringList keysBefore;
    for (const QString& row : before)
        keysBefore << key(row);
    for (const QString& row : after)
        if (!keysBefore.contains(key(row)))
            touched << key(row);
    // Touched keys are dropped from both sides, so I|2 may change or vanish when all 5 are moved.
    // If I|1 vanished, the lists would differ and the test would fail.
    QCOMPARE(untouched(after, touched), untouched(before, touched));

    // Stored exactly as typed, and found by the window.
    auto* items = r.get<toolkit::Grid>("FGItem");
    // The name is typed and the handler called directly, so a name can be shown without picking it
    // from the list. This must come before each lookup in the item grid.
    const auto showCharacter = [&](const QString& name) {
        enter(r.get<QComboBox>("CmbCName"), name);
        r.window().CmbCName_Click();
    };
    if (isCount && action == "transfer") {
        showCharacter("가나");
        const int source = rowWith(items, 1, "포션");
        // A missing row counts as 0, because moving everything may remove it. For "+5" the source
        // is 5 - 5 = 0 and the target 2 + 5 = 7; for "-0" they stay 5 and 2.
        QCOMPARE(source < 0 ? 0 : items->textMatrix(source, 2).toLongLong(), kHeld - *value);
        showCharacter("다라");
        QCOMPARE(items->textMatrix(rowWith(items, 1, "포션"), 2).toLongLong(), 2 + *value);
    } else if (isCount) {
        showCharacter("가나");
        const int row = rowWith(items, 1, action == "entry" ? "활" : "포션");
        QVERIFY(row >= 0);
        QCOMPARE(items->textMatrix(row, 2).toLongLong(), *value);
    } else if (action == "editor") {
        // Indexed by the FGCName column number from the data row, so the order must match the
        // grid; ID only fills place 0.
        const char* columns[] = {"ID", "계정명", "캐릭명", "위치", "서버", "기타"};
        QCOMPARE(cell(path, QString("SELECT %1 FROM 캐릭정보T WHERE ID = 1").arg(columns[column])),
                 text);
        QVERIFY(rowWith(r.get<toolkit::Grid>("FGCName"), column, text) >= 0);
    } else if (field == "CmbItem" || field == "txtmodItem") {
        QVERIFY(ui::entries(r.get<QComboBox>("CmbAllitem")).contains(text));
        showCharacter("가나");
        QVERIFY(rowWith(items, 1, text) >= 0);
    } else if (field == "CmbFGitemBun" || field == "CmdmodItemBun") {
        QVERIFY(ui::entries(r.get<QComboBox>("CmbAllItemBun")).contains(text));
        showCharacter("가나");
        QVERIFY(rowWith(items, 3, text) >= 0);
    } else if (field == "CmbCName" || field == "CmbmoveCname") {
        // The odd text is now the character's name. An entry must have put 활 under it, and a
        // transfer 포션.
        showCharacter(text);
        QVERIFY(rowWith(items, 1, field == "CmbCName" ? "활" : "포션") >= 0);
    } else if (field == "txtmoveItem") {
        showCharacter("다라");
        const int row = rowWith(items, 1, text);
        QVERIFY(row >= 0);
        // The 2 moved join the 2 that 다라 was seeded with, in the row of the same name.
        QCOMPARE(items->textMatrix(row, 2), QString("4"));
    }
}

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class would lack its meta-object code.
QTEST_MAIN(TestFaultsInput)
#include "test_faults_input.moc"
