/*
 * Drives the inventory and its undo history against a throwaway store and judges the outcome by
 * comparing snapshots of the store file. A test typically builds a Fixture, makes changes through
 * Inventory, moves back and forth with History's undo, redo or undoThrough, and compares with the
 * states captured on the way. Outside interference comes from raw SQLite connections or from a
 * second Database with its own History. Some tests also read the vesk_history table directly,
 * checking its marks, its column order and the changesets in its blobs. Steps are counted from the
 * moment the Fixture is ready, so its own rows must not appear as steps.
 */
#include "store/history.h"
#include "store/schema.h"
#include "support/temp_store.h"
#include "test_faults_support.h"

#include <QCryptographicHash>
#include <QTest>

// For the changeset reader, which sqlite3.h declares only on request.
#define SQLITE_ENABLE_SESSION
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include <sqlite3.h>

#include <functional>

// The undo history kept in the store: every kind of change undone and redone exactly, also
// after the store was closed; refusals when the rows were changed elsewhere; the bound; and
// histories this program cannot use.

using namespace store;

namespace {

// Runs SQL on a connection of its own, as another program would.
void outside(const QString& path, const char* sql) {
    // READWRITE without the create flag makes a wrong path fail here instead of leaving a new
    // empty file. A failing QVERIFY returns from this helper alone: the test is marked as failed,
    // but its remaining lines still run.
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // The message is copied before it is freed, and the connection is closed before the check
    // below, because a failing QVERIFY2 returns at once and would leave the connection open.
    const QString why = QString::fromUtf8(err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
}

// Every step's row as it lies in the file, its changes by their hash, its mark last.
QStringList historyRows(const QString& path) {
    // Opened read-only on a separate connection, so the rows come from what was committed to the
    // file and not from anything a History holds in memory. quote() keeps Null apart from an empty
    // text: one reads NULL, the other two quote marks.
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    QStringList out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT seq, kind, quote(who), quote(item), quote(target),"
                           " quote(amount), at, typeof(changes), changes, undone"
                           " FROM vesk_history ORDER BY seq",
                           -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList fields;
            // Columns 0 to 7 read well as text. Column 8 is the blob, shown by its size and SHA-1
            // so that a step of megabytes stays one short line, and column 9 is the mark.
            for (int c = 0; c < 8; ++c)
                fields << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            const QByteArray changes(static_cast<const char*>(sqlite3_column_blob(st, 8)),
                                     sqlite3_column_bytes(st, 8));
            fields << QString::number(changes.size())
                   << QCryptographicHash::hash(changes, QCryptographicHash::Sha1).toHex();
            // The mark has to stay the last field: everyKindOfStep finds and flips it at the end
            // of the line.
            fields << QStringLiteral("undone=%1").arg(sqlite3_column_int(st, 9));
            out << fields.join(u'|');
        }
    } else {
        out << QStringLiteral("unreadable");
    }
    // Finalizing a null statement does nothing, so both branches can end here. It must come before
    // the close, since SQLite refuses to close a connection that still has an open statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Three characters and their holdings, one of them with Null in its quantity and category.
struct Fixture {
    // Members are destroyed in reverse order, so history, declared last, goes before the store it
    // was opened on.
    TempStore t;
    qint64 potion = 0, sword = 0, nulls = 0, kimPotion = 0, hong = 0, kim = 0;
    std::unique_ptr<History> history;

    Fixture() {
        // The order of the additions matters: refusedAfterAnOutsideChange_data inserts rows under
        // the fixed IDs 1 and 2 and counts on the potion and the sword having held them. Adding or
        // removing holdings also changes the six that largeStepsWhileTheWindowTurns adds to its
        // row count.
        hong = t.addCharacter("계정1", "홍길동", "성", "넷마블", "");
        kim = t.addCharacter("계정2", "김철수", "숲", "다음", "부캐");
        t.addCharacter("계정3", "이영희");
        potion = t.addItem("홍길동", "붉은 물약", 5, "소모");
        sword = t.addItem("홍길동", "검", 1, "무기");
        nulls = t.addItem("홍길동", "깃털", std::nullopt);
        // addItem left the quantity Null; the category is made Null here, so that a deletion or
        // modification of this row must bring back two Nulls and not a zero and an empty text.
        t.exec("UPDATE 아이템T SET 분류 = NULL WHERE 아이템 = '깃털'");
        kimPotion = t.addItem("김철수", "붉은 물약", 2, "소모");
        // Values another tool may have left: a number as a name, blobs, a long text.
        t.exec("INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) VALUES (2.5, x'00ff', -7, x'')");
        // The name is 20000 characters of three UTF-8 bytes each, 60000 bytes in one value, and
        // the quantity is the largest 32-bit signed integer.
        t.addItem("이영희", QString(20000, u'가'), 2147483647, QString(200, u'x'));
        // Without waiting for the disk the many small commits run faster. The setting belongs to a
        // connection and is not stored in the file.
        t.exec("PRAGMA synchronous=OFF");
        // History is opened after the rows are in place. failedChangeRecordsNothing expects no
        // steps at all after a Fixture, and other tests expect exactly the steps they made
        // themselves.
        history = std::make_unique<History>(t.db());
        QVERIFY(history->open() == History::Availability::On);
    }
    Inventory& inv() { return t.inventory(); }
    // The holding as a pick would load it now.
    store::Holding pick(qint64 id) {
        // When no row has this ID the result is a holding with the ID and empty fields, which lets
        // a test try a pick that is not there, as failedChangeRecordsNothing does with 9999.
        return inv().holding(id).value.value_or(store::Holding{id, {}, {}, {}, {}, {}});
    }
    // Drops the History before closing its database, then builds a new one on the reopened store.
    // Whatever it can undo or redo afterwards must have been read from the file.
    void reopen() {
        history.reset();
        t.db().close();
        QVERIFY(openStore(t.db(), t.path()).ok());
        history = std::make_unique<History>(t.db());
        QVERIFY(history->open() == History::Availability::On);
    }
};

using Change = std::function<bool(Fixture&)>;

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the test of the same name, which then runs once per row. The class has no fields, and each test
// builds its own Fixture, so no test or row depends on what another left behind.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void everyKindOfStep_data();
    void everyKindOfStep();
    void largeStepsWhileTheWindowTurns();
    void refusedAfterAnOutsideChange_data();
    void refusedAfterAnOutsideChange();
    void newChangeDropsRedo();
    void movesTakeTheNextStep_data();
    void movesTakeTheNextStep();
    void keepsTheNewestSteps();
    void undoThroughIsAllOrNothing();
    void failedChangeRecordsNothing();
    void unusableHistory_data();
    void unusableHistory();
    void resetStepReadsBackAsItsRows_data();
    void resetStepReadsBackAsItsRows();
    void stepsWrittenByEarlierVersions_data();
    void stepsWrittenByEarlierVersions();
    void anotherProgramsSteps_data();
    void anotherProgramsSteps();
};

