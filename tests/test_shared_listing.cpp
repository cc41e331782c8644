/*
 * Puts a store through scripted changes and, after each, holds its quick answers against slow,
 * direct ones: the paged shared listing, the names in a category, the kept totals per item and the
 * grand total. For each data row init builds a fresh store with its undo history and cleanup takes
 * them down; the tests pass the row's steps, strings cut at '|', to run. The item table may be
 * swapped for a variant first. With "nocase" the store keeps no counts or totals, and the tests
 * then expect it to say so while its other answers stay right. The data functions build on one
 * another, so a row added to the first reaches all four tests.
 */
#include "store/backup.h"
#include "store/history.h"
#include "store/item_totals.h"
#include "store/schema.h"
#include "store/schema_upgrade.h"
#include "store/shared_listing.h"
#include "support/temp_store.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <optional>

// The paged listing after every kind of change must hold what the statement that states the
// listing gives on the same file, cell by cell with each cell's storage class, however it is
// cut into pages.

using namespace store;

namespace {

// Every holding of an item that at least two holdings with a positive quantity carry.
constexpr char kTruth[] =
    "SELECT 아이템, 캐릭명, 수량, 분류, ID FROM 아이템T WHERE 아이템 IN"
    " (SELECT 아이템 FROM 아이템T WHERE 수량 > 0 GROUP BY 아이템 HAVING count(아이템) > 1)"
    " ORDER BY 분류, 아이템, ID";

// The storage class stands in front of the hex, so a NULL and an empty text, neither of which has
// bytes, still compare unequal. Hex contains neither ':' nor '|', so joined cells cannot run into
// each other.
QStringList cells(const TextTable& t) {
    QStringList out;
    for (int r = 0; r < t.rows(); ++r) {
        QStringList row;
        for (int c = 0; c < t.cols(); ++c)
            row << QString::number(t.type(r, c)) + ":" +
                       QString::fromUtf8(t.bytes(r, c).toByteArray().toHex());
        out << row.join('|');
    }
    return out;
}

// The counts the store keeps, and what they must be.
constexpr char kCounts[] = "SELECT 분류, 아이템, 길이, 보유, 양수 FROM 아이템수T ORDER BY 1, 2, 3";
// Groups holdings by category, name and the printed length of the quantity: -20 falls under 3,
// 1234567 under 7, NULL under 0, and a real number under -1 whatever its digits. A NULL category
// or name becomes the number 0, which keeps it apart from an empty text. The inner coalesce makes
// a NULL quantity count as not positive.
constexpr char kCountsTruth[] =
    "SELECT coalesce(분류, 0), coalesce(아이템, 0), CASE typeof(수량) WHEN 'null' THEN 0"
    " WHEN 'integer' THEN length(수량) WHEN 'real' THEN -1 ELSE length(CAST(수량 AS BLOB)) END,"
    " count(*), sum(coalesce(수량 > 0, 0)) FROM 아이템T GROUP BY 1, 2, 3 ORDER BY 1, 2, 3";

// 아이템T as other programs may have made it, laid down in place of ours.
const QMap<QString, QString> kItemTables = {
    {"text", "CREATE TABLE 아이템T (ID INTEGER PRIMARY KEY AUTOINCREMENT, 캐릭명 TEXT,"
             " 아이템 TEXT, 수량 VARCHAR(10), 분류 TEXT)"},
    {"loose", "CREATE TABLE 아이템T (ID INTEGER PRIMARY KEY AUTOINCREMENT, 캐릭명 TEXT,"
              " 아이템 TEXT, 수량, 분류 TEXT)"},
    {"nocase", "CREATE TABLE 아이템T (ID INTEGER PRIMARY KEY AUTOINCREMENT, 캐릭명 TEXT,"
               " 아이템 TEXT COLLATE NOCASE, 수량 INTEGER, 분류 TEXT)"},
};

// Has to run before any holding is added, since it may drop the item table. An empty kind keeps
// the store's own tables, and "old" removes the counts but leaves the item table as it is. The
// other kinds replace the table too, and fixture then runs the upgrade on the result.
void makeItemTable(TempStore& t, const QString& kind) {
    if (kind.isEmpty())
        return;
    for (const char* trigger : {"입력", "삭제", "수정"})
        t.exec(("DROP TRIGGER 아이템수T_" + QByteArray(trigger)).constData());
    t.exec("DROP TABLE 아이템수T");
    if (kind == "old")
        return; // ours, as a program before the counts left it
    t.exec("DROP TABLE 아이템T");
    t.exec(kItemTables.value(kind).toUtf8().constData());
    // The index begins with the listing's sort order, 분류, 아이템, ID, and also carries owner and
    // quantity, so the five listed columns can be read from it alone.
    t.exec("CREATE INDEX 아이템T_분류 ON 아이템T (분류, 아이템, ID, 캐릭명, 수량)");
}

// Opens a new read-only connection at each call, so it sees what has been committed to the file
// and nothing that the tested connection may remember. If the file cannot be opened, the result is
// a table without rows but with the statement's five columns.
TextTable truth(const QString& path) {
    Database db;
    if (!db.open(path, Database::OpenMode::ReadOnly))
        return TextTable(5);
    return db.textTable(db.query(kTruth)).value;
}

// Takes the lowest ID when the owner holds the item more than once, so steps on duplicates always
// pick the oldest row. 0 means not found; the ids SQLite hands out by itself start at 1.
qint64 idOf(TempStore& t, const QString& owner, const QString& item) {
    Query q = t.db().query("SELECT ID FROM 아이템T WHERE 캐릭명 = ? AND 아이템 = ? ORDER BY ID");
    q.with(owner, item);
    return q->next() ? q->int64(0) : 0;
}

Holding picked(TempStore& t, const QString& owner, const QString& item) {
    return t.inventory().holding(idOf(t, owner, item)).value.value_or(Holding{});
}

// The name must come first and must not contain '|', because keptTotalsAsAWalk cuts it out again
// as the first section to key its maps.
QString rowOf(const ItemTotal& t) {
    return QStringList{t.item,
                       QString::number(t.sum),
                       QString::number(t.unknown),
                       QString::number(t.holders),
                       QString::number(t.holdings),
                       t.categories.join(',')}
        .join('|');
}

// Keeps the order it is given, so comparing two of these lists checks the sequence of the names as
// well as their figures.
QStringList rowsOf(const std::vector<ItemTotal>& totals) {
    QStringList out;
    for (const ItemTotal& t : totals)
        out << rowOf(t);
    return out;
}

} // namespace

