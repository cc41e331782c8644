/*
 * Tests the conversion of an Access file into a SQLite store under the same path, from recognising
 * the file to using the result. A test usually writes fixture bytes into a temporary directory,
 * takes a digest, calls the converter or the prompt around it, and then looks at the status, the
 * directory listing and the digest. Successful conversions are compared with a JSON listing of the
 * fixture's rows, read back through plain SQLite calls and through the program's own queries.
 * Failed, refused and cancelled ones must leave the source file alone in its directory with its
 * bytes unchanged. Tests that convert skip themselves in a build without libmdb, where another
 * test checks what the user is told instead.
 */
#include "app/legacy_prompt.h"
#include "store/inventory.h"
#include "store/item_totals.h"
#include "store/legacy_import.h"
#include "store/schema.h"
#include "support/temp_store.h"
#include "toolkit/message_box.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

using namespace store;
namespace legacy = store::legacy;
using toolkit::MessageBox;

namespace {

const QString kFixtures = QStringLiteral(VESK_FIXTURES);
const QString kDataFile = QStringLiteral("Vesk_ACCESS.mdb");

// The do/while makes the macro one statement, so it can follow an if without braces. QFAIL and
// QSKIP return from the function they stand in, so these macros belong in the test function
// itself: in a helper they would end the helper and let the test run on.
#define REQUIRE_FIXTURES()                                                                         \
    do {                                                                                           \
        if (!QFileInfo::exists(kFixtures + "/legacy-jet4.mdb"))                                    \
            QFAIL("the legacy fixtures are missing from tests/fixtures");                          \
    } while (false)

// The fixtures are looked for first, so missing ones count as a failure even where the lack of
// libmdb would skip the test.
#define REQUIRE_CONVERSION()                                                                       \
    do {                                                                                           \
        REQUIRE_FIXTURES();                                                                        \
        if (!legacy::canConvert())                                                                 \
            QSKIP("this build has no libmdb");                                                     \
    } while (false)

// A file that cannot be opened reads as empty, so digest() gives a missing file and an empty one
// the same value. The tests therefore check the directory listing as well as the digest.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QByteArray digest(const QString& path) {
    return QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256);
}

// Written anew rather than copied: a copy would keep the read-only mode of the shared folder.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    // Failure ends the whole run with qFatal, since QVERIFY contains a bare return and cannot be
    // used in a function that returns a value. The file is closed when f goes out of scope, so the
    // caller finds the bytes complete on disk.
    const QString path = dir.filePath(kDataFile);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray fixtureBytes(const QString& name) {
    return readAll(kFixtures + "/" + name);
}

// Hidden and system entries are included so that a leftover temporary file or SQLite log shows up
// in the count.
QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The object is keyed by table name; each table holds "columns", the names, and "rows", arrays of
// cells in the order of those names.
QJsonObject expectedRows() {
    return QJsonDocument::fromJson(fixtureBytes("legacy-jet4.expected.json")).object();
}