// The changes are stored as functions of a Fixture because this table is filled before the test
// builds one: IDs such as f.nulls exist only when the change is called. A new kind of step needs a
// row here with the StepKind it should be recorded as.
void TestHistory::everyKindOfStep_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("kind");
    // Builds the four transfers. 김철수 already holds 붉은 물약, so a transfer to him merges; 이영희 holds
    // neither item, so she gets the row itself or a new one. Whole means the entire quantity, 5
    // potions or the 1 sword, and partial means 2 of the 5 potions. The flags are captured by
    // value because the returned function outlives this call.
    const auto transfer = [](bool toHolder, bool whole) {
        return Change([=](Fixture& f) {
            if (toHolder)
                return f.inv()
                    .transfer({f.potion, "홍길동", "붉은 물약", "김철수", whole ? 5 : 2, ""})
                    .ok();
            return whole ? f.inv().transfer({f.sword, "홍길동", "검", "이영희", 1, "무기"}).ok()
                         : f.inv()
                               .transfer({f.potion, "홍길동", "붉은 물약", "이영희", 2, "소모"})
                               .ok();
        });
    };
    // A step of some megabytes, written into its row and read back in place.
    const Change largeImport([](Fixture& f) {
        // The 40000 rows share 700 names, and their quantities run from 0 to 8.
        store::ImportRows rows;
        for (int i = 0; i < 40000; ++i)
            rows.holdings.push_back({0, "김철수", "물약 " + QString::number(i % 700), i % 9, "소모",
                                     QString::number(i % 9)});
        return f.inv().importRows(rows).ok();
    });
    // Both tables at once, with a Null quantity and an empty category among the rows.
    const Change smallImport([](Fixture& f) {
        store::ImportRows rows;
        // Two of the holdings below belong to characters brought by the same import, so undo has
        // to take back rows of both tables; the third goes to a character who was there before.
        // The quantity -3 must survive the round trip as it is.
        rows.characters = {{"계정5", "새캐릭", "마을", "다음", ""}, {"", "둘째", "", "", "메모"}};
        rows.holdings = {{0, "새캐릭", "검", 1, "무기", {}},
                         {0, "둘째", "물약", std::nullopt, "", {}},
                         {0, "김철수", "깃털", -3, "기타", {}}};
        return f.inv().importRows(rows).ok();
    });
    using K = StepKind;
    // clang-format off
    QTest::newRow("entry") << Change([](Fixture& f) { return f.inv().insertItem("홍길동", "붉은 물약", 5, "").ok(); }) << int(K::Entry);
    // Starts from the row with Null quantity and category, so undo must turn 7 and a text back
    // into Nulls.
    QTest::newRow("modification") << Change([](Fixture& f) { return f.inv().updateItem(f.pick(f.nulls), "푸른 깃털", 7, "기타").ok(); }) << int(K::Modification);
    QTest::newRow("deletion of Nulls") << Change([](Fixture& f) { return f.inv().deleteItem(f.pick(f.nulls)).ok(); }) << int(K::Deletion);
    QTest::newRow("whole transfer, new owner") << transfer(false, true) << int(K::Transfer);
    QTest::newRow("partial transfer, new row") << transfer(false, false) << int(K::Transfer);
    QTest::newRow("whole transfer, merged") << transfer(true, true) << int(K::Transfer);
    QTest::newRow("partial transfer, merged") << transfer(true, false) << int(K::Transfer);
    QTest::newRow("add character") << Change([](Fixture& f) { return f.inv().insertCharacter({"계정4", "박영수", "", "넷마블", ""}).ok(); }) << int(K::AddCharacter);
    QTest::newRow("modify character") << Change([](Fixture& f) { return f.inv().updateCharacter(f.kim, {"계정9", "김철수", "", "다음", "없음"}).ok(); }) << int(K::ModifyCharacter);
    QTest::newRow("delete character with holdings") << Change([](Fixture& f) { return f.inv().deleteCharacter(f.hong, "홍길동").ok(); }) << int(K::DeleteCharacter);
    QTest::newRow("empty the character table") << Change([](Fixture& f) { return f.inv().clearCharacters().ok(); }) << int(K::ClearCharacters);
    QTest::newRow("empty the item table") << Change([](Fixture& f) { return f.inv().clearItems().ok(); }) << int(K::ClearItems);
    QTest::newRow("import of many holdings") << largeImport << int(K::Import);
    QTest::newRow("import of characters and holdings") << smallImport << int(K::Import);
    // clang-format on
}

