/*
 * Serves the shared-items listing a window of rows at a time, from counts per pair of 분류 and 아이템
 * instead of from the holdings. load() reads the counts into m_groups, sorted by category and
 * name, and reindex() gives each group its first row, so that rows() can find a position by binary
 * search and query only the groups it needs. sync() has to run before the reading methods: it
 * takes the reported changes and either has apply() update the groups they name or loads
 * everything again. When the store's counts cannot be used, a SharedItems object supplies the
 * whole listing and the other methods read from that.
 */
#include "store/shared_listing.h"

#include "store/schema_upgrade.h"
#include "store/value_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace store {

namespace {

constexpr int kQuantity = 2;
// Past this many changed pairs reading every count again is as quick.
constexpr size_t kMaxLogged = 4096;

// load() depends on this order twice: the rows of one pair must be adjacent to be added up, and
// m_groups must come out sorted for the binary searches.
constexpr char kAllCounts[] =
    "SELECT 분류, 아이템, 길이, 보유, 양수 FROM 아이템수T ORDER BY 분류, 아이템, 길이";
// Plain = is enough for both keys, because a Null is kept as 0 here; the queries on 아이템T below
// need IS for the category.
constexpr char kGroupCounts[] =
    "SELECT 길이, 보유, 양수 FROM 아이템수T WHERE 분류 = ?1 AND 아이템 = ?2";
// One pair's rows through the index that holds them in the listing's order.
constexpr char kGroupRows[] = "SELECT 아이템, 캐릭명, 수량, 분류, ID FROM 아이템T"
                              " WHERE 분류 IS ?1 AND 아이템 = ?2 ORDER BY ID LIMIT ?3 OFFSET ?4";
constexpr char kGroupQuantities[] =
    "SELECT 수량 FROM 아이템T WHERE 분류 IS ?1 AND 아이템 = ?2 ORDER BY ID";

} // namespace

// Adds one length's counts to the pair's sum. Lengths 1 to 63 each have their own bit, so length 3
// sets bit 3; a length such as 70 has no bit in 64 and only sets otherLengths. Length 0 leaves no
// mark, as widestQuantities() passes over empty cells too.
void SharedListing::Counts::add(qint64 length, qint64 n, qint64 p) {
    holdings += n;
    positive += p;
    if (length >= 1 && length <= 63)
        lengths |= quint64(1) << length;
    else if (length != 0)
        otherLengths = true;
}

SharedListing::SharedListing(Inventory& inventory) : m_inventory(inventory) {}

SharedListing::~SharedListing() = default;

int SharedListing::internCategory(const Value& v) {
    const QByteArray k = valueKey(v.type, v.bytes);
    auto it = m_categoryIndex.constFind(k);
    if (it != m_categoryIndex.constEnd())
        return *it;
    m_categories.push_back(v);
    m_categoryIndex.insert(k, int(m_categories.size() - 1));
    return int(m_categories.size() - 1);
}

// The storage class seeds the hash, so a text and a blob of the same bytes seldom meet in the
// table.
quint32 SharedListing::hashOf(const Value& v) {
    return quint32(qHash(QByteArrayView(v.bytes), size_t(v.type)));
}

int SharedListing::findName(const Value& v, quint32 hash) const {
    // Without slots the mask below would wrap around to the largest size_t.
    if (m_nameSlots.empty())
        return -1;
    const size_t mask = m_nameSlots.size() - 1;
    // Linear probing, which ends at the first free slot. There is one, since placeName() never
    // lets more than three quarters of the slots fill. The stored hash is compared first, so that
    // the bytes are rarely looked at.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const int i = m_nameSlots[at];
        if (i < 0)
            return -1;
        const Value& n = m_names[size_t(i)].value;
        if (m_nameHashes[size_t(i)] == hash && n.type == v.type && n.bytes == v.bytes)
            return i;
    }
}

