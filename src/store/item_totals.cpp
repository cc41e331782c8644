#include "store/item_totals.h"

#include "store/item_walk.h"
#include "store/schema_upgrade.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace store {

namespace {

constexpr char kHolders[] = "SELECT 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 = ?"
                            " ORDER BY 수량 IS NULL, 수량 DESC, 캐릭명, ID";
constexpr char kKept[] = "SELECT 아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류 FROM 아이템합계T";
constexpr char kKeptOne[] =
    "SELECT 아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류 FROM 아이템합계T WHERE 아이템 = ?1";
// An item's categories when it has more than one: through its holdings.
constexpr char kCategoriesOf[] = "SELECT DISTINCT 분류 FROM 아이템T WHERE 아이템 = ?1"
                                 " AND length(CAST(분류 AS BLOB)) > 0 ORDER BY 분류";
constexpr char kEmptyTotals[] = "DELETE FROM 아이템합계T";
constexpr char kAddTotal[] =
    "INSERT INTO 아이템합계T (아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr char kOwnerColumn[] = "SELECT count(*) FROM pragma_table_info('아이템T')"
                                " WHERE name = '캐릭명' AND upper(type) = 'TEXT'";
constexpr char kEncoding[] = "PRAGMA encoding";
// Past this many names reading every total again is as quick.
constexpr int kMaxLogged = 1024;

// A few categories over many names: each name's list shares their texts, and a name of one
// category shares the list itself (no allocation a row), found without a copy of the bytes.
class CategoryTexts {
public:
    struct Text {
        QByteArray bytes;
        QString text;
        QStringList alone; // the list of a name of this category only
    };
    const Text& of(QByteArrayView bytes) {
        // So few that comparing them all beats hashing; equal or not, with no ordering asked.
        if (m_byHash.isEmpty()) {
            for (const Text& t : m_texts)
                // An empty view may have no data at all, which memcmp must not be given.
                if (t.bytes.size() == bytes.size() &&
                    (bytes.isEmpty() ||
                     std::memcmp(t.bytes.constData(), bytes.data(), size_t(bytes.size())) == 0))
                    return t;
            if (m_texts.size() < kScanned)
                return add(bytes);
            for (size_t i = 0; i < m_texts.size(); ++i)
                m_byHash.insert(qHash(QByteArrayView(m_texts[i].bytes)), int(i));
        }
        const size_t h = qHash(bytes);
        for (auto it = m_byHash.constFind(h); it != m_byHash.constEnd() && it.key() == h; ++it)
            if (m_texts[size_t(*it)].bytes == bytes)
                return m_texts[size_t(*it)];
        m_byHash.insert(h, int(m_texts.size()));
        return add(bytes);
    }

private:
    static constexpr size_t kScanned = 64;
    const Text& add(QByteArrayView bytes) {
        const QString text = QString::fromUtf8(bytes);
        m_texts.push_back({bytes.toByteArray(), text, QStringList{text}});
        return m_texts.back();
    }
    std::deque<Text> m_texts; // stays in place as it grows
    QMultiHash<size_t, int> m_byHash;
};

// The categories as a list shows them: texts of equal bytes once, as they come in order.
void addCategory(ItemTotal& t, CategoryTexts& texts, QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    const CategoryTexts::Text& c = texts.of(bytes);
    if (t.categories.isEmpty())
        t.categories = c.alone;
    else if (t.categories.constLast() != c.text)
        t.categories << c.text;
}

// `inOrder`: they are known to be in it already.
void sortByName(std::vector<ItemTotal>& totals, bool inOrder = false) {
    const auto less = [](const ItemTotal& a, const ItemTotal& b) { return a.item < b.item; };
    // The kept rows come in the order of their bytes, which is this one but for rare names.
    if (!inOrder && !std::is_sorted(totals.begin(), totals.end(), less))
        std::stable_sort(totals.begin(), totals.end(), less);
}

// One kept row into a total; the categories of an item that has several are read apart.
Status readKept(Database& db, Statement& q, ItemTotal& t, CategoryTexts& texts) {
    t.item = q.text(0);
    t.holdings = int(q.int64(1));
    t.sum = q.int64(2);
    t.unknown = int(q.int64(3));
    t.holders = int(q.int64(4));
    const qint64 categories = q.int64(5);
    if (categories == 1) {
        addCategory(t, texts, q.utf8(6));
    } else if (categories > 1) {
        Query c = db.query(kCategoriesOf);
        c->bindAs(1, q.type(0), q.utf8(0));
        while (c->next())
            addCategory(t, texts, c->utf8(0));
        if (!c->status())
            return c->status();
    }
    return {};
}

} // namespace