class TestSharedListing : public QObject {
    Q_OBJECT
private slots:
    void sameAsTheStatement_data();
    void sameAsTheStatement();
    // QTest pairs a test with the function of the same name ending in _data, so sharing rows
    // between tests takes a forwarding slot.
    void categoryNamesAsTheStatement_data() { sameAsTheStatement_data(); }
    void categoryNamesAsTheStatement();
    void keptTotalsAsAWalk_data();
    void keptTotalsAsAWalk();
    void grandTotalAsAWalk_data() { keptTotalsAsAWalk_data(); }
    void grandTotalAsAWalk();

    // Every case of every test: the fixture, its 아이템T of the row's kind, undo on.
    void init();
    void cleanup();

private:
    void run(TempStore& t, History& history, const QStringList& step);
    void fixture(TempStore& t, const QString& table);
    // Optional because one test object serves all rows, while each row needs a store and a history
    // of its own.
    std::optional<TempStore> m_store;
    std::optional<History> m_history;
};

// Works on the inventory directly, with no window between. Holdings are named by owner and item
// and looked up again at each step, since an earlier step may have changed their quantity,
// category or ID.
void TestSharedListing::run(TempStore& t, History& history, const QStringList& s) {
    Inventory& inv = t.inventory();
    const QString op = s[0];
    if (op == "insert") { // owner, item, quantity, category
        QVERIFY(inv.insertItem(s[1], s[2], s[3].toLongLong(), s[4]).ok());
    } else if (op == "modify") { // owner, item, new item, quantity, category
        QVERIFY(inv.updateItem(picked(t, s[1], s[2]), s[3], s[4].toLongLong(), s[5]));
    } else if (op == "delete") { // owner, item
        QVERIFY(inv.deleteItem(picked(t, s[1], s[2])));
    } else if (op == "move") { // owner, item, target, quantity
        const Holding h = picked(t, s[1], s[2]);
        QVERIFY(inv.transfer({h.id, h.owner, h.item, s[3], s[4].toLongLong(), h.category}).ok());
    } else if (op == "delchar") { // name
        // The inner block ends the query before the deletion begins, so no SELECT is still open on
        // the connection while it writes.
        qint64 id = 0;
        {
            Query q = t.db().query("SELECT ID FROM 캐릭정보T WHERE 캐릭명 = ?");
            q.with(s[1]);
            QVERIFY(q->next());
            id = q->int64(0);
        }
        const Status done = inv.deleteCharacter(id, s[1]);
        QVERIFY2(done, qPrintable(done.engineText()));
    } else if (op == "undo") {
        const auto undone = history.undo();
        QVERIFY2(undone.ok(), qPrintable(undone.status.engineText()));
    } else if (op == "redo") {
        QVERIFY(history.redo().ok());
    } else if (op == "import") { // owner, item, quantity, category, then again
        ImportRows rows;
        // Reads four arguments per holding and stops when fewer than four are left. Twelve
        // arguments make 13 parts with the operation's name, so i takes 1, 5 and 9 and three
        // holdings are imported.
        for (int i = 1; i + 3 < s.size(); i += 4)
            rows.holdings.push_back({0, s[i], s[i + 1], s[i + 2].toLongLong(), s[i + 3]});
        QVERIFY(inv.importRows(rows));
    } else if (op == "bulk") { // count: that many holdings in one import, some of the names held
        ImportRows rows;
        // Spreads the rows by remainders so that names, signs and categories mix. For i = 8 it
        // gives 다온, 화살8, quantity 0 and 분류0; each third row, from 0 on, is a 검 and so joins a name
        // the fixture already holds. Quantities run from -1 to 5.
        for (int i = 0; i < s[1].toInt(); ++i)
            rows.holdings.push_back({0, i % 2 ? "라온" : "다온",
                                     i % 3 ? QString("화살%1").arg(i % 50) : QString("검"),
                                     i % 7 - 1, QString("분류%1").arg(i % 4)});
        QVERIFY(inv.importRows(rows));
    } else if (op == "clear") {
        QVERIFY(inv.clearItems());
    } else if (op == "backup") {
        QVERIFY(makeBackup(t.db(), BackupReason::Daily).ok());
    } else if (op == "oldbackup") { // a backup of the store as an older program kept it
        // The totals are dropped only while the backup is made, and the upgrade then puts them
        // back. The live store goes on keeping them, and just the backup lacks them.
        for (const char* sql : totalsDrops())
            t.exec(sql);
        QVERIFY(makeBackup(t.db(), BackupReason::Daily).ok());
        QVERIFY(upgradeSchema(t.db()));
    } else if (op == "restore") { // the backup made before
        const std::vector<BackupFile> files = listBackups(t.path());
        // With a single backup there is no doubt about which one front() is, so a row may make
        // only one before it restores.
        QCOMPARE(int(files.size()), 1);
        QVERIFY(restoreBackup(t.db(), files.front().path).ok());
    } else if (op == "upgrade") { // from a store that keeps no totals
        for (const char* sql : totalsDrops())
            t.exec(sql);
        // Shows that the drops worked. If the totals were still kept, the upgrade would have
        // nothing to build and the step would prove nothing.
        QVERIFY(!keepsTotals(t.db()).value);
        QVERIFY(upgradeSchema(t.db()));
    } else if (op == "grandless") { // from a store that keeps the totals but not their sum
        for (const char* sql :
             {"DROP TRIGGER 아이템합계T_총계_입력", "DROP TRIGGER 아이템합계T_총계_삭제",
              "DROP TRIGGER 아이템합계T_총계_수정", "DROP TABLE 아이템합계T_총계"})
            t.exec(sql);
        // A store without the grand total does not count as keeping its totals, though the totals
        // per item are still there. keepsTotalsButGrand is what tells this half state from having
        // none.
        QVERIFY(!keepsTotals(t.db()).value);
        QVERIFY(keepsTotalsButGrand(t.db()).value);
        QVERIFY(upgradeSchema(t.db()));
        QVERIFY(keepsTotals(t.db()).value);
    } else if (op == "sql") { // on the listing's own connection
        t.exec(s[1].toUtf8().constData());
    } else if (op == "other") { // on a connection of another program
        Database other;
        QVERIFY(openStore(other, t.path()));
        QVERIFY(other.exec(s[1].toUtf8().constData()));
    } else {
        QFAIL(qPrintable("no such step: " + op));
    }
}

