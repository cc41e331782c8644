#pragma once

#include "store/inventory.h"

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
// no lookup can reach them.
Result<std::vector<ItemTotal>> itemTotals(Inventory& inventory);

// The holders of one item name, largest quantity first (unknown ones last): 캐릭명, 수량, 분류.
Result<Table> holdersByQuantity(Inventory& inventory, const QString& item);

} // namespace store
