/*
 * Copies a store table's cells one by one, in order, into UTF-8 text cells.
 */
#include "main/grid_cells.h"

base::CellTable gridCells(const store::Table& table) {
    base::CellTable cells(table.cols);
    cells.reserve(table.rows(), 0);
    for (const QString& text : table.cells)
        cells.append(text.toUtf8(), base::CellKind::Text);
    return cells;
}