// Snapshots are taken on either side of the change; undo must give the first again and redo the
// second. This is done once in the running History and once more with a reopened store before each
// move.
void TestHistory::everyKindOfStep() {
    QFETCH(Change, change);
    QFETCH(int, kind);
    Fixture f;
    const QStringList before = snapshot(f.t.path());
    QVERIFY(change(f));
    const QStringList after = snapshot(f.t.path());
    // Guards the rest of the test: if the change did nothing, an undo that did nothing would pass
    // as well.
    QVERIFY(before != after);

    auto step = f.history->next();
    QVERIFY(step.ok() && step.value.undo);
    QCOMPARE(int(step.value.undo->label.kind), kind);

    // Undo and redo change the step's mark and nothing else of its row.
    const QStringList steps = historyRows(f.t.path());
    QVERIFY(!steps.isEmpty() && steps.last().endsWith(QLatin1String("|undone=0")));
    // The expected history after undo is built from the rows as they were, with the mark flipped
    // in the newest one. Any other difference, such as a rewritten blob or a new time, makes the
    // comparison below fail.
    QStringList marked = steps;
    marked.last().replace(QLatin1String("|undone=0"), QLatin1String("|undone=1"));

    auto undone = f.history->undo();
    QVERIFY2(undone.ok(), qPrintable(undone.status.engineText()));
    QVERIFY(undone.value && undone.value->undone);
    QCOMPARE(snapshot(f.t.path()), before);
    // The change was the fixture's single step, so once it is undone there is nothing further to
    // undo, and after the redo nothing further to redo.
    QVERIFY(!f.history->next().value.undo);
    QCOMPARE(historyRows(f.t.path()), marked);

    // The value is checked and not just ok(), because a move with nothing left to do also
    // succeeds, with an empty value.
    QVERIFY(f.history->redo().value);
    QCOMPARE(snapshot(f.t.path()), after);
    QVERIFY(!f.history->next().value.redo);
    QCOMPARE(historyRows(f.t.path()), steps);

    // Reopening before each direction means that the redo cannot lean on anything the undo left in
    // memory.
    f.reopen();
    QVERIFY(f.history->undo().value);
    QCOMPARE(snapshot(f.t.path()), before);
    f.reopen();
    QVERIFY(f.history->redo().value);
    QCOMPARE(snapshot(f.t.path()), after);
}

// A whole table's step emptied, undone and done again while a long action's ticks go on:
// its steps past SQLite's progress ticks run on a worker thread and the rest ticks as it goes,
// and the store and the step's row end as they do without it.
void TestHistory::largeStepsWhileTheWindowTurns() {
    // Checks a step large enough to be stored in several pieces, with a progress callback in place
    // during the clearing, the undo and the redo.
    Fixture f;
    store::ImportRows rows;
    for (int i = 0; i < 40000; ++i)
        rows.holdings.push_back({0, "김철수", "물약 " + QString::number(i), i, "소모", {}});
    QVERIFY(f.inv().importRows(rows).ok());
    const QStringList full = snapshot(f.t.path());
    int ticks = 0, onWorker = 0;
    // Installed after the import, so the ticks counted belong to the moves under test. It stays in
    // force to the end of the function, and busyElsewhere() adds 0 or 1 per tick, which counts the
    // ticks that came while the database was busy on another thread.
    store::Database::Progress progress(f.t.db(), [&] {
        ++ticks;
        onWorker += f.t.db().busyElsewhere();
    });
    QVERIFY(f.inv().clearItems().ok());
    const QStringList emptied = snapshot(f.t.path());
    const QStringList steps = historyRows(f.t.path());
    // The step is a run of changesets, each of them whole, that SQLite reads one at a time.
    {
        // pieces lists the offsets at which the changesets start inside the blob, separated by
        // commas. More than one is required, or the loop below would not test the splitting.
        const QStringList starts =
            f.t.scalar("SELECT pieces FROM vesk_history ORDER BY seq DESC LIMIT 1").split(u',');
        QVERIFY2(starts.size() > 1, qPrintable(starts.join(u',')));
        // The blob is fetched as hex because scalar() hands back text, then turned into bytes
        // again.
        const QByteArray changes = QByteArray::fromHex(
            f.t.scalar("SELECT hex(changes) FROM vesk_history ORDER BY seq DESC LIMIT 1")
                .toLatin1());
        int rows = 0;
        for (int i = 0; i < starts.size(); ++i) {
            const int from = starts[i].toInt();
            // A piece ends where the next one starts, and the last at the end of the blob: starts
            // of 0,1000 in a blob of 1500 bytes would give 0 to 1000 and 1000 to 1500.
            const int to = i + 1 < starts.size() ? starts[i + 1].toInt() : int(changes.size());
            // The iterator reads from this buffer, so the copy has to live until the finalize at
            // the end of the loop body.
            QByteArray piece = changes.mid(from, to - from);
            sqlite3_changeset_iter* it = nullptr;
            QCOMPARE(sqlite3changeset_start(&it, int(piece.size()), piece.data()), SQLITE_OK);
            while (sqlite3changeset_next(it) == SQLITE_ROW)
                ++rows;
            // An error met while stepping ends the loop above just as the end of the data does;
            // finalize returns that error, so a broken piece is noticed here.
            QCOMPARE(sqlite3changeset_finalize(it), SQLITE_OK);
        }
        // The clearing deleted the 40000 imported holdings and the six of the Fixture, each of
        // which must appear once across the pieces.
        QCOMPARE(rows, 40000 + 6);
    }
    auto undone = f.history->undo();
    QVERIFY2(undone.ok(), qPrintable(undone.status.engineText()));
    QCOMPARE(snapshot(f.t.path()), full);
    QVERIFY(f.history->redo().value);
    QCOMPARE(snapshot(f.t.path()), emptied);
    QCOMPARE(historyRows(f.t.path()), steps);
    // Some ticks must have arrived, and some of them during work on the other thread. Once the
    // calls have returned, the database must no longer count as busy.
    QVERIFY(ticks > 0);
    QVERIFY(onWorker > 0);
    QVERIFY(!f.t.db().busyElsewhere());
}