void SharedListing::placeName(int name) {
    // The hash of `name` must be in m_nameHashes already: growing places every name again, this
    // one included, and returns. The 1st name makes 64 slots; the 49th gives 196 > 192 and doubles
    // them to 128, where 196 is below 384, so the nested calls do not grow again. Sizes stay
    // powers of two, which the mask needs.
    if (m_nameHashes.size() * 4 > m_nameSlots.size() * 3) {
        m_nameSlots.assign(std::max<size_t>(64, m_nameSlots.size() * 2), -1);
        for (int i = 0; i < int(m_nameHashes.size()); ++i)
            placeName(i);
        return;
    }
    const size_t mask = m_nameSlots.size() - 1;
    size_t at = m_nameHashes[size_t(name)] & mask;
    while (m_nameSlots[at] >= 0)
        at = (at + 1) & mask;
    m_nameSlots[at] = name;
}

int SharedListing::internName(const Value& v) {
    const quint32 hash = hashOf(v);
    if (const int known = findName(v, hash); known >= 0)
        return known;
    m_names.push_back({v});
    m_nameHashes.push_back(hash);
    placeName(int(m_names.size() - 1));
    return int(m_names.size() - 1);
}

// Negative, zero or positive as the group orders before, at or after the pair: the order of
// m_groups, which every binary search over it must share.
int SharedListing::compareGroup(const Group& g, const Value& category, const Value& name) const {
    const Value& c = m_categories[size_t(g.category)];
    if (int r = compareValue(c.type, c.bytes, category.type, category.bytes); r != 0)
        return r;
    const Value& n = m_names[size_t(g.name)].value;
    return compareValue(n.type, n.bytes, name.type, name.bytes);
}

// The count that decides is the name's over all its categories, not the group's own. One positive
// holding in each of two categories lists both groups, and with them their holdings that are not
// positive.
bool SharedListing::listed(const Group& g) const {
    const Name& n = m_names[size_t(g.name)];
    return n.value.type != SQLITE_NULL && n.positive > 1;
}

// Keeps m_nameOrder and m_nameList in step: entry i of one is the text of entry i of the other, so
// both change at the same index.
void SharedListing::nameHeld(int name, bool held) {
    const Value& v = m_names[size_t(name)].value;
    const auto at = std::lower_bound(m_nameOrder.begin(), m_nameOrder.end(), name, [&](int a, int) {
        const Value& x = m_names[size_t(a)].value;
        return compareValue(x.type, x.bytes, v.type, v.bytes) < 0;
    });
    const qsizetype i = qsizetype(at - m_nameOrder.begin());
    if (held) {
        m_nameOrder.insert(at, name);
        m_nameList.insert(i, v.type == SQLITE_NULL ? QString() : QString::fromUtf8(v.bytes));
    } else if (at != m_nameOrder.end() && *at == name) {
        m_nameOrder.erase(at);
        m_nameList.removeAt(i);
    }
}

// Gives every group its first row and adds up what widestQuantities() needs. Groups of 3, 2 and 4
// holdings, the middle one not listed, start at 0, 3 and 3, with 7 rows in all. It has to run
// after any change to the groups or to the names' totals, and it drops the widest cells found
// before.
void SharedListing::reindex() {
    m_starts.resize(m_groups.size());
    qint64 row = 0;
    m_listedLengths = 0;
    m_listedOthers = 0;
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const Group& g = m_groups[i];
        m_starts[i] = row;
        if (!listed(g))
            continue;
        row += g.holdings;
        m_listedLengths |= g.lengths;
        m_listedOthers += g.otherLengths;
    }
    m_rows = row;
    m_widest.reset();
}

Status SharedListing::loadFallback() {
    // The object is kept from one load to the next, so that it too can read only the changed
    // holdings.
    if (!m_fallback)
        m_fallback = std::make_unique<SharedItems>(m_inventory);
    auto r = m_fallback->read();
    if (!r.ok())
        return r.status;
    m_listing = std::move(r.value);
    return {};
}

