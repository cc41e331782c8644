// The character lists kept row by row against the same lists read whole, after changes of a
// few rows; and the changes that only a whole read can take in.

#include "editor/frm_cname.h"
#include "main/frm_main.h"
#include "store/character_list.h"
#include "support/temp_store.h"
#include "support/ui.h"

#include <QPushButton>
#include <QTest>

using store::CharacterList;
using store::TextTable;

namespace {

// Every cell as its storage class and bytes, a row a line.
QStringList cells(const TextTable& t) {
    // The type number in front of the text keeps apart two cells whose text is the same but whose
    // storage class differs, so a list that kept the right text under the wrong type would not
    // compare as equal.
    QStringList out;
    for (int row = 0; row < t.rows(); ++row) {
        QStringList line;
        for (int col = 0; col < t.cols(); ++col)
            line << QString::number(t.type(row, col)) + ":" + t.text(row, col);
        out << line.join('|');
    }
    return out;
}

// Turns the IDs of a case into the vector that reread() takes: "8,9" gives 8 and 9. Empty parts
// are skipped, so an empty string gives no IDs. A part that is not a number becomes 0 without any
// error.
std::vector<qint64> idList(const QString& ids) {
    std::vector<qint64> out;
    for (const QString& id : ids.split(',', Qt::SkipEmptyParts))
        out.push_back(id.toLongLong());
    return out;
}

} // namespace

// The first test changes the table directly and compares a CharacterList with a fresh one. The
// second makes the changes through the main window's buttons and compares what its grid and combos
// show. Qt Test runs a slot once for each row that its _data slot adds.
class TestCharacterList : public QObject {
    Q_OBJECT
private slots:
    void rowChangesAsAWholeRead_data();
    void rowChangesAsAWholeRead();
    void windowListsAsAWholeRead_data();
    void windowListsAsAWholeRead();
};

// The cases build on the six characters that rowChangesAsAWholeRead() stores, IDs 1 to 5 and 7.
// The names 가 (1 and 2) and 라 (5 and 7) come twice. The rows the case names call noted have 없음 or
// 군렙지원용 in 기타; the 메모 of ID 3 is not called that.
void TestCharacterList::rowChangesAsAWholeRead_data() {
    QTest::addColumn<QByteArray>("before"); // SQL on top of the characters every case has
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("ids"); // the rows the change touched, as the window says
    QTest::addColumn<bool>("byRow");  // taken in row by row, not left to a whole read
    // clang-format off
    QTest::newRow("added")                  << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (8, '바', '')") << "8" << true;
    // ID 6 is the gap between the stored 5 and 7, so this row lands in the middle of the IDs
    // rather than after the last one.
    QTest::newRow("added between IDs")      << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (6, '가', NULL)") << "6" << true;
    QTest::newRow("added first by name")    << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (8, '')") << "8" << true;
    QTest::newRow("added noted, new name")  << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (8, '사', '없음')") << "8" << true;
    QTest::newRow("noted hides the name")   << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (8, '나', '군렙지원용')") << "8" << true;
    QTest::newRow("added under noted name") << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (8, '가', '')") << "8" << true;
    QTest::newRow("added twin")             << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (8, '라', '')") << "8" << true;
    // In UTF-8 ｚ is EF BD 9A and 𝄞 is F0 9D 84 9E, so by bytes ｚ comes first. In UTF-16 the second
    // is the pair D834 DD1E, below FF5A, so comparing QChars would turn the two around.
    QTest::newRow("bytes, not UTF-16")      << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (20, 'ｚ')") << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (21, '𝄞')") << "21" << true;
    QTest::newRow("two added")              << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (8, '하'), (9, '가')") << "8,9" << true;
    QTest::newRow("deleted")                << QByteArray() << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 3") << "3" << true;
    // ID 5 has the same name, so 라 is still in use after ID 7 has gone.
    QTest::newRow("deleted one of twins")   << QByteArray() << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 7") << "7" << true;
    QTest::newRow("last noted deleted")     << QByteArray() << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 1") << "1" << true;
    // ID 20 gives 가 a second noted row, so one is left after ID 1 has gone; in the case above none
    // is.
    QTest::newRow("one of two noted")       << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명, 기타) VALUES (20, '가', '군렙지원용')") << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 1") << "1" << true;
    QTest::newRow("unnoted under noted")    << QByteArray() << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 2") << "2" << true;
    QTest::newRow("only noted row deleted") << QByteArray() << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 4") << "4" << true;
    QTest::newRow("renamed")                << QByteArray() << QByteArray("UPDATE 캐릭정보T SET 캐릭명 = '아', 계정명 = '새' WHERE ID = 3") << "3" << true;
    QTest::newRow("noted renamed")          << QByteArray() << QByteArray("UPDATE 캐릭정보T SET 캐릭명 = '라' WHERE ID = 1") << "1" << true;
    QTest::newRow("note taken off")         << QByteArray() << QByteArray("UPDATE 캐릭정보T SET 기타 = '' WHERE ID = 4") << "4" << true;
    QTest::newRow("note put on")            << QByteArray() << QByteArray("UPDATE 캐릭정보T SET 기타 = '없음' WHERE ID = 5") << "5" << true;
    // ID 40 is in the table neither before nor after. Rereading it still counts as taken in by
    // row, and the lists come out as a fresh read gives them.
    QTest::newRow("row not there")          << QByteArray() << QByteArray() << "40" << true;
    // From here on reread() must answer false: a name is NULL, a blob or not valid UTF-8, in the
    // change or already in the table, or the name column does not compare by bytes.
    QTest::newRow("null name added")        << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (8, NULL)") << "8" << false;
    QTest::newRow("blob name added")        << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (8, X'EAB080')") << "8" << false;
    // FF occurs nowhere in UTF-8, and CAST relabels the bytes as TEXT without checking them, so
    // the column holds text that cannot be decoded.
    QTest::newRow("bytes not UTF-8")        << QByteArray() << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (8, CAST(X'FF41' AS TEXT))") << "8" << false;
    QTest::newRow("null name in the table") << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (20, NULL)") << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (21, '하')") << "21" << false;
    // The change only deletes an ordinary row. The blob name stored before the first read is what
    // rules out going row by row.
    QTest::newRow("blob name in the table") << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (20, X'EAB080')") << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 3") << "3" << false;
    // NOCASE treats 'a' and 'A' as equal, while by bytes they are 61 and 41. A column's collation
    // belongs to its declaration, so the table is made anew.
    QTest::newRow("names not by bytes")     << QByteArray("DROP INDEX 캐릭정보T_캐릭명; DROP TABLE 캐릭정보T; CREATE TABLE 캐릭정보T (ID INTEGER PRIMARY KEY, 계정명 TEXT, 캐릭명 TEXT COLLATE NOCASE, 위치 TEXT, 서버 TEXT, 기타 TEXT); INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (1, 'b'), (2, 'A')") << QByteArray("INSERT INTO 캐릭정보T (ID, 캐릭명) VALUES (8, 'a')") << "8" << false;
    // clang-format on
}