// Each row pairs a change with SQL that spoils what its undo or redo relies on: a value no longer
// as the step left it, a row gone, or an ID taken by another row. Any of these must give a
// conflict, never an overwrite.
void TestHistory::refusedAfterAnOutsideChange_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("undoFirst"); // the outside change meets a redo
    QTest::addColumn<QByteArray>("outsideSql");
    // Applied in batches: the row changed outside comes in the last of them.
    const Change largeImport([](Fixture& f) {
        store::ImportRows rows;
        for (int i = 0; i < 40000; ++i)
            rows.holdings.push_back(
                {0, "김철수", "물약 " + QString::number(i % 700), i % 9, "소모", {}});
        return f.inv().importRows(rows).ok();
    });
    // clang-format off
    QTest::newRow("modified, then its quantity changed") << Change([](Fixture& f) { return f.inv().updateItem(f.pick(f.potion), "붉은 물약", 9, "소모").ok(); }) << false << QByteArray("UPDATE 아이템T SET 수량 = 10 WHERE 아이템 = '붉은 물약' AND 캐릭명 = '홍길동'");
    QTest::newRow("entered, then deleted") << Change([](Fixture& f) { return f.inv().insertItem("홍길동", "활", 1, "무기").ok(); }) << false << QByteArray("DELETE FROM 아이템T WHERE 아이템 = '활'");
    // The sword was the second holding added, so it had ID 2. Undo has to put it back under that
    // ID and finds it taken.
    QTest::newRow("deleted, then its ID taken") << Change([](Fixture& f) { return f.inv().deleteItem(f.pick(f.sword)).ok(); }) << false << QByteArray("INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량) VALUES (2, '김철수', '검', 3)");
    QTest::newRow("transferred, then the target's quantity changed") << Change([](Fixture& f) { return f.inv().transfer({f.potion, "홍길동", "붉은 물약", "김철수", 2, "소모"}).ok(); }) << false << QByteArray("UPDATE 아이템T SET 수량 = 1 WHERE 캐릭명 = '김철수'");
    QTest::newRow("emptied, then a row added") << Change([](Fixture& f) { return f.inv().clearItems().ok(); }) << false << QByteArray("INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량) VALUES (1, '김철수', '검', 3)");
    // sqlite_sequence keeps the highest ID given out even after the row is deleted. Once the entry
    // is undone, seq is still its ID, and the outside row takes the place the redo needs.
    QTest::newRow("redo of an entry whose ID came back") << Change([](Fixture& f) { return f.inv().insertItem("홍길동", "활", 1, "무기").ok(); }) << true << QByteArray("INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량) SELECT seq, '김철수', '활', 3 FROM sqlite_sequence WHERE name = '아이템T'");
    QTest::newRow("large import, then its last row changed") << largeImport << false << QByteArray("UPDATE 아이템T SET 수량 = 99 WHERE ID = (SELECT max(ID) FROM 아이템T)");
    QTest::newRow("redo of a large import after its last ID came back") << largeImport << true << QByteArray("INSERT INTO 아이템T (ID, 캐릭명, 아이템, 수량) SELECT seq, '김철수', '활', 3 FROM sqlite_sequence WHERE name = '아이템T'");
    QTest::newRow("redo of a modification after the row changed") << Change([](Fixture& f) { return f.inv().updateItem(f.pick(f.sword), "검", 2, "무기").ok(); }) << true << QByteArray("UPDATE 아이템T SET 수량 = 3 WHERE 아이템 = '검'");
    QTest::newRow("entered, then its quantity changed") << Change([](Fixture& f) { return f.inv().insertItem("홍길동", "활", 1, "무기").ok(); }) << false << QByteArray("UPDATE 아이템T SET 수량 = 2 WHERE 아이템 = '활'");
    // The bytes stay the same and only the storage type changes from text to blob, so comparing
    // the bytes alone would miss it.
    QTest::newRow("entered, then its category stored as bytes") << Change([](Fixture& f) { return f.inv().insertItem("홍길동", "활", 1, "무기").ok(); }) << false << QByteArray("UPDATE 아이템T SET 분류 = CAST(분류 AS BLOB) WHERE 아이템 = '활'");
    QTest::newRow("modified, then deleted") << Change([](Fixture& f) { return f.inv().updateItem(f.pick(f.potion), "붉은 물약", 9, "소모").ok(); }) << false << QByteArray("DELETE FROM 아이템T WHERE 아이템 = '붉은 물약' AND 캐릭명 = '홍길동'");
    // Undo brought the sword back, and it then changed owner. The redo must not delete a row that
    // differs from the one the step recorded, even though its ID matches.
    QTest::newRow("redo of a deletion after the row changed") << Change([](Fixture& f) { return f.inv().deleteItem(f.pick(f.sword)).ok(); }) << true << QByteArray("UPDATE 아이템T SET 캐릭명 = '김철수' WHERE 아이템 = '검'");
    QTest::newRow("redo of a modification after the row went") << Change([](Fixture& f) { return f.inv().updateItem(f.pick(f.sword), "검", 2, "무기").ok(); }) << true << QByteArray("DELETE FROM 아이템T WHERE 아이템 = '검'");
    // clang-format on
}

// Makes the change, undoes it first if a redo is to be tested, interferes from another connection,
// then expects the move to be refused with the store untouched.
void TestHistory::refusedAfterAnOutsideChange() {
    QFETCH(Change, change);
    QFETCH(bool, undoFirst);
    QFETCH(QByteArray, outsideSql);
    Fixture f;
    QVERIFY(change(f));
    if (undoFirst)
        QVERIFY(f.history->undo().value);
    outside(f.t.path(), outsideSql.constData());
    // Taken after the outside change, so the comparison shows both that the foreign edit was kept
    // and that no part of the step remained. For the large import this includes batches applied
    // before the conflict was met.
    const QStringList before = snapshot(f.t.path());
    const auto r = undoFirst ? f.history->redo() : f.history->undo();
    QCOMPARE(int(r.status.cause()), int(Status::Cause::Conflict));
    QCOMPARE(snapshot(f.t.path()), before);
    // The step stays where it was, to be tried again.
    QVERIFY(undoFirst ? bool(f.history->next().value.redo) : bool(f.history->next().value.undo));
    // The refused step is the only one there is, so the other direction must still be empty.
    QVERIFY(!(undoFirst ? f.history->next().value.undo : f.history->next().value.redo));
}