void TestSharedListing::sameAsTheStatement_data() {
    QTest::addColumn<QString>("table");     // of kItemTables, or "old", or ours when empty
    QTest::addColumn<QStringList>("steps"); // each "op|argument|..."
    // clang-format off
    QTest::newRow("as loaded") << "" << QStringList{};
    QTest::newRow("entry joins a shared name") << "" << QStringList{"insert|다온|검|1|무기"};
    QTest::newRow("entry makes a name shared") << "" << QStringList{"insert|가람|포션|2|소모"};
    QTest::newRow("new name, then shared") << "" << QStringList{"insert|가람|창|1|무기", "insert|나래|창|1|무기"};
    QTest::newRow("rows of zero count once shared") << "" << QStringList{"insert|가람|방패|0|방어구", "insert|나래|방패|1|방어구"};
    QTest::newRow("renamed away and into") << "" << QStringList{"modify|나래|검|포션|1|소모"};
    // 검 goes from two positive holdings to one, stays at one while the quantity is -3, and is back
    // at two with 7, so its rows leave the listing once and return once.
    QTest::newRow("quantity to zero and back") << "" << QStringList{"modify|나래|검|검|0|무기", "modify|나래|검|검|-3|무기", "modify|나래|검|검|7|무기"};
    QTest::newRow("category moves the rows") << "" << QStringList{"modify|가람|검|검|5|가방", "modify|나래|검|검|2|활류"};
    QTest::newRow("deletion") << "" << QStringList{"delete|나래|검", "delete|가람|검"};
    QTest::newRow("changes below the widest cells") << "" << QStringList{"insert|다온|포션|3|소모", "modify|나래|포션|포션|4|소모", "delete|다온|포션"};
    // 12345 and then 77 bring lengths not seen before, in rows that sort after 무기. The last step
    // leaves 검 with one positive holding, so it drops out, and the first cell of length one is
    // then the 4 of 활 instead of the 5 of 검.
    QTest::newRow("a new length below them") << "" << QStringList{"insert|다온|포션|12345|소모", "insert|라온|포션|77|소모", "modify|나래|검|검|-1|무기"};
    QTest::newRow("transfers") << "" << QStringList{"move|가람|검|다온|2", "move|다온|검|가람|2", "move|가람|방패|나래|3", "move|다온|활|나래|4"};
    QTest::newRow("character deleted with its holdings") << "" << QStringList{"delchar|나래"};
    QTest::newRow("undo and redo") << "" << QStringList{"delchar|나래", "undo", "move|가람|검|다온|5", "undo", "redo", "modify|다온|활|창|4|무기", "undo", "undo", "redo"};
    QTest::newRow("import") << "" << QStringList{"import|다온|포션|2|소모|라온|창|1|무기|라온|창|1|무기"};
    QTest::newRow("import counted at its end") << "" << QStringList{"bulk|1500", "undo", "redo", "insert|다온|화살3|1|분류0"};
    QTest::newRow("many rows emptied and brought back") << "" << QStringList{"sql|WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT '다온', printf('화살%d', i % 37), i % 5 - 1, printf('분류%d', i % 3) FROM n", "clear", "undo", "delete|가람|검", "undo", "redo", "undo", "undo", "redo"};
    QTest::newRow("table emptied, then entries") << "" << QStringList{"clear", "insert|가람|검|1|무기", "insert|나래|검|1|무기"};
    QTest::newRow("null and empty categories") << "" << QStringList{"sql|UPDATE 아이템T SET 분류 = NULL WHERE 아이템 = '방패'", "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('나래', '방패', 1, '')", "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('가람', '포션', 1, '')", "modify|다온|방패|방패|2|"};
    QTest::newRow("null, empty and blob names") << "" << QStringList{"sql|UPDATE 아이템T SET 아이템 = NULL WHERE 캐릭명 = '나래'", "sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', CAST('검' AS BLOB), 1, '무기'), ('가람', CAST('검' AS BLOB), 2, '무기'), ('가람', '', 2, '무기'), ('다온', '', 2, '무기')", "insert|다온|검|1|무기"};
    QTest::newRow("a category as bytes beside its text") << "" << QStringList{"sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', '창', 1, CAST('힣' AS BLOB)), ('가람', '창', 2, CAST('힣' AS BLOB)), ('가람', '검', 2, '힣')", "delete|가람|창"};
    QTest::newRow("null quantities") << "" << QStringList{"sql|UPDATE 아이템T SET 수량 = NULL WHERE 캐릭명 = '나래'", "insert|다온|포션|1|소모", "sql|UPDATE 아이템T SET 수량 = 3 WHERE 수량 IS NULL"};
    QTest::newRow("written by another program") << "" << QStringList{"other|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', '포션', 3, '소모')", "insert|가람|활|1|무기", "other|DELETE FROM 아이템T WHERE 아이템 = '활'"};
    QTest::newRow("names of many categories, read anew") << "" << QStringList{"other|WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT '다온', printf('화살%d', (i * 7) % 11), i % 3, printf('분류%d', i % 5) FROM n", "other|UPDATE 아이템T SET 분류 = '가' WHERE 아이템 IN ('활', '화살4')"};
    QTest::newRow("many rows at once") << "" << QStringList{"sql|WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT '다온', printf('화살%d', i % 7), i % 3, printf('분류%d', i % 5) FROM n", "delete|다온|화살3", "sql|DELETE FROM 아이템T WHERE ID % 2 = 0"};
    QTest::newRow("store of an older program") << "old" << QStringList{"insert|다온|검|1|무기", "delchar|나래", "undo", "modify|가람|방패|방패|0|방어구"};
    // Against a column of text type SQLite compares 수량 > 0 as texts: 'abc' sorts after '0' and
    // counts as positive, while '-5', '-' and ' 7' sort before it and do not.
    QTest::newRow("text quantities") << "text" << QStringList{"sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', '검', '-5', '무기'), ('다온', '활', 'abc', '무기'), ('가람', '포션', ' 7', '소모'), ('다온', '포션', '-', '소모')", "sql|UPDATE 아이템T SET 수량 = '0' WHERE 아이템 = '방패'", "sql|DELETE FROM 아이템T WHERE 수량 = 'abc'"};
    // A column without a type keeps each value in the class it was written in, and SQLite ranks
    // texts and blobs above all numbers, so 'abc' and X'00ff' count as positive here.
    QTest::newRow("odd quantities") << "loose" << QStringList{"sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', '검', 2.5, '무기'), ('다온', '검', 'abc', '무기'), ('가람', '포션', X'00ff', '소모'), ('가람', '포션', 1e300, '소모'), ('나래', '방패', 123456789012345678, '방어구'), ('다온', '창', printf('%.70d', 1), '무기'), ('가람', '창', 1, '무기'), ('가람', '활', -0.0, '무기')", "sql|UPDATE 아이템T SET 수량 = 0.5 WHERE 아이템 = '활'", "sql|DELETE FROM 아이템T WHERE 수량 = 2.5", "sql|UPDATE 아이템T SET 수량 = 3 WHERE typeof(수량) = 'blob'"};
    // Under NOCASE 'A' and 'a' are one name to GROUP BY and to IN, so one holding of each is
    // enough to make it shared.
    QTest::newRow("names compared otherwise") << "nocase" << QStringList{"sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', 'A', 1, 'x'), ('가람', 'a', 1, 'x')", "insert|다온|검|1|무기"};
    // clang-format on
}

