/*
 * Keeps the shared-items listing and the sorted item names current by reading again only what
 * changed. Both read() and itemNames() go through sync() first, which turns the changed rows into
 * a count of holdings per name and a list of touched names, or hands over to readAll(). read()
 * then fetches the rows of the touched names and merges them into the listing it had, while
 * itemNames() sorts the names whose count is above zero. Names are referred to by their index in
 * m_names, so an entry stays there even when no holding carries it any longer.
 */
#include "store/shared_items.h"

#include "store/value_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace store {

namespace {

enum Col { Item = 0, Owner = 1, Quantity = 2, Category = 3, Id = 4 };

// Past this many changed rows reading everything is as quick.
constexpr size_t kMaxChanged = 64;

// ORDER BY 분류, 아이템, ID.
bool before(const TextTable& a, int ra, const TextTable& b, int rb) {
    for (int col : {Category, Item}) {
        const int c =
            compareValue(a.type(ra, col), a.bytes(ra, col), b.type(rb, col), b.bytes(rb, col));
        if (c != 0)
            return c < 0;
    }
    // The cells hold the ID as text: compared as bytes, "10" would come before "9".
    return a.bytes(ra, Id).toLongLong() < b.bytes(rb, Id).toLongLong();
}

} // namespace

Status SharedItems::prepare() {
    if (m_keysAsBytes)
        return {};
    auto r = m_inventory.itemKeysCompareAsBytes();
    // Only an answer is remembered; after a failure the next call asks again.
    if (r.ok())
        m_keysAsBytes = r.value;
    return r.status;
}

int SharedItems::intern(int type, QByteArrayView bytes) {
    const QByteArray k = valueKey(type, bytes);
    auto it = m_index.constFind(k);
    if (it != m_index.constEnd())
        return *it;
    // A new entry starts with no holdings: the caller counts the one it came for.
    m_names.push_back({{type, bytes.toByteArray()}, 0});
    m_index.insert(k, int(m_names.size() - 1));
    return int(m_names.size() - 1);
}

void SharedItems::touch(int name) {
    // A Null name is never listed.
    if (m_names[size_t(name)].name.first != SQLITE_NULL &&
        std::find(m_touched.begin(), m_touched.end(), name) == m_touched.end())
        m_touched.push_back(name);
}

Status SharedItems::readAll() {
    // Stays false until the whole read has succeeded, so that a failure halfway makes the next
    // sync() start over instead of building on half-filled maps.
    m_synced = false;
    m_nameOf.clear();
    m_names.clear();
    m_index.clear();
    m_sortedNames.reset();
    m_touched.clear();
    m_fullListing.reset();
    // Rows of one name mostly come one after another.
    int last = -1;
    auto r = m_inventory.sharedItemsListingByBytes([&](qint64 id, int type, QByteArrayView item) {
        if (last < 0 || m_names[size_t(last)].name.first != type ||
            m_names[size_t(last)].name.second != item)
            last = intern(type, item);
        ++m_names[size_t(last)].holdings;
        m_nameOf.emplace_back(id, last);
    });
    if (!r.ok())
        return r.status;
    // sync() looks holdings up here by binary search.
    std::sort(m_nameOf.begin(), m_nameOf.end());
    m_fullListing = std::move(r.value);
    m_synced = true;
    return {};
}

Status SharedItems::sync() {
    const ChangeReport changes = m_inventory.database().feed().take(m_reader);
    if (!m_synced || changes.holdings.whole || changes.holdings.rows.size() > kMaxChanged)
        return readAll();
    for (qint64 id : changes.holdings.rows) {
        auto now = m_inventory.itemNameOf(id);
        if (!now.ok()) {
            // The rows before this one are already applied and the rest are not, so only a full
            // read can bring the maps back in step.
            m_synced = false;
            return now.status;
        }
        // INT_MIN sorts before every name index, so this finds the entry of `id` whatever its
        // name, or else the place where it belongs.
        auto it = std::lower_bound(m_nameOf.begin(), m_nameOf.end(), std::pair{id, INT_MIN});
        if (it != m_nameOf.end() && it->first == id) {
            if (--m_names[size_t(it->second)].holdings == 0)
                m_sortedNames.reset();
            touch(it->second);
            // The place left by the erased entry is where the insert below puts the new one, which
            // keeps the vector sorted.
            it = m_nameOf.erase(it);
        }
        if (now.value) {
            const int name = intern(now.value->first, now.value->second);
            if (m_names[size_t(name)].holdings++ == 0)
                m_sortedNames.reset();
            // Touched even when the name is the same as before, since another column of the row
            // may have changed. Touches add up over several calls of itemNames() until a read()
            // uses them.
            touch(name);
            m_nameOf.insert(it, {id, name});
        }
    }
    return {};
}

