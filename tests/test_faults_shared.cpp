#include "test_faults_support.h"

#include "store/schema.h"
#include "support/ui.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <sqlite3.h>

// A store shared with another program, a store made by another tool, and a store copied over
// in place while the program runs. The other program is a second connection on the same file.

using toolkit::MessageBox;

namespace {

// Compared as a whole, so a change of the program's wording has to be made here as well.
const QString kStale =
    QStringLiteral("선택한 아이템이 더 이상 없습니다. 아이템을 다시 선택하세요.");

// Characters 가나, 다라, 마바; 가나 holds 5 swords (ID 1).
void seedScene(const QString& path) {
    seedStore(path, {{"계정", "가나"}, {"계정2", "다라"}, {"계정3", "마바"}},
              {{"가나", "검", 5, "무기"}});
}

// Runs SQL on a connection of its own; fails the test on error.
bool execOn(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    // The create flag lets seedForeign() start from a path where there is no file yet.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    char* err = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), err);
    sqlite3_free(err);
    sqlite3_close(db);
    return ok;
}

// The other program's change of the sword, as its own statement would make it.
void otherProgram(const QString& path, const QString& change) {
    // The row is addressed by ID 1, which seedScene() gives the sword. Any label other than the
    // first two, such as "category", changes the 분류.
    const QString sql = change == "move all to 다라"
                            ? "UPDATE 아이템T SET 캐릭명 = '다라' WHERE ID = 1"
                        : change == "count to 8" ? "UPDATE 아이템T SET 수량 = 8 WHERE ID = 1"
                                                 : "UPDATE 아이템T SET 분류 = '보관' WHERE ID = 1";
    // A failure here returns only from this helper, so a caller that must not go on has to ask
    // currentTestFailed().
    QVERIFY(execOn(path, sql));
}

// The names of a store's tables, ascending.
QStringList tablesOf(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1,
                       &st, nullptr);
    QStringList names;
    while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return names;
}

// The click on the row is what makes it the current pick and fills the count fields; choosing the
// owner first brings up the right list.
void pick(Running& r, const QString& owner, int row) {
    ui::pick(r.get<QComboBox>("CmbCName"), owner);
    ui::clickRow(r.get<toolkit::Grid>("FGItem"), row);
}

QStringList holdingsShown(Running& r) {
    return ui::rows(r.get<toolkit::Grid>("FGItem"));
}

// Gives the same line format as holdingsShown(), so that the grid can be compared directly with
// what the store returns now.
QStringList holdingsStored(Running& r, const QString& owner) {
    return lines(r.session.inventory.holdingsTable(owner).value);
}

// A store as another tool makes it: no CHECK on 수량, which then holds what it was given.
void seedForeign(const QString& path) {
    // A NUMERIC column keeps text it cannot convert, so '많음' is stored as text beside 2.75 and
    // 5000000000. The IDs run from 1 to 5 in the order of insertion, with 4 going to 다라's 활.
    QVERIFY(execOn(path, "CREATE TABLE 캐릭정보T (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " 계정명 TEXT, 캐릭명 TEXT, 위치 TEXT, 서버 TEXT, 기타 TEXT);"
                         "CREATE TABLE 아이템T (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " 캐릭명 TEXT, 아이템 TEXT, 수량 NUMERIC, 분류 TEXT);"
                         "INSERT INTO 캐릭정보T (계정명, 캐릭명) VALUES"
                         " ('계정', '가나'), ('계정2', '다라'), ('계정3', '마바');"
                         "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES"
                         " ('가나', '검', 2.75, '무기'), ('가나', '방패', '많음', '방어구'),"
                         " ('가나', '활', 4, '무기'), ('다라', '활', 1.5, '무기'),"
                         " ('가나', '창', 5000000000, '무기')"));
}

} // namespace

class TestFaultsShared : public QObject {
    Q_OBJECT
private slots:
    void stalePickAfterAnotherProgram_data();
    void stalePickAfterAnotherProgram();
    void transferCheckedInsideItsTransaction();
    void oddQuantityShownAsStored();
    void oddQuantityRefused_data();
    void oddQuantityRefused();
    void oddQuantityReplacedByTypedCount();
    void failedEntryKeepsTypedValues();
    void storeCopiedOverInPlace_data();
    void storeCopiedOverInPlace();
};

