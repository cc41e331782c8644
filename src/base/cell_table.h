#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace base {

// What a cell holds. Numbered as SQLite numbers its storage classes, so that the type of a
// column read from a statement is a cell's kind as it stands.
enum class CellKind : quint8 { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

// Cells as one buffer of UTF-8 texts with each cell's end and kind, row-major: 100,000 rows
// cost a few allocations, not one per cell, and a text becomes a QString only when it is
// shown. The buffers are implicitly shared, so that a copy handed to a view costs nothing.
class CellTable {
public:
    explicit CellTable(int cols = 0) : m_cols(cols) {}

    int cols() const { return m_cols; }
    int rows() const { return m_cols == 0 ? 0 : int(m_kinds.size() / qsizetype(m_cols)); }
    QByteArrayView bytes(int row, int col) const;
    QString text(int row, int col) const { return QString::fromUtf8(bytes(row, col)); }
    CellKind kind(int row, int col) const { return CellKind(m_kinds[qsizetype(index(row, col))]); }
    // The kind as SQLite's number of the storage class.
    int type(int row, int col) const { return int(kind(row, col)); }
    qsizetype byteSize() const { return m_bytes.size(); }

    void append(QByteArrayView bytes, CellKind kind);
    void appendCell(const CellTable& from, int row, int col) {
        append(from.bytes(row, col), from.kind(row, col));
    }
    void appendRow(const CellTable& from, int row) { appendRows(from, row, 1); }
    void appendRows(const CellTable& from, int first, int count);
    void reserve(int rows, qsizetype bytes);

    // How many rows from the top, and then how many of the rest from the bottom, this table and
    // `other` have in common, byte for byte and by kind. Tables of other widths share none.
    int commonLeadingRows(const CellTable& other) const;
    int commonTrailingRows(const CellTable& other, int limit) const;

private:
    size_t index(int row, int col) const { return size_t(row) * size_t(m_cols) + size_t(col); }
    int m_cols = 0;
    QByteArray m_bytes;
    QList<quint32> m_ends; // where each cell ends in m_bytes
    QList<quint8> m_kinds;
};

} // namespace base