// Fills the groups, names and totals from the counts, or turns to the fallback. The check runs at
// each load, so a store whose counts become usable leaves the fallback at the next one. A failure
// can leave the members half filled; sync() then keeps m_loaded false, and the next call loads
// again.
Status SharedListing::load() {
    Database& db = m_inventory.database();
    const Result<bool> keeps = keepsCounts(db);
    if (!keeps.ok())
        return keeps.status;
    if (!keeps.value)
        return loadFallback();
    m_fallback.reset();
    m_listing = TextTable(5);

    m_categories.clear();
    m_categoryIndex.clear();
    m_names.clear();
    m_nameSlots.clear();
    m_nameHashes.clear();
    m_nameOrder.clear();
    m_nameList.clear();
    m_groups.clear();
    Query q = db.query(kAllCounts);
    Counts counts;
    Group group;
    bool open = false;
    // Ends the pair being added up. A pair without holdings gets no group, the same rule by which
    // apply() erases one.
    const auto close = [&] {
        if (!open || counts.holdings <= 0)
            return;
        group.holdings = counts.holdings;
        group.positive = counts.positive;
        group.lengths = counts.lengths;
        group.otherLengths = counts.otherLengths;
        m_groups.push_back(group);
        Name& n = m_names[size_t(group.name)];
        n.holdings += group.holdings;
        n.positive += group.positive;
    };
    // Compares the cell in place, without copying its bytes; the integer 0 of the counts matches a
    // Null.
    const auto same = [&](int col, const Value& v) {
        const int type = q->type(col);
        if (type == SQLITE_INTEGER)
            return v.type == SQLITE_NULL;
        return type == v.type && q->utf8(col) == v.bytes;
    };
    const auto read = [&](int col) {
        const int type = q->type(col);
        if (type == SQLITE_INTEGER)
            return Value{SQLITE_NULL, {}};
        return Value{type, q->utf8(col).toByteArray()};
    };
    while (q->next()) {
        const bool sameCategory = open && same(0, m_categories[size_t(group.category)]);
        // Before the first row `open` is false, which also keeps the still empty m_names from
        // being indexed here.
        if (!sameCategory || !same(1, m_names[size_t(group.name)].value)) {
            close();
            // Most pairs share the category of the pair before them.
            const int category = sameCategory ? group.category : internCategory(read(0));
            // Reset only after close() has stored the old pair and its category has been taken
            // over.
            group = {};
            group.category = category;
            group.name = internName(read(1));
            counts = {};
            open = true;
        }
        counts.add(q->int64(2), q->int64(3), q->int64(4));
    }
    close();
    if (!q->status())
        return q->status();
    orderNames();
    m_nameList.reserve(qsizetype(m_nameOrder.size()));
    for (int i : m_nameOrder) {
        const Value& v = m_names[size_t(i)].value;
        m_nameList << (v.type == SQLITE_NULL ? QString() : QString::fromUtf8(v.bytes));
    }
    reindex();
    return {};
}

// The names held, in order. Each category's pairs come in their names' order, so the groups
// are a few ascending runs: merged, they take far fewer comparisons than a sort of every name,
// which a start of a large store would feel. Any input still comes out sorted.
void SharedListing::orderNames() {
    const auto less = [&](int a, int b) {
        const Value& x = m_names[size_t(a)].value;
        const Value& y = m_names[size_t(b)].value;
        return compareValue(x.type, x.bytes, y.type, y.bytes) < 0;
    };
    std::vector<int>& order = m_nameOrder;
    order.clear();
    order.reserve(m_groups.size());
    // The borders of the ascending runs. Three runs of two names give 0, 2, 4, 6; the first pass
    // merges the first two runs and leaves 0, 4, 6, the second leaves 0, 6, and two borders mean a
    // single run.
    std::vector<size_t> bounds{0};
    for (const Group& g : m_groups) {
        if (!order.empty() && !less(order.back(), g.name))
            bounds.push_back(order.size());
        order.push_back(g.name);
    }
    bounds.push_back(order.size());
    while (bounds.size() > 2) {
        std::vector<size_t> merged{0};
        size_t r = 0;
        for (; r + 2 < bounds.size(); r += 2) {
            std::inplace_merge(order.begin() + qsizetype(bounds[r]),
                               order.begin() + qsizetype(bounds[r + 1]),
                               order.begin() + qsizetype(bounds[r + 2]), less);
            merged.push_back(bounds[r + 2]);
        }
        // With an odd number of runs the last has no partner and goes on to the next pass
        // unmerged.
        if (r + 1 < bounds.size())
            merged.push_back(bounds.back());
        bounds = std::move(merged);
    }
    // A name of several categories came once from each.
    std::vector<bool> seen(m_names.size());
    // `kept` never passes the entry being read, so the names can be packed within the same vector.
    size_t kept = 0;
    for (const int name : order)
        if (!seen[size_t(name)]) {
            seen[size_t(name)] = true;
            order[kept++] = name;
        }
    order.resize(kept);
}