void TestFaultsShared::stalePickAfterAnotherProgram_data() {
    QTest::addColumn<QString>("change"); // by the other program, after this one's pick
    QTest::addColumn<QString>("button");
    // clang-format off
    QTest::newRow("moved away, then deleted") << "move all to 다라" << "CmditemDel";
    QTest::newRow("moved away, then modified") << "move all to 다라" << "CmditemMod";
    QTest::newRow("moved away, then moved") << "move all to 다라" << "CmditemMove";
    QTest::newRow("recounted, then modified") << "count to 8" << "CmditemMod";
    QTest::newRow("recounted, then deleted") << "count to 8" << "CmditemDel";
    QTest::newRow("recategorised, then modified") << "category" << "CmditemMod";
    // clang-format on
}

// The snapshot taken after the other program's change is the expected end state: the click on the
// outdated pick must show kStale and write nothing.
void TestFaultsShared::stalePickAfterAnotherProgram() {
    QFETCH(QString, change);
    QFETCH(QString, button);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedScene(path);
    Running b(path);
    QVERIFY(b.started);
    // Fills FGAllItem with the holders of 검, so that the last check can tell whether that view was
    // refreshed too.
    ui::pick(b.get<QComboBox>("CmbAllitem"), "검");
    pick(b, "가나", 0);
    // Shows that the window read the old count before the other program steps in.
    QCOMPARE(b.get<QLineEdit>("txtmodCount")->text(), QString("5"));

    otherProgram(path, change);
    if (QTest::currentTestFailed())
        return;
    const QStringList afterOther = snapshot(path);

    if (button == "CmditemMod") {
        // In the "count to 8" row the user still believes in 5; had the change gone through, the 6
        // would have overwritten an 8 never seen.
        ui::type(b.get<QLineEdit>("txtmodCount"), "6");
        b.boxes.then(MessageBox::Yes);
    } else if (button == "CmditemDel") {
        b.boxes.then(MessageBox::Yes);
    } else {
        // A transfer asks no question first, so only the Ok below is queued for it.
        ui::type(b.get<QComboBox>("CmbmoveCname"), "마바");
        ui::type(b.get<QLineEdit>("txtmoveCount"), "1");
    }
    b.boxes.then(MessageBox::Ok);
    ui::click(b.get<QPushButton>(button.toLatin1()));

    QVERIFY2(b.boxes.unexpected().isEmpty(), qPrintable(b.boxes.unexpected().join(" / ")));
    QVERIFY2(b.boxes.allAnswered(), qPrintable(b.boxes.texts().join(" / ")));
    QCOMPARE(b.boxes.texts().last(), kStale);
    QCOMPARE(snapshot(path), afterOther);
    // The outdated pick is dropped as well, so the user has to choose a row again.
    QCOMPARE(b.session.state.SelItemID, 0);
    // The views that show the row show it as it is now.
    QCOMPARE(holdingsShown(b), holdingsStored(b, "가나"));
    QCOMPARE(ui::rows(b.get<toolkit::Grid>("FGAllItem")),
             lines(b.session.inventory.holdersTable("검").value));
}

// The window reads the row before it transfers; the store checks the owner again where no
// other program can come between.
void TestFaultsShared::transferCheckedInsideItsTransaction() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedScene(path);
    // Uses the store without a window. The window's own read would refuse the outdated row first
    // and hide whether transfer() checks the owner itself.
    store::Database db;
    QVERIFY(store::openStore(db, path).ok());
    store::Inventory inv(db);
    otherProgram(path, "move all to 다라");
    const QStringList before = snapshot(path);
    // Row 1 is named as 가나's although it has just gone to 다라, so the owner given no longer matches
    // the stored one.
    const auto r = inv.transfer({1, "가나", "검", "마바", 1, "무기"});
    QCOMPARE(int(r.status.cause()), int(store::Status::Cause::StalePick));
    QCOMPARE(snapshot(path), before);
}