// Quantities are chosen for their printed lengths: 활 alone has 4, 1234567 and -20, which are 1, 7
// and 3 characters wide. 라온 starts with nothing, so the first holding of a character can be tried
// too.
void TestSharedListing::fixture(TempStore& t, const QString& table) {
    makeItemTable(t, table);
    for (const char* name : {"가람", "나래", "다온", "라온"})
        t.addCharacter("계정", QString::fromUtf8(name));
    t.addItem("가람", "검", 5, "무기");
    t.addItem("나래", "검", 2, "무기");
    t.addItem("가람", "방패", 3, "방어구");
    t.addItem("다온", "방패", 0, "방어구");
    t.addItem("나래", "포션", 1, "소모");
    t.addItem("다온", "활", 4, "무기");
    t.addItem("나래", "활", 1234567, "무기");
    t.addItem("가람", "활", -20, "무기");
    if (!table.isEmpty()) {
        QVERIFY(upgradeSchema(t.db()));
        QVERIFY(upgradeSchema(t.db())); // once is enough
    }
    // Checked at the start, because the tests decide by the table's name alone whether to expect
    // kept counts.
    QCOMPARE(keepsCounts(t.db()).value, table != "nocase");
}

void TestSharedListing::init() {
    // QTest sets the row's data before it calls init, so the value can be fetched here, but each
    // test then needs a column called table.
    QFETCH(QString, table);
    m_store.emplace();
    fixture(*m_store, table);
    if (QTest::currentTestFailed())
        return;
    m_history.emplace(m_store->db());
    QCOMPARE(m_history->open(), History::Availability::On);
}

