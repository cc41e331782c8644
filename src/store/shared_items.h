#pragma once

#include "store/inventory.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace store {

// What the refreshes derive from every holding, kept between them: the shared-items listing
// and the distinct item names. It knows each holding's item name; after this connection changed
// some holdings it reads only those again. An item name is listed, and with which rows, by
// the holdings of that name alone, so only the names the changed rows carried or carry now can
// list other rows than before; and only they can appear among the names or leave them. When the
// store cannot vouch for the changes it reports, or the item columns do not order as bytes,
// everything is read again.
class SharedItems {
public:
    explicit SharedItems(Inventory& inventory) : m_inventory(inventory) {}

    // The listing as the store holds it now: 아이템, 캐릭명, 수량, 분류, then ID.
    Result<TextTable> read();
    // Every distinct item name, ascending, as SELECT DISTINCT gives them.
    Result<QStringList> itemNames();

private:
    using Name = std::pair<int, QByteArray>; // storage class and bytes, as read
    struct Entry {
        Name name;
        int holdings = 0;
    };

    Status prepare();
    Status sync();
    Status readAll();
    int intern(int type, QByteArrayView bytes);
    void touch(int name);

    Inventory& m_inventory;
    std::optional<bool> m_keysAsBytes;
    bool m_synced = false;
    ChangeFeed::Reader m_reader;
    // Holding ID -> m_names, by ID: cheaper to build than a hash map, and a change moves
    // little of it.
    std::vector<std::pair<qint64, int>> m_nameOf;
    std::vector<Entry> m_names;
    QHash<QByteArray, int> m_index; // class and bytes -> m_names
    std::optional<QStringList> m_sortedNames;
    // The listing read with everything, not yet handed out; else the one last handed out is
    // current but for the rows of m_touched. It shares its bytes with the copy handed out.
    std::optional<TextTable> m_fullListing;
    std::optional<TextTable> m_handedOut;
    std::vector<int> m_touched;
};

} // namespace store