void TestFaultsShared::oddQuantityShownAsStored() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedForeign(path);
    Running r(path);
    QVERIFY(r.started);
    ui::pick(r.get<QComboBox>("CmbCName"), "가나");
    const QStringList shown = holdingsShown(r);
    // The rows are in order of item name, not ID: 창 with ID 5 comes before 활 with ID 3. The row
    // numbers in the tests below count in this order.
    QCOMPARE(shown, (QStringList{"1|검|2.75|무기", "2|방패|많음|방어구", "5|창|5000000000|무기",
                                 "3|활|4|무기"}));
    // Both count fields must take the stored value unchanged: 2.75 is not cut to 2, the text
    // stays, and 5000000000 does not wrap although it is above 4294967295, the largest unsigned
    // 32-bit number.
    for (const auto& [row, text] : {std::pair{0, "2.75"}, {1, "많음"}, {2, "5000000000"}}) {
        ui::clickRow(r.get<toolkit::Grid>("FGItem"), row);
        QCOMPARE(r.get<QLineEdit>("txtmodCount")->text(), QString(text));
        QCOMPARE(r.get<QLineEdit>("txtmoveCount")->text(), QString(text));
    }
}

void TestFaultsShared::oddQuantityRefused_data() {
    QTest::addColumn<int>("row");        // in 가나's holdings
    QTest::addColumn<QString>("button"); // 수정 keeps the count shown; 이동 moves `count`
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("stored"); // the value the message must name
    // clang-format off
    QTest::newRow("move part of a fraction") << 0 << "CmditemMove" << "1" << "마바" << "'2.75'";
    // Taking 2 from 2.75 would leave 0.75, so asking for a whole number is not enough; the stored
    // count itself has to be whole.
    QTest::newRow("move the whole part of a fraction") << 0 << "CmditemMove" << "2" << "마바" << "'2.75'";
    QTest::newRow("move a fraction to a holder") << 0 << "CmditemMove" << "1" << "다라" << "'2.75'";
    QTest::newRow("move none of a text") << 1 << "CmditemMove" << "0" << "마바" << "'많음'";
    // Here the source is fine with 4 and the receiving row holds the odd value: 다라 already has 1.5
    // of 활, so the message must name that one.
    QTest::newRow("move into a fraction") << 3 << "CmditemMove" << "1" << "다라" << "'1.5'";
    QTest::newRow("move all into a fraction") << 3 << "CmditemMove" << "4" << "다라" << "'1.5'";
    QTest::newRow("move from past 32 bits") << 2 << "CmditemMove" << "1" << "마바" << "'5000000000'";
    // A modification uses neither count nor target, so both stay empty and the count field keeps
    // what the pick put there.
    QTest::newRow("modify, keeping a fraction") << 0 << "CmditemMod" << "" << "" << "'2.75'";
    QTest::newRow("modify, keeping a text") << 1 << "CmditemMod" << "" << "" << "'많음'";
    // clang-format on
}

void TestFaultsShared::oddQuantityRefused() {
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(QString, count);
    QFETCH(QString, target);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedForeign(path);
    const QStringList before = snapshot(path);
    Running r(path);
    QVERIFY(r.started);
    pick(r, "가나", row);
    if (button == "CmditemMove") {
        ui::type(r.get<QComboBox>("CmbmoveCname"), target);
        ui::type(r.get<QLineEdit>("txtmoveCount"), count);
    }
    // Only an Ok is queued, so the refusal has to come before any question about modifying.
    r.boxes.then(MessageBox::Ok);
    ui::click(r.get<QPushButton>(button.toLatin1()));

    QVERIFY2(r.boxes.unexpected().isEmpty(), qPrintable(r.boxes.unexpected().join(" / ")));
    QCOMPARE(r.boxes.shown().size(), size_t(1));
    QVERIFY2(r.boxes.texts().first().contains(stored), qPrintable(r.boxes.texts().first()));
    QCOMPARE(snapshot(path), before);
}

void TestFaultsShared::oddQuantityReplacedByTypedCount() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedForeign(path);
    Running r(path);
    QVERIFY(r.started);
    pick(r, "가나", 0);
    // The counterpart to the refused rows: a typed whole number replaces the odd value outright,
    // with nothing calculated from it.
    ui::type(r.get<QLineEdit>("txtmodCount"), "3");
    r.boxes.then(MessageBox::Yes);
    ui::click(r.get<QPushButton>("CmditemMod"));
    QVERIFY2(r.boxes.unexpected().isEmpty(), qPrintable(r.boxes.unexpected().join(" / ")));
    // The snapshot puts text in quotes, so the bare 3 also shows that a number was stored.
    QCOMPARE(snapshot(path).filter("|'검'|").join(","), QString("I|1|'가나'|'검'|3|'무기'"));
}

