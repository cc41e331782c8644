#include "store/inventory.h"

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
constexpr char kItemNames[] = "SELECT DISTINCT 아이템 FROM 아이템T ORDER BY 아이템";
constexpr char kItemNamesInCategory[] =
    "SELECT DISTINCT 아이템 FROM 아이템T WHERE 분류 = ? ORDER BY 아이템";
constexpr char kCategories[] = "SELECT DISTINCT 분류 FROM 아이템T ORDER BY 분류";
constexpr char kCharacterDetails[] =
    "SELECT 서버, 계정명, 위치 FROM 캐릭정보T WHERE 캐릭명 = ? ORDER BY ID";
constexpr char kHoldings[] =
    "SELECT ID, 아이템, 수량, 분류 FROM 아이템T WHERE 캐릭명 = ? ORDER BY 아이템, ID";
constexpr char kHolding[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T WHERE ID = ?";
constexpr char kHolders[] =
    "SELECT 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 = ? ORDER BY 캐릭명, ID";
constexpr char kCharacter[] =
    "SELECT 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T WHERE ID = ?";
constexpr char kMaxCharacterId[] = "SELECT max(ID) FROM 캐릭정보T";

} // namespace

Result<QStringList> Inventory::pickerNames() { return m_db.list(m_db.query(kPickerNames)); }

Result<QStringList> Inventory::allNames() { return m_db.list(m_db.query(kAllNames)); }

Result<Table> Inventory::characterTable() { return m_db.table(m_db.query(kCharacterTable)); }

Result<Table> Inventory::sharedItemsTable() { return m_db.table(m_db.query(kSharedItems)); }

Result<QStringList> Inventory::itemNames() { return m_db.list(m_db.query(kItemNames)); }

Result<QStringList> Inventory::itemNamesInCategory(const QString& category) {
    Query q = m_db.query(kItemNamesInCategory);
    q.with(category);
    return m_db.list(std::move(q));
}

Result<QStringList> Inventory::categories() { return m_db.list(m_db.query(kCategories)); }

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

Result<std::optional<Holding>> Inventory::holding(qint64 id) {
    Query q = m_db.query(kHolding);
    q.with(id);
    Result<std::optional<Holding>> r;
    if (q->next())
        r.value = Holding{id, q->text(0), q->text(1), q->optionalInt64(2), q->text(3)};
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

} // namespace store
