#include "store/item_walk.h"

#include "store/value_order.h"

#include <QHashFunctions>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace store::detail {

namespace {

// One walk over every holding, in the order of the covering index on 분류 and 아이템: no sort
// and no lookup of the rows, and each item's categories come in ascending order.
constexpr char kHoldings[] =
    "SELECT 아이템, 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 IS NOT NULL ORDER BY 분류, 아이템";

// (item, value) pairs put in order of their items, the values of each in the order they came:
// those of item i are values[starts[i]] up to values[starts[i + 1]].
void byItem(const std::vector<std::pair<int, int>>& pairs, int items, std::vector<int>& starts,
            std::vector<int>& values) {
    starts.assign(size_t(items) + 1, 0);
    for (const auto& [item, value] : pairs)
        ++starts[size_t(item)];
    int end = 0;
    for (int& s : starts)
        s = end += s; // each item's end
    values.resize(pairs.size());
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        values[size_t(--starts[size_t(it->first)])] = it->second;
    starts.back() = int(pairs.size());
}

} // namespace

QByteArrayView KeyTable::key(int i) const {
    const qsizetype from = i == 0 ? 0 : m_ends[size_t(i) - 1];
    return QByteArrayView(m_bytes).sliced(from, m_ends[size_t(i)] - from);
}

int KeyTable::add(QByteArrayView k) {
    if ((m_ends.size() + 1) * 4 > m_slots.size() * 3)
        grow();
    const quint32 h = quint32(qHash(k));
    const size_t mask = m_slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
        const int i = m_slots[at];
        if (i < 0) {
            m_slots[at] = size();
            m_bytes.append(k);
            m_ends.push_back(m_bytes.size());
            m_hashes.push_back(h);
            return m_slots[at];
        }
        if (m_hashes[size_t(i)] == h && key(i) == k)
            return i;
    }
}

void KeyTable::grow() {
    m_slots.assign(std::max<size_t>(64, m_slots.size() * 2), -1);
    const size_t mask = m_slots.size() - 1;
    for (int i = 0; i < size(); ++i) {
        size_t at = m_hashes[size_t(i)] & mask;
        while (m_slots[at] >= 0)
            at = (at + 1) & mask;
        m_slots[at] = i;
    }
}

Status ItemWalk::run(Database& db) {
    KeyTable owners;
    // Pairs of numbers, one for each holding: no allocation of an item's own.
    std::vector<std::pair<int, int>> owned, categorised;
    QByteArray key;
    int last = -1;
    Query q = db.query(kHoldings);
    while (q->next()) {
        // Rows of one name and category come one after another: the name is looked up once.
        const char type = char(q->type(0));
        const QByteArrayView name = q->utf8(0);
        if (last < 0 || itemType(last) != type || itemBytes(last) != name) {
            key.clear();
            key.append(type);
            key.append(name);
            last = m_items.add(key);
            if (size_t(last) == m_sums.size())
                m_sums.emplace_back();
        }
        Sums& s = m_sums[size_t(last)];
        ++s.holdings;
        // A quantity counts only when it is a whole number: Null (and anything else an older
        // tool left) is unknown, never taken as 0.
        if (q->type(2) == SQLITE_INTEGER)
            s.sum += q->int64(2);
        else
            ++s.unknown;
        // A holding without an owner's name is held by no character.
        if (!q->isNull(1)) {
            key.clear();
            key.append(char(q->type(1)));
            key.append(q->utf8(1));
            const std::pair<int, int> pair{last, owners.add(key)};
            if (owned.empty() || owned.back() != pair)
                owned.push_back(pair);
        }
        if (!q->isNull(3) && !q->utf8(3).isEmpty()) {
            key.clear();
            key.append(char(q->type(3)));
            key.append(q->utf8(3));
            const int c = m_categories.add(key);
            if (s.lastCategory != c) {
                s.lastCategory = c;
                categorised.push_back({last, c});
            }
        }
    }
    if (!q->status())
        return q->status();
    std::vector<int> starts, held;
    byItem(owned, items(), starts, held);
    owned = {};
    for (int i = 0; i < items(); ++i) {
        const auto from = held.begin() + starts[size_t(i)],
                   to = held.begin() + starts[size_t(i) + 1];
        std::sort(from, to);
        m_sums[size_t(i)].holders = int(std::unique(from, to) - from);
    }
    byItem(categorised, items(), m_categoryStarts, m_categoryOf);
    return {};
}

std::span<const int> ItemWalk::categories(int i) const {
    const int from = m_categoryStarts[size_t(i)];
    return std::span<const int>(m_categoryOf)
        .subspan(size_t(from), size_t(m_categoryStarts[size_t(i) + 1] - from));
}

} // namespace store::detail
