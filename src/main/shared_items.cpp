/*
 * Brings the listing of shared items up to date by rereading the item names touched by recent
 * changes, or the whole listing where that cannot work. read() takes the recorded changes and
 * picks update() or readAll(). update() gathers the names the changed rows had and have now, reads
 * those names' rows and merges them into the shown table. The merge repeats the engine's ordering
 * in memory, so it needs keys that compare as bytes. The table passed in must be the one the last
 * successful read() returned, since the changes are applied to it.
 */
#include "main/shared_items.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// Column positions in the five-column listing; read() checks that width before update() uses them.
enum Col { Item = 0, Owner = 1, Quantity = 2, Category = 3, Id = 4 };

// Past this many changed rows reading everything is as quick.
constexpr size_t kMaxChanged = 64;

using Name = std::pair<int, QByteArray>; // storage class and bytes, as read

// The engine's order of one text column value under the default collation: Null first, then
// texts, then blobs, each byte by byte. Numbers never reach a text column.
int rank(int type) {
    // A number would be ranked with the blobs here, so update() turns to readAll() when
    // keysAreText() finds one.
    return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 1 : 2;
}

int compareValue(int ta, QByteArrayView a, int tb, QByteArrayView b) {
    if (rank(ta) != rank(tb))
        return rank(ta) < rank(tb) ? -1 : 1;
    const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    if (c != 0)
        return c;
    // Equal over the common length, the shorter goes first: "ab" before "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// ORDER BY 분류, 아이템, ID.
bool before(const store::TextTable& a, int ra, const store::TextTable& b, int rb) {
    for (int col : {Category, Item}) {
        const int c =
            compareValue(a.type(ra, col), a.bytes(ra, col), b.type(rb, col), b.bytes(rb, col));
        if (c != 0)
            return c < 0;
    }
    // Compared as numbers: as text, 10 would come before 9.
    return a.bytes(ra, Id).toLongLong() < b.bytes(rb, Id).toLongLong();
}

// The storage class counts too: a blob with the same bytes as a text is a different name.
bool isName(const store::TextTable& t, int row, const std::vector<Name>& names) {
    const int type = t.type(row, Item);
    const QByteArrayView bytes = t.bytes(row, Item);
    return std::any_of(names.begin(), names.end(),
                       [&](const Name& n) { return n.first == type && bytes == n.second; });
}

// Nulls and blobs pass as well; only numbers are refused, as before() cannot place them.
bool keysAreText(const store::TextTable& t, int row) {
    for (int col : {Category, Item}) {
        const int type = t.type(row, col);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return false;
    }
    return true;
}

} // namespace

store::Result<store::TextTable> SharedItems::read(const store::TextTable& shown) {
    const store::Database::Changes changes = m_inventory.database().takeChanges("아이템T");
    // Asked once and kept; a failure leaves it unset, so the next call asks again.
    if (!m_keysAsBytes) {
        auto r = m_inventory.itemKeysCompareAsBytes();
        if (!r.ok())
            return store::Result<store::TextTable>::failed(r.status);
        m_keysAsBytes = r.value;
    }
    // Every condition must hold for the shown table to be patched; with 64 changed rows it still
    // is, with 65 everything is read.
    const bool incremental = m_valid && *m_keysAsBytes && changes.complete &&
                             changes.rows.size() <= kMaxChanged && shown.cols() == 5;
    auto r = incremental ? update(shown, changes.rows) : readAll();
    // After a failure the next call reads everything, because the changes taken above are missing
    // from the shown table.
    m_valid = r.ok() && r.value.cols() == 5;
    return r;
}

store::Result<store::TextTable> SharedItems::readAll() {
    // read() has set m_keysAsBytes by now; it must not be dereferenced while unset.
    return *m_keysAsBytes ? m_inventory.sharedItemsListingByBytes()
                          : m_inventory.sharedItemsListing();
}

store::Result<store::TextTable> SharedItems::update(const store::TextTable& shown,
                                                    const std::vector<qint64>& changed) {
    using R = store::Result<store::TextTable>;
    std::vector<Name> names;
    const auto add = [&](int type, QByteArrayView bytes) {
        // A Null name is never listed.
        if (type != SQLITE_NULL && std::none_of(names.begin(), names.end(), [&](const Name& n) {
                return n.first == type && n.second == bytes;
            }))
            names.emplace_back(type, bytes.toByteArray());
    };
    // A renamed row touches two names: if it went from A to B, A's rows must lose it and B's must
    // gain it, so both are reread.
    for (qint64 id : changed) {
        const QByteArray text = QByteArray::number(id);
        for (int r = 0; r < shown.rows(); ++r)
            if (shown.bytes(r, Id) == text) {
                add(shown.type(r, Item), shown.bytes(r, Item));
                break;
            }
        auto now = m_inventory.itemNameOf(id);
        if (!now.ok())
            return R::failed(now.status);
        // No value means the row has no name to read now, as after a deletion; the name it was
        // shown under is still reread.
        if (now.value)
            add(now.value->first, now.value->second);
    }

    store::TextTable fresh(5);
    for (const Name& n : names) {
        auto rows = m_inventory.sharedItemsOf(n.first, n.second);
        if (!rows.ok())
            return R::failed(rows.status);
        for (int r = 0; r < rows.value.rows(); ++r)
            fresh.appendRow(rows.value, r);
    }
    // Row numbers are sorted, not rows. The names were read one after another, but the listing
    // goes by category first, so their rows may interleave.
    std::vector<int> order(size_t(fresh.rows()));
    for (int r = 0; r < fresh.rows(); ++r) {
        if (!keysAreText(fresh, r))
            return readAll();
        order[size_t(r)] = r;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return before(fresh, a, fresh, b); });

    // The rows of other names as they were, with the fresh ones merged in by the same order.
    store::TextTable out(5);
    out.reserve(shown.rows() + fresh.rows(), shown.byteSize());
    size_t next = 0;
    int run = 0; // the first row of `shown` not yet copied
    // Copies the waiting rows as one block, with `end` left out: run 2 and flush(5) copy rows 2, 3
    // and 4.
    const auto flush = [&](int end) {
        out.appendRows(shown, run, end - run);
        run = end;
    };
    // Within one category, shown A, B, C with B renamed to D: A is copied, B skipped, C copied,
    // and D is added after the loop.
    for (int r = 0; r < shown.rows(); ++r) {
        if (!keysAreText(shown, r))
            return readAll();
        if (isName(shown, r, names)) {
            flush(r);
            run = r + 1;
            continue;
        }
        if (next < order.size() && before(fresh, order[next], shown, r)) {
            // The waiting rows sort before the fresh one, so they are written first; row r itself
            // starts the next block.
            flush(r);
            while (next < order.size() && before(fresh, order[next], shown, r))
                out.appendRow(fresh, order[next++]);
        }
    }
    flush(shown.rows());
    // What is left sorts after every kept row, or no row was kept at all.
    while (next < order.size())
        out.appendRow(fresh, order[next++]);
    return {std::move(out), {}};
}