Result<std::vector<ItemTotal>> walkItemTotals(Inventory& inventory) {
    using R = Result<std::vector<ItemTotal>>;
    detail::ItemWalk walk;
    if (Status s = walk.run(inventory.database()); !s)
        return R::failed(s);
    CategoryTexts texts;
    R r;
    r.value.reserve(size_t(walk.items()));
    for (int i = 0; i < walk.items(); ++i) {
        const detail::ItemWalk::Sums& g = walk.sums(i);
        ItemTotal t;
        t.item = QString::fromUtf8(walk.itemBytes(i));
        t.sum = g.sum;
        t.unknown = g.unknown;
        t.holders = g.holders;
        t.holdings = g.holdings;
        for (const int c : walk.categories(i))
            addCategory(t, texts, walk.categoryBytes(c));
        r.value.push_back(std::move(t));
    }
    sortByName(r.value);
    return r;
}

Result<std::vector<ItemTotal>> itemTotals(Inventory& inventory) {
    using R = Result<std::vector<ItemTotal>>;
    Database& db = inventory.database();
    const Result<bool> kept = keepsTotals(db);
    if (!kept.ok())
        return R::failed(kept.status);
    if (!kept.value)
        return walkItemTotals(inventory);
    CategoryTexts texts;
    R r;
    Query q = db.query(kKept);
    while (q->next())
        if (Status s = readKept(db, *q, r.value.emplace_back(), texts); !s)
            return R::failed(s);
    if (!q->status())
        return R::failed(q->status());
    sortByName(r.value);
    return r;
}

Result<std::vector<ItemTotal>> keptTotalsOf(Inventory& inventory, const QStringList& items) {
    using R = Result<std::vector<ItemTotal>>;
    Database& db = inventory.database();
    CategoryTexts texts;
    R r;
    for (const QString& item : items) {
        r.value.emplace_back();
        ItemTotal& t = r.value.back();
        t.item = item;
        Query q = db.query(kKeptOne);
        q.with(item);
        if (q->next())
            if (Status s = readKept(db, *q, t, texts); !s)
                return R::failed(s);
        if (!q->status())
            return R::failed(q->status());
    }
    return r;
}

Result<Table> holdersByQuantity(Inventory& inventory, const QString& item) {
    Database& db = inventory.database();
    Query q = db.query(kHolders);
    q.with(item);
    return db.table(std::move(q));
}

// --- Kept totals ---