// The fixture has no Null quantity; this clears the bit of 수량 in the null mask of the 아이템T
// row with the given ID. A Jet 4 data page (type 1) lists its rows' offsets from byte 14, each
// row ending where the one listed before it starts; a row opens with its column count and its
// fixed columns (ID first) and ends with one bit per column, set where the value is not Null.
QByteArray withNullQuantity(QByteArray bytes, qint32 id) {
    // The columns are ID, 캐릭명, 아이템, 수량 and 분류, so 수량 has index 3 and bit 3. Five columns need one
    // byte of null mask, which is therefore the last byte of the row.
    constexpr int kPage = 4096, kColumns = 5, kQuantityBit = 3;
    // Works on its own copy of the bytes, one whole page at a time; a partial page at the end is
    // passed over.
    for (qsizetype page = 0; page + kPage <= bytes.size(); page += kPage) {
        uchar* p = reinterpret_cast<uchar*>(bytes.data() + page);
        if (p[0] != 1)
            continue;
        const int rows = qFromLittleEndian<quint16>(p + 12);
        for (int i = 0; i < rows; ++i) {
            const quint16 offset = qFromLittleEndian<quint16>(p + 14 + 2 * i);
            // The two top bits are flags. A row carrying one is no live row at this place, and
            // changing it would not alter what a reader sees.
            if (offset & 0xC000) // deleted or moved
                continue;
            const int start = offset & 0x1FFF;
            // Rows fill the page from its end downwards. With offsets 4000 and 3900, row 0 covers
            // 4000 to 4096 and row 1 covers 3900 to 4000. The end of row i is the entry at 14 + 2
            // * (i - 1), that is 12 + 2 * i; for i = 0 that place holds the row count, hence the
            // special case. The flags are masked off here too, because a deleted row still bounds
            // the next one.
            const int end = i == 0 ? kPage : qFromLittleEndian<quint16>(p + 12 + 2 * i) & 0x1FFF;
            // The length test comes first because the two reads after it take 2 + 4 bytes. The
            // column count keeps out rows of 캐릭정보T, which has more columns and could hold the same
            // ID.
            if (end - start > 6 && qFromLittleEndian<quint16>(p + start) == kColumns &&
                qFromLittleEndian<qint32>(p + start + 2) == id) {
                // Clears one bit and leaves the others: 1 << 3 is 8, so the byte is masked with
                // 0xF7. The stored number stays in the row, but the mask now declares it Null.
                p[end - 1] &= uchar(~(1u << kQuantityBit));
                return bytes;
            }
        }
    }
    // Ending the run here keeps the Null case from passing on an unaltered fixture.
    qFatal("no 아이템T row with ID %d", id);
    return bytes;
}

// Every row of a table as SQLite holds it, cell by cell, in ID order.
struct Cell {
    // The storage class SQLite reports for the value, such as SQLITE_INTEGER or SQLITE_NULL. It
    // lets the tests tell a number from the same digits kept as text, and a Null from an empty
    // text.
    int type;
    qint64 number;
    QString text;
};
// Goes to SQLite directly, past the store's own classes, so that a conversion fault cannot be
// hidden by the way those classes read a value. If the file or the statement cannot be opened the
// list stays empty, and the caller's comparison of row counts fails.
QList<QList<Cell>> storedRows(const QString& path, const QString& table, const QStringList& cols) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray sql =
        QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(cols.join(", "), table).toUtf8();
    sqlite3_stmt* st = nullptr;
    QList<QList<Cell>> rows;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QList<Cell> row;
            // The type must be read before the text, since sqlite3_column_text may convert the
            // value and leave its type undefined. The braces guarantee this order: initialisers in
            // a braced list are evaluated from left to right.
            for (int c = 0; c < cols.size(); ++c)
                row.append(
                    {sqlite3_column_type(st, c), sqlite3_column_int64(st, c),
                     QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)))});
            rows.append(row);
        }
    }
    // The statement has to go before the connection: sqlite3_close refuses to close while one is
    // outstanding. Finalizing a null statement, as after a failed prepare, does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Relies on ID being the first column. An empty table gives 0.
qint64 largestId(const QJsonArray& rows) {
    qint64 m = 0;
    for (const QJsonValue& r : rows)
        m = qMax(m, qint64(r.toArray()[0].toInteger()));
    return m;
}

// The failure hooks are set through free functions and outlast the test that sets them. A failing
// QCOMPARE returns at once, so they are reset in a destructor; otherwise one failed row would make
// later conversions fail too.
struct HooksOff {
    ~HooksOff() {
        legacy::setFailureAfterRowsForTesting(-1);
        legacy::setFailureAtSwapForTesting(false);
    }
};

} // namespace

// Qt Test calls a slot named with _data first and then runs its partner once per row of the table
// it filled. QFETCH looks a column up by name and type, so both must match the addColumn call.
class TestLegacyImport : public QObject {
    Q_OBJECT
private slots:
    void recognisesAccessByHeader_data();
    void recognisesAccessByHeader();
    void importsEveryRowExactly_data();
    void importsEveryRowExactly();
    void refusesAndChangesNothing_data();
    void refusesAndChangesNothing();
    void abortedConversionLeavesNothingBehind_data();
    void abortedConversionLeavesNothingBehind();
    void importedStoreServesTheProgram();
    void staleLogBesideThePathIsNotApplied();
    void quantitiesRoundHalfToEven_data();
    void quantitiesRoundHalfToEven();
    void offerAsksAndTells_data();
    void offerAsksAndTells();
    void buildWithoutLibmdbSaysSo();
};