void TestFaultsShared::failedEntryKeepsTypedValues() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedScene(path);
    Running r(path);
    QVERIFY(r.started);
    ui::pick(r.get<QComboBox>("CmbCName"), "가나");
    ui::type(r.get<QComboBox>("CmbFGitemBun"), "소모");
    ui::type(r.get<QComboBox>("CmbItem"), "포션");
    ui::type(r.get<QLineEdit>("txtinsertCount"), "7");
    const QStringList before = snapshot(path);

    sqlite3* other = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    // IMMEDIATE blocks only writers, so the window can still read while its entry is refused.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    r.boxes.then(MessageBox::Ok);
    ui::click(r.get<QPushButton>("CmdInsert"));
    // The click has returned with its error by now. The lock must go before the retry further down
    // can succeed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    QVERIFY2(r.boxes.texts().join("").contains("다른 프로그램이 데이터 파일을 사용하고 있습니다"),
             qPrintable(r.boxes.texts().join(" / ")));
    QCOMPARE(snapshot(path), before);
    QCOMPARE(r.get<QComboBox>("CmbFGitemBun")->currentText(), QString("소모"));
    QCOMPARE(r.get<QComboBox>("CmbItem")->currentText(), QString("포션"));
    QCOMPARE(r.get<QLineEdit>("txtinsertCount")->text(), QString("7"));

    // Once stored, the fields reset as after every entry.
    r.boxes.clear();
    // Nothing is typed again, so this click can only store the 포션 because the fields kept their
    // values.
    ui::click(r.get<QPushButton>("CmdInsert"));
    QVERIFY2(r.boxes.shown().empty(), qPrintable(r.boxes.texts().join(" / ")));
    QCOMPARE(snapshot(path).filter("'포션'").size(), 1);
    // Both fields are back at their prompt texts, unlike after the refused entry above.
    QCOMPARE(r.get<QComboBox>("CmbFGitemBun")->currentText(), QString("분류 선택"));
    QCOMPARE(r.get<QLineEdit>("txtinsertCount")->text(), QString("수량"));
}

// Another store copied over the file in place while the window shows this one, as cp does,
// its change counter as it was or equal to the open one's (SQLite would then trust its cached
// pages). The next action finds every view read from the new file: an entry for a character
// the new file lacks asks for a character, as after a deletion, and stores nothing; the move
// target the new file lacks goes too; only a change of the new file's own rows is stored.
void TestFaultsShared::storeCopiedOverInPlace_data() {
    QTest::addColumn<bool>("sameCounter");
    QTest::addColumn<bool>("newerHistory"); // the new file's history a newer program's
    // clang-format off
    QTest::newRow("as copied") << false << false;
    QTest::newRow("change counter equal to the open one's") << true << false;
    QTest::newRow("a newer program's history, left alone") << false << true;
    // clang-format on
}