namespace {

// X is NEW or OLD; `self` the row's ID now. Every probe leaves the row itself out, so that an
// update is the removal of the row as it was from the rows without it, then the addition of
// the row as it is.
QByteArray whole(const char* x) {
    return QByteArray("typeof(") + x + ".수량) = 'integer'";
}

// Whether no other row gives the character this item: it holds it alone.
QByteArray soleHolding(const char* x, const char* self) {
    return QByteArray("(") + x + ".캐릭명 IS NOT NULL AND NOT EXISTS (SELECT 1 FROM 아이템T h" +
           " WHERE h.캐릭명 = " + x + ".캐릭명 AND h.아이템 = " + x + ".아이템 AND h.ID <> " +
           self + "))";
}

// Whether the row's category is not empty and no other row gives the item that category.
QByteArray soleCategory(const char* x, const char* self) {
    return QByteArray("(coalesce(length(CAST(") + x + ".분류 AS BLOB)) > 0, 0) AND NOT EXISTS" +
           " (SELECT 1 FROM 아이템T c WHERE c.분류 = " + x + ".분류 AND c.아이템 = " + x +
           ".아이템 AND c.ID <> " + self + "))";
}

QByteArray addedTotal(const char* self) {
    return "INSERT INTO 아이템합계T (아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류) SELECT"
           " NEW.아이템, 1, iif(" +
           whole("NEW") + ", NEW.수량, 0), NOT (" + whole("NEW") + "), " +
           soleHolding("NEW", self) + ", n.fresh, iif(n.fresh, NEW.분류, NULL) FROM (SELECT " +
           soleCategory("NEW", self) +
           " AS fresh) AS n WHERE NEW.아이템 IS NOT NULL"
           " ON CONFLICT (아이템) DO UPDATE SET 보유 = 보유 + 1, 합계 = 합계 + excluded.합계,"
           " 모름 = 모름 + excluded.모름, 캐릭 = 캐릭 + excluded.캐릭,"
           " 분류수 = 분류수 + excluded.분류수, 분류 = CASE WHEN excluded.분류수 = 0 THEN 분류"
           " WHEN 분류수 = 0 THEN excluded.분류 END;";
}

QByteArray removedTotal(const char* self) {
    // When two categories become one, the one left is any other row's.
    const QByteArray left =
        QByteArray("(SELECT r.분류 FROM 아이템T r WHERE r.아이템 = OLD.아이템") + " AND r.ID <> " +
        self + " AND length(CAST(r.분류 AS BLOB)) > 0 LIMIT 1)";
    return "UPDATE 아이템합계T SET 보유 = 보유 - 1, 합계 = 합계 - iif(" + whole("OLD") +
           ", OLD.수량, 0), 모름 = 모름 - (NOT (" + whole("OLD") + ")), 캐릭 = 캐릭 - " +
           soleHolding("OLD", self) + ", 분류수 = 분류수 - g.gone, 분류 = CASE WHEN g.gone = 0" +
           " THEN 분류 WHEN 분류수 = 2 THEN " + left + " END FROM (SELECT " +
           soleCategory("OLD", self) +
           " AS gone) AS g WHERE 아이템 = OLD.아이템;"
           " DELETE FROM 아이템합계T WHERE 아이템 = OLD.아이템 AND 보유 = 0;";
}

constexpr const char* kTotalsDrop[] = {
    "DROP TRIGGER IF EXISTS 아이템합계T_입력",      "DROP TRIGGER IF EXISTS 아이템합계T_삭제",
    "DROP TRIGGER IF EXISTS 아이템합계T_수정",      "DROP TRIGGER IF EXISTS 아이템합계T_수량",
    "DROP TRIGGER IF EXISTS 아이템합계T_총계_입력", "DROP TRIGGER IF EXISTS 아이템합계T_총계_삭제",
    "DROP TRIGGER IF EXISTS 아이템합계T_총계_수정", "DROP TABLE IF EXISTS 아이템합계T",
    "DROP TABLE IF EXISTS 아이템합계T_총계",
};

// A name whose keys' order need not be the Korean one: anything but a text of Hangul
// syllables and spaces.
QByteArray unordered(const char* x) {
    return QByteArray("(typeof(") + x + ".아이템) <> 'text' OR " + x +
           ".아이템 GLOB '*[^ 가-힣]*')";
}

constexpr char kGrandTable[] = "아이템합계T_총계";
constexpr char kGrandSchema[] = "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1";
constexpr char kGrand[] = "SELECT 이름수, 합계, 모름, 기타 FROM 아이템합계T_총계 WHERE 번호 = 0";
constexpr char kRefillGrand[] =
    "DELETE FROM 아이템합계T_총계; INSERT INTO 아이템합계T_총계 (번호, 이름수, 합계, 모름, 기타)"
    " SELECT 0, count(*), coalesce(sum(합계), 0), coalesce(sum(모름), 0), coalesce(sum(%1), 0)"
    " FROM 아이템합계T AS NEW;";
constexpr char kPageFirst[] = "SELECT 아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류 FROM 아이템합계T"
                              " ORDER BY 아이템 LIMIT ?1";
constexpr char kPageAfter[] = "SELECT 아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류 FROM 아이템합계T"
                              " WHERE 아이템 > ?2 ORDER BY 아이템 LIMIT ?1";
constexpr char kPageLast[] = "SELECT 아이템, 보유, 합계, 모름, 캐릭, 분류수, 분류 FROM 아이템합계T"
                             " ORDER BY 아이템 DESC LIMIT ?1";
// The same holder, item and category: `IS` tells a text from bytes as the keys do.
constexpr char kSameHolding[] =
    "OLD.아이템 IS NEW.아이템 AND OLD.캐릭명 IS NEW.캐릭명 AND OLD.분류 IS NEW.분류";

// The totals' table, then the triggers on the holdings that keep it.
std::vector<QByteArray> holdingsTotals() {
    return {
        // An untyped key keeps each name's class; without rowid the key is the only tree.
        "CREATE TABLE 아이템합계T (아이템 NOT NULL PRIMARY KEY, 보유 INTEGER NOT NULL,"
        " 합계 INTEGER NOT NULL, 모름 INTEGER NOT NULL, 캐릭 INTEGER NOT NULL,"
        " 분류수 INTEGER NOT NULL, 분류) WITHOUT ROWID",
        "CREATE TRIGGER 아이템합계T_입력 AFTER INSERT ON 아이템T WHEN NEW.아이템 IS NOT NULL"
        " BEGIN " +
            addedTotal("NEW.ID") + " END",
        "CREATE TRIGGER 아이템합계T_삭제 AFTER DELETE ON 아이템T WHEN OLD.아이템 IS NOT NULL"
        " BEGIN " +
            removedTotal("OLD.ID") + " END",
        "CREATE TRIGGER 아이템합계T_수정 AFTER UPDATE OF 캐릭명, 아이템, 수량, 분류 ON 아이템T"
        " WHEN NOT (" +
            QByteArray(kSameHolding) + ") BEGIN " + removedTotal("NEW.ID") + " " +
            addedTotal("NEW.ID") + " END",
        // A quantity changed alone, the change the program makes most, touches two sums: a
        // third of the cost of taking the row out and putting it back.
        "CREATE TRIGGER 아이템합계T_수량 AFTER UPDATE OF 캐릭명, 아이템, 수량, 분류 ON 아이템T"
        " WHEN " +
            QByteArray(kSameHolding) + " BEGIN UPDATE 아이템합계T SET 합계 = 합계 - iif(" +
            whole("OLD") + ", OLD.수량, 0) + iif(" + whole("NEW") +
            ", NEW.수량, 0), 모름 = 모름 - (NOT (" + whole("OLD") + ")) + (NOT (" + whole("NEW") +
            ")) WHERE 아이템 = NEW.아이템; END",
    };
}

// The grand total's table, then the triggers on the totals that keep it.
std::vector<QByteArray> grandTotal() {
    return {
        // One row, made by the first name; a sum changed touches it once.
        "CREATE TABLE 아이템합계T_총계 (번호 INTEGER PRIMARY KEY, 이름수 INTEGER NOT NULL,"
        " 합계 INTEGER NOT NULL, 모름 INTEGER NOT NULL, 기타 INTEGER NOT NULL)",
        "CREATE TRIGGER 아이템합계T_총계_입력 AFTER INSERT ON 아이템합계T BEGIN"
        " INSERT INTO 아이템합계T_총계 (번호, 이름수, 합계, 모름, 기타) VALUES (0, 1, NEW.합계,"
        " NEW.모름, " +
            unordered("NEW") +
            ") ON CONFLICT (번호) DO UPDATE SET 이름수 = 이름수 + 1, 합계 = 합계 + excluded.합계,"
            " 모름 = 모름 + excluded.모름, 기타 = 기타 + excluded.기타; END",
        "CREATE TRIGGER 아이템합계T_총계_삭제 AFTER DELETE ON 아이템합계T BEGIN"
        " UPDATE 아이템합계T_총계 SET 이름수 = 이름수 - 1, 합계 = 합계 - OLD.합계,"
        " 모름 = 모름 - OLD.모름, 기타 = 기타 - " +
            unordered("OLD") + " WHERE 번호 = 0; END",
        "CREATE TRIGGER 아이템합계T_총계_수정 AFTER UPDATE OF 아이템, 합계, 모름 ON 아이템합계T"
        " BEGIN UPDATE 아이템합계T_총계 SET 합계 = 합계 - OLD.합계 + NEW.합계,"
        " 모름 = 모름 - OLD.모름 + NEW.모름, 기타 = 기타 + iif(OLD.아이템 IS NEW.아이템, 0, " +
            unordered("NEW") + " - " + unordered("OLD") + ") WHERE 번호 = 0; END",
    };
}

// The objects keptExactly finds of the totals: all but the grand total's table, which stands
// on neither of the tables it looks at.
std::vector<QByteArray> foundObjects(bool withGrand) {
    std::vector<QByteArray> objects = holdingsTotals();
    if (withGrand) {
        const std::vector<QByteArray> grand = grandTotal();
        objects.insert(objects.end(), grand.begin() + 1, grand.end());
    }
    return objects;
}

// Whether the grand total's table is made by `sql`, or absent when none.
Result<bool> grandTableIs(Database& db, const std::optional<QByteArray>& sql) {
    Query q = db.query(kGrandSchema);
    q->bind(1, QString::fromUtf8(kGrandTable));
    const bool found = q->next();
    return {sql ? found && q->utf8(0) == *sql : !found, q->status()};
}

} // namespace