void TestLegacyImport::recognisesAccessByHeader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("access");
    const QByteArray pad(2048, '\0');
    // clang-format off
    QTest::newRow("Jet 3") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x00", 21) + pad << true;
    // The length is given because the literals contain zero bytes: without it QByteArray would
    // stop at the first one and be empty here. 4 bytes, 15 letters and 2 more bytes make 21.
    QTest::newRow("ACE") << QByteArray("\x00\x01\x00\x00Standard ACE DB\x00\x02", 21) + pad << true;
    QTest::newRow("SQLite") << QByteArray("SQLite format 3\x00", 16) + pad << false;
    // The words stand at offset 4, just where a real header has them, so what tells this text
    // apart is the four bytes before them.
    QTest::newRow("text that says so") << QByteArray("xxxxStandard Jet DB, or so it says") << false;
    QTest::newRow("cut in the header") << QByteArray("\x00\x01\x00\x00Standard Je", 15) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // clang-format on
}

void TestLegacyImport::recognisesAccessByHeader() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, access);
    QTemporaryDir dir;
    // Named as the data file always is: the name must not decide.
    QCOMPARE(legacy::isAccessFile(writeFile(dir, bytes)), access);
}

void TestLegacyImport::importsEveryRowExactly_data() {
    QTest::addColumn<int>("nullQuantityId"); // 0: the fixture as it is
    // clang-format off
    QTest::newRow("as written") << 0;
    // 3 is the ID of a row in 아이템T, not a count.
    QTest::newRow("a Null quantity") << 3;
    // clang-format on
}

void TestLegacyImport::importsEveryRowExactly() {
    REQUIRE_CONVERSION();
    QFETCH(int, nullQuantityId);
    QJsonObject expected = expectedRows();
    QByteArray bytes = fixtureBytes("legacy-jet4.mdb");
    // Makes the same change to the file and to the expected rows, so that both describe one table
    // with a Null in it.
    if (nullQuantityId) {
        bytes = withNullQuantity(bytes, nullQuantityId);
        QJsonObject items = expected["아이템T"].toObject();
        QJsonArray rows = items["rows"].toArray();
        // The column is found by name, so this does not depend on the order in which the JSON
        // lists the columns. The ID, however, is taken to come first.
        const qsizetype q = items["columns"].toArray().toVariantList().indexOf(QString("수량"));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // JSON arrays and objects are values: row, rows and items are copies, and each has to
            // be put back into its parent for the change to reach expected.
            QJsonArray row = rows[i].toArray();
            if (row[0].toInt() == nullQuantityId)
                row[q] = QJsonValue::Null;
            rows[i] = row;
        }
        items["rows"] = rows;
        expected["아이템T"] = items;
    }
    QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    const QByteArray before = digest(path);

    // Starting from -1 shows a callback that was never called. Returning true from it lets the
    // conversion go on.
    int lastDone = -1, lastTotal = -1;
    const auto r = legacy::convertInPlace(path, [&](int done, int total) {
        lastDone = done;
        lastTotal = total;
        return true;
    });
    QVERIFY2(r.ok(), qPrintable(r.status.engineText()));

    const QJsonArray characters = expected["캐릭정보T"].toObject()["rows"].toArray();
    const QJsonArray items = expected["아이템T"].toObject()["rows"].toArray();
    QCOMPARE(r.value.characters, characters.size());
    QCOMPARE(r.value.holdings, items.size());
    // A Null quantity is not counted as rounded either: both data rows expect 0 here.
    QCOMPARE(r.value.roundedQuantities, 0);
    // Progress counts both tables together, and the last report must be the complete one.
    QCOMPARE(lastTotal, characters.size() + items.size());
    QCOMPARE(lastDone, lastTotal);

    // The original lies beside the new store, under a name that says what it is, unchanged.
    const QFileInfo original(r.value.originalPath);
    QCOMPARE(original.absolutePath(), QFileInfo(path).absolutePath());
    // The eight and six digits may be followed by a further number, and the name still ends in
    // .mdb.
    QVERIFY2(QRegularExpression(R"(^Vesk_ACCESS\.mdb\.access-original-\d{8}-\d{6}(-\d+)?\.mdb$)")
                 .match(original.fileName())
                 .hasMatch(),
             qPrintable(original.fileName()));
    QCOMPARE(digest(r.value.originalPath), before);
    // Just the new store and the original: no temporary file or log may be left.
    QCOMPARE(entries(dir).size(), 2);
    QVERIFY(!legacy::isAccessFile(path));
    Database db;
    QVERIFY(openStore(db, path).ok());

    for (const QString table : {"캐릭정보T", "아이템T"}) {
        const QJsonObject t = expected[table].toObject();
        QStringList cols;
        for (const QJsonValue& c : t["columns"].toArray())
            cols << c.toString();
        const QJsonArray want = t["rows"].toArray();
        const QList<QList<Cell>> got = storedRows(path, table, cols);
        QCOMPARE(got.size(), want.size());
        for (qsizetype i = 0; i < want.size(); ++i) {
            // The columns are selected in the order of the JSON list, so index c means the same
            // column on both sides.
            const QJsonArray w = want[i].toArray();
            for (qsizetype c = 0; c < cols.size(); ++c) {
                const Cell& cell = got[i][c];
                const QByteArray where =
                    QStringLiteral("%1 row %2 %3").arg(table).arg(i).arg(cols[c]).toUtf8();
                // Numbers and texts are checked for storage class as well as value, because SQLite
                // would let a quantity be stored as text and still print alike.
                if (w[c].isDouble()) {
                    QVERIFY2(cell.type == SQLITE_INTEGER, where);
                    QCOMPARE(cell.number, w[c].toInteger());
                } else if (w[c].isString()) {
                    QVERIFY2(cell.type == SQLITE_TEXT, where);
                    QCOMPARE(cell.text, w[c].toString());
                } else if (cols[c] == "수량") {
                    QVERIFY2(cell.type == SQLITE_NULL, where); // a number's Null is told apart
                } else {
                    // libmdb gives a Null text and the empty text alike.
                    QVERIFY2(cell.type == SQLITE_NULL || cell.text.isEmpty(), where);
                }
            }
        }
    }
}

