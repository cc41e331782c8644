/*
 * Runs the store layer against real SQLite files in temporary folders. A typical test fills a
 * TempStore, changes it through raw SQL or through the inventory, and compares what the typed
 * calls return with a direct read of the tables. The first tests cover creating, opening and
 * refusing files, the next ones texts, Nulls, IDs and quantities. The later ones cover the change
 * feed, which needs its readers drained before the change under test, and the lifetime and caching
 * of prepared queries. A slot whose name ends in _data supplies the rows that the slot of the same
 * name fetches.
 */
#include "store/schema.h"
#include "store/schema_upgrade.h"
#include "support/temp_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>

using namespace store;

namespace {

// Hashes the whole content, so two equal digests taken around a call show that the call left the
// file's bytes as they were.
QByteArray digest(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// WriteOnly truncates, so the bytes given become the whole content. A QVERIFY that fails in this
// free function marks the test as failed but returns only from here; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The class has no members: each test builds its own temporary file, so tests and data rows can
// run alone or in another order.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void newStoreHasTheSchema();
    void refusesFilesThatCannotServe_data();
    void refusesFilesThatCannotServe();
    void neverCreatesAFileOnOpen();
    void textsRoundTripExactly_data();
    void textsRoundTripExactly();
    void nullReadsAsEmptyText();
    void categoryNamesAsTheHoldingsHaveThem_data();
    void categoryNamesAsTheHoldingsHaveThem();
    void idsAboveSixteenBitsAndNeverReused();
    void quantityColumnTakesOnlyWholeNumbersInRange();
    void failedChangeLeavesNothingBehind();
    void writeRefusedWhenFileWasReplaced();
    void changesReportedOnce_data();
    void characterNamesAsTheirStatements_data();
    void characterNamesAsTheirStatements();
    void changesReportedOnce();
    void holdingKeysAsTheyWereAndAre();
    void liveQueriesOfOneSqlReadTheirOwnRows_data();
    void liveQueriesOfOneSqlReadTheirOwnRows();
    void cacheFollowsTheTextNotTheBuffer();
    void failedQueriesKeepTheirOwnFailure();
    void queryOutlivesItsConnection_data();
    void queryOutlivesItsConnection();
    void sqlAfterTheFirstStatementIsRefused_data();
    void sqlAfterTheFirstStatementIsRefused();
};

// Opens the file a second time while the fixture's own connection is still open, so a fresh store
// has to pass the checks of openStore itself. In LIKE the underscore stands for one character, so
// the pattern asks for names with something after the T.
void TestStore::newStoreHasTheSchema() {
    TempStore t;
    Database reopened;
    QVERIFY(openStore(reopened, t.path()).ok());
    QCOMPARE(t.count("SELECT * FROM 캐릭정보T"), 0);
    QCOMPARE(t.count("SELECT * FROM 아이템T"), 0);
    QCOMPARE(
        t.scalar("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE '아이템T_%'"),
        QString("3"));
}

// The setup is either one of the words text, empty and corrupt, which the test handles itself, or
// SQL to run on the store.
void TestStore::refusesFilesThatCannotServe_data() {
    QTest::addColumn<QByteArray>("setup"); // what to make of a fresh store
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    // clang-format off
    QTest::newRow("not a database") << QByteArray("text") << int(Status::Cause::Damaged) << "";
    // SQLite takes a file of zero bytes for a valid database without tables, so this one is
    // refused for its first missing table and not as damaged.
    QTest::newRow("empty file") << QByteArray("empty") << int(Status::Cause::NotOurFile) << "'캐릭정보T' 표가 없습니다.";
    QTest::newRow("corrupt") << QByteArray("corrupt") << int(Status::Cause::Damaged) << "";
    QTest::newRow("table missing") << QByteArray("DROP TABLE 아이템T") << int(Status::Cause::NotOurFile) << "'아이템T' 표가 없습니다.";
    // SQLite will not drop a column that an index or a trigger still uses, so those go first;
    // otherwise the ALTER TABLE would fail and the store would stay whole.
    QTest::newRow("column missing") << QByteArray("DROP TRIGGER 아이템수T_입력; DROP TRIGGER 아이템수T_삭제; DROP TRIGGER 아이템수T_수정; DROP TRIGGER 아이템합계T_입력; DROP TRIGGER 아이템합계T_삭제; DROP TRIGGER 아이템합계T_수정; DROP TRIGGER 아이템합계T_수량; DROP INDEX 아이템T_분류; ALTER TABLE 아이템T DROP COLUMN 분류") << int(Status::Cause::NotOurFile) << "'아이템T' 표에 '분류' 열이 없습니다.";
    // clang-format on
}

// Spoils a filled store in the way the row says, then checks four things: the open fails, it gives
// the right cause, the Database stays closed, and the file keeps its bytes.
void TestStore::refusesFilesThatCannotServe() {
    QFETCH(QByteArray, setup);
    QFETCH(int, code);
    QFETCH(QString, detail);
    TempStore t;
    // The categories alone come to 400 × 200 = 80,000 bytes, so the file reaches far beyond offset
    // 8192, where the corrupt case starts to overwrite. A store without rows could leave that case
    // little to damage.
    for (int i = 0; i < 400; ++i)
        t.addItem("캐릭", QString("아이템%1").arg(i), i, QString(200, 'x'));
    if (setup == "text") {
        // The fixture's connection closes before the file is touched, here and in the other cases,
        // so nothing it still has to write can land on top of the prepared content.
        t.db().close();
        writeFile(t.path(),
                  "이것은 데이터 파일이 아닙니다. This is not a database at all, just text.");
    } else if (setup == "empty") {
        t.db().close();
        writeFile(t.path(), QByteArray());
    } else if (setup == "corrupt") {
        t.db().close();
        QFile f(t.path());
        // ReadWrite keeps the content, which is read, altered and written back; WriteOnly would
        // have emptied the file first.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Scribble over the pages after the schema, keeping the header intact.
        for (qsizetype i = 4096 * 2; i < bytes.size(); i += 7)
            bytes[i] = char(0xA5);
        // Reading left the position at the end of the file. Without the seek the altered bytes
        // would be appended and the original pages would stay intact.
        f.seek(0);
        f.write(bytes);
    } else {
        t.exec(setup.constData());
        t.db().close();
    }
    // Taken after the damage, so the comparison at the end concerns the refused open alone.
    const QByteArray before = digest(t.path());
    Database db;
    const Status s = openStore(db, t.path());
    QVERIFY(!s.ok());
    QCOMPARE(int(s.cause()), code);
    // The rows for damaged files leave the detail empty, and then the message is not compared.
    if (!detail.isEmpty())
        QCOMPARE(s.engineText(), detail);
    QVERIFY(!db.isOpen());
    QCOMPARE(digest(t.path()), before);
}

// The same Database object is used for both halves: a failed open on a missing path must leave no
// file behind, and a failed create on an existing one must leave its content alone.
void TestStore::neverCreatesAFileOnOpen() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Vesk_ACCESS.mdb");
    Database db;
    const Status s = openStore(db, path);
    QCOMPARE(int(s.cause()), int(Status::Cause::FileMissing));
    QVERIFY(!QFile::exists(path));
    // Creating refuses to overwrite a file that is there.
    writeFile(path, "keep me");
    QVERIFY(!createStore(db, path).ok());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

void TestStore::textsRoundTripExactly_data() {
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("apostrophe") << "용사's 검";
    QTest::newRow("quotes") << "\"큰\" '작은'";
    // If this text were pasted into a statement, its apostrophe would end the literal and the rest
    // would run as SQL. It has to come back as plain text.
    QTest::newRow("injection") << "x'); DROP TABLE 아이템T; --";
    QTest::newRow("empty") << "";
    // The e and its combining accent are two code points and must not be merged into one; the
    // emoji lies outside the 16-bit range, so it takes a surrogate pair in a QString.
    QTest::newRow("emoji and combining") << "🗡️ 검 e\u0301";
    // clang-format on
}

// One text serves as character, item and category at once, so it is tested both as a stored value
// and as the key of three lookups.
void TestStore::textsRoundTripExactly() {
    QFETCH(QString, text);
    TempStore t;
    Inventory& inv = t.inventory();
    QVERIFY(inv.insertItem(text, text, 3, text).ok());
    const auto holdings = inv.holdingsTable(text);
    QVERIFY(holdings.ok());
    QCOMPARE(holdings.value.rows(), 1);
    QCOMPARE(holdings.value.at(0, 1), text);
    QCOMPARE(holdings.value.at(0, 3), text);
    QCOMPARE(inv.holdersTable(text).value.rows(), 1);
    QCOMPARE(inv.itemNamesInCategory(text).value, QStringList{text});
    // The empty text stays the empty text.
    QCOMPARE(t.count("SELECT * FROM 아이템T WHERE 분류 IS NULL"), 0);
    // Entering a holding for an unknown character does not create that character.
    QCOMPARE(t.count("SELECT * FROM 캐릭정보T"), 0);
}

// The changes run as raw SQL, past the inventory, so the counts stay right only if the triggers in
// the file keep them.
void TestStore::categoryNamesAsTheHoldingsHaveThem_data() {
    QTest::addColumn<QByteArray>("change"); // made to the fixture before the lookups
    QTest::addColumn<bool>("counted");      // whether the store still keeps its counts
    // clang-format off
    QTest::newRow("as made") << QByteArray("SELECT 1") << true;
    QTest::newRow("a name's last holding gone") << QByteArray("DELETE FROM 아이템T WHERE 아이템 = '방패'") << true;
    // Removes the first 검 in 무기. The one with quantity 12 is still there, so 무기 must go on listing
    // the name: a count falls from 2 to 1, not to nothing.
    QTest::newRow("one of two holdings gone") << QByteArray("DELETE FROM 아이템T WHERE ID = (SELECT min(ID) FROM 아이템T WHERE 아이템 = '검')") << true;
    QTest::newRow("a holding moved to another category") << QByteArray("UPDATE 아이템T SET 분류 = '소모' WHERE 아이템 = '방패'") << true;
    QTest::newRow("a name renamed") << QByteArray("UPDATE 아이템T SET 아이템 = '큰 검' WHERE 아이템 = '검'") << true;
    QTest::newRow("a Null name") << QByteArray("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', NULL, 1, '무기')") << true;
    QTest::newRow("a name that reads as a number") << QByteArray("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', 0, 1, '무기')") << true;
    // SQLite never treats a blob and a text as equal, even with the same bytes, so this adds a
    // second, distinct name to the category.
    QTest::newRow("a name as bytes beside its text") << QByteArray("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가나', CAST('검' AS BLOB), 1, '무기')") << true;
    QTest::newRow("no counts kept") << QByteArray("DROP TRIGGER 아이템수T_입력; DROP TRIGGER 아이템수T_삭제; DROP TRIGGER 아이템수T_수정; DROP TABLE 아이템수T") << false;
    // The count table stays, but without its delete trigger it misses the removal of 방패. A list
    // taken from it could still show that name, so the store must notice that the counts are no
    // longer kept.
    QTest::newRow("counts no longer kept") << QByteArray("DROP TRIGGER 아이템수T_삭제; DELETE FROM 아이템T WHERE 아이템 = '방패'") << false;
    // clang-format on
}

// Whether or not the store keeps its counts, a category lists the names its holdings carry.
void TestStore::categoryNamesAsTheHoldingsHaveThem() {
    QFETCH(QByteArray, change);
    QFETCH(bool, counted);
    TempStore t;
    Inventory& inv = t.inventory();
    // The fixture has a name twice in one category, the same name in the empty category, and an
    // empty name, so that counting per category and name can be told from counting per name.
    for (const auto& [item, quantity, category] : {std::tuple{"검", 1, "무기"},
                                                   {"검", 12, "무기"},
                                                   {"방패", 1, "무기"},
                                                   {"포션", 5, "소모"},
                                                   {"", 3, "무기"},
                                                   {"검", 2, ""}})
        QVERIFY(inv.insertItem("가나", item, quantity, category).ok());
    t.exec(change.constData());
    QCOMPARE(keepsCounts(t.db()).value, counted);
    // The last category has no holdings; its lookup must succeed all the same and agree with the
    // direct read.
    for (const QString& category : QStringList{"무기", "소모", "", "없는 분류"}) {
        const Result<QStringList> names = inv.itemNamesInCategory(category);
        QVERIFY(names.ok());
        QCOMPARE(names.value, t.itemNamesIn(category));
    }
}

// Listings turn Null into empty text, while the typed holding keeps the difference: its quantity
// is an optional without a value, not 0.
void TestStore::nullReadsAsEmptyText() {
    TempStore t;
    t.exec("INSERT INTO 캐릭정보T (계정명, 캐릭명, 위치, 서버, 기타) VALUES (NULL, '빈칸', NULL, "
           "NULL, NULL)");
    t.exec("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('빈칸', NULL, NULL, NULL)");
    Inventory& inv = t.inventory();
    const auto chars = inv.characterTable();
    // Column 2 is left out of the loop because it holds the character's name, the one text this
    // row does have.
    QCOMPARE(chars.value.rows(), 1);
    for (int c : {1, 3, 4, 5})
        QCOMPARE(chars.value.at(0, c), QString(""));
    const auto details = inv.characterDetails("빈칸");
    QVERIFY(details.value.has_value());
    QCOMPARE(details.value->location, QString(""));
    const auto holdings = inv.holdingsTable("빈칸");
    QCOMPARE(holdings.value.rows(), 1); // a Null item is still shown
    QCOMPARE(holdings.value.at(0, 1), QString(""));
    QCOMPARE(holdings.value.at(0, 2), QString(""));
    const auto h = inv.holding(holdings.value.at(0, 0).toLongLong());
    QVERIFY(h.value.has_value());
    QVERIFY(!h.value->quantity.has_value());
}

// 40000 does not fit a signed 16-bit number, whose maximum is 32767, so an ID narrowed on its way
// through a lookup, update or delete would miss the row.
void TestStore::idsAboveSixteenBitsAndNeverReused() {
    TempStore t;
    t.exec("INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량, 분류) VALUES (40000, '가', '검', 1, "
           "'무기')");
    Inventory& inv = t.inventory();
    QVERIFY(inv.updateItem(*inv.holding(40000).value, "방패", 2, "방어구").ok());
    // Read again after the update, so that the pick passed to deleteItem carries the values the
    // row has now.
    const store::Holding picked = *inv.holding(40000).value;
    QCOMPARE(picked.item, QString("방패"));
    QVERIFY(inv.deleteItem(picked).ok());
    const auto next = inv.insertItem("가", "검", 1, "무기");
    // The table is empty at this point. A plain SQLite rowid would start again at 1, and an old
    // pick could then reach a new row.
    QVERIFY(next.value > 40000);
    // A pick of the deleted row reaches nothing.
    QCOMPARE(int(inv.updateItem(picked, "x", 1, "y").cause()), int(Status::Cause::StalePick));
    QCOMPARE(int(inv.deleteItem(picked).cause()), int(Status::Cause::StalePick));
}

// 2147483648 is one more than a signed 32-bit number can hold and is refused, while the lowest
// such number, -2147483648, is accepted.
void TestStore::quantityColumnTakesOnlyWholeNumbersInRange() {
    TempStore t;
    for (const char* sql :
         {"INSERT INTO 아이템T (수량) VALUES (2.5)", "INSERT INTO 아이템T (수량) VALUES ('다섯')",
          "INSERT INTO 아이템T (수량) VALUES (2147483648)"})
        QVERIFY2(!t.db().exec(sql).ok(), sql);
    QVERIFY(t.db().exec("INSERT INTO 아이템T (수량) VALUES (-2147483648)").ok());
    QVERIFY(t.db().exec("INSERT INTO 아이템T (수량) VALUES ('7')").ok()); // stored as 7
    // The text '7' was accepted because it converts to a whole number without loss; typeof shows
    // that the number was stored and not the text.
    QCOMPARE(t.count("SELECT * FROM 아이템T WHERE typeof(수량) <> 'integer'"), 0);
}

void TestStore::failedChangeLeavesNothingBehind() {
    TempStore t;
    const qint64 id = t.addCharacter("계정", "주인");
    t.addItem("주인", "검", 1);
    // The row delete fails after the holdings were deleted: both must stay.
    t.exec("CREATE TRIGGER refuse BEFORE DELETE ON 캐릭정보T BEGIN SELECT RAISE(ABORT, 'no'); END");
    QVERIFY(!t.inventory().deleteCharacter(id, "주인").ok());
    QCOMPARE(t.count("SELECT * FROM 아이템T"), 1);
    QCOMPARE(t.count("SELECT * FROM 캐릭정보T"), 1);
    // SQLite returns 1 here only outside a transaction. A 0 would mean that the failed delete left
    // its transaction open for later writes to join.
    QCOMPARE(sqlite3_get_autocommit(t.db().handle()), 1);
}

void TestStore::writeRefusedWhenFileWasReplaced() {
    TempStore t;
    t.addItem("가", "검", 1);
#ifdef Q_OS_WIN
    // Windows refuses to move a file SQLite holds open: the change goes to the file in place.
    QVERIFY(!QFile::rename(t.path(), t.path() + ".moved"));
    QVERIFY(!QFile::exists(t.path() + ".moved"));
    QVERIFY(t.inventory().insertItem("가", "방패", 1, "").ok());
    QCOMPARE(t.count("SELECT * FROM 아이템T"), 2);
#else
    // POSIX lets an open file be renamed, and the connection would go on writing to the moved
    // file. The insert must be refused, as the path no longer leads to the file the connection has
    // open.
    QVERIFY(QFile::rename(t.path(), t.path() + ".moved"));
    const auto r = t.inventory().insertItem("가", "방패", 1, "");
    QCOMPARE(int(r.status.cause()), int(Status::Cause::FileMoved));
#endif
}

// The change is SQL to run, or a keyword such as "other" or "blind" that the test carries out in
// its own branch.
void TestStore::changesReportedOnce_data() {
    QTest::addColumn<QString>("change");
    // What a reader is told of each table: "" nothing, "whole", or the IDs changed.
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("holdings");
    // clang-format off
    QTest::newRow("nothing")                 << "" << "" << "";
    QTest::newRow("holding entered")         << "INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가', '창', 1, '무기')" << "" << "2";
    QTest::newRow("holding changed")         << "UPDATE 아이템T SET 수량 = 9" << "" << "1";
    // A changed ID is told as both IDs: a reader must drop row 1 and load row 5.
    QTest::newRow("holding given a new ID")  << "UPDATE 아이템T SET ID = 5" << "" << "1,5";
    QTest::newRow("character added")         << "INSERT INTO 캐릭정보T (계정명, 캐릭명) VALUES ('계정', '나')" << "2" << "";
    // For a DELETE without WHERE, SQLite can clear a table without visiting its rows. The ID of
    // the deleted row must be told even so.
    QTest::newRow("characters emptied")      << "DELETE FROM 캐릭정보T" << "1" << "";
    QTest::newRow("holdings emptied")        << "DELETE FROM 아이템T" << "" << "1";
    QTest::newRow("rolled back")             << "rolled back" << "" << "";
    QTest::newRow("characters reset")        << "clear characters" << "whole" << "";
    QTest::newRow("holdings reset")          << "clear holdings" << "" << "whole";
    QTest::newRow("counts written")          << "DELETE FROM 아이템수T" << "" << "";
    // The other connection changes a single holding, but this side cannot tell which rows were
    // written, so both tables are reported as whole.
    QTest::newRow("another connection")      << "other" << "whole" << "whole";
    QTest::newRow("whole file copied in")    << "forget" << "whole" << "whole";
    // SQLite's update hook does not fire for tables without rowids, yet the changed row must still
    // be told by its ID.
    QTest::newRow("table without rowids")    << "blind" << "1" << "";
    QTest::newRow("table made anew")         << "made anew" << "whole" << "whole";
    // clang-format on
}

void TestStore::changesReportedOnce() {
    QFETCH(QString, change);
    QFETCH(QString, characters);
    QFETCH(QString, holdings);
    TempStore t;
    // Such a table does not number its rows by itself, so DEFAULT 1 supplies the ID for the one
    // character the fixture adds.
    const char* withoutRowids =
        "CREATE TABLE 캐릭정보T (ID INTEGER DEFAULT 1 PRIMARY KEY, 계정명 TEXT, 캐릭명 TEXT,"
        " 위치 TEXT, 서버 TEXT, 기타 TEXT) WITHOUT ROWID";
    // The table is swapped before the fixture's writes and revalidate, so the store has met it by
    // the time changes are told. The "made anew" case swaps it afterwards and expects "whole".
    if (change == "blind")
        t.exec("DROP TABLE 캐릭정보T"), t.exec(withoutRowids);
    t.addCharacter("계정", "가");
    t.addItem("가", "검", 1, "무기");
    // The fixture's own writes are news to the store: it looks at the file once.
    QVERIFY(t.db().revalidate());
    ChangeFeed& feed = t.db().feed();
    // Both readers take once and drop the result, so the fixture's own rows do not show up in the
    // reports compared below.
    ChangeFeed::Reader reader, other;
    (void)feed.take(reader);
    (void)feed.take(other);
    if (change == "other") {
        Database second;
        QVERIFY(second.open(t.path(), Database::OpenMode::ExistingOnly));
        QVERIFY(second.exec("UPDATE 아이템T SET 수량 = 2"));
    } else if (change == "clear characters") {
        QVERIFY(t.inventory().clearCharacters());
    } else if (change == "clear holdings") {
        QVERIFY(t.inventory().clearItems());
    } else if (change == "rolled back") {
        t.exec("BEGIN");
        t.exec("UPDATE 아이템T SET 수량 = 3");
        t.exec("INSERT INTO 캐릭정보T (계정명, 캐릭명) VALUES ('계정', '나')");
        t.exec("ROLLBACK");
    } else if (change == "forget") {
        t.db().forgetChanges();
    } else if (change == "blind") {
        t.exec("UPDATE 캐릭정보T SET 위치 = '마을'");
    } else if (change == "made anew") { // its triggers go with it
        t.exec("DROP TABLE 캐릭정보T");
        t.exec(withoutRowids);
    } else if (!change.isEmpty()) {
        t.exec(change.toUtf8().constData());
    }
    // Puts a report into the form of the data rows. The changed flag and the row list must agree:
    // changed without rows, or rows without changed, gives a text that matches no expected value,
    // while unchanged without rows gives the empty text.
    const auto told = [](const ChangeReport::Table& table) {
        if (table.whole)
            return QStringLiteral("whole");
        QStringList ids;
        for (const qint64 id : table.rows)
            ids << QString::number(id);
        if (table.changed == ids.isEmpty())
            return QStringLiteral("changed: %1, rows: %2").arg(table.changed).arg(ids.join(','));
        return ids.join(',');
    };
    const ChangeReport first = feed.take(reader);
    QCOMPARE(told(first.characters), characters);
    QCOMPARE(told(first.holdings), holdings);
    // Each reader hears of it once.
    const ChangeReport again = feed.take(reader);
    QVERIFY(!again.characters.changed && !again.holdings.changed);
    // The first reader has already taken twice. The second must still get the full report, so
    // taking for one reader uses up nothing of another's.
    const ChangeReport theOther = feed.take(other);
    QCOMPARE(told(theOther.characters), characters);
    QCOMPARE(told(theOther.holdings), holdings);
    // Rows written after a whole change are told by row again.
    t.exec("UPDATE 캐릭정보T SET 기타 = '메모' WHERE ID = 1");
    t.exec("UPDATE 아이템T SET 수량 = 7 WHERE 아이템 = '검'");
    // Only the whole flags are checked, because some of the changes above removed the rows these
    // updates look for.
    const ChangeReport after = feed.take(reader);
    QCOMPARE(after.characters.whole, false);
    QCOMPARE(after.holdings.whole, false);
}

// One update gives two pairs of category and item, first as they were (무기, 검) and then as they are
// (Null, 창), so a reader can bring both the old and the new place up to date. The Null category is
// told by its type, which sets it apart from empty text.
void TestStore::holdingKeysAsTheyWereAndAre() {
    TempStore t;
    t.addCharacter("계정", "가");
    t.addItem("가", "검", 1, "무기");
    QVERIFY(t.db().revalidate());
    ChangeFeed::Reader reader;
    (void)t.db().feed().take(reader);
    t.exec("UPDATE 아이템T SET 아이템 = '창', 분류 = NULL");
    const ChangeReport c = t.db().feed().take(reader);
    QCOMPARE(c.holdingKeys.size(), size_t(2));
    QCOMPARE(c.holdingKeys[0].first.bytes, QByteArray("무기"));
    QCOMPARE(c.holdingKeys[0].second.bytes, QByteArray("검"));
    QCOMPARE(c.holdingKeys[1].first.type, int(SQLITE_NULL));
    QCOMPARE(c.holdingKeys[1].second.bytes, QByteArray("창"));
}

void TestStore::characterNamesAsTheirStatements_data() {
    // Each character as "name|note"; the name is SQL: a quoted text, NULL or a blob.
    QTest::addColumn<QStringList>("characters");
    // clang-format off
    QTest::newRow("none noted")        << QStringList{"'나'|", "'가'|메모", "'10'|", "'9'|"};
    QTest::newRow("noted name hidden") << QStringList{"'가'|없음", "'가'|", "'나'|군렙지원용", "'다'|"};
    // In SQL a comparison with NULL is neither true nor false, so a filter written in C++ does not
    // match a statement's result here unless it allows for that.
    QTest::newRow("null among noted")  << QStringList{"NULL|", "'가'|없음", "'나'|"};
    QTest::newRow("null, none noted")  << QStringList{"NULL|", "'가'|"};
    QTest::newRow("null noted")        << QStringList{"NULL|없음", "'가'|"};
    QTest::newRow("blob name")         << QStringList{"X'EAB080'|", "'가'|없음", "'가'|"};
    QTest::newRow("blob noted")        << QStringList{"X'EAB080'|없음", "'가'|"};
    // clang-format on
}

// The names worked out from a listing already read must equal what the two separate statements
// return, in content and in order.
void TestStore::characterNamesAsTheirStatements() {
    QFETCH(QStringList, characters);
    TempStore t;
    for (const QString& c : characters) {
        const QStringList parts = c.split('|');
        // The name goes in unquoted so that it can be NULL or a blob; the note is quoted, so a
        // missing one is stored as empty text and not as Null.
        const QString sql = "INSERT INTO 캐릭정보T (계정명, 캐릭명, 기타) VALUES ('계정', " +
                            parts[0] + ", '" + parts[1] + "')";
        t.exec(sql.toUtf8().constData());
    }
    const auto listing = t.inventory().characterListing();
    QVERIFY(listing.ok());
    const auto names = t.inventory().characterNames(listing.value);
    QVERIFY(names.ok());
    QCOMPARE(names.value.picker, t.inventory().pickerNames().value);
    QCOMPARE(names.value.all, t.inventory().allNames().value);
}

namespace {
// One named array lets two queries pass the very same address, and the order by ID makes the rows
// comparable with the IDs in order of insertion.
constexpr char kIdsSql[] = "SELECT ID FROM 아이템T ORDER BY ID";

// Reads from where the query stands to its end, so a query already stepped once gives only the
// rows after that one.
QList<qint64> readIds(Query& q) {
    QList<qint64> ids;
    while (q->next())
        ids << q->int64(0);
    return ids;
}
} // namespace

void TestStore::liveQueriesOfOneSqlReadTheirOwnRows_data() {
    QTest::addColumn<bool>("sameBuffer"); // the second query passes the very same literal
    // clang-format off
    QTest::newRow("same literal") << true;
    QTest::newRow("same text elsewhere") << false;
    // clang-format on
}

void TestStore::liveQueriesOfOneSqlReadTheirOwnRows() {
    QFETCH(bool, sameBuffer);
    TempStore t;
    const QList<qint64> all{t.addItem("가", "검", 1), t.addItem("가", "방패", 2),
                            t.addItem("나", "활", 3)};
    // A deep copy: equal text at another address, for the row where the buffers differ.
    const QByteArray copy(kIdsSql);
    Query outer = t.db().query(kIdsSql);
    QVERIFY(outer->next());
    QCOMPARE(outer->int64(0), all[0]);
    {
        Query inner = t.db().query(sameBuffer ? kIdsSql : copy.constData());
        QCOMPARE(readIds(inner), all);
        QVERIFY(inner->status().ok());
    }
    // The inner query's end did not reset the outer one under it.
    QCOMPARE(readIds(outer), all.mid(1));
    QVERIFY(outer->status().ok());
}

void TestStore::cacheFollowsTheTextNotTheBuffer() {
    TempStore t;
    t.addItem("가", "검", 7, "무기");
    char sql[] = "SELECT 수량 FROM 아이템T";
    {
        // The query ends with this block, so its statement is idle when the same buffer is passed
        // again. A cache keyed by address would then hand back the quantity statement and read 7
        // instead of 무기.
        Query q = t.db().query(sql);
        QVERIFY(q->next());
        QCOMPARE(q->int64(0), 7);
    }
    std::memcpy(sql, "SELECT 분류", std::strlen("SELECT 분류")); // as long as 수량 in UTF-8
    Query q = t.db().query(sql);
    QVERIFY(q->next());
    QCOMPARE(q->text(0), QString("무기"));
}

// Both failures exist before either is checked. SQLite keeps one error message per connection,
// that of the latest call, so each query has to keep its own copy.
void TestStore::failedQueriesKeepTheirOwnFailure() {
    TempStore t;
    Query first = t.db().query("SELECT * FROM 없는표하나");
    Query second = t.db().query("SELECT * FROM 없는표둘");
    for (Query* q : {&first, &second}) {
        QVERIFY(!(*q)->next());
        QVERIFY(!(*q)->status().ok());
        QVERIFY(!(*q)->prepareStatus().ok());
    }
    QVERIFY2(first->status().engineText().contains("없는표하나"),
             qPrintable(first->status().engineText()));
    QVERIFY2(second->status().engineText().contains("없는표둘"),
             qPrintable(second->status().engineText()));
    // Running a query that failed to prepare reports the same failure again.
    QVERIFY(first->run().engineText().contains("없는표하나"));
}

// A query still alive when its connection closes, or is destroyed, fails from then on and
// holds nothing of it; its end later touches no freed memory (run under the sanitizers).
void TestStore::queryOutlivesItsConnection_data() {
    QTest::addColumn<QString>("second"); // a query beside the cached one in its rows
    QTest::addColumn<bool>("destroyed"); // the Database itself goes, else it is closed
    // clang-format off
    QTest::newRow("a cached statement in its rows, closed")  << "" << false;
    QTest::newRow("a cached statement, the Database gone")   << "" << true;
    QTest::newRow("a second live query of one SQL, closed")  << "same SQL" << false;
    QTest::newRow("a second live query, the Database gone")  << "same SQL" << true;
    QTest::newRow("a statement that failed to prepare")      << "failed" << false;
    // clang-format on
}

void TestStore::queryOutlivesItsConnection() {
    QFETCH(QString, second);
    QFETCH(bool, destroyed);
    TempStore t;
    const QList<qint64> ids{t.addItem("가", "검", 1), t.addItem("가", "방패", 2)};
    // A connection of its own beside the fixture's, on the heap, so that it can be destroyed while
    // the store file and the queries live on.
    auto db = std::make_unique<Database>();
    QVERIFY(db->open(t.path(), Database::OpenMode::ExistingOnly));
    Query outer = db->query(kIdsSql);
    QVERIFY(outer->next());
    std::optional<Query> other;
    if (second == "same SQL") {
        other.emplace(db->query(kIdsSql));
        QVERIFY((*other)->next());
    } else if (second == "failed") {
        other.emplace(db->query("SELECT * FROM 없는표"));
    }
    if (destroyed)
        db.reset();
    else
        db->close();
    // Without a second query the outer one is checked twice, which also shows that a repeated call
    // keeps failing in the same way.
    for (Query* q : {&outer, other ? &*other : &outer}) {
        QVERIFY(!(*q)->next());
        QVERIFY(!(*q)->status().ok());
        QCOMPARE((*q)->columnCount(), 0);
    }
    if (destroyed)
        return;
    // Opened again, the same SQL is a statement of the new connection.
    QVERIFY(db->open(t.path(), Database::OpenMode::ExistingOnly));
    // The old outer query is still alive here. The new one must start at the first row and read
    // both IDs, untouched by the state the old one was left in.
    Query again = db->query(kIdsSql);
    QCOMPARE(readIds(again), ids);
}

// SQLite prepares the first statement and hands back the rest of the text unread, so a caller that
// ignores the rest loses it silently. Blanks, comments and bare semicolons after the statement
// carry nothing to lose and are accepted.
void TestStore::sqlAfterTheFirstStatementIsRefused_data() {
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<bool>("refused");
    // clang-format off
    QTest::newRow("second statement")  << QByteArray("SELECT 1; DELETE FROM 아이템T") << true;
    QTest::newRow("after a blank one") << QByteArray("SELECT 1;; DELETE FROM 아이템T") << true;
    QTest::newRow("unparsable rest")   << QByteArray("SELECT 1; 아무말") << true;
    QTest::newRow("blanks")            << QByteArray("SELECT 1;  \n\t") << false;
    QTest::newRow("comments")          << QByteArray("SELECT 1; -- 끝\n/* 정말 끝 */") << false;
    QTest::newRow("empty statements")  << QByteArray("SELECT 1;;;") << false;
    // clang-format on
}

void TestStore::sqlAfterTheFirstStatementIsRefused() {
    QFETCH(QByteArray, sql);
    QFETCH(bool, refused);
    TempStore t;
    t.addItem("가", "검", 1);
    {
        Query q = t.db().query(sql.constData());
        // The refusal comes at prepare and covers the whole text: for "SELECT 1; DELETE ..." not
        // even the first statement gives its row.
        QCOMPARE(!q->prepareStatus().ok(), refused);
        QCOMPARE(q->next(), !refused);
        QCOMPARE(q->run().ok(), !refused);
    }
    // The holding is still there, so the DELETE behind the semicolon did not run.
    QCOMPARE(t.count("SELECT * FROM 아이템T"), 1);
}

// Runs under a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