std::vector<QByteArray> totalsSchema() {
    const std::vector<QByteArray> own = holdingsTotals(), grand = grandTotal();
    // The tables first, as kTotalsTables says.
    std::vector<QByteArray> schema = {own[0], grand[0]};
    schema.insert(schema.end(), own.begin() + 1, own.end());
    schema.insert(schema.end(), grand.begin() + 1, grand.end());
    return schema;
}

std::vector<const char*> totalsDrops() {
    return {std::begin(kTotalsDrop), std::end(kTotalsDrop)};
}

bool canKeepTotals(Database& db) {
    Inventory inventory(db);
    const Result<bool> bytes = inventory.itemKeysCompareAsBytes();
    if (!bytes.ok() || !bytes.value)
        return false;
    Query q = db.query(kOwnerColumn);
    return q->next() && q->int64(0) == 1 && q->status();
}

namespace {

// Whether the store keeps the totals as this program lays them down, with their grand total or
// as they were kept before it.
Result<bool> keptAs(Database& db, bool withGrand) {
    Result<bool> r{canKeepTotals(db), {}};
    if (!r.value)
        return r;
    r = keptExactly(db, kTotalsTable, foundObjects(withGrand));
    if (!r.ok() || !r.value)
        return r;
    return grandTableIs(db, withGrand ? std::optional(grandTotal()[0]) : std::nullopt);
}

Status fillGrand(Database& db) {
    const QByteArray grand =
        QString::fromUtf8(kRefillGrand).arg(QString::fromUtf8(unordered("NEW"))).toUtf8();
    return db.exec(grand.constData());
}

} // namespace