// Enters 활 and 창, undoes 창, then deletes 검. The deletion takes the place of the undone step, so
// the history reads, newest first, the deletion of 검 and the entry of 활.
void TestHistory::newChangeDropsRedo() {
    Fixture f;
    QVERIFY(f.inv().insertItem("홍길동", "활", 1, "무기").ok());
    QVERIFY(f.inv().insertItem("홍길동", "창", 1, "무기").ok());
    QVERIFY(f.history->undo().value);
    QVERIFY(f.history->next().value.redo);
    QVERIFY(f.inv().deleteItem(f.pick(f.sword)).ok());
    QVERIFY(!f.history->next().value.redo);
    QVERIFY(!f.history->redo().value);
    const auto steps = f.history->steps().value;
    QCOMPARE(int(steps.size()), 2);
    QCOMPARE(int(steps[0].label.kind), int(StepKind::Deletion));
    QCOMPARE(steps[0].label.item, QString("검"));
    QCOMPARE(steps[1].label.item, QString("활"));
    // A change that changes no row is no step and keeps the redo.
    QVERIFY(f.history->undo().value);
    // No character has ID 999, so this change fails. The update after it succeeds but writes the
    // values 김철수 already has. Neither may count as a step, or the redo would be lost.
    QCOMPARE(f.inv().updateCharacter(999, {"x", "y", "", "", ""}).cause(),
             store::Status::Cause::StalePick);
    QVERIFY(f.inv().updateCharacter(f.kim, {"계정2", "김철수", "숲", "다음", "부캐"}).ok());
    QVERIFY(f.history->next().value.redo);
    // steps() also lists undone steps: the entry of 활 is done, the deletion of 검 is undone, and
    // together they make two.
    QCOMPARE(int(f.history->steps().value.size()), 2);
}

void TestHistory::movesTakeTheNextStep_data() {
    QTest::addColumn<QString>("moves");
    QTest::addColumn<QString>("undo");
    QTest::addColumn<QString>("redo");
    QTest::addColumn<QString>("items");
    // Three entries 활, 창, 도끼; then u undoes, r redoes, n enters 방패. The next steps to
    // undo and to redo, and the held items of the three, afterwards.
    // clang-format off
    QTest::newRow("none") << "" << "도끼" << "" << "활 창 도끼";
    QTest::newRow("one undone") << "u" << "창" << "도끼" << "활 창";
    QTest::newRow("two undone") << "uu" << "활" << "창" << "활";
    QTest::newRow("all undone") << "uuu" << "" << "활" << "";
    // The fourth undo finds nothing left. It still succeeds and leaves the state as after three.
    QTest::newRow("past the first") << "uuuu" << "" << "활" << "";
    QTest::newRow("all undone, one redone") << "uuur" << "활" << "창" << "활";
    QTest::newRow("undone and redone") << "uurr" << "도끼" << "" << "활 창 도끼";
    QTest::newRow("past the last") << "urr" << "도끼" << "" << "활 창 도끼";
    // After three undos nothing is held; 활 is redone, undone and redone again, so it is next to
    // undo and 창 next to redo.
    QTest::newRow("redone in turn") << "uuurur" << "활" << "창" << "활";
    QTest::newRow("new after undone") << "uun" << "방패" << "" << "활 방패";
    QTest::newRow("new after all undone") << "uuun" << "방패" << "" << "방패";
    // Two undos leave 활, entering 방패 drops 창 and 도끼 for good, and undoing 방패 makes it the next
    // redo instead of them.
    QTest::newRow("new, then undone") << "uunu" << "활" << "방패" << "활";
    // clang-format on
}