namespace {

// A key of the counts: Null as the integer 0 that stands for it there.
void bindKey(Statement& s, int index, int type, const QByteArray& bytes) {
    if (type == SQLITE_NULL)
        s.bind(index, qint64(0));
    else
        s.bindAs(index, type, bytes);
}

} // namespace

// The rows, from the first up to but not including the second, that cover all the given pairs and
// every group of the given names; rows in between that belong to others are covered too. It reads
// m_starts, so the groups must not have changed since the last reindex().
std::pair<qint64, qint64> SharedListing::span(const std::vector<std::pair<Value, Value>>& keys,
                                              const std::vector<int>& names) const {
    qint64 first = m_rows, end = 0;
    // Group i's rows; where they would begin when it is not the group looked for.
    const auto add = [&](size_t i, bool found) {
        // A group that is missing or not listed gives an empty range at its place. With starts 0,
        // 3, 3 and 7 rows, the unlisted second group gives 3 to 3 and the third gives 3 to 7.
        const qint64 start = i < m_groups.size() ? m_starts[i] : m_rows;
        first = std::min(first, start);
        end = std::max(end, found && listed(m_groups[i]) ? start + m_groups[i].holdings : start);
    };
    for (const auto& key : keys) {
        const auto at =
            std::lower_bound(m_groups.begin(), m_groups.end(), 0, [&](const Group& g, int) {
                return compareGroup(g, key.first, key.second) < 0;
            });
        add(size_t(at - m_groups.begin()),
            at != m_groups.end() && compareGroup(*at, key.first, key.second) == 0);
    }
    // The groups are ordered by category first, so those of one name can be anywhere and all have
    // to be looked at.
    if (!names.empty())
        for (size_t i = 0; i < m_groups.size(); ++i)
            if (std::find(names.begin(), names.end(), m_groups[i].name) != names.end())
                add(i, true);
    return first > end ? std::pair<qint64, qint64>{0, 0} : std::pair{first, end};
}