Result<bool> keepsTotals(Database& db) {
    return keptAs(db, true);
}

Result<bool> keepsTotalsButGrand(Database& db) {
    return keptAs(db, false);
}

Status addGrandTotal(Database& db) {
    const std::vector<QByteArray> grand = grandTotal();
    if (Status s = db.exec(grand[0].constData()); !s)
        return s;
    if (Status s = fillGrand(db); !s)
        return s;
    for (size_t i = 1; i < grand.size(); ++i)
        if (Status s = db.exec(grand[i].constData()); !s)
            return s;
    return {};
}

namespace {

Status layFromWalk(Database& db) {
    detail::ItemWalk walk;
    if (Status s = walk.run(db); !s)
        return s;
    if (Status s = db.exec(kEmptyTotals); !s)
        return s;
    Query q = db.query(kAddTotal);
    std::vector<int> distinct;
    for (int i = 0; i < walk.items(); ++i) {
        const detail::ItemWalk::Sums& g = walk.sums(i);
        q->bindAs(1, walk.itemType(i), walk.itemBytes(i));
        q->bind(2, qint64(g.holdings));
        q->bind(3, g.sum);
        q->bind(4, qint64(g.unknown));
        q->bind(5, qint64(g.holders));
        // Told apart as SQLite tells them: by storage class and bytes, each a number of its own.
        const std::span<const int> categories = walk.categories(i);
        distinct.assign(categories.begin(), categories.end());
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        q->bind(6, qint64(distinct.size()));
        if (distinct.size() == 1)
            q->bindAs(7, walk.categoryType(distinct[0]), walk.categoryBytes(distinct[0]));
        else
            q->bindAs(7, SQLITE_NULL, {});
        if (Status s = q->run(); !s)
            return s;
        q->reset();
    }
    return fillGrand(db);
}

} // namespace

