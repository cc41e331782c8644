#include "store/inventory.h"

#include "store/schema_upgrade.h"
#include "store/value_order.h"

#include <QHash>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace store {

namespace {

// A name is left out when any row carrying it has one of the two notes. Null names are kept
// out of the inner list, where a single one would make NOT IN exclude every character.
constexpr char kPickerNames[] =
    "SELECT 캐릭명 FROM 캐릭정보T WHERE 캐릭명 NOT IN"
    " (SELECT 캐릭명 FROM 캐릭정보T WHERE 기타 IN ('없음','군렙지원용') AND 캐릭명 IS NOT NULL)"
    " ORDER BY 캐릭명";
constexpr char kAllNames[] = "SELECT 캐릭명 FROM 캐릭정보T ORDER BY 캐릭명";
constexpr char kCharacterTable[] =
    "SELECT ID, 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T ORDER BY ID";
// Every holding of an item that at least two holdings with a positive quantity carry.
constexpr char kSharedItems[] =
    "SELECT 아이템, 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 IN"
    " (SELECT 아이템 FROM 아이템T WHERE 수량 > 0 GROUP BY 아이템 HAVING count(아이템) > 1)"
    " ORDER BY 분류, 아이템, ID";
// The same rows in the same order. The unary plus keeps SQLite from looking the rows up by
// item name and sorting them afterwards: it walks the index that is already in this order.
constexpr char kSharedItemsListing[] =
    "SELECT 아이템, 캐릭명, 수량, 분류, ID FROM 아이템T WHERE +아이템 IN"
    " (SELECT 아이템 FROM 아이템T WHERE 수량 > 0 GROUP BY 아이템 HAVING count(아이템) > 1)"
    " ORDER BY 분류, 아이템, ID";
// Its rows of one item name: both conditions hold for a row exactly when the listing has it.
constexpr char kSharedItemsOf[] =
    "SELECT 아이템, 캐릭명, 수량, 분류, ID FROM 아이템T WHERE 아이템 = ?1 AND 아이템 IN"
    " (SELECT 아이템 FROM 아이템T WHERE 아이템 = ?1 AND 수량 > 0"
    " GROUP BY 아이템 HAVING count(아이템) > 1)"
    " ORDER BY 분류, 아이템, ID";
constexpr char kItemsInListingOrder[] =
    "SELECT 아이템, 캐릭명, 수량, 분류, ID FROM 아이템T ORDER BY 분류, 아이템, ID";
constexpr char kItemNameOf[] = "SELECT 아이템 FROM 아이템T WHERE ID = ?";
constexpr char kItemKeyColumns[] =
    "SELECT count(*) FROM pragma_table_info('아이템T') WHERE name IN ('아이템', '분류')"
    " AND upper(type) = 'TEXT'";
constexpr char kItemTableSql[] =
    "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '아이템T'";
constexpr char kItemNames[] = "SELECT DISTINCT 아이템 FROM 아이템T ORDER BY 아이템";
constexpr char kItemNamesInCategory[] =
    "SELECT DISTINCT 아이템 FROM 아이템T WHERE 분류 = ? ORDER BY 아이템";
// The same names from the counts, which hold a category's name once per quantity length
// rather than once per holding.
constexpr char kItemNamesInCategoryCounted[] =
    "SELECT DISTINCT 아이템 FROM 아이템수T WHERE 분류 = ? ORDER BY 아이템";
// Every distinct category, ascending: the same rows as SELECT DISTINCT, found by stepping from
// one category to the next in the index instead of walking every holding.
constexpr char kCategories[] =
    "WITH RECURSIVE d(x) AS (SELECT (SELECT min(분류) FROM 아이템T)"
    " UNION ALL SELECT (SELECT min(분류) FROM 아이템T WHERE 분류 > d.x) FROM d"
    " WHERE d.x IS NOT NULL)"
    " SELECT x FROM (SELECT x FROM d WHERE x IS NOT NULL"
    " UNION ALL SELECT NULL WHERE EXISTS (SELECT 1 FROM 아이템T WHERE 분류 IS NULL))"
    " ORDER BY x";
constexpr char kCharacterDetails[] =
    "SELECT 서버, 계정명, 위치 FROM 캐릭정보T WHERE 캐릭명 = ? ORDER BY ID";
constexpr char kHoldings[] =
    "SELECT ID, 아이템, 수량, 분류 FROM 아이템T WHERE 캐릭명 = ? ORDER BY 아이템, ID";
// One holding of the listing above, when the character still holds it.
constexpr char kHoldingOf[] =
    "SELECT ID, 아이템, 수량, 분류 FROM 아이템T WHERE ID = ? AND 캐릭명 = ?";
constexpr char kEncoding[] = "PRAGMA encoding";
constexpr char kSchemaVersion[] = "PRAGMA schema_version";
constexpr char kHolding[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T WHERE ID = ?";
constexpr char kHolders[] =
    "SELECT 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 = ? ORDER BY 캐릭명, ID";
constexpr char kCharacter[] = "SELECT 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T WHERE ID = ?";
constexpr char kMaxCharacterId[] = "SELECT max(ID) FROM 캐릭정보T";
constexpr char kHoldingCount[] = "SELECT count(*) FROM 아이템T WHERE 캐릭명 = ?";
constexpr char kCharacterNamed[] =
    "SELECT EXISTS (SELECT 1 FROM 캐릭정보T WHERE 캐릭명 = ? AND ID IS NOT ?)";

} // namespace

Result<QStringList> Inventory::pickerNames() {
    return m_db.list(m_db.query(kPickerNames));
}

Result<QStringList> Inventory::allNames() {
    return m_db.list(m_db.query(kAllNames));
}

Result<Inventory::CharacterNames> Inventory::characterNames(const TextTable& characters) {
    using R = Result<CharacterNames>;
    // SQLite's `NOT IN` looks every name up in its own list; a set of the few noted ones
    // does the same for texts, which compare as bytes. Any other kind of value is left to it.
    constexpr int kName = 2, kNote = 5; // in kCharacterTable
    const QByteArrayView notes[] = {"없음", "군렙지원용"};
    bool plain = characters.cols() == 6;
    QSet<QByteArray> noted;
    for (int row = 0; plain && row < characters.rows(); ++row) {
        const int type = characters.type(row, kName);
        if (characters.type(row, kNote) != SQLITE_TEXT || type == SQLITE_NULL ||
            std::find(std::begin(notes), std::end(notes), characters.bytes(row, kNote)) ==
                std::end(notes))
            continue;
        plain = type == SQLITE_TEXT;
        noted.insert(characters.bytes(row, kName).toByteArray());
    }
    R r;
    Query q = m_db.query(kAllNames);
    while (q->next()) {
        const int type = q->type(0);
        plain = plain && (type == SQLITE_TEXT || type == SQLITE_NULL);
        r.value.all.push_back(q->text(0));
        // A Null name is in no list: `NOT IN` holds for it only when the list is empty.
        const QByteArrayView bytes = q->utf8(0);
        if (plain && (type == SQLITE_NULL
                          ? noted.isEmpty()
                          : !noted.contains(QByteArray::fromRawData(bytes.data(), bytes.size()))))
            r.value.picker.push_back(r.value.all.back());
    }
    if (!q->status())
        return R::failed(q->status());
    if (!plain) {
        Result<QStringList> picker = pickerNames();
        if (!picker.ok())
            return R::failed(picker.status);
        r.value.picker = std::move(picker.value);
    }
    return r;
}

Result<Table> Inventory::characterTable() {
    return m_db.table(m_db.query(kCharacterTable));
}

Result<Table> Inventory::sharedItemsTable() {
    return m_db.table(m_db.query(kSharedItems));
}

Result<TextTable> Inventory::sharedItemsListing() {
    return m_db.textTable(m_db.query(kSharedItemsListing));
}

Result<TextTable> Inventory::sharedItemsListingByBytes(const EachHolding& each) {
    // One walk over every holding in the listing's order, telling on the way which names
    // qualify: `아이템 IN (...)` holds for a row exactly when its name is not Null and at least
    // two rows of that name (the same storage class and bytes) have 수량 > 0. SQLite ranks
    // every text and blob above any number, so such a 수량 counts as above 0.
    struct Name {
        int type;
        int positive = 0;
    };
    QHash<QByteArray, int> index;
    std::vector<Name> names;
    std::vector<int> nameOfRow;
    TextTable all(5);
    QByteArray k;
    int last = -1;
    Query q = m_db.query(kItemsInListingOrder);
    while (q->next()) {
        // Each class as read before its text: reading a text may convert the value.
        appendRow(all, *q);
        const int row = all.rows() - 1;
        const int type = all.type(row, 0);
        const QByteArrayView item = all.bytes(row, 0);
        if (last < 0 || names[size_t(last)].type != type || k.sliced(1) != item) {
            k.clear();
            k.append(char(type));
            k.append(item);
            auto it = index.constFind(k);
            if (it == index.constEnd()) {
                it = index.insert(k, int(names.size()));
                names.push_back({type});
            }
            last = *it;
        }
        const int quantityType = all.type(row, 2);
        const bool positive = quantityType == SQLITE_INTEGER ? q->int64(2) > 0
                              : quantityType == SQLITE_FLOAT ? q->real(2) > 0
                                                             : quantityType != SQLITE_NULL;
        names[size_t(last)].positive += positive;
        nameOfRow.push_back(last);
        if (each)
            each(q->int64(4), type, item);
    }
    if (!q->status())
        return Result<TextTable>::failed(q->status());

    Result<TextTable> r{TextTable(5), {}};
    r.value.reserve(all.rows(), all.byteSize());
    const auto listed = [&](int row) {
        const Name& n = names[size_t(nameOfRow[size_t(row)])];
        return n.type != SQLITE_NULL && n.positive > 1;
    };
    for (int row = 0; row < all.rows();) {
        int end = row;
        while (end < all.rows() && listed(end) == listed(row))
            ++end;
        if (listed(row))
            r.value.appendRows(all, row, end - row);
        row = end;
    }
    return r;
}

Result<TextTable> Inventory::sharedItemsOf(int type, QByteArrayView item) {
    Query q = m_db.query(kSharedItemsOf);
    q->bindAs(1, type, item);
    return m_db.textTable(std::move(q));
}

Result<std::optional<std::pair<int, QByteArray>>> Inventory::itemNameOf(qint64 id) {
    Query q = m_db.query(kItemNameOf);
    q.with(id);
    Result<std::optional<std::pair<int, QByteArray>>> r;
    if (q->next())
        r.value = std::pair{q->type(0), q->utf8(0).toByteArray()};
    r.status = q->status();
    return r;
}

Result<bool> Inventory::itemKeysCompareAsBytes() {
    Result<bool> r;
    {
        Query q = m_db.query(kItemKeyColumns);
        const bool both = q->next() && q->int64(0) == 2;
        r.status = q->status();
        if (!r.ok() || !both)
            return r;
    }
    // Any collation but the default one orders otherwise.
    Query q = m_db.query(kItemTableSql);
    r.value = q->next() && !q->text(0).contains(QLatin1String("COLLATE"), Qt::CaseInsensitive);
    r.status = q->status();
    return r;
}

Result<TextTable> Inventory::characterListing() {
    return m_db.textTable(m_db.query(kCharacterTable));
}

Result<QStringList> Inventory::itemNames() {
    return m_db.list(m_db.query(kItemNames));
}

Result<QStringList> Inventory::itemNamesInCategory(const QString& category) {
    // The counts keep a Null name as the number 0, which a number cannot be told from: a
    // category with a name that reads as a number is answered by its holdings.
    if (const Result<bool> counted = keepsCounts(m_db); counted.ok() && counted.value) {
        Query q = m_db.query(kItemNamesInCategoryCounted);
        q.with(category);
        Result<QStringList> r;
        bool numeric = false;
        while (!numeric && q->next()) {
            numeric = q->type(0) == SQLITE_INTEGER || q->type(0) == SQLITE_FLOAT;
            r.value.push_back(q->text(0));
        }
        r.status = q->status();
        if (!r.ok())
            return Result<QStringList>::failed(r.status);
        if (!numeric)
            return r;
    }
    Query q = m_db.query(kItemNamesInCategory);
    q.with(category);
    return m_db.list(std::move(q));
}

Result<QStringList> Inventory::categories() {
    return m_db.list(m_db.query(kCategories));
}

Result<std::optional<CharacterDetails>> Inventory::characterDetails(const QString& name) {
    Query q = m_db.query(kCharacterDetails);
    q.with(name);
    Result<std::optional<CharacterDetails>> r;
    // With several rows of one name the last one read stands.
    while (q->next())
        r.value = CharacterDetails{q->text(0), q->text(1), q->text(2)};
    r.status = q->status();
    return r;
}

Result<Table> Inventory::holdingsTable(const QString& name) {
    Query q = m_db.query(kHoldings);
    q.with(name);
    return m_db.table(std::move(q));
}

Result<TextTable> Inventory::holdingsListing(const QString& name) {
    Query q = m_db.query(kHoldings);
    q.with(name);
    return m_db.textTable(std::move(q));
}

namespace {

// The ID of a listing row, when it is a whole number as the table's key gives it.
std::optional<qint64> listedId(const TextTable& t, int row) {
    if (t.type(row, 0) != int(StorageClass::Integer))
        return {};
    bool ok = false;
    const qint64 id = t.bytes(row, 0).toByteArray().toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

// The listing's order, 아이템 then ID, of row `a` of `ta` and row `b` of `tb`; none for two rows
// the order leaves unsettled.
std::optional<bool> listedBefore(const TextTable& ta, int a, const TextTable& tb, int b) {
    const auto ia = listedId(ta, a), ib = listedId(tb, b);
    if (!ia || !ib)
        return {};
    const int c = compareValue(ta.type(a, 1), ta.bytes(a, 1), tb.type(b, 1), tb.bytes(b, 1));
    if (c != 0)
        return c < 0;
    if (*ia == *ib)
        return {};
    return *ia < *ib;
}

} // namespace

Result<bool> Inventory::holdingsOrderByBytes() {
    qint64 schema = -1;
    {
        Query q = m_db.query(kSchemaVersion);
        if (q->next())
            schema = q->int64(0);
        if (!q->status())
            return Result<bool>::failed(q->status());
    }
    // Asked again only of a file opened anew or a schema changed.
    const quint64 connection = m_db.connectionId();
    if (m_holdingsOrder.connection == connection && m_holdingsOrder.schema == schema)
        return {m_holdingsOrder.byBytes, {}};
    // SQLite orders item names as their bytes only in a text column with the default
    // collation, and their bytes are those read only in a store kept in UTF-8.
    bool utf8 = false;
    {
        Query e = m_db.query(kEncoding);
        utf8 = e->next() && e->text(0) == QLatin1String("UTF-8");
        if (!e->status())
            return Result<bool>::failed(e->status());
    }
    const Result<bool> byBytes = utf8 ? itemKeysCompareAsBytes() : Result<bool>{false, {}};
    if (!byBytes.ok())
        return byBytes;
    m_holdingsOrder = {connection, schema, byBytes.value};
    return byBytes;
}

Result<std::optional<TextTable>> Inventory::holdingsReread(const QString& name,
                                                           const TextTable& shown,
                                                           const std::vector<qint64>& ids) {
    using R = Result<std::optional<TextTable>>;
    const Result<bool> byBytes = holdingsOrderByBytes();
    if (!byBytes.ok())
        return R::failed(byBytes.status);
    if (!byBytes.value || shown.cols() != 4)
        return {};
    TextTable rows = shown;
    for (const qint64 id : ids) {
        TextTable kept(4);
        kept.reserve(rows.rows(), rows.byteSize());
        for (int r = 0; r < rows.rows(); ++r) {
            const auto listed = listedId(rows, r);
            if (!listed)
                return {};
            if (*listed != id)
                kept.appendRow(rows, r);
        }
        Query q = m_db.query(kHoldingOf);
        q.with(id, name);
        TextTable now(4);
        while (q->next())
            appendRow(now, *q);
        if (!q->status())
            return R::failed(q->status());
        for (int n = 0; n < now.rows(); ++n) {
            int at = kept.rows();
            for (int r = 0; r < kept.rows(); ++r) {
                const std::optional<bool> before = listedBefore(now, n, kept, r);
                if (!before)
                    return {};
                if (*before) {
                    at = r;
                    break;
                }
            }
            TextTable placed(4);
            placed.reserve(kept.rows() + 1, kept.byteSize() + now.byteSize());
            placed.appendRows(kept, 0, at);
            placed.appendRow(now, n);
            placed.appendRows(kept, at, kept.rows() - at);
            kept = std::move(placed);
        }
        rows = std::move(kept);
    }
    return {std::move(rows), {}};
}

Result<std::optional<Holding>> Inventory::holding(qint64 id) {
    Query q = m_db.query(kHolding);
    q.with(id);
    Result<std::optional<Holding>> r;
    if (q->next())
        r.value = Holding{id, q->text(0), q->text(1), q->wholeInt32(2), q->text(3), q->text(2)};
    r.status = q->status();
    return r;
}

Result<Table> Inventory::holdersTable(const QString& item) {
    Query q = m_db.query(kHolders);
    q.with(item);
    return m_db.table(std::move(q));
}

Result<std::optional<CharacterFields>> Inventory::character(qint64 id) {
    Query q = m_db.query(kCharacter);
    q.with(id);
    Result<std::optional<CharacterFields>> r;
    if (q->next())
        r.value = CharacterFields{q->text(0), q->text(1), q->text(2), q->text(3), q->text(4)};
    r.status = q->status();
    return r;
}

Result<std::optional<qint64>> Inventory::maxCharacterId() {
    Query q = m_db.query(kMaxCharacterId);
    Result<std::optional<qint64>> r;
    if (q->next())
        r.value = q->optionalInt64(0);
    r.status = q->status();
    return r;
}

Result<qint64> Inventory::holdingCount(const QString& name) {
    Query q = m_db.query(kHoldingCount);
    q.with(name);
    Result<qint64> r{0, {}};
    if (q->next())
        r.value = q->int64(0);
    r.status = q->status();
    return r;
}

Result<bool> Inventory::characterNamed(const QString& name, std::optional<qint64> except) {
    Query q = m_db.query(kCharacterNamed);
    q.with(name, except);
    Result<bool> r{false, {}};
    if (q->next())
        r.value = q->int64(0) != 0;
    r.status = q->status();
    return r;
}

} // namespace store
