#include "store/csv_stored_rows.h"

#include "store/background.h"

#include <algorithm>
#include <chrono>

namespace store {

namespace {

constexpr char kNames[] = "SELECT 캐릭명 FROM 캐릭정보T";
constexpr char kHoldings[] = "SELECT ID, 캐릭명, 아이템, 수량, 분류 FROM 아이템T";
constexpr char kHolding[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T WHERE ID = ?";
constexpr char kHoldingCount[] = "SELECT count(*) FROM 아이템T";
constexpr int kTickEvery = 256;

void appendText(QByteArray& key, QByteArrayView text) {
    const qint64 size = text.size();
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(text);
}

// Each part with its length in front, so that no two holdings give the same bytes.
void makeKey(QByteArray& key, QByteArrayView owner, QByteArrayView item,
             std::optional<qint64> quantity, QByteArrayView category) {
    key.clear();
    appendText(key, owner);
    appendText(key, item);
    key.append(quantity ? 'q' : 'n');
    if (quantity)
        key.append(reinterpret_cast<const char*>(&*quantity), sizeof *quantity);
    appendText(key, category);
}

// A stored quantity as a row of a file can give it: none for a Null, and for a text or a
// fraction, which no row of a file matches.
std::optional<std::optional<qint64>> storedQuantity(const Statement& q, int col) {
    if (q.isNull(col))
        return std::optional<qint64>();
    if (const std::optional<qint64> n = q.wholeInt32(col))
        return std::optional<qint64>(n);
    return std::nullopt;
}

quint64 hashOf(const QByteArray& key) {
    return quint64(qHashBits(key.constData(), size_t(key.size())));
}

} // namespace

Status StoredRows::load(bool holdings, const std::function<void()>& tick) {
    {
        Query q = m_db.query(kNames);
        while (q->next())
            ++m_names[q->text(0)];
        if (!q->status())
            return q->status();
    }
    if (!holdings)
        return {};
    // As many keys as rows, or fewer: a vector left to grow by doubling would take up to twice
    // that at a million holdings.
    {
        Query n = m_db.query(kHoldingCount);
        if (n->next())
            m_holdings.reserve(size_t(n->int64(0)));
        if (!n->status())
            return n->status();
    }
    Query q = m_db.query(kHoldings);
    int n = 0;
    while (q->next()) {
        const auto quantity = storedQuantity(*q, 3);
        if (quantity) {
            makeKey(m_key, q->utf8(1), q->utf8(2), *quantity, q->utf8(4));
            m_holdings.push_back({hashOf(m_key), q->int64(0)});
        }
        if (tick && ++n % kTickEvery == 0)
            tick();
    }
    if (!q->status())
        return q->status();
    // A million keys take tens of milliseconds to sort: on a worker thread, while the window
    // repaints.
    if (tick && m_holdings.size() > 1 << 16) {
        waitInEventLoop(
            runInBackground([this] { std::sort(m_holdings.begin(), m_holdings.end()); }), tick);
    } else {
        std::sort(m_holdings.begin(), m_holdings.end());
    }
    m_matched.assign(m_holdings.size(), false);
    return {};
}

bool StoredRows::character(const QString& name) {
    auto it = m_names.find(name);
    if (it == m_names.end() || *it == 0)
        return false;
    --*it;
    return true;
}

Result<bool> StoredRows::holding(QByteArrayView owner, QByteArrayView item,
                                 std::optional<qint64> quantity, QByteArrayView category) {
    if (m_holdings.empty())
        return {false, {}};
    makeKey(m_key, owner, item, quantity, category);
    const Key key{hashOf(m_key), 0};
    auto [from, to] = std::equal_range(m_holdings.begin(), m_holdings.end(), key);
    for (auto it = from; it != to; ++it) {
        const size_t at = size_t(it - m_holdings.begin());
        if (m_matched[at])
            continue;
        Query q = m_db.query(kHolding);
        q.with(it->id);
        if (!q->next()) {
            if (!q->status())
                return Result<bool>::failed(q->status());
            continue;
        }
        const auto stored = storedQuantity(*q, 2);
        if (!stored)
            continue;
        makeKey(m_stored, q->utf8(0), q->utf8(1), *stored, q->utf8(3));
        if (m_stored != m_key)
            continue;
        m_matched[at] = true;
        return {true, {}};
    }
    return {false, {}};
}

} // namespace store