// Plays the moves one character at a time, then compares what next() offers and which items 이영희
// holds with the row's expectations.
void TestHistory::movesTakeTheNextStep() {
    QFETCH(QString, moves);
    QFETCH(QString, undo);
    QFETCH(QString, redo);
    QFETCH(QString, items);
    Fixture f;
    // The order of the names is also the order in which held items are joined for the comparison,
    // so the expected strings must list them the same way. The first three are entered up front;
    // 방패 comes with n.
    const QStringList names = {"활", "창", "도끼", "방패"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(f.inv().insertItem("이영희", names[i], 1, "무기").ok());
    for (const QChar m : moves) {
        // ok() is the right check here, not the value, because some rows go past the first or last
        // step on purpose.
        if (m == u'u')
            QVERIFY(f.history->undo().ok());
        else if (m == u'r')
            QVERIFY(f.history->redo().ok());
        else
            QVERIFY(f.inv().insertItem("이영희", "방패", 1, "무기").ok());
    }
    const auto next = f.history->next();
    QVERIFY(next.ok());
    QCOMPARE(next.value.undo ? next.value.undo->label.item : QString(), undo);
    QCOMPARE(next.value.redo ? next.value.redo->label.item : QString(), redo);
    QStringList held;
    for (const QString& n : names)
        if (f.t.count("SELECT * FROM 아이템T WHERE 캐릭명 = '이영희' AND 아이템 = '" + n + "'"))
            held << n;
    QCOMPARE(held.join(u' '), items);
    // What is redone next is what the entries offer, and a new change leaves nothing to redo.
    QCOMPARE(f.history->next().value.redo ? f.history->next().value.redo->label.item : QString(),
             redo);
    QVERIFY(f.inv().insertItem("이영희", "방패", 2, "무기").ok());
    QVERIFY(!f.history->next().value.redo);
    // The dropped steps must be gone from the table itself, not merely hidden from next().
    QCOMPARE(f.t.count("SELECT * FROM vesk_history WHERE undone = 1"), 0);
}

// Makes five changes more than the history holds, with quantities rising from 100. The steps to
// 100 through 104 must have been dropped, and the oldest one kept is the step to 105.
void TestHistory::keepsTheNewestSteps() {
    Fixture f;
    const QStringList start = snapshot(f.t.path());
    const int n = kHistorySteps + 5;
    // The row is picked anew each time because the previous update changed it, and an update
    // starts from the holding as it was loaded.
    for (int i = 0; i < n; ++i)
        QVERIFY(f.inv().updateItem(f.pick(f.potion), "붉은 물약", 100 + i, "소모").ok());
    const auto steps = f.history->steps().value;
    QCOMPARE(int(steps.size()), kHistorySteps);
    QCOMPARE(steps.front().label.amount, std::optional<qint64>(100 + n - 1));
    QCOMPARE(steps.back().label.amount, std::optional<qint64>(100 + 5));
    int undone = 0;
    // undo() returns an empty value when no step is left, which ends the loop.
    while (f.history->undo().value)
        ++undone;
    QCOMPARE(undone, kHistorySteps);
    // Undoing the step to 105 restores the quantity before it, 104. The starting 5 is out of
    // reach, since the steps leading back to it were dropped, which is why the store still differs
    // from the start.
    QCOMPARE(f.t.scalar("SELECT 수량 FROM 아이템T WHERE ID = " + QString::number(f.potion)),
             QString("104"));
    QVERIFY(start != snapshot(f.t.path()));
}

// steps() gives the newest first: steps[0] is the deletion of 검, steps[1] the potion's change and
// steps[2] the entry of 활. undoThrough goes from the newest down to the given step and includes
// it.
void TestHistory::undoThroughIsAllOrNothing() {
    Fixture f;
    const QStringList s0 = snapshot(f.t.path());
    QVERIFY(f.inv().insertItem("홍길동", "활", 1, "무기").ok());
    const QStringList s1 = snapshot(f.t.path());
    QVERIFY(f.inv().updateItem(f.pick(f.potion), "붉은 물약", 8, "소모").ok());
    QVERIFY(f.inv().deleteItem(f.pick(f.sword)).ok());
    const auto steps = f.history->steps().value;
    QCOMPARE(int(steps.size()), 3);

    // The oldest of the three meets an outside change: none of them is undone.
    outside(f.t.path(), "UPDATE 아이템T SET 수량 = 2 WHERE 아이템 = '활'");
    const QStringList changed = snapshot(f.t.path());
    // The two newer steps could be undone by themselves, and the conflict is met at the third. The
    // store must therefore be as it was before the call, with three steps and nothing to redo.
    const auto refused = f.history->undoThrough(steps[2].id);
    QCOMPARE(int(refused.status.cause()), int(Status::Cause::Conflict));
    QCOMPARE(snapshot(f.t.path()), changed);
    QCOMPARE(int(f.history->steps().value.size()), 3);
    QVERIFY(!f.history->next().value.redo);

    // Puts back the quantity that 활 was entered with, so its step matches the row again and can be
    // undone below.
    outside(f.t.path(), "UPDATE 아이템T SET 수량 = 1 WHERE 아이템 = '활'");
    const auto r = f.history->undoThrough(steps[1].id);
    QVERIFY(r.ok());
    QCOMPARE(int(r.value.size()), 2);
    QCOMPARE(snapshot(f.t.path()), s1);
    QCOMPARE(f.history->next().value.undo->id, steps[2].id);
    QVERIFY(f.history->undoThrough(steps[2].id).ok());
    QCOMPARE(snapshot(f.t.path()), s0);
}

// One change aims at a holding that is not there, the other asks for 99 potions of 5. Both must
// fail and leave the history empty.
void TestHistory::failedChangeRecordsNothing() {
    Fixture f;
    QVERIFY(!f.inv().deleteItem(f.pick(9999)).ok());
    QVERIFY(!f.inv().transfer({f.potion, "홍길동", "붉은 물약", "김철수", 99, ""}).ok());
    QVERIFY(f.history->steps().value.empty());
}

// Each row gives SQL that alters the stored history or the item table, and what open() must answer
// when it next reads the file.
void TestHistory::unusableHistory_data() {
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<int>("availability");
    using A = History::Availability;
    // clang-format off
    QTest::newRow("newer format") << QByteArray("UPDATE vesk_history_format SET version = 2") << int(A::Newer);
    QTest::newRow("format missing") << QByteArray("DROP TABLE vesk_history_format") << int(A::Damaged);
    QTest::newRow("two formats") << QByteArray("INSERT INTO vesk_history_format VALUES (1)") << int(A::Damaged);
    QTest::newRow("a column missing") << QByteArray("ALTER TABLE vesk_history DROP COLUMN who") << int(A::Damaged);
    QTest::newRow("a step that is not a blob") << QByteArray("UPDATE vesk_history SET changes = 'x'") << int(A::Damaged);
    // Undone steps must be the newest ones. Marking the older of the two while the newer remains
    // done breaks that order.
    QTest::newRow("undone below done") << QByteArray("UPDATE vesk_history SET undone = 1 WHERE seq = (SELECT min(seq) FROM vesk_history)") << int(A::Damaged);
    // A table made by CREATE TABLE AS SELECT has no primary key, so its rows can no longer be
    // identified by one.
    QTest::newRow("a table without a key") << QByteArray("CREATE TABLE t AS SELECT * FROM 아이템T; DROP TABLE 아이템T; ALTER TABLE t RENAME TO 아이템T") << int(A::NoKey);
    // The value is still a blob, so open() accepts it, and the damage shows when the step is to be
    // undone.
    QTest::newRow("garbage in a step") << QByteArray("UPDATE vesk_history SET changes = x'0102030405'") << int(A::On);
    // clang-format on
}

void TestHistory::unusableHistory() {
    QFETCH(QByteArray, setup);
    QFETCH(int, availability);
    Fixture f;
    // Two entries are needed: with a single step the "undone below done" row would have nothing
    // done above the marked step.
    QVERIFY(f.inv().insertItem("홍길동", "활", 1, "무기").ok());
    QVERIFY(f.inv().insertItem("홍길동", "창", 1, "무기").ok());
    outside(f.t.path(), setup.constData());
    f.history.reset();
    f.t.db().close();
    QVERIFY(openStore(f.t.db(), f.t.path()).ok());
    // A separate History is opened because the Fixture's was dropped above and reopen() insists on
    // an available history.
    History h(f.t.db());
    QCOMPARE(int(h.open()), availability);
    const QStringList before = snapshot(f.t.path());

    if (availability == int(History::Availability::On)) {
        // A step SQLite cannot read is refused when it is met, and nothing changes.
        QCOMPARE(int(h.undo().status.cause()), int(Status::Cause::HistoryDamaged));
        QCOMPARE(snapshot(f.t.path()), before);
        return;
    }
    // The data stays usable and the history is left as it was.
    const int rows = f.t.count("SELECT * FROM vesk_history");
    QVERIFY(f.inv().insertItem("홍길동", "도끼", 1, "무기").ok());
    QCOMPARE(f.t.count("SELECT * FROM vesk_history"), rows);
    QCOMPARE(int(h.undo().status.cause()), int(Status::Cause::HistoryOff));
    QVERIFY(!h.next().value.undo);
}

// The step of a reset is built from the table's rows, not recorded by a session: SQLite reads
// it back as the deletion of every row, each value with its type and bytes as stored.
void TestHistory::resetStepReadsBackAsItsRows_data() {
    QTest::addColumn<bool>("items");
    QTest::newRow("아이템초기화") << true;
    QTest::newRow("계정초기화") << false;
}

// Reads the table's rows before the reset, then walks the step's changeset and formats its
// deletions the same way, so the two lists can be compared directly.
void TestHistory::resetStepReadsBackAsItsRows() {
    QFETCH(bool, items);
    Fixture f;
    const char* table = items ? "아이템T" : "캐릭정보T";
    // Every row as SQLite stores it: each value's type and its bytes.
    const auto rowsOf = [&](sqlite3* db) {
        // The type is put before the bytes because the bytes alone are ambiguous: the integer 5
        // gives 135 and the text 5 gives 335. An empty blob and Null both have no bytes and differ
        // by their type, 4 and 5.
        QStringList rows;
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY ID";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return QStringList{"unreadable"};
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The type is read before the bytes, since asking for a number as a blob converts
                // it, after which its reported type can no longer be relied on.
                const int type = sqlite3_column_type(st, c);
                cells << QString::number(type) +
                             (type == SQLITE_NULL
                                  ? QString()
                                  : QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                               sqlite3_column_bytes(st, c))
                                        .toHex());
            }
            rows << cells.join(u'|');
        }
        sqlite3_finalize(st);
        return rows;
    };
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(f.t.path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    const QStringList before = rowsOf(db);
    // The Fixture leaves three characters and six holdings. The check also catches the single
    // "unreadable" entry, which could otherwise end up compared as if it were data.
    QVERIFY(before.size() >= 3);
    QVERIFY(items ? f.inv().clearItems().ok() : f.inv().clearCharacters().ok());

    sqlite3_stmt* st = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT changes FROM vesk_history ORDER BY seq DESC LIMIT 1",
                                -1, &st, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    // Copied out, because SQLite's pointer is no longer valid once the statement is finalized.
    const QByteArray changes(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                             sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    sqlite3_changeset_iter* it = nullptr;
    QCOMPARE(sqlite3changeset_start(&it, int(changes.size()), const_cast<char*>(changes.data())),
             SQLITE_OK);
    QStringList read;
    while (sqlite3changeset_next(it) == SQLITE_ROW) {
        const char* name = nullptr;
        // indirect starts as 1 so that finding 0 below proves the call has set it.
        int columns = 0, op = 0, indirect = 1;
        QCOMPARE(sqlite3changeset_op(it, &name, &columns, &op, &indirect), SQLITE_OK);
        QCOMPARE(QByteArray(name), QByteArray(table));
        QCOMPARE(op, SQLITE_DELETE);
        QCOMPARE(indirect, 0);
        unsigned char* key = nullptr;
        int keyColumns = 0;
        QCOMPARE(sqlite3changeset_pk(it, &key, &keyColumns), SQLITE_OK);
        QCOMPARE(keyColumns, columns);
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            QCOMPARE(bool(key[c]), c == 0); // ID alone is the key
            sqlite3_value* v = nullptr;
            // For a deletion the changeset holds the old value of each column. A null pointer
            // would mean that the column was not recorded, which is different from a recorded
            // Null.
            QCOMPARE(sqlite3changeset_old(it, c, &v), SQLITE_OK);
            QVERIFY(v);
            const int type = sqlite3_value_type(v);
            cells << QString::number(type) +
                         (type == SQLITE_NULL
                              ? QString()
                              : QByteArray(static_cast<const char*>(sqlite3_value_blob(v)),
                                           sqlite3_value_bytes(v))
                                    .toHex());
        }
        read << cells.join(u'|');
    }
    QCOMPARE(sqlite3changeset_finalize(it), SQLITE_OK);
    sqlite3_close(db);
    // The comparison covers the order as well: the deletions must lie in the changeset by
    // ascending ID, as rowsOf lists them.
    QCOMPARE(read, before);
}