void TestFaultsShared::storeCopiedOverInPlace() {
    QFETCH(bool, sameCounter);
    QFETCH(bool, newerHistory);
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    seedScene(path);
    const QString otherPath = dir.filePath("other.mdb");
    seedStore(otherPath, {{"남", "사자"}, {"남2", "호랑이"}}, {{"사자", "활", 2, "무기"}});
    if (newerHistory)
        QVERIFY(execOn(otherPath, "CREATE TABLE vesk_history_format (version INTEGER);"
                                  " INSERT INTO vesk_history_format VALUES (2)"));
    const QStringList otherTables = tablesOf(otherPath);
    Running r(path);
    QVERIFY(r.started);
    // A step of this file, which the new one lacks.
    ui::pick(r.get<QComboBox>("CmbCName"), "가나");
    ui::type(r.get<QComboBox>("CmbFGitemBun"), "방어구");
    ui::type(r.get<QComboBox>("CmbItem"), "방패");
    ui::type(r.get<QLineEdit>("txtinsertCount"), "1");
    ui::click(r.get<QPushButton>("CmdInsert"));
    QVERIFY2(r.boxes.shown().empty(), qPrintable(r.boxes.texts().join(" / ")));
    auto* undo = r.window().findChild<QAction*>("mUndo");
    QVERIFY(undo && undo->isEnabled());
    pick(r, "가나", 0);
    ui::pick(r.get<QComboBox>("CmbmoveCname"), "다라");

    QByteArray other = fileBytes(otherPath);
    const QByteArray mine = fileBytes(path);
    QVERIFY(other.size() >= 100 && mine.size() >= 100);
    if (sameCounter) {
        other.replace(24, 4, mine.mid(24, 4)); // the file change counter
        other.replace(92, 4, mine.mid(92, 4)); // the counter its page count is valid for
        QFile f(otherPath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(other);
    }
    const QStringList copied = snapshot(otherPath);
    QTest::qWait(20); // past the coarse tick of the file system's clock: its times move on
    {
        QFile f(path); // the same file, its bytes overwritten, as a copy program does
        QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QCOMPARE(f.write(other), other.size());
    }

    ui::type(r.get<QComboBox>("CmbFGitemBun"), "기타");
    ui::type(r.get<QComboBox>("CmbItem"), "창");
    ui::type(r.get<QLineEdit>("txtinsertCount"), "1");
    r.boxes.then(MessageBox::Ok);
    ui::click(r.get<QPushButton>("CmdInsert"));
    QVERIFY2(r.boxes.unexpected().isEmpty(), qPrintable(r.boxes.unexpected().join(" / ")));
    QCOMPARE(r.boxes.texts(), QStringList{"신규아이템을 입력할 캐릭명을 선택하세요"});
    QCOMPARE(snapshot(path), copied);
    QCOMPARE(r.get<QComboBox>("CmbCName")->currentText(), QString("캐릭명 선택"));
    QCOMPARE(ui::entries(r.get<QComboBox>("CmbCName")), (QStringList{"사자", "호랑이"}));
    QCOMPARE(r.get<QComboBox>("CmbmoveCname")->currentText(), QString("이동할 캐릭터 명"));
    QCOMPARE(ui::rows(r.get<toolkit::Grid>("FGCName")).size(), 2);
    QCOMPARE(holdingsShown(r), QStringList{});
    QVERIFY(!undo->isEnabled());

    // A character of the new file takes the entry, there alone.
    r.boxes.clear();
    ui::pick(r.get<QComboBox>("CmbCName"), "사자");
    ui::type(r.get<QComboBox>("CmbFGitemBun"), "기타");
    ui::type(r.get<QComboBox>("CmbItem"), "창");
    ui::type(r.get<QLineEdit>("txtinsertCount"), "1");
    ui::click(r.get<QPushButton>("CmdInsert"));
    QVERIFY2(r.boxes.shown().empty(), qPrintable(r.boxes.texts().join(" / ")));
    QCOMPARE(snapshot(path), copied + QStringList{"I|2|'사자'|'창'|1|'기타'"});
    if (newerHistory)
        QCOMPARE(tablesOf(path), otherTables);

    // The pick named a row of the old file: its change is refused.
    ui::type(r.get<QLineEdit>("txtmodCount"), "6");
    ui::type(r.get<QComboBox>("CmdmodItemBun"), "무기");
    r.boxes.then(MessageBox::Yes).then(MessageBox::Ok);
    ui::click(r.get<QPushButton>("CmditemMod"));
    QVERIFY2(r.boxes.unexpected().isEmpty(), qPrintable(r.boxes.unexpected().join(" / ")));
    QVERIFY2(r.boxes.allAnswered(), qPrintable(r.boxes.texts().join(" / ")));
    QCOMPARE(r.boxes.texts().last(), kStale);
    QCOMPARE(snapshot(path), copied + QStringList{"I|2|'사자'|'창'|1|'기타'"});
    r.session.window.reset();
    r.session.db.close();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
             QString("ok"));
    sqlite3_finalize(st);
    sqlite3_close(db);
}

QTEST_MAIN(TestFaultsShared)
#include "test_faults_shared.moc"