// Brings the groups of the logged pairs up to their present counts and reports the stretch of rows
// that differs. The steps depend on their order: read the counts, find the names that flip,
// measure the old span, change the groups, reindex, measure the new span. A failed query returns
// before any group is touched.
Status SharedListing::apply(const std::vector<std::pair<Value, Value>>& logged, bool* changed,
                            Edit* edit) {
    Database& db = m_inventory.database();
    std::vector<std::pair<Value, Value>> keys = logged;
    const auto less = [](const std::pair<Value, Value>& a, const std::pair<Value, Value>& b) {
        const int c = compareValue(a.first.type, a.first.bytes, b.first.type, b.first.bytes);
        if (c != 0)
            return c < 0;
        return compareValue(a.second.type, a.second.bytes, b.second.type, b.second.bytes) < 0;
    };
    std::sort(keys.begin(), keys.end(), less);
    // A pair logged several times is needed once: its counts are read as they are now, not as
    // differences.
    keys.erase(
        std::unique(keys.begin(), keys.end(),
                    [&](const auto& a, const auto& b) { return !less(a, b) && !less(b, a); }),
        keys.end());
    const auto find = [&](const Value& category, const Value& item) {
        return std::lower_bound(m_groups.begin(), m_groups.end(), 0, [&](const Group& g, int) {
            return compareGroup(g, category, item) < 0;
        });
    };
    // Every pair's counts read before anything changes, so that the rows they span can be told
    // as they were.
    std::vector<Counts> now(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        Query q = db.query(kGroupCounts);
        bindKey(*q, 1, keys[k].first.type, keys[k].first.bytes);
        bindKey(*q, 2, keys[k].second.type, keys[k].second.bytes);
        while (q->next())
            now[k].add(q->int64(0), q->int64(1), q->int64(2));
        if (!q->status())
            return q->status();
    }
    // A name listed or no longer listed brings or takes the rows of its every category.
    std::vector<int> flipped;
    {
        // The totals are worked out ahead, because the old span needs the flipped names while the
        // groups are still as they were. A name with one positive holding in category A that gains
        // one in B goes from 1 to 2, so its rows in A appear as well, although only B was logged.
        QHash<int, qint64> positive; // of the names already known, after the change
        for (size_t k = 0; k < keys.size(); ++k) {
            const auto at = find(keys[k].first, keys[k].second);
            const bool exists =
                at != m_groups.end() && compareGroup(*at, keys[k].first, keys[k].second) == 0;
            const int known = exists ? at->name : findName(keys[k].second, hashOf(keys[k].second));
            // A name not known yet has no groups outside the logged pairs, and the span covers
            // those anyway.
            if (known < 0)
                continue;
            const int name = known;
            auto p = positive.find(name);
            if (p == positive.end())
                p = positive.insert(name, m_names[size_t(name)].positive);
            *p += now[k].positive - (exists ? at->positive : 0);
        }
        for (auto p = positive.cbegin(); p != positive.cend(); ++p) {
            const Name& n = m_names[size_t(p.key())];
            if (n.value.type != SQLITE_NULL && (n.positive > 1) != (*p > 1))
                flipped.push_back(p.key());
        }
    }
    const auto before = span(keys, flipped);

    for (size_t k = 0; k < keys.size(); ++k) {
        // Named, not bound: a lambda below may not capture a structured binding in clang 14.
        const auto& category = keys[k].first;
        const auto& item = keys[k].second;
        const Counts& counts = now[k];
        // Searched anew for each pair, as the inserts and erases of earlier rounds move the
        // groups.
        const auto at = find(category, item);
        const bool exists = at != m_groups.end() && compareGroup(*at, category, item) == 0;
        if (!exists && counts.holdings <= 0)
            continue;
        // Interned before the reference below is taken, since a new name can move m_names in
        // memory.
        const int name = exists ? at->name : internName(item);
        Name& n = m_names[size_t(name)];
        const bool wasListed = n.value.type != SQLITE_NULL && n.positive > 1;
        const bool wasHeld = n.holdings > 0;
        auto g = at;
        if (exists) {
            // The old counts leave the name's totals here and the new ones join them below, so the
            // totals remain the sums over the name's groups.
            n.holdings -= at->holdings;
            n.positive -= at->positive;
        } else {
            Group fresh;
            fresh.category = internCategory(category);
            fresh.name = name;
            g = m_groups.insert(at, fresh);
        }
        if (counts.holdings <= 0) {
            m_groups.erase(g);
        } else {
            g->holdings = counts.holdings;
            g->positive = counts.positive;
            g->lengths = counts.lengths;
            g->otherLengths = counts.otherLengths;
            n.holdings += counts.holdings;
            n.positive += counts.positive;
        }
        // Equal counts do not prevent `changed`: a cell may differ while the counts stay the same.
        // A pair whose name is listed neither before nor after has no rows to show.
        const bool isListed = n.value.type != SQLITE_NULL && n.positive > 1;
        if (wasListed || isListed)
            *changed = true;
        if (wasHeld != (n.holdings > 0))
            nameHeld(name, n.holdings > 0);
    }
    const quint64 lengths = m_listedLengths;
    const qint64 others = m_listedOthers;
    // Taken out first, because reindex() drops it; it is put back below if it still holds.
    std::optional<std::vector<std::pair<int, QByteArray>>> widest = std::move(m_widest);
    reindex();
    const auto after = span(keys, flipped);
    // The rows before the first pair touched are those before it was touched.
    *edit = {after.first != before.first, before.first, before.second - before.first,
             after.second - after.first};
    // The walk for the widest cells stops where the lengths are all found: a change below
    // that, which brings no length and no other kind of cell, leaves what it found, and the
    // walk is not taken again for each entry.
    if (widest && !edit->whole && edit->top >= m_widestThrough && lengths == m_listedLengths &&
        others == m_listedOthers)
        m_widest = std::move(widest);
    return {};
}

