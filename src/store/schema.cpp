#include "store/schema.h"

#include "store/inventory.h"
#include "store/item_totals.h"
#include "store/schema_upgrade.h"

#include <QFile>

#include <sqlite3.h>

namespace store {

const QStringList kCharacterColumns = {"ID", "계정명", "캐릭명", "위치", "서버", "기타"};
const QStringList kItemColumns = {"ID", "캐릭명", "아이템", "수량", "분류"};

namespace {

// AUTOINCREMENT: an ID is never handed out twice, so a stale pick cannot reach a newer row.
// 수량 holds whole numbers in the 32-bit range, so no sum of two of them can overflow.
constexpr const char* kSchema[] = {
    "CREATE TABLE 캐릭정보T ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " 계정명 TEXT, 캐릭명 TEXT, 위치 TEXT, 서버 TEXT, 기타 TEXT)",
    "CREATE TABLE 아이템T ("
    " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    " 캐릭명 TEXT, 아이템 TEXT,"
    " 수량 INTEGER CHECK (수량 IS NULL OR (typeof(수량) = 'integer'"
    "   AND 수량 BETWEEN -2147483648 AND 2147483647)),"
    " 분류 TEXT)",
    // A character's details and holdings, and the transfer's lookup of the target's holding.
    "CREATE INDEX 캐릭정보T_캐릭명 ON 캐릭정보T (캐릭명)",
    "CREATE INDEX 아이템T_캐릭명 ON 아이템T (캐릭명, 아이템)",
    // Holders of an item, and the shared-items listing that groups by item.
    "CREATE INDEX 아이템T_아이템 ON 아이템T (아이템, 수량)",
    // The category filter and the category pickers; and the shared-items listing, whose rows
    // it holds in their order (ID named, so that it orders the rows of one name).
    "CREATE INDEX 아이템T_분류 ON 아이템T (분류, 아이템, ID, 캐릭명, 수량)",
};

// Every page of every table and index read once; the first fault found is enough.
constexpr char kWholeFileCheck[] = "PRAGMA quick_check(1)";

Status refusal(const QString& korean) {
    return Status::failure(Status::Cause::NotOurFile, korean);
}

// A check that SQLite cannot even run says the file is not one we can use: a schema
// format newer than this SQLite, or a schema so broken that parsing it runs out of memory.
Status checkFailure(const Status& s) {
    switch (s.engineCode() & 0xff) {
    case SQLITE_ERROR:
        return refusal(
            QStringLiteral("이 프로그램이 읽을 수 없는 형식입니다 (%1)").arg(s.engineText()));
    case SQLITE_NOMEM:
        return refusal(QStringLiteral("파일의 구조를 읽지 못했습니다. 파일이 손상되었을 수 "
                                      "있습니다 (%1)")
                           .arg(s.engineText()));
    default:
        return s;
    }
}

Status checkColumns(Database& db, const char* tableInfoSql, const QString& table,
                    const QStringList& wanted) {
    Query q = db.query(tableInfoSql);
    QStringList have;
    while (q->next())
        have << q->text(1);
    if (!q->status())
        return checkFailure(q->status());
    if (have.isEmpty())
        return refusal(QStringLiteral("'%1' 표가 없습니다.").arg(table));
    for (const QString& c : wanted)
        if (!have.contains(c))
            return refusal(QStringLiteral("'%1' 표에 '%2' 열이 없습니다.").arg(table, c));
    return {};
}

Status checkTables(Database& db) {
    if (Status s = checkColumns(db, "PRAGMA table_info(캐릭정보T)", "캐릭정보T", kCharacterColumns);
        !s)
        return s;
    return checkColumns(db, "PRAGMA table_info(아이템T)", "아이템T", kItemColumns);
}

// Whether upgradeSchema has anything to lay down; read from the schema alone.
bool upgradeDue(Database& db) {
    Inventory inventory(db);
    const Result<bool> bytes = inventory.itemKeysCompareAsBytes();
    if (!bytes.ok() || !bytes.value)
        return false;
    const Result<bool> keeps = keepsCounts(db);
    if (keeps.ok() && !keeps.value)
        return true;
    const Result<bool> kept = keepsTotals(db);
    return kept.ok() && !kept.value && canKeepTotals(db);
}

} // namespace

Status createSchema(Database& db) {
    Transaction tx(db);
    if (!tx.status())
        return tx.status();
    for (const char* sql : kSchema)
        if (Status s = db.exec(sql); !s)
            return s;
    for (const QByteArray& sql : countSchema(false))
        if (Status s = db.exec(sql.constData()); !s)
            return s;
    for (const QByteArray& sql : totalsSchema())
        if (Status s = db.exec(sql.constData()); !s)
            return s;
    return tx.commit();
}

Status checkWholeFile(Database& db) {
    Query q = db.query(kWholeFileCheck);
    QString verdict;
    if (q->next())
        verdict = q->text(0);
    if (!q->status())
        return checkFailure(q->status());
    if (verdict != QLatin1String("ok"))
        return Status::engine(SQLITE_CORRUPT, verdict);
    return {};
}

Status checkSchema(Database& db) {
    if (Status s = checkWholeFile(db); !s)
        return s;
    return checkTables(db);
}

Status openStore(Database& db, const QString& path) {
    Status s = db.open(path, Database::OpenMode::ExistingOnly);
    if (s)
        s = checkSchema(db);
    if (!s) {
        db.close();
        return checkFailure(s);
    }
    // Only once the file has passed its checks; a store that cannot take it works as it is.
    (void)upgradeSchema(db);
    return s;
}

Status openStoreForStart(Database& db, const QString& path) {
    Status s = db.open(path, Database::OpenMode::ExistingOnly);
    if (s)
        s = checkTables(db);
    // An older store is read whole before the upgrade writes to it, once, on its first start;
    // the upgrade itself waits until the start has succeeded, so that a refused file is untouched.
    if (s && upgradeDue(db))
        s = checkWholeFile(db);
    if (!s)
        db.close();
    return checkFailure(s);
}

Status openStoreToRead(Database& db, const QString& path) {
    Status s = db.open(path, Database::OpenMode::ReadOnly);
    if (s)
        s = checkSchema(db);
    if (!s)
        db.close();
    return checkFailure(s);
}

Status createStore(Database& db, const QString& path) {
    Status s = db.open(path, Database::OpenMode::CreateNew);
    if (!s)
        return s;
    s = createSchema(db);
    if (!s) {
        db.close();
        QFile::remove(path); // the exclusive open made this file a moment ago
    }
    return s;
}

} // namespace store
