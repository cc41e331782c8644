#pragma once

#include "store/inventory.h"

#include <memory>
#include <optional>
#include <vector>

namespace store {

// One item name over every holding of it.
struct ItemTotal {
    QString item;
    qint64 sum = 0;  // of the quantities that are known
    int unknown = 0; // holdings whose quantity is not a whole number (Null in old data)
    int holders = 0; // characters, by name
    int holdings = 0;
    QStringList categories; // distinct, ascending, without the empty one
};

// Every item name once, ascending as stored. Holdings without an item name are left out:
// no lookup can reach them. Read from the totals the store keeps where it keeps them.
Result<std::vector<ItemTotal>> itemTotals(Inventory& inventory);
// The same, from a walk over every holding.
Result<std::vector<ItemTotal>> walkItemTotals(Inventory& inventory);
// The kept totals of these names, one each in the order given; a name that no holding has
// any more comes back with no holdings. Only for a store that keeps them.
Result<std::vector<ItemTotal>> keptTotalsOf(Inventory& inventory, const QStringList& items);

// The holders of one item name, largest quantity first (unknown ones last): 캐릭명, 수량, 분류.
Result<Table> holdersByQuantity(Inventory& inventory, const QString& item);

// The totals of every item name in 아이템합계T, kept by triggers in the transaction of every
// change to 아이템T, so that reading them needs no walk of the holdings. 분류 holds the one
// non-empty category when 분류수 is 1.
inline constexpr char kTotalsTable[] = "아이템합계T";
// The first kTotalsTables of totalsSchema() are tables, to be made before they are filled.
std::vector<QByteArray> totalsSchema();
inline constexpr int kTotalsTables = 2;
// Whether the store's columns let the triggers tell names apart as a walk does: the item keys
// compare as bytes and the owners' names are text.
bool canKeepTotals(Database& db);
// Whether the store keeps the totals exactly as this program lays them down. False when the
// names do not compare as bytes: the triggers could not tell holders apart as a walk does.
Result<bool> keepsTotals(Database& db);
// Lays the totals anew from the rows, inside the caller's transaction; the tables must exist
// and the triggers on the totals be off.
Status fillTotals(Database& db);
// The statements that drop the totals and their triggers, triggers first.
std::vector<const char*> totalsDrops();
inline constexpr int kTotalsTriggers = 7; // the first of totalsDrops()

// Over every kept total at once, kept in the same transaction by triggers on the kept totals:
// a window can show the count and the sums before it has read every name.
struct GrandTotal {
    qint64 names = 0, sum = 0, unknown = 0;
    // Whether the kept names' order is the Korean one wherever Hangul syllables and spaces
    // sort by their codes: every name is such a text, stored as UTF-8.
    bool inKeyOrder = false;
};
// Whether the store keeps the totals as they were kept before their grand total was; if so
// addGrandTotal lays it down from them, inside the caller's transaction.
Result<bool> keepsTotalsButGrand(Database& db);
Status addGrandTotal(Database& db);
// None when the store keeps no totals.
Result<std::optional<GrandTotal>> keptGrandTotal(Inventory& inventory);
// Up to `rows` kept totals in the order of their keys after `after` (from the first when
// none), or the last ones backwards. Only for a store whose names are all texts.
Result<std::vector<ItemTotal>> keptPage(Inventory& inventory, const std::optional<QString>& after,
                                        int rows, bool backwards = false);

// The item names that the committed changes touched, from the store's change feed. Anything
// it cannot vouch for (another program's write, a bulk change, a name that is no text, too
// many names) makes a take come back empty-handed, and the reader reads everything.
class TotalsWatch {
public:
    explicit TotalsWatch(Database& db);
    ~TotalsWatch();
    TotalsWatch(const TotalsWatch&) = delete;
    TotalsWatch& operator=(const TotalsWatch&) = delete;
    // Starts afresh: what was committed before is dropped. Returns whether it can tell names.
    bool restart();
    // The names touched since the last take or restart, or none when it cannot tell; either
    // way it goes on from now.
    std::optional<QStringList> take();

private:
    Database& m_db;
    ChangeFeed::Reader m_reader;
};

} // namespace store
