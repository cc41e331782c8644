#pragma once

// Inside the store only: the walk over every holding that the item totals are laid from.

#include "store/database.h"

#include <QByteArray>
#include <QByteArrayView>

#include <span>
#include <vector>

namespace store::detail {

// Values each once, as their storage class and bytes (valueKey), numbered as they first come.
// All of them lie in one buffer with a table of numbers beside it: a million names cost tens
// of bytes each, where a hash of separate texts costs hundreds.
class KeyTable {
public:
    // The number of this key, a new one when it was not here.
    int add(QByteArrayView key);
    int size() const { return int(m_ends.size()); }
    QByteArrayView key(int i) const;

private:
    void grow();
    QByteArray m_bytes;
    std::vector<qsizetype> m_ends;
    std::vector<quint32> m_hashes;
    std::vector<int> m_slots; // open addressing: a number, or -1 for an empty slot
};

// Every holding once, summed per item name as stored (storage class and bytes: the names as
// GROUP BY tells them apart), the names in the order they first come.
class ItemWalk {
public:
    struct Sums {
        qint64 sum = 0;  // of the whole quantities
        int unknown = 0; // holdings whose quantity is not a whole number
        int holdings = 0;
        int holders = 0; // owners' names, each once
        int lastCategory = -1;
    };
    Status run(Database& db);
    int items() const { return m_items.size(); }
    int itemType(int i) const { return m_items.key(i).front(); }
    QByteArrayView itemBytes(int i) const { return m_items.key(i).sliced(1); }
    const Sums& sums(int i) const { return m_sums[size_t(i)]; }
    // The item's categories but the empty one, as numbers for categoryType and categoryBytes,
    // in the order of the walk (ascending), one after another only once.
    std::span<const int> categories(int i) const;
    int categoryType(int c) const { return m_categories.key(c).front(); }
    QByteArrayView categoryBytes(int c) const { return m_categories.key(c).sliced(1); }

private:
    KeyTable m_items, m_categories;
    std::vector<Sums> m_sums;
    std::vector<int> m_categoryStarts; // of each item in m_categoryOf, and the end
    std::vector<int> m_categoryOf;
};

} // namespace store::detail
