/*
 * Turns a store listing into the cells a grid is filled with: a compact table gives up its
 * buffers, while a plain one is encoded cell by cell as UTF-8.
 */
#include "main/grid_cells.h"

namespace {

using K = toolkit::CellKind;
using C = store::StorageClass;
// A listing's storage classes are its cells' kinds as they stand.
static_assert(quint8(K::Integer) == quint8(C::Integer) && quint8(K::Real) == quint8(C::Real) &&
              quint8(K::Text) == quint8(C::Text) && quint8(K::Blob) == quint8(C::Blob) &&
              quint8(K::Empty) == quint8(C::Null));

} // namespace

toolkit::CellTable gridCells(store::TextTable table) {
    store::TextTable::Parts p = std::move(table).release();
    return toolkit::CellTable::adopt(p.cols, std::move(p.bytes), std::move(p.ends),
                                     std::move(p.types));
}

// An empty cell is marked Text too, since a QString carries no storage class to tell it from a
// Null.
toolkit::CellTable gridCells(const store::Table& table) {
    toolkit::CellTable cells(table.cols);
    cells.reserve(table.rows(), 0);
    for (const QString& text : table.cells)
        cells.append(text.toUtf8(), toolkit::CellKind::Text);
    return cells;
}
