/*
 * Compares two column values by storage class and then by bytes, and packs the same two parts into
 * a hash key.
 */
#include "store/value_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace store {

namespace {
// SQLite numbers text 3, blob 4 and Null 5, so the raw codes would sort Null last.
int rank(int type) {
    return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 1 : 2;
}
} // namespace

int compareValue(int ta, QByteArrayView a, int tb, QByteArrayView b) {
    if (rank(ta) != rank(tb))
        return rank(ta) < rank(tb) ? -1 : 1;
    // An empty view may point nowhere, which memcmp must not be given.
    const size_t common = size_t(std::min(a.size(), b.size()));
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

QByteArray valueKey(int type, QByteArrayView bytes) {
    QByteArray k;
    k.reserve(bytes.size() + 1);
    // The class byte keeps text "a" and blob "a" apart: 03 61 and 04 61.
    k.append(char(type));
    k.append(bytes);
    return k;
}

} // namespace store