void TestLegacyImport::refusesAndChangesNothing_data() {
    QTest::addColumn<QString>("fixture");
    // For example, 70000 keeps 17 pages of 4096 bytes and 368 bytes of the next, while -100 drops
    // the last 100 bytes. 0 leaves the file whole.
    QTest::addColumn<qint64>("keep"); // bytes kept from the start; negative counts from the end
    QTest::addColumn<QString>("reason");
    const QString damaged = "손상";
    // clang-format off
    QTest::newRow("table missing") << "legacy-jet4-missing-table.mdb" << qint64(0) << "'아이템T' 표가 없습니다.";
    QTest::newRow("column missing") << "legacy-jet4-missing-column.mdb" << qint64(0) << "'아이템T' 표에 '분류' 열이 없습니다.";
    // libmdb reads a cut-off file without a word, as far as it goes.
    QTest::newRow("cut mid-page") << "legacy-jet4.mdb" << qint64(70000) << damaged;
    // This cut and the next fall on a page boundary, at 24576 and 61440 bytes, so a file size that
    // is a multiple of 4096 does not prove the file complete.
    QTest::newRow("cut inside the catalog") << "legacy-jet4.mdb" << qint64(6 * 4096) << damaged;
    QTest::newRow("cut before the tables") << "legacy-jet4.mdb" << qint64(15 * 4096) << damaged;
    QTest::newRow("last page missing") << "legacy-jet4.mdb" << qint64(-4096) << damaged;
    QTest::newRow("last page cut short") << "legacy-jet4.mdb" << qint64(-100) << damaged;
    // clang-format on
}

