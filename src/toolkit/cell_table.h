#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace toolkit {

// What a cell holds, as far as the grid cares: it shows every kind as its text. Numbered as
// SQLite numbers its storage classes (Null being Empty), so that a listing read from a store
// serves as the kinds of its cells unchanged.
enum class CellKind : quint8 { Integer = 1, Real = 2, Text = 3, Blob = 4, Empty = 5 };

// The cells of a grid as one buffer of UTF-8 texts with each cell's end and kind, row-major:
// 100,000 rows cost a few allocations, not one per cell, and a text becomes a QString only when
// it is shown.
class CellTable {
public:
    explicit CellTable(int cols = 0) : m_cols(cols) {}
    // Takes over buffers laid out as this table's own: `ends` holds where each cell ends in
    // `bytes`, `kinds` a CellKind for every cell.
    // The buffers are implicitly shared: the holder they came from keeps its copy for free.
    static CellTable adopt(int cols, QByteArray bytes, QList<quint32> ends, QList<quint8> kinds);

    int cols() const { return m_cols; }
    int rows() const { return m_cols == 0 ? 0 : int(m_kinds.size() / qsizetype(m_cols)); }
    QByteArrayView bytes(int row, int col) const;
    QString text(int row, int col) const { return QString::fromUtf8(bytes(row, col)); }
    CellKind kind(int row, int col) const { return CellKind(m_kinds[qsizetype(index(row, col))]); }

    void append(QByteArrayView bytes, CellKind kind);
    void appendCell(const CellTable& from, int row, int col) {
        append(from.bytes(row, col), from.kind(row, col));
    }
    void reserve(int rows, qsizetype bytes);

    // How many rows from the top, and then how many of the rest from the bottom, this table and
    // `other` have in common, byte for byte and by kind. Tables of other widths share none.
    int commonLeadingRows(const CellTable& other) const;
    int commonTrailingRows(const CellTable& other, int limit) const;

private:
    size_t index(int row, int col) const { return size_t(row) * size_t(m_cols) + size_t(col); }
    int m_cols = 0;
    QByteArray m_bytes;
    QList<quint32> m_ends;
    QList<quint8> m_kinds;
};

} // namespace toolkit
