#include "store/shared_listing.h"

#include <algorithm>

namespace store {

namespace {
constexpr int kQuantity = 2;
}

SharedListing::SharedListing(Inventory& inventory) : m_inventory(inventory), m_items(inventory) {}

Status SharedListing::sync(bool* changed) {
    auto r = m_items.read();
    if (!r.ok())
        return r.status;
    m_listing = std::move(r.value);
    if (changed)
        *changed = true;
    return {};
}

qint64 SharedListing::rowCount() const {
    return m_listing.rows();
}

Result<TextTable> SharedListing::rows(qint64 first, int limit) {
    Result<TextTable> r{TextTable(5), {}};
    first = std::clamp<qint64>(first, 0, m_listing.rows());
    const qint64 end = std::min<qint64>(first + std::max(limit, 0), m_listing.rows());
    r.value.appendRows(m_listing, int(first), int(end - first));
    return r;
}

Result<QStringList> SharedListing::itemNames() {
    return m_items.itemNames();
}

Result<std::vector<std::pair<int, QByteArray>>> SharedListing::widestQuantities(int limit) {
    Result<std::vector<std::pair<int, QByteArray>>> r;
    std::vector<bool> seen;
    for (int row = 0; row < m_listing.rows() && int(r.value.size()) < limit; ++row) {
        const QByteArrayView bytes = m_listing.bytes(row, kQuantity);
        const size_t length = size_t(bytes.size());
        if (length == 0)
            continue;
        if (length >= seen.size())
            seen.resize(length + 1, false);
        if (!seen[length]) {
            seen[length] = true;
            r.value.emplace_back(m_listing.type(row, kQuantity), bytes.toByteArray());
        }
    }
    return r;
}

} // namespace store