// Reads a list, changes the table behind it, hands it the touched IDs and compares it with a
// second list read from scratch. The expected lists therefore come from the code itself, and a
// case states only whether the change is taken in by row.
void TestCharacterList::rowChangesAsAWholeRead() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, change);
    QFETCH(QString, ids);
    QFETCH(bool, byRow);
    TempStore t;
    t.exec("INSERT INTO 캐릭정보T (ID, 계정명, 캐릭명, 위치, 서버, 기타) VALUES"
           " (1, '계정', '가', '마을', '넷마블', '없음'), (2, '계정', '가', '', '', ''),"
           " (3, '둘', '나', NULL, '다음', '메모'), (4, '둘', '다', '', '', '군렙지원용'),"
           " (5, '셋', '라', '', '', NULL), (7, '셋', '라', '성', '', '')");
    if (!before.isEmpty())
        t.exec(before.constData());
    CharacterList kept(t.inventory());
    QVERIFY(kept.read().ok());
    // Copies of all three lists from before the change. They are needed for the cases that
    // reread() turns down, where not one of the lists may have moved.
    const QStringList rowsBefore = cells(kept.rows());
    const QStringList allBefore = kept.all(), pickerBefore = kept.picker();
    if (!change.isEmpty())
        t.exec(change.constData());

    // Turning a change down is not an error: the result is ok with the value false, and the caller
    // is left to read the list whole.
    const store::Result<bool> r = kept.reread(idList(ids));
    QVERIFY(r.ok());
    QCOMPARE(r.value, byRow);
    CharacterList fresh(t.inventory());
    QVERIFY(fresh.read().ok());
    if (byRow) {
        QCOMPARE(cells(kept.rows()), cells(fresh.rows()));
        QCOMPARE(kept.all(), fresh.all());
        QCOMPARE(kept.picker(), fresh.picker());
    } else {
        // Left for a whole read, as it was.
        QCOMPARE(cells(kept.rows()), rowsBefore);
        QCOMPARE(kept.all(), allBefore);
        QCOMPARE(kept.picker(), pickerBefore);
    }
    // The lists read whole are as SQLite's statements give them.
    QCOMPARE(fresh.all(), t.inventory().allNames().value);
    QCOMPARE(fresh.picker(), t.inventory().pickerNames().value);
}

