/*
 * Builds and reads the grid's cells in one byte buffer, where a cell's place in row-major order
 * finds its end and kind.
 */
#include "toolkit/cell_table.h"

namespace toolkit {

CellTable CellTable::adopt(int cols, QByteArray bytes, QList<quint32> ends, QList<quint8> kinds) {
    CellTable t(cols);
    t.m_bytes = std::move(bytes);
    t.m_ends = std::move(ends);
    t.m_kinds = std::move(kinds);
    return t;
}

QByteArrayView CellTable::bytes(int row, int col) const {
    const size_t i = index(row, col);
    // A cell begins where the one before ends: with ends 3, 3, 7, cell 1 is empty and cell 2 spans
    // bytes 3 to 7.
    const quint32 begin = i == 0 ? 0 : m_ends[qsizetype(i) - 1];
    return QByteArrayView(m_bytes.constData() + begin, qsizetype(m_ends[qsizetype(i)] - begin));
}

void CellTable::append(QByteArrayView bytes, CellKind kind) {
    m_bytes.append(bytes);
    // Taken after the bytes went in, so the size is this cell's end.
    m_ends.push_back(quint32(m_bytes.size()));
    m_kinds.push_back(quint8(kind));
}

void CellTable::reserve(int rows, qsizetype bytes) {
    m_bytes.reserve(bytes);
    m_ends.reserve(qsizetype(rows) * m_cols);
    m_kinds.reserve(qsizetype(rows) * m_cols);
}

} // namespace toolkit
