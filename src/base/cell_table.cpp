#include "base/cell_table.h"

#include <algorithm>
#include <cstring>

namespace base {

namespace {
// Blocks compared with memcmp first: a listing of 100,000 rows is a few megabytes, and only the
// block where they part is compared byte by byte.
constexpr qsizetype kBlock = 4096;

qsizetype leadingSame(const char* a, const char* b, qsizetype n) {
    qsizetype i = 0;
    while (i + kBlock <= n && std::memcmp(a + i, b + i, size_t(kBlock)) == 0)
        i += kBlock;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// From the ends of a and b backwards.
qsizetype trailingSame(const char* aEnd, const char* bEnd, qsizetype n) {
    qsizetype i = 0;
    while (i + kBlock <= n &&
           std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, size_t(kBlock)) == 0)
        i += kBlock;
    while (i < n && aEnd[-1 - i] == bEnd[-1 - i])
        ++i;
    return i;
}

template <class T> qsizetype leadingSame(const QList<T>& a, const QList<T>& b, qsizetype n) {
    const auto* x = reinterpret_cast<const char*>(a.constData());
    const auto* y = reinterpret_cast<const char*>(b.constData());
    return leadingSame(x, y, n * qsizetype(sizeof(T))) / qsizetype(sizeof(T));
}
} // namespace

QByteArrayView CellTable::bytes(int row, int col) const {
    const size_t i = index(row, col);
    const quint32 begin = i == 0 ? 0 : m_ends[qsizetype(i) - 1];
    return QByteArrayView(m_bytes.constData() + begin, qsizetype(m_ends[qsizetype(i)] - begin));
}

void CellTable::append(QByteArrayView bytes, CellKind kind) {
    m_bytes.append(bytes);
    m_ends.push_back(quint32(m_bytes.size()));
    m_kinds.push_back(quint8(kind));
}

void CellTable::appendRows(const CellTable& from, int first, int count) {
    if (count <= 0)
        return;
    // One copy of the bytes; the cell ends shift by where they land.
    const size_t b = from.index(first, 0), e = from.index(first + count, 0);
    const quint32 begin = b == 0 ? 0 : from.m_ends[qsizetype(b) - 1];
    const qint64 shift = qint64(m_bytes.size()) - qint64(begin);
    m_bytes.append(from.m_bytes.constData() + begin,
                   qsizetype(from.m_ends[qsizetype(e) - 1] - begin));
    const qsizetype at = m_ends.size(), n = qsizetype(e - b);
    m_ends.resize(at + n);
    quint32* ends = m_ends.data() + at;
    const quint32* source = from.m_ends.constData() + b;
    for (qsizetype i = 0; i < n; ++i)
        ends[i] = quint32(qint64(source[i]) + shift);
    m_kinds.resize(at + n);
    std::memcpy(m_kinds.data() + at, from.m_kinds.constData() + b, size_t(n));
}

void CellTable::reserve(int rows, qsizetype bytes) {
    m_bytes.reserve(bytes);
    m_ends.reserve(qsizetype(rows) * m_cols);
    m_kinds.reserve(qsizetype(rows) * m_cols);
}

int CellTable::commonLeadingRows(const CellTable& other) const {
    if (m_cols != other.m_cols || m_cols == 0)
        return 0;
    const qsizetype n = std::min(m_kinds.size(), other.m_kinds.size());
    // Up to the first cell whose end differs both tables lay their bytes out alike.
    qsizetype cells =
        std::min(leadingSame(m_kinds, other.m_kinds, n), leadingSame(m_ends, other.m_ends, n));
    const qsizetype bytes = cells == 0 ? 0 : qsizetype(m_ends[cells - 1]);
    const qsizetype same = leadingSame(m_bytes.constData(), other.m_bytes.constData(), bytes);
    if (same < bytes) // the first cell holding a differing byte
        cells = std::upper_bound(m_ends.cbegin(), m_ends.cbegin() + cells, quint32(same)) -
                m_ends.cbegin();
    return int(cells / m_cols);
}

int CellTable::commonTrailingRows(const CellTable& other, int limit) const {
    if (m_cols != other.m_cols || m_cols == 0 || limit <= 0)
        return 0;
    const qsizetype na = m_kinds.size(), nb = other.m_kinds.size();
    const qsizetype n = std::min(std::min(na, nb), qsizetype(limit) * m_cols);
    qsizetype cells =
        trailingSame(reinterpret_cast<const char*>(m_kinds.constData() + na),
                     reinterpret_cast<const char*>(other.m_kinds.constData() + nb), n);
    // Where the last cell ends: a buffer taken over may hold more.
    const qsizetype totalA = na == 0 ? 0 : qsizetype(m_ends[na - 1]);
    const qsizetype totalB = nb == 0 ? 0 : qsizetype(other.m_ends[nb - 1]);
    const qsizetype bytes = trailingSame(
        m_bytes.constData() + totalA, other.m_bytes.constData() + totalB, std::min(totalA, totalB));
    // A trailing cell is the same when it starts as far from the end in both and no byte from
    // there on differs.
    const auto startA = [&](qsizetype i) { return i == 0 ? 0 : qsizetype(m_ends[i - 1]); };
    const auto startB = [&](qsizetype i) { return i == 0 ? 0 : qsizetype(other.m_ends[i - 1]); };
    qsizetype t = 0;
    while (t < cells) {
        const qsizetype fromEndA = totalA - startA(na - 1 - t);
        if (fromEndA != totalB - startB(nb - 1 - t) || fromEndA > bytes)
            break;
        ++t;
    }
    return int(t / m_cols);
}

} // namespace base