// A history of an earlier version: its steps are undone and redone, and the first write lays
// the table out as this version writes it, with `changes` last (a zeroblob followed by other
// values would be filled in memory).
void TestHistory::stepsWrittenByEarlierVersions_data() {
    QTest::addColumn<QString>("earlier");
    const QString mark = "ALTER TABLE vesk_history DROP COLUMN program;";
    const QString pieces = "ALTER TABLE vesk_history DROP COLUMN pieces;";
    // Rebuilds the table with the same columns and rows but with changes ahead of program and
    // pieces, which is the column order the first write has to correct.
    const QString changesBefore =
        "CREATE TABLE h (seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, who TEXT, item TEXT,"
        " target TEXT, amount INTEGER, at INTEGER NOT NULL, undone INTEGER NOT NULL DEFAULT 0,"
        " changes BLOB NOT NULL, program INTEGER, pieces TEXT);"
        " INSERT INTO h SELECT seq, kind, who, item, target, amount, at, undone, changes,"
        " program, pieces FROM vesk_history; DROP TABLE vesk_history;"
        " ALTER TABLE h RENAME TO vesk_history;";
    // clang-format off
    QTest::newRow("no marks") << mark;
    QTest::newRow("no marks, no pieces") << mark + pieces;
    QTest::newRow("marks and pieces after the changes") << changesBefore;
    // clang-format on
}