// Brings the listing up to the store and tells the caller, through the optional pointers, whether
// and where it changed. While nothing was reported it costs one look at the feed.
Status SharedListing::sync(bool* changed, Edit* edit) {
    bool dummy = false;
    bool& out = changed ? *changed : dummy;
    out = false;
    Edit ignored;
    Edit& where = edit ? *edit : ignored;
    where = {};
    Database& db = m_inventory.database();
    const ChangeReport changes = db.feed().take(m_reader);
    if (m_loaded && !changes.holdings.changed) {
        where = {false, 0, 0, 0};
        return {};
    }
    // The fallback has no groups for apply() to work on, so any change goes through load() while
    // it is in use.
    const bool full = !m_loaded || m_fallback || changes.holdings.whole ||
                      changes.holdingKeys.size() > kMaxLogged;
    // Set again only at the end, so that after a failure the next call loads everything instead of
    // missing the changes already taken from the feed.
    m_loaded = false;
    Status s;
    if (full) {
        out = true;
        // At a million holdings a read of every count takes a frame or three.
        s = db.runLong([this] { return load(); });
    } else {
        // A text column holds no numbers: one read as a number stands where Null does.
        const auto value = [](const StoredValue& v) {
            return v.type == SQLITE_TEXT || v.type == SQLITE_BLOB ? Value{v.type, v.bytes}
                                                                  : Value{SQLITE_NULL, {}};
        };
        std::vector<std::pair<Value, Value>> keys;
        keys.reserve(changes.holdingKeys.size());
        for (const auto& [category, item] : changes.holdingKeys)
            keys.emplace_back(value(category), value(item));
        s = apply(keys, &out, &where);
    }
    if (!s) {
        out = true;
        where = {};
        m_widest.reset();
        ++m_widestEpoch;
        return s;
    }
    // The epoch stays where it is when apply() kept the widest cells. A full load always moves it:
    // loadFallback() does not clear m_widest, so its presence would prove nothing there.
    if (out && !(m_widest && !full))
        ++m_widestEpoch;
    ++m_syncs;
    m_loaded = true;
    return {};
}

qint64 SharedListing::rowCount() const {
    return m_fallback ? m_listing.rows() : m_rows;
}

// Up to `limit` rows of one group, counted from `offset` within the group, by ID.
Result<TextTable> SharedListing::groupRows(const Group& g, qint64 offset, qint64 limit) {
    Result<TextTable> r{TextTable(5), {}};
    const Value& c = m_categories[size_t(g.category)];
    const Value& n = m_names[size_t(g.name)].value;
    Query q = m_inventory.database().query(kGroupRows);
    // Bound with its own class, not as the 0 of bindKey(): 아이템T holds real Nulls, and IS matches
    // them.
    q->bindAs(1, c.type, c.bytes);
    q->bindAs(2, n.type, n.bytes);
    q->bind(3, limit);
    q->bind(4, offset);
    while (q->next())
        appendRow(r.value, *q);
    r.status = q->status();
    return r;
}

// Up to `limit` rows from row `first` on. A negative `first` counts as 0, and a start past the end
// gives an empty table.
Result<TextTable> SharedListing::rows(qint64 first, int limit) {
    Result<TextTable> r{TextTable(5), {}};
    first = std::max<qint64>(first, 0);
    if (m_fallback) {
        const qint64 begin = std::min<qint64>(first, m_listing.rows());
        const qint64 end = std::min<qint64>(begin + std::max(limit, 0), m_listing.rows());
        r.value.appendRows(m_listing, int(begin), int(end - begin));
        return r;
    }
    if (first >= m_rows || limit <= 0)
        return r;
    // The last group that starts at or before `first`. Unlisted groups share the start of the
    // group after them, so among equal starts the last is the one with rows: with starts 0, 3, 3
    // and 7 rows, row 5 falls in the third group at offset 2.
    size_t i =
        size_t(std::upper_bound(m_starts.begin(), m_starts.end(), first) - m_starts.begin() - 1);
    qint64 offset = first - m_starts[i];
    for (; i < m_groups.size() && r.value.rows() < limit; ++i) {
        const Group& g = m_groups[i];
        if (!listed(g))
            continue;
        // Four rows from row 2 on, with those starts, take 1 row of the first group, pass over the
        // second and take 3 of the third. Only the first group read has an offset.
        const qint64 take = std::min<qint64>(limit - r.value.rows(), g.holdings - offset);
        auto part = groupRows(g, offset, take);
        if (!part.ok())
            return Result<TextTable>::failed(part.status);
        r.value.appendRows(part.value, 0, part.value.rows());
        offset = 0;
    }
    return r;
}

