#pragma once

#include "store/inventory.h"

// The listing of FGDisItem, kept up to date between refreshes. Whether an item name is listed,
// and with which rows, depends on the holdings of that name alone; so after this connection
// changed some holdings, only the names those rows carried before (as the listing shows them)
// or carry now can list other rows than before, and only their rows are read again. Whenever
// the store cannot vouch for the changes it reports, everything is read again.
class SharedItems {
public:
    explicit SharedItems(store::Inventory& inventory) : m_inventory(inventory) {}

    // The listing as the store holds it now: 아이템, 캐릭명, 수량, 분류, then ID. `shown` is the
    // listing this returned last time, as the grid holds it.
    store::Result<store::TextTable> read(const store::TextTable& shown);

    // Drops what is kept: the next read reads everything.
    void forget() { m_valid = false; }

private:
    store::Result<store::TextTable> readAll();
    store::Result<store::TextTable> update(const store::TextTable& shown,
                                           const std::vector<qint64>& changed);

    store::Inventory& m_inventory;
    bool m_valid = false;
    std::optional<bool> m_keysAsBytes;
};