Result<TextTable> SharedItems::read() {
    using R = Result<TextTable>;
    if (Status s = prepare(); !s)
        return R::failed(s);
    if (!*m_keysAsBytes)
        return m_inventory.sharedItemsListing();
    if (Status s = sync(); !s)
        return R::failed(s);
    if (!m_fullListing && !m_handedOut)
        if (Status s = readAll(); !s)
            return R::failed(s);
    if (m_fullListing && m_touched.empty()) {
        m_handedOut = std::move(*m_fullListing);
        m_fullListing.reset();
        return {*m_handedOut, {}};
    }
    // When both are there, the full listing is the newer one: readAll() leaves the listing handed
    // out earlier as it was.
    const TextTable& base = m_fullListing ? *m_fullListing : *m_handedOut;

    // The rows of every touched name, read again, in the listing's order.
    TextTable fresh(5);
    for (int name : m_touched) {
        const Name& n = m_names[size_t(name)].name;
        auto rows = m_inventory.sharedItemsOf(n.first, n.second);
        if (!rows.ok()) {
            m_synced = false;
            return R::failed(rows.status);
        }
        fresh.appendRows(rows.value, 0, rows.value.rows());
    }
    std::vector<int> order(size_t(fresh.rows()));
    for (int r = 0; r < fresh.rows(); ++r)
        order[size_t(r)] = r;
    // The rows were fetched name by name, but the listing goes by 분류 first, so those of one name
    // may lie far apart.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return before(fresh, a, fresh, b); });
    const auto touched = [&](int row) {
        const int type = base.type(row, Item);
        const QByteArrayView bytes = base.bytes(row, Item);
        return std::any_of(m_touched.begin(), m_touched.end(), [&](int name) {
            const Name& n = m_names[size_t(name)].name;
            return n.first == type && bytes == n.second;
        });
    };

    // The rows of other names as they were, with the fresh ones merged in by the same order.
    TextTable out(5);
    // Room for the fresh rows too: growing a listing of tens of megabytes copies all of it.
    out.reserve(base.rows() + fresh.rows(), base.byteSize() + fresh.byteSize());
    size_t next = 0;
    int run = 0; // the first row of `base` not yet copied
    const auto flush = [&](int end) {
        out.appendRows(base, run, end - run);
        run = end;
    };
    // Untouched rows are copied in runs. With six base rows, row 2 touched and one fresh row that
    // belongs before row 4: rows 0 and 1 are copied, row 2 is dropped, row 3 is copied, the fresh
    // row follows, and the last flush copies rows 4 and 5.
    for (int r = 0; r < base.rows(); ++r) {
        if (touched(r)) {
            flush(r);
            run = r + 1;
            continue;
        }
        if (next < order.size() && before(fresh, order[next], base, r)) {
            flush(r);
            while (next < order.size() && before(fresh, order[next], base, r))
                out.appendRow(fresh, order[next++]);
        }
    }
    flush(base.rows());
    while (next < order.size())
        out.appendRow(fresh, order[next++]);

    // `base` refers to one of these two listings, so neither may be replaced before the merge is
    // complete.
    m_touched.clear();
    m_fullListing.reset();
    m_handedOut = std::move(out);
    return {*m_handedOut, {}};
}

Result<QStringList> SharedItems::itemNames() {
    using R = Result<QStringList>;
    if (Status s = prepare(); !s)
        return R::failed(s);
    if (!*m_keysAsBytes)
        return m_inventory.itemNames();
    if (Status s = sync(); !s)
        return R::failed(s);
    if (!m_sortedNames) {
        std::vector<int> held;
        // Names whose last holding went are still in m_names with a count of 0.
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i].holdings > 0)
                held.push_back(int(i));
        std::sort(held.begin(), held.end(), [&](int a, int b) {
            const Name& x = m_names[size_t(a)].name;
            const Name& y = m_names[size_t(b)].name;
            return compareValue(x.first, x.second, y.first, y.second) < 0;
        });
        QStringList names;
        names.reserve(qsizetype(held.size()));
        for (int i : held)
            names << QString::fromUtf8(m_names[size_t(i)].name.second);
        m_sortedNames = std::move(names);
    }
    return {*m_sortedNames, {}};
}

} // namespace store
