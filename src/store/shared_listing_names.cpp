#include "store/shared_listing.h"

#include "store/value_order.h"

#include <sqlite3.h>

#include <algorithm>

namespace store {

std::optional<QList<int>> SharedListing::itemNamePlacesInCategory(const QString& category) {
    // Without the counts, or after a write they have not heard of, they cannot tell.
    if (!m_loaded || m_fallback ||
        m_inventory.database().feed().changedSince(m_reader, ChangeFeed::Holdings))
        return std::nullopt;
    // `분류 = ?` with a bound text holds for a text of the same bytes only.
    const QByteArray c = category.toUtf8();
    const auto known = m_categoryIndex.constFind(valueKey(SQLITE_TEXT, c));
    if (known == m_categoryIndex.constEnd())
        return QList<int>();
    // Every sync that reads anything counts.
    if (m_categoryNamesSync != m_syncs) {
        m_categoryNames.clear();
        m_categoryNamesSync = m_syncs;
    }
    const int at = *known;
    if (const auto kept = m_categoryNames.constFind(at); kept != m_categoryNames.constEnd())
        return *kept;
    if (!m_nameList.isSharedWith(m_namePlaceOf)) {
        m_namePlace.assign(m_names.size(), -1);
        for (size_t i = 0; i < m_nameOrder.size(); ++i)
            m_namePlace[size_t(m_nameOrder[i])] = int(i);
        m_namePlaceOf = m_nameList;
    }
    // The groups are in SQLite's order of 분류 and then 아이템: the category's names are one
    // run of them, in the order of the list of every name.
    auto it = std::partition_point(m_groups.begin(), m_groups.end(), [&](const Group& g) {
        const Value& v = m_categories[size_t(g.category)];
        return compareValue(v.type, v.bytes, SQLITE_TEXT, c) < 0;
    });
    const auto end =
        std::find_if(it, m_groups.end(), [&](const Group& g) { return g.category != at; });
    QList<int> places;
    places.reserve(end - it);
    for (; it != end; ++it)
        places << m_namePlace[size_t(it->name)];
    m_categoryNames.insert(at, places);
    return places;
}

std::optional<QStringList> SharedListing::categories() {
    if (!m_loaded || m_fallback ||
        m_inventory.database().feed().changedSince(m_reader, ChangeFeed::Holdings))
        return std::nullopt;
    if (m_categoryListSync != m_syncs) {
        // Each category's groups are one run of them, in SQLite's order of 분류.
        m_categoryList.clear();
        for (auto it = m_groups.begin(); it != m_groups.end();) {
            const int at = it->category;
            const Value& v = m_categories[size_t(at)];
            m_categoryList << (v.type == SQLITE_NULL ? QString() : QString::fromUtf8(v.bytes));
            it = std::partition_point(it, m_groups.end(),
                                      [&](const Group& g) { return g.category == at; });
        }
        m_categoryListSync = m_syncs;
    }
    return m_categoryList;
}

Result<QStringList> SharedListing::itemNamesInCategory(const QString& category, bool* ofItemNames) {
    const std::optional<QList<int>> places = itemNamePlacesInCategory(category);
    if (ofItemNames)
        *ofItemNames = places.has_value();
    if (!places)
        return m_inventory.itemNamesInCategory(category);
    QStringList names;
    names.reserve(places->size());
    for (const int place : *places)
        names << m_nameList.at(place);
    return {names, {}};
}

} // namespace store