Status fillTotals(Database& db) {
    // The walk and the sorting of its owners grow with the holdings, and run mostly outside
    // SQLite, where no progress tick comes from: on a worker thread, as long steps run.
    return db.runLong([&db] { return layFromWalk(db); });
}

Result<std::optional<GrandTotal>> keptGrandTotal(Inventory& inventory) {
    using R = Result<std::optional<GrandTotal>>;
    Database& db = inventory.database();
    const Result<bool> kept = keepsTotals(db);
    if (!kept.ok())
        return R::failed(kept.status);
    if (!kept.value)
        return {};
    GrandTotal g;
    Query q = db.query(kGrand);
    qint64 unorderedNames = 0;
    if (q->next()) {
        g.names = q->int64(0);
        g.sum = q->int64(1);
        g.unknown = q->int64(2);
        unorderedNames = q->int64(3);
    }
    if (!q->status())
        return R::failed(q->status());
    Query e = db.query(kEncoding);
    const bool utf8 = e->next() && e->text(0) == QLatin1String("UTF-8");
    if (!e->status())
        return R::failed(e->status());
    g.inKeyOrder = utf8 && unorderedNames == 0;
    return {g, {}};
}

Result<std::vector<ItemTotal>> keptPage(Inventory& inventory, const std::optional<QString>& after,
                                        int rows, bool backwards) {
    using R = Result<std::vector<ItemTotal>>;
    Database& db = inventory.database();
    Query q = db.query(backwards ? kPageLast : after ? kPageAfter : kPageFirst);
    q->bind(1, qint64(rows));
    if (after && !backwards)
        q->bind(2, *after);
    CategoryTexts texts;
    R r;
    r.value.reserve(size_t(std::max(rows, 0)));
    while (q->next())
        if (Status s = readKept(db, *q, r.value.emplace_back(), texts); !s)
            return R::failed(s);
    if (!q->status())
        return R::failed(q->status());
    return r;
}

// --- Watch ---

TotalsWatch::TotalsWatch(Database& db) : m_db(db) {}

TotalsWatch::~TotalsWatch() = default;

bool TotalsWatch::restart() {
    (void)m_db.feed().take(m_reader);
    return m_db.feed().watching();
}

std::optional<QStringList> TotalsWatch::take() {
    const ChangeReport changes = m_db.feed().take(m_reader);
    if (changes.holdings.whole || changes.holdingKeys.size() > size_t(kMaxLogged))
        return std::nullopt;
    QStringList names;
    for (const auto& [category, item] : changes.holdingKeys) {
        if (item.type == SQLITE_NULL)
            continue;
        // A name that is no text could stand beside a text of the same bytes.
        if (item.type != SQLITE_TEXT)
            return std::nullopt;
        names << QString::fromUtf8(item.bytes);
    }
    names.removeDuplicates();
    return names;
}

} // namespace store