void TestSharedListing::cleanup() {
    // The history was made on the store's connection, so it has to go first.
    m_history.reset();
    m_store.reset();
}

void TestSharedListing::sameAsTheStatement() {
    QFETCH(QString, table);
    QFETCH(QStringList, steps);
    TempStore& t = *m_store;
    History& history = *m_history;
    const bool counted = table != "nocase";
    SharedListing listing(t.inventory());
    QVERIFY(listing.sync());
    QStringList before = cells(truth(t.path()));
    // The seed is fixed, so a page that fails comes up again at the next run.
    QRandomGenerator rng(7);
    // -1 stands for the store as loaded, so the same checks also run once before any step.
    for (int i = -1; i < steps.size(); ++i) {
        if (i >= 0) {
            run(t, history, steps[i].split('|'));
            if (QTest::currentTestFailed())
                return;
        }
        bool changed = false;
        SharedListing::Edit edit;
        QVERIFY(listing.sync(&changed, &edit));
        const TextTable expected = truth(t.path());
        const QStringList want = cells(expected);
        // Goes one way only: a listing that reports no change must not have changed, but one that
        // reports a change may turn out the same.
        if (!changed)
            QCOMPARE(want, before);
        // Every row outside the edit is as it was, moved by the difference.
        if (!edit.whole) {
            const qint64 moved = edit.inserted - edit.removed;
            QCOMPARE(qint64(want.size()), qint64(before.size()) + moved);
            QVERIFY(edit.top >= 0 && edit.top + edit.removed <= before.size());
            // The fixture lists five rows, two of 검 and three of 활. When 다온 gains a 검, it sorts in
            // as the third row: top 2, removed 0, inserted 1, so old rows from 2 on must equal new
            // rows from 3 on. An edit wider than needed passes too.
            QCOMPARE(want.mid(0, edit.top), before.mid(0, edit.top));
            QCOMPARE(want.mid(edit.top + edit.inserted), before.mid(edit.top + edit.removed));
        }
        before = want;
        QCOMPARE(listing.rowCount(), qint64(expected.rows()));
        auto all = listing.rows(0, int(listing.rowCount()));
        QVERIFY(all.ok());
        QCOMPARE(cells(all.value), want);
        // Pages of random places and sizes, past the end too.
        for (int k = 0; k < 20; ++k) {
            // The upper bound is exclusive, so first reaches one past the row count and limit runs
            // from 1 to 7. With five rows first may be 5 or 6, and the page must then be empty, as
            // mid gives it.
            const int first = rng.bounded(expected.rows() + 2);
            const int limit = rng.bounded(1, 8);
            auto page = listing.rows(first, limit);
            QVERIFY(page.ok());
            QCOMPARE(cells(page.value), want.mid(first, limit));
        }
        QCOMPARE(listing.itemNames().value, t.inventory().itemNames().value);
        // Told by the counts once they have heard of the change, as the store has them.
        const std::optional<QStringList> categories = listing.categories();
        // Without kept counts the listing must return no value here, not an empty list that would
        // read as a store without categories.
        QCOMPARE(categories.has_value(), counted);
        if (categories)
            QCOMPARE(*categories, t.inventory().categories().value);
        if (counted)
            QCOMPARE(cells(t.db().textTable(t.db().query(kCounts)).value),
                     cells(t.db().textTable(t.db().query(kCountsTruth)).value));
        // The first cell of every length of the quantity column, in listing order.
        std::vector<std::pair<int, QByteArray>> widest;
        // Indexed by byte length, so that only the first cell of each length is taken. For the
        // fixture the cells 5, 2, 4, 1234567 and -20 leave 5, 1234567 and -20. NULL and empty
        // quantities have no bytes and are passed over.
        std::vector<bool> seen;
        for (int r = 0; r < expected.rows(); ++r) {
            const QByteArrayView b = expected.bytes(r, 2);
            // The fixture's long text quantities run past any fixed size.
            if (size_t(b.size()) >= seen.size())
                seen.resize(size_t(b.size()) + 1, false);
            if (!b.isEmpty() && !seen[size_t(b.size())]) {
                seen[size_t(b.size())] = true;
                widest.emplace_back(expected.type(r, 2), b.toByteArray());
            }
        }
        QCOMPARE(listing.widestQuantities(32).value, widest);
        if (widest.size() > 1) {
            // A smaller limit must cut from the end, so with 1 it is the first cell in listing
            // order that stays, not the longest.
            widest.resize(1);
            QCOMPARE(listing.widestQuantities(1).value, widest);
        }
    }
}