void TestLegacyImport::refusesAndChangesNothing() {
    REQUIRE_CONVERSION();
    QFETCH(QString, fixture);
    QFETCH(qint64, keep);
    QFETCH(QString, reason);
    QByteArray bytes = fixtureBytes(fixture);
    if (keep != 0)
        bytes.truncate(keep > 0 ? keep : bytes.size() + keep);
    QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    const QByteArray before = digest(path);

    const auto r = legacy::convertInPlace(path);
    QVERIFY(!r.ok());
    // Damage and a wrong layout share one cause; the text of the status is what tells them apart.
    QCOMPARE(int(r.status.cause()), int(Status::Cause::NotOurFile));
    QVERIFY2(r.status.engineText().contains(reason), qPrintable(r.status.engineText()));
    // The listing shows that no partial store, renamed original or log was left; the digest then
    // shows that the file still there is the one written.
    QCOMPARE(entries(dir), QStringList{kDataFile});
    QCOMPARE(digest(path), before);
}

void TestLegacyImport::abortedConversionLeavesNothingBehind_data() {
    QTest::addColumn<QString>("failWrite"); // which write fails, if any
    QTest::addColumn<bool>("cancel");       // the progress callback says stop once rows are done
    QTest::addColumn<bool>("failSwap");
    QTest::addColumn<int>("code");
    // clang-format off
    QTest::newRow("first write fails") << "first" << false << false << int(Status::Cause::IoError);
    QTest::newRow("write fails among the holdings") << "second holding" << false << false << int(Status::Cause::IoError);
    QTest::newRow("fails once every row is written") << "after the last" << false << false << int(Status::Cause::IoError);
    QTest::newRow("cancelled") << "" << true << false << int(Status::Cause::Cancelled);
    QTest::newRow("new store cannot take the name") << "" << false << true << int(Status::Cause::IoError);
    // clang-format on
}

void TestLegacyImport::abortedConversionLeavesNothingBehind() {
    REQUIRE_CONVERSION();
    QFETCH(QString, failWrite);
    QFETCH(bool, cancel);
    QFETCH(bool, failSwap);
    QFETCH(int, code);
    const QJsonObject expected = expectedRows();
    const int characters = int(expected["캐릭정보T"].toObject()["rows"].toArray().size());
    const int holdings = int(expected["아이템T"].toObject()["rows"].toArray().size());
    // Gives the number of rows that go in before the failure. Characters are written first, so
    // with 10 characters the second holding fails after 11 rows. Failing after the last row tests
    // the stretch between the final insert and the swap. -1 switches the hook off.
    const QMap<QString, int> rowsBefore = {{"", -1},
                                           {"first", 0},
                                           {"second holding", characters + 1},
                                           {"after the last", characters + holdings}};
    // Declared before the hooks are set, so that they are reset however the test ends.
    HooksOff off;
    legacy::setFailureAfterRowsForTesting(rowsBefore.value(failWrite));
    legacy::setFailureAtSwapForTesting(failSwap);
    QTemporaryDir dir;
    const QString path = writeFile(dir, fixtureBytes("legacy-jet4.mdb"));
    const QByteArray before = digest(path);

    // A report with done at 0 is answered with true even in the cancelling case, so the stop comes
    // when there is work to undo.
    const auto r =
        legacy::convertInPlace(path, [cancel](int done, int) { return !(cancel && done > 0); });
    QVERIFY(!r.ok());
    QCOMPARE(int(r.status.cause()), code);
    QCOMPARE(entries(dir), QStringList{kDataFile});
    QCOMPARE(digest(path), before);
}

