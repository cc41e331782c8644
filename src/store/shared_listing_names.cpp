#include "store/shared_listing.h"

#include "store/value_order.h"

#include <sqlite3.h>

#include <algorithm>

namespace store {

Result<QStringList> SharedListing::itemNamesInCategory(const QString& category, bool* ofItemNames) {
    if (ofItemNames)
        *ofItemNames = false;
    // Without the counts, or after a write they have not heard of, the store answers.
    if (!m_loaded || m_fallback || !m_inventory.database().stamp("아이템T").sameAs(m_stamp))
        return m_inventory.itemNamesInCategory(category);
    // `분류 = ?` with a bound text holds for a text of the same bytes only; the groups are in
    // the engine's order of 분류 and then 아이템, so the category's names are one run of them.
    const QByteArray c = category.toUtf8();
    const auto before = [&](const Group& g) {
        const Value& v = m_categories[size_t(g.category)];
        return compareValue(v.type, v.bytes, SQLITE_TEXT, c) < 0;
    };
    auto it = std::partition_point(m_groups.begin(), m_groups.end(), before);
    Result<QStringList> r;
    for (; it != m_groups.end(); ++it) {
        const Value& v = m_categories[size_t(it->category)];
        if (v.type != SQLITE_TEXT || v.bytes != c)
            break;
        const Value& n = m_names[size_t(it->name)].value;
        r.value << (n.type == SQLITE_NULL ? QString() : QString::fromUtf8(n.bytes));
    }
    if (ofItemNames)
        *ofItemNames = true;
    return r;
}

} // namespace store