// A category's names, whether the listing has heard of the last change or not: what the store
// holds now, and each of them among the listing's names when it says so.
void TestSharedListing::categoryNamesAsTheStatement() {
    QFETCH(QString, table);
    QFETCH(QStringList, steps);
    TempStore& t = *m_store;
    History& history = *m_history;
    SharedListing listing(t.inventory());
    QVERIFY(listing.sync());
    // Once it has heard, a listing that keeps the counts answers from them.
    const auto check = [&](bool heard) {
        // The empty category and one that no row uses are asked for each time, besides those the
        // table holds at the moment.
        QStringList categories{"", "없는 분류"};
        Query all = t.db().query("SELECT DISTINCT 분류 FROM 아이템T");
        while (all->next())
            categories << all->text(0);
        const QStringList every = listing.itemNames().value;
        for (const QString& category : categories) {
            const QStringList held = t.itemNamesIn(category);
            bool ofItemNames = false;
            const Result<QStringList> names = listing.itemNamesInCategory(category, &ofItemNames);
            QVERIFY(names.ok());
            QCOMPARE(names.value, held);
            // Before the listing has heard of a change it may answer either way, so the source is
            // checked only after a sync. The names themselves must be right in both cases.
            if (heard)
                QCOMPARE(ofItemNames, table != "nocase");
            // The flag promises that each name is also found in the listing's own names. When it
            // is false nothing is promised, and the names may go beyond that list.
            for (const QString& name : names.value)
                QVERIFY(!ofItemNames || every.contains(name));
        }
    };
    for (int i = -1; i < steps.size(); ++i) {
        if (i >= 0) {
            run(t, history, steps[i].split('|'));
            if (QTest::currentTestFailed())
                return;
            // Asked between the change and the sync, while the listing still stands at the step
            // before; the answer must nevertheless be what the store holds now.
            check(false);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(listing.sync());
        check(true);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestSharedListing::keptTotalsAsAWalk_data() {
    // Called first because it also adds the two columns; the rows below are then appended to its
    // own.
    sameAsTheStatement_data();
    // clang-format off
    QTest::newRow("backup restored") << "" << QStringList{"backup", "insert|다온|포션|2|소모", "delete|가람|검", "restore", "insert|가람|검|1|무기"};
    // The restored file holds no totals, yet the test expects them kept after each step, so the
    // restore has to lead to a store that keeps them again.
    QTest::newRow("older program's backup restored") << "" << QStringList{"oldbackup", "insert|다온|포션|2|소모", "restore", "insert|가람|검|1|무기"};
    QTest::newRow("upgraded") << "" << QStringList{"insert|다온|포션|2|소모", "upgrade", "delete|나래|포션", "modify|다온|포션|검|3|무기"};
    QTest::newRow("categories come and go") << "" << QStringList{"modify|가람|검|검|5|가방", "modify|나래|검|검|2|가방", "modify|가람|활|활|1|활류", "modify|다온|활|활|1|활류", "modify|나래|활|활|1|", "insert|라온|활|1|무기", "delete|라온|활"};
    // 9000 rows over 8500 names, so numbers 1 to 500 occur twice and the rest once. Each eleventh
    // row has a NULL quantity, which leaves some names without a known sum.
    QTest::newRow("more names than one reading's part") << "" << QStringList{"sql|WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9000) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) SELECT iif(i % 2, '다온', '라온'), printf('이름%05d', i % 8500), iif(i % 11, i % 4, NULL), printf('분류%d', i % 3) FROM n", "insert|가람|이름04096|1|다른", "delete|다온|이름00001"};
    // The name column is of text type and stores 12 as the text '12', while the cast value stays a
    // blob with the same bytes, so the two look alike but are different names.
    QTest::newRow("names that are numbers") << "loose" << QStringList{"sql|INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES ('다온', 12, 1, '무기'), ('가람', 12, 2, 5), ('나래', -7, 1, ''), ('다온', CAST('12' AS BLOB), 3, '무기')"};
    QTest::newRow("grand total laid on old totals") << "" << QStringList{"insert|다온|포션|2|소모", "grandless", "insert|다온|Bow|1|무기", "delete|다온|Bow", "modify|다온|포션|검|3|무기"};
    // Owners and rows come apart here: after the first step 검 has three holdings but two owners.
    // The later statements change an owner to another, to NULL, and together with the row's ID.
    QTest::newRow("one character holds twice") << "" << QStringList{"insert|가람|검|1|가방", "delete|가람|검", "move|나래|포션|가람|1", "sql|UPDATE 아이템T SET 캐릭명 = '가람' WHERE 아이템 = '활'", "sql|UPDATE 아이템T SET 캐릭명 = NULL WHERE 아이템 = '방패'", "sql|UPDATE 아이템T SET ID = ID + 1000, 캐릭명 = '다온' WHERE 아이템 = '검'"};
    // clang-format on
}

// The totals the store keeps after every kind of change are those a walk over every holding
// gives; and the names the watch reports are those whose totals changed, unless it says it
// cannot tell.
void TestSharedListing::keptTotalsAsAWalk() {
    QFETCH(QString, table);
    QFETCH(QStringList, steps);
    TempStore& t = *m_store;
    History& history = *m_history;
    QCOMPARE(keepsTotals(t.db()).value, table != "nocase");
    TotalsWatch watch(t.db());
    // The watch may fail to start only where no totals are kept; anywhere else that is an error.
    QVERIFY(watch.restart() || table == "nocase");
    QStringList before = rowsOf(walkItemTotals(t.inventory()).value);
    for (int i = 0; i < steps.size(); ++i) {
        run(t, history, steps[i].split('|'));
        if (QTest::currentTestFailed())
            return;
        const auto walked = walkItemTotals(t.inventory());
        const auto kept = itemTotals(t.inventory());
        QVERIFY(walked.ok() && kept.ok());
        const QStringList want = rowsOf(walked.value);
        QCOMPARE(rowsOf(kept.value), want);
        QCOMPARE(keepsTotals(t.db()).value, table != "nocase");
        // Without a value the watch cannot tell what changed, and the check of names is left out
        // for this step. The totals themselves have been compared by then.
        const std::optional<QStringList> touched = watch.take();
        if (touched && keepsTotals(t.db()).value) {
            QMap<QString, QString> was, now;
            for (const QString& r : before)
                was.insert(r.section('|', 0, 0), r);
            for (const QString& r : want)
                now.insert(r.section('|', 0, 0), r);
            const auto of = keptTotalsOf(t.inventory(), *touched);
            QVERIFY(of.ok());
            // A name whose last holding is gone may still be reported, with no holdings. It is
            // compared as an empty text, which is also what the map returns for a name the walk no
            // longer finds.
            for (const ItemTotal& total : of.value)
                QCOMPARE(total.holdings > 0 ? rowOf(total) : QString(), now.value(total.item));
            // Goes through the names from before and after, so one that appeared or vanished
            // differs from the empty text and must have been reported. Names reported without a
            // change are accepted.
            for (const QString& item : now.keys() + was.keys())
                if (now.value(item) != was.value(item))
                    QVERIFY2(touched->contains(item), qPrintable(item));
        }
        before = want;
    }
}

// The store's grand total is the sum of the totals a walk gives, and it tells whether every
// name is a text of Hangul syllables and spaces, after every kind of change.
void TestSharedListing::grandTotalAsAWalk() {
    QFETCH(QString, table);
    QFETCH(QStringList, steps);
    TempStore& t = *m_store;
    History& history = *m_history;
    for (int i = -1; i < steps.size(); ++i) {
        if (i >= 0)
            run(t, history, steps[i].split('|'));
        if (QTest::currentTestFailed())
            return;
        const auto grand = keptGrandTotal(t.inventory());
        QVERIFY(grand.ok());
        // A store that keeps no totals must answer with no value and still succeed, and the
        // figures are then skipped.
        QCOMPARE(bool(grand.value), table != "nocase");
        if (!grand.value)
            continue;
        const auto walked = walkItemTotals(t.inventory());
        QVERIFY(walked.ok());
        qint64 sum = 0, unknown = 0;
        // Asked of the table because the walk gives names as strings, where a blob can no longer
        // be told from a text. NULL names are allowed.
        bool plain =
            t.count("SELECT 1 FROM 아이템T WHERE typeof(아이템) NOT IN ('text', 'null')") == 0;
        for (const ItemTotal& w : walked.value) {
            sum += w.sum;
            unknown += w.unknown;
            // U+AC00 to U+D7A3 is the range of the Hangul syllables. 검 passes, while Bow or the
            // digit in 화살3 makes the whole store not plain until the last such name is gone. An
            // empty name has no characters and changes nothing.
            for (QChar c : w.item)
                plain = plain && (c == u' ' || (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3));
        }
        QCOMPARE(grand.value->names, qint64(walked.value.size()));
        QCOMPARE(grand.value->sum, sum);
        QCOMPARE(grand.value->unknown, unknown);
        QCOMPARE(grand.value->inKeyOrder, plain);
    }
}

QTEST_MAIN(TestSharedListing)
#include "test_shared_listing.moc"