void TestLegacyImport::importedStoreServesTheProgram() {
    REQUIRE_CONVERSION();
    const QJsonObject expected = expectedRows();
    const QJsonArray characters = expected["캐릭정보T"].toObject()["rows"].toArray();
    const QJsonArray items = expected["아이템T"].toObject()["rows"].toArray();
    QTemporaryDir dir;
    const QString path = writeFile(dir, fixtureBytes("legacy-jet4.mdb"));
    QVERIFY(legacy::convertInPlace(path).ok());

    Database db;
    QVERIFY(openStore(db, path).ok());
    Inventory inv(db);

    // The totals are kept from the first, as a walk over the holdings gives them.
    QVERIFY(keepsTotals(db).value);
    // itemTotals() and walkItemTotals() arrive at the same figures in different ways. Comparing
    // the two, in order and field by field, shows that rows brought in by the conversion were
    // counted like any others. The test for an empty result keeps two empty lists from passing as
    // equal.
    const auto kept = itemTotals(inv);
    const auto walked = walkItemTotals(inv);
    QVERIFY(kept.ok() && walked.ok() && !walked.value.empty());
    QCOMPARE(kept.value.size(), walked.value.size());
    for (size_t i = 0; i < kept.value.size(); ++i) {
        const ItemTotal &k = kept.value[i], &w = walked.value[i];
        QCOMPARE(QVariantList({k.item, k.sum, k.unknown, k.holders, k.holdings, k.categories}),
                 QVariantList({w.item, w.sum, w.unknown, w.holders, w.holdings, w.categories}));
    }

    // The picker leaves out the characters noted "없음" or "군렙지원용".
    QStringList pickable;
    // The name is column 2 of the character rows and the note is column 5.
    for (const QJsonValue& v : characters) {
        const QJsonArray c = v.toArray();
        if (c[5].toString() != "없음" && c[5].toString() != "군렙지원용")
            pickable << c[2].toString();
    }
    // pickerNames() is compared in order, so it must return the names sorted as QStringList sorts
    // them, by code unit.
    pickable.sort();
    const auto names = inv.pickerNames();
    QVERIFY(names.ok());
    QCOMPARE(names.value, pickable);

    // A character with a Null location, and its holdings.
    const QString name = "캐릭갌4";
    const auto details = inv.characterDetails(name);
    QVERIFY(details.ok() && details.value);
    QCOMPARE(details.value->account, QString("용사계정"));
    QCOMPARE(details.value->server, QString("넷마블"));
    // The Null location comes out as an empty string, since QString compares null and empty as
    // equal.
    QCOMPARE(details.value->location, QString());

    QList<QStringList> want;
    for (const QJsonValue& v : items) {
        const QJsonArray h = v.toArray();
        // A holding row is ID, character, item, quantity and category. The character is left out
        // of the expected row because the table is asked for one character.
        if (h[1].toString() == name)
            want << QStringList{QString::number(h[0].toInteger()), h[2].toString(),
                                QString::number(h[3].toInteger()), h[4].toString()};
    }
    // By item name, then by ID for equal names. The IDs are compared as numbers: as texts, "10"
    // would come before "9".
    std::sort(want.begin(), want.end(), [](const QStringList& a, const QStringList& b) {
        return a[1] != b[1] ? a[1] < b[1] : a[0].toLongLong() < b[0].toLongLong();
    });
    auto holdings = inv.holdingsTable(name);
    QVERIFY(holdings.ok());
    QCOMPARE(holdings.value.rows(), want.size());
    for (int row = 0; row < holdings.value.rows(); ++row)
        for (int col = 0; col < 4; ++col)
            QCOMPARE(holdings.value.at(row, col), want[row][col]);

    // New rows get IDs above every imported one, gaps and all.
    const auto item = inv.insertItem(name, "새 물약", 5, "소모품");
    QVERIFY(item.ok());
    // The two tables number their rows separately, so each new ID is compared with the largest of
    // its own table.
    QVERIFY(item.value > largestId(items));
    const auto character = inv.insertCharacter({"새계정", "새캐릭", "", "넷마블", ""});
    QVERIFY(character.ok());
    QVERIFY(character.value > largestId(characters));
    holdings = inv.holdingsTable(name);
    QCOMPARE(holdings.value.rows(), want.size() + 1);
}