// Records an entry, a modification and a reset, rewrites the history table into the older layout
// while the store is closed, and then expects the three steps to work in both directions.
void TestHistory::stepsWrittenByEarlierVersions() {
    QFETCH(QString, earlier);
    Fixture f;
    const QStringList s0 = snapshot(f.t.path());
    QVERIFY(f.inv().insertItem("홍길동", "활", 1, "무기").ok());
    QVERIFY(f.inv().updateItem(f.pick(f.potion), "붉은 물약", 8, "소모").ok());
    const QStringList s2 = snapshot(f.t.path());
    QVERIFY(f.inv().clearItems().ok());
    const QStringList s3 = snapshot(f.t.path());
    // The History and the database are closed first, so the altered layout is met by a fresh
    // open() and not by statements prepared on the old one.
    f.history.reset();
    f.t.db().close();
    outside(f.t.path(), earlier.toUtf8().constData());
    QVERIFY(openStore(f.t.db(), f.t.path()).ok());
    f.history = std::make_unique<History>(f.t.db());
    QCOMPARE(f.history->open(), History::Availability::On);
    QCOMPARE(int(f.history->steps().value.size()), 3);
    QVERIFY(f.history->undo().value);
    QCOMPARE(snapshot(f.t.path()), s2);
    QVERIFY(f.history->redo().value);
    QCOMPARE(snapshot(f.t.path()), s3);
    QVERIFY(f.history->undo().value);
    // back() is the oldest step. The reset has just been undone, so going through to the oldest
    // takes back the two that remain, the modification and the entry.
    QCOMPARE(int(f.history->undoThrough(f.history->steps().value.back().id).value.size()), 2);
    QCOMPARE(snapshot(f.t.path()), s0);
    // By now undo and redo have written to the history, so the table must have its full set of
    // columns again, in this order.
    QCOMPARE(f.t.scalar("SELECT group_concat(name, ',') FROM"
                        " (SELECT name FROM pragma_table_info('vesk_history') ORDER BY cid)"),
             QString("seq,kind,who,item,target,amount,at,undone,program,pieces,changes"));
}

// Programs A and B on one store: A changes 검, B enters 활. A's undo and redo never take back
// a step of B while B is open; once B is closed its steps are A's to undo.
void TestHistory::anotherProgramsSteps_data() {
    // The last two columns are 검's quantity and the number of 활 rows. 검 starts at 1 and A sets it
    // to 3, so 1 means that A's step was undone; 활 is 1 while B's entry stands and 0 once it is
    // undone.
    QTest::addColumn<QString>("moves"); // b: B undoes its own step; c: B closes
    QTest::addColumn<QString>("move");  // A's
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("swords");
    QTest::addColumn<int>("bows");
    // clang-format off
    QTest::newRow("undo, B open") << "" << "undo" << true << 3 << 1;
    QTest::newRow("undo through both, B open") << "" << "through" << true << 3 << 1;
    QTest::newRow("redo of B's undone step, B open") << "b" << "redo" << true << 3 << 0;
    // B has taken back its own newest step, so the next one to undo is A's, and 검 returns to 1
    // although B is still open.
    QTest::newRow("undo after B undid its own") << "b" << "undo" << false << 1 << 0;
    QTest::newRow("undo, B closed") << "c" << "undo" << false << 3 << 0;
    QTest::newRow("undo through both, B closed") << "c" << "through" << false << 1 << 0;
    QTest::newRow("redo, B closed") << "bc" << "redo" << false << 3 << 1;
    // clang-format on
}

// The Fixture plays A; a second Database and History on the same file play B. A changes 검 first
// and B enters 활 after it, so B's step lies on top of A's.
void TestHistory::anotherProgramsSteps() {
    QFETCH(QString, moves);
    QFETCH(QString, move);
    QFETCH(bool, refused);
    QFETCH(int, swords);
    QFETCH(int, bows);
    Fixture a;
    // Held by pointer so that the c move can close B in the middle of the test.
    auto bDb = std::make_unique<Database>();
    QVERIFY(openStore(*bDb, a.t.path()).ok());
    Inventory bInv(*bDb);
    auto b = std::make_unique<History>(*bDb);
    QCOMPARE(b->open(), History::Availability::On);

    QVERIFY(a.inv().updateItem(a.pick(a.sword), "검", 3, "무기").ok());
    // The ID is read before B's entry, while A's step is the newest, and gives undoThrough its
    // goal beneath B's step.
    const qint64 first = a.history->next().value.undo->id;
    QVERIFY(bInv.insertItem("김철수", "활", 1, "무기").ok());
    for (const QChar m : moves) {
        if (m == u'b') {
            QVERIFY(b->undo().value);
        } else {
            // The History goes before the database it was opened on, the same order as in
            // Fixture::reopen().
            b.reset();
            bDb.reset();
        }
    }
    const QStringList before = snapshot(a.t.path());
    const Status s = move == "undo"   ? a.history->undo().status
                     : move == "redo" ? a.history->redo().status
                                      : a.history->undoThrough(first).status;
    QCOMPARE(int(s.cause()), int(refused ? Status::Cause::OtherProgram : Status::Cause::None));
    if (refused) {
        QCOMPARE(snapshot(a.t.path()), before);
        // After a refusal A can name the step that stands in its way. The empty Step makes a
        // missing answer fail the comparison instead of reading an empty optional.
        QCOMPARE(a.history->otherProgramsStep().value_or(Step{}).label.item, QString("활"));
    }
    QCOMPARE(a.t.scalar("SELECT 수량 FROM 아이템T WHERE ID = " + QString::number(a.sword)),
             QString::number(swords));
    QCOMPARE(a.t.count("SELECT * FROM 아이템T WHERE 아이템 = '활'"), bows);
}

// The class with Q_OBJECT is declared in this .cpp, so the code moc generates for it has to be
// included after it; without that the program would not link.
QTEST_MAIN(TestHistory)
#include "test_history.moc"
