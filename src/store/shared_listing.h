#pragma once

#include "store/inventory.h"
#include "store/shared_items.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace store {

// The shared-items listing, read in pages: 아이템, 캐릭명, 수량, 분류, ID, ordered by 분류, 아이템,
// ID. Its rows are those of kSharedItems: every holding of an item name that at least two holdings
// with 수량 > 0 carry.
class SharedListing {
public:
    explicit SharedListing(Inventory& inventory);

    // Brings what it knows up to date with the store, reading only what changed when it can.
    // `changed` (if given) tells whether the listing may differ from the last sync.
    Status sync(bool* changed = nullptr);
    qint64 rowCount() const; // as of the last sync
    // Up to `limit` rows from row `first` (0-based) of the listing as of the last sync.
    Result<TextTable> rows(qint64 first, int limit);
    // Every distinct item name ascending, as SELECT DISTINCT 아이템 FROM 아이템T ORDER BY 아이템.
    Result<QStringList> itemNames();
    // 수량 cells of the listing worth measuring for the column's width: the first cell of each
    // byte length, empty ones left out, in listing order, at most `limit` of them, as
    // (storage class, bytes).
    Result<std::vector<std::pair<int, QByteArray>>> widestQuantities(int limit);

private:
    Inventory& m_inventory;
    SharedItems m_items;
    TextTable m_listing{5};
};

} // namespace store