// A log left beside the path by a store that stood there before belongs to that store: the
// converted store put there must not take its commits.
void TestLegacyImport::staleLogBesideThePathIsNotApplied() {
    REQUIRE_CONVERSION();
    QTemporaryDir dir;
    const QString stale = dir.filePath("stale.mdb");
    QByteArray log;
    {
        // The store is closed at the end of this block, before leaveInWalMode() works on the same
        // file.
        Database db;
        QVERIFY(createStore(db, stale).ok());
    }
    {
        QStringList inserts;
        for (int i = 0; i < 50; ++i)
            inserts << QString(
                           "INSERT INTO 아이템T (캐릭명, 아이템, 수량) VALUES ('남', '옛템%1', 1)")
                           .arg(i);
        // The log is read into memory here and then written under another name, next to a file it
        // does not belong to.
        QVERIFY(leaveInWalMode(stale, inserts));
        log = readAll(stale + "-wal");
    }
    // With an empty log there would be nothing to apply, and the test would pass without testing
    // anything.
    QVERIFY(!log.isEmpty());
    const QString path = writeFile(dir, fixtureBytes("legacy-jet4.mdb"));
    {
        // SQLite looks for the log of a database under its name with "-wal" added, so this one
        // would be taken for the log of whatever stands at path.
        QFile f(path + "-wal");
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(log), log.size());
    }
    QVERIFY(legacy::convertInPlace(path).ok());
    // Checked before the store is opened, as opening it could create a log of its own.
    QVERIFY(!QFileInfo::exists(path + "-wal"));

    Database db;
    QVERIFY(openStore(db, path).ok());
    // count() passes over Null, and a CASE without ELSE gives Null, so the second figure counts
    // just the rows whose item begins with 옛템. They must number 0, and the total must be that of
    // the fixture.
    Query q =
        db.query("SELECT count(*), count(CASE WHEN 아이템 LIKE '옛템%' THEN 1 END) FROM 아이템T");
    QVERIFY(q->next());
    QCOMPARE(q->int64(0), qint64(expectedRows()["아이템T"].toObject()["rows"].toArray().size()));
    QCOMPARE(q->int64(1), qint64(0));
}

void TestLegacyImport::quantitiesRoundHalfToEven_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("rounded");
    // clang-format off
    QTest::newRow("whole") << "-12" << qint64(-12) << false;
    // The flag says whether the value changed, not whether there was a decimal point: 7.000
    // becomes 7 and counts as unrounded.
    QTest::newRow("zeros after the point") << "7.000" << qint64(7) << false;
    // An exact half goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, while 3.5
    // gives 4. With a little more than a half, as in 2.5000001, the nearer number wins.
    QTest::newRow("half to even, down") << "2.5" << qint64(2) << true;
    QTest::newRow("half to even, up") << "3.5" << qint64(4) << true;
    QTest::newRow("negative half") << "-2.5" << qint64(-2) << true;
    QTest::newRow("just over half") << "2.5000001" << qint64(3) << true;
    QTest::newRow("just under half") << "0.4999999" << qint64(0) << true;
    QTest::newRow("comma as the point") << "1,5" << qint64(2) << true;
    // Rounding is judged after the exponent is applied: 1.25e+02 is exactly 125, while 7.5e-01 is
    // 0.75 and becomes 1.
    QTest::newRow("exponent") << "1.25e+02" << qint64(125) << false;
    QTest::newRow("small exponent") << "7.5e-01" << qint64(1) << true;
    QTest::newRow("money") << "10.5000" << qint64(10) << true;
    // clang-format on
}

void TestLegacyImport::quantitiesRoundHalfToEven() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, rounded);
    // Starts as the opposite of what is expected, so a call that leaves the flag untouched fails
    // the comparison below.
    bool r = !rounded;
    QCOMPARE(legacy::quantityFromText(text, &r), std::optional<qint64>(value));
    QCOMPARE(r, rounded);
    // Text after a number, an exponent without digits and a number too large for qint64 give no
    // value at all, rather than the part that could be read.
    for (const QString bad : {"", "abc", "1.2.3", "12abc", "1e", "9999999999999999999999"})
        QVERIFY2(!legacy::quantityFromText(bad), qPrintable(bad));
}