Result<QStringList> SharedListing::itemNames() {
    if (m_fallback)
        return m_fallback->itemNames();
    return {m_nameList, {}};
}

// One cell for each distinct byte length of 수량, the first met in the listing's order, up to
// `limit` cells. The lengths noted with the groups spare it most queries: a group is read only if
// it may hold a length not seen yet.
Result<std::vector<std::pair<int, QByteArray>>> SharedListing::widestQuantities(int limit) {
    using R = Result<std::vector<std::pair<int, QByteArray>>>;
    R r;
    std::vector<bool> seen;
    const auto pick = [&](const TextTable& t, int row) {
        const QByteArrayView bytes = t.bytes(row, 0);
        const size_t length = size_t(bytes.size());
        if (length == 0 || int(r.value.size()) >= limit)
            return;
        if (length >= seen.size())
            seen.resize(length + 1, false);
        if (!seen[length]) {
            seen[length] = true;
            r.value.emplace_back(t.type(row, 0), bytes.toByteArray());
        }
    };
    if (m_fallback) {
        for (int row = 0; row < m_listing.rows() && int(r.value.size()) < limit; ++row) {
            // pick() reads column 0, so the quantity is copied into a table of one column.
            TextTable cell(1);
            cell.appendCell(m_listing, row, kQuantity);
            pick(cell, 0);
        }
        return r;
    }
    // A result holds only for the limit it was made with, as a smaller one may have cut it short.
    if (m_widest && m_widestLimit == limit)
        return {*m_widest, {}};
    quint64 seenMask = 0;
    qint64 othersLeft = m_listedOthers;
    qint64 through = std::numeric_limits<qint64>::max(); // every group read
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const Group& g = m_groups[i];
        // With lengths 2 and 5 listed the mask is 36. Once a cell of length 2 is found, 32 remains
        // and the walk goes on to a group with length 5, after which it stops, provided no group
        // with other lengths is still to come.
        if (int(r.value.size()) >= limit ||
            ((m_listedLengths & ~seenMask) == 0 && othersLeft == 0)) {
            through = m_starts[i];
            break;
        }
        if (!listed(g))
            continue;
        othersLeft -= g.otherLengths;
        // A group with lengths outside the mask is read in any case, because its bits do not tell
        // which they are.
        if ((g.lengths & ~seenMask) == 0 && !g.otherLengths)
            continue;
        const Value& c = m_categories[size_t(g.category)];
        const Value& n = m_names[size_t(g.name)].value;
        Query q = m_inventory.database().query(kGroupQuantities);
        q->bindAs(1, c.type, c.bytes);
        q->bindAs(2, n.type, n.bytes);
        TextTable cells(1);
        while (q->next())
            appendRow(cells, *q);
        if (!q->status())
            return R::failed(q->status());
        for (int row = 0; row < cells.rows(); ++row)
            pick(cells, row);
        // Built anew from `seen`, which also holds the longer lengths that have no bit.
        seenMask = 0;
        for (size_t len = 1; len < std::min<size_t>(seen.size(), 64); ++len)
            if (seen[len])
                seenMask |= quint64(1) << len;
    }
    m_widest = r.value;
    m_widestLimit = limit;
    // The first row the walk did not need. After a walk through every group it is the largest
    // qint64, so that apply() finds no change below it and drops the result.
    m_widestThrough = through;
    return r;
}

} // namespace store