// A row of -1 leaves the grid's selection alone and goes with the cases that add. Rows count from
// 0 in FGCName, which holds the four characters that the test stores.
void TestCharacterList::windowListsAsAWholeRead_data() {
    QTest::addColumn<QByteArray>("elsewhere"); // SQL another connection runs first
    QTest::addColumn<QString>("action");       // add, note, modify, move or delete
    QTest::addColumn<int>("row");              // the FGCName row it acts on
    // clang-format off
    QTest::newRow("added")                   << QByteArray() << "add" << -1;
    QTest::newRow("added noted")             << QByteArray() << "note" << -1;
    QTest::newRow("modified")                << QByteArray() << "modify" << 3;
    QTest::newRow("renamed, holdings along") << QByteArray() << "move" << 2;
    QTest::newRow("deleted with holdings")   << QByteArray() << "delete" << 0;
    QTest::newRow("deleted, none held")      << QByteArray() << "delete" << 3;
    QTest::newRow("added after another's")   << QByteArray("INSERT INTO 캐릭정보T (계정명, 캐릭명) VALUES ('밖', '가')") << "add" << -1;
    QTest::newRow("deleted after another's") << QByteArray("DELETE FROM 캐릭정보T WHERE ID = 2") << "delete" << 0;
    // clang-format on
}

// Acts on the window as a user would, then compares its grid and two combos with a CharacterList
// read afresh from the same store.
void TestCharacterList::windowListsAsAWholeRead() {
    QFETCH(QByteArray, elsewhere);
    QFETCH(QString, action);
    QFETCH(int, row);
    MainFixture f;
    f.store.addCharacter("계정1", "가나", "마을", "넷마블", "없음");
    f.store.addCharacter("계정1", "가나", "던전", "다음", "");
    f.store.addCharacter("계정2", "다라", "성", "다음", "");
    f.store.addCharacter("계정3", "마바", "", "다음", "군렙지원용");
    f.store.addItem("가나", "검", 1, "무기");
    f.store.addItem("다라", "포션", 3, "소모");
    f.start();
    if (!elsewhere.isEmpty()) {
        // A second connection changes the file after the window has read its lists, so the
        // window's own change meets a row it has never seen, or misses one it still shows.
        store::Database other;
        QVERIFY(other.open(f.store.path(), store::Database::OpenMode::ExistingOnly).ok());
        QVERIFY(other.exec(elsewhere.constData()).ok());
    }
    if (row >= 0)
        ui::clickRow(f.grid("FGCName"), row);
    if (action == "delete") {
        // The answer is queued before the click that brings up the question.
        f.boxes.then(toolkit::MessageBox::Yes);
        ui::click(f.get<QWidget>("CmdCnameDel"));
    } else {
        const bool modify = action == "modify" || action == "move";
        ui::click(f.get<QWidget>(modify ? "CmdCnameMod" : "CmdCnameInsert"));
        // Adding and modifying go through the same editor, and a null pointer here means that the
        // click opened none.
        FrmCname* e = f.window->editor();
        QVERIFY(e);
        ui::find<QLineEdit>(e, "txtCnameName")->setText("나다");
        ui::find<QLineEdit>(e, "txtCnameEtc")->setText(action == "note" ? "없음" : "새");
        // The row of this case is 다라, who holds a 포션, so saving the new name asks a question. The
        // "modify" case renames 마바, who holds nothing, and queues no answer.
        if (action == "move")
            f.boxes.then(toolkit::MessageBox::Yes);
        ui::click(ui::find<QPushButton>(e, "CmdCnameSave"));
        // Waits until the editor has closed, since the lists are compared after that.
        QTRY_VERIFY(!f.window->editor());
    }
    QVERIFY2(f.boxes.unexpected().isEmpty(), qPrintable(f.boxes.unexpected().join(" / ")));
    QVERIFY(f.boxes.allAnswered());

    CharacterList fresh(f.store.inventory());
    QVERIFY(fresh.read().ok());
    // The grid gives plain text, so the fresh rows are written without the type numbers that
    // cells() puts in.
    QStringList shown;
    for (int r = 0; r < fresh.rows().rows(); ++r) {
        QStringList line;
        for (int c = 0; c < fresh.rows().cols(); ++c)
            line << fresh.rows().text(r, c);
        shown << line.join('|');
    }
    QCOMPARE(ui::rows(f.grid("FGCName")), shown);
    QCOMPARE(ui::entries(f.combo("CmbCName")), fresh.picker());
    QCOMPARE(ui::entries(f.combo("CmbmoveCname")), fresh.all());
}

QTEST_MAIN(TestCharacterList)
#include "test_character_list.moc"