void TestLegacyImport::offerAsksAndTells_data() {
    QTest::addColumn<QString>("fixture"); // empty: a store of ours
    // One answer for each box in the order they appear: the question first, then the report of the
    // result. Our own store has none because no box may appear.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("lastSays");
    QTest::addColumn<bool>("changed");
    using O = app::LegacyOutcome;
    // clang-format off
    QTest::newRow("our own store") << QString() << QList<int>{} << int(O::NotLegacy) << QStringList{} << false;
    QTest::newRow("answered no") << "legacy-jet4.mdb" << QList<int>{MessageBox::No} << int(O::Declined) << QStringList{"Access", "변환할까요"} << false;
    QTest::newRow("answered yes") << "legacy-jet4.mdb" << QList<int>{MessageBox::Yes, MessageBox::Ok} << int(O::Converted) << QStringList{".access-original-"} << true;
    // The refusal has to name the missing column, and also to tell the user that the file is as it
    // was.
    QTest::newRow("refused file") << "legacy-jet4-missing-column.mdb" << QList<int>{MessageBox::Yes, MessageBox::Ok} << int(O::Failed) << QStringList{"'분류'", "그대로"} << false;
    // clang-format on
}

void TestLegacyImport::offerAsksAndTells() {
    QFETCH(QString, fixture);
    QFETCH(QList<int>, answers);
    QFETCH(int, outcome);
    QFETCH(QStringList, lastSays);
    QFETCH(bool, changed);
    if (!fixture.isEmpty())
        REQUIRE_CONVERSION();
    QTemporaryDir dir;
    QString path = dir.filePath(kDataFile);
    if (fixture.isEmpty()) {
        // This store is closed at the end of the block, before the digest is taken and the prompt
        // looks at the file.
        Database db;
        QVERIFY(createStore(db, path).ok());
    } else {
        writeFile(dir, fixtureBytes(fixture));
    }
    const QByteArray before = digest(path);

    MessageBox::Script script;
    for (int a : answers)
        script.then(MessageBox::Answer(a));
    QCOMPARE(int(app::offerLegacyImport(path, nullptr)), outcome);
    // Three checks together: no box without a queued answer, no answer left over, and as many
    // boxes as answers.
    QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join("\n")));
    QVERIFY(script.allAnswered());
    QCOMPARE(script.shown().size(), answers.size());
    // For our own store lastSays is empty, so last() is not called on the empty list of texts.
    for (const QString& s : lastSays)
        QVERIFY2(script.texts().last().contains(s), qPrintable(script.texts().last()));
    // After a conversion the path holds the new store and the original lies beside it, hence a
    // changed digest and two entries. Otherwise the one file stays as it was.
    QCOMPARE(digest(path) != before, changed);
    QCOMPARE(entries(dir).size(), changed ? 2 : 1);
    if (outcome == int(app::LegacyOutcome::Converted)) {
        const QJsonObject expected = expectedRows();
        const QString summary = script.texts().last();
        // The counts in the closing message are compared with the fixture's rows, so they must be
        // those of the conversion and not just any numbers.
        QVERIFY(
            summary.contains(QStringLiteral("캐릭터 %1개")
                                 .arg(expected["캐릭정보T"].toObject()["rows"].toArray().size())));
        QVERIFY(
            summary.contains(QStringLiteral("아이템 %1개")
                                 .arg(expected["아이템T"].toObject()["rows"].toArray().size())));
        Database db;
        QVERIFY(openStore(db, path).ok());
    }
}

void TestLegacyImport::buildWithoutLibmdbSaysSo() {
    REQUIRE_FIXTURES();
    // The reverse of REQUIRE_CONVERSION: this test runs just where those that convert are skipped.
    if (legacy::canConvert())
        QSKIP("this build converts Access files");
    QTemporaryDir dir;
    const QString path = writeFile(dir, fixtureBytes("legacy-jet4.mdb"));
    const QByteArray before = digest(path);
    QCOMPARE(int(legacy::convertInPlace(path).status.cause()), int(Status::Cause::NotSupported));

    MessageBox::Script script;
    // A single Ok: the user is told at once, without first being asked whether to convert a file
    // that this build cannot convert.
    script.then(MessageBox::Ok);
    QCOMPARE(app::offerLegacyImport(path, nullptr), app::LegacyOutcome::Failed);
    QVERIFY(script.unexpected().isEmpty());
    QCOMPARE(script.shown().size(), size_t(1));
    QVERIFY(script.texts().first().contains("이 빌드는 Access 파일을 변환할 수 없습니다"));
    QCOMPARE(entries(dir), QStringList{kDataFile});
    QCOMPARE(digest(path), before);
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestLegacyImport)
#include "test_legacy_import.moc"
