#include "main/grid_cells.h"

namespace {

toolkit::CellKind kindOf(store::StorageClass type) {
    using K = toolkit::CellKind;
    switch (type) {
    case store::StorageClass::Integer:
        return K::Integer;
    case store::StorageClass::Real:
        return K::Real;
    case store::StorageClass::Text:
        return K::Text;
    case store::StorageClass::Blob:
        return K::Blob;
    case store::StorageClass::Null:
        break;
    }
    return K::Empty;
}

} // namespace

toolkit::CellTable gridCells(store::TextTable table) {
    store::TextTable::Parts p = std::move(table).release();
    for (quint8& type : p.types)
        type = quint8(kindOf(store::StorageClass(type)));
    return toolkit::CellTable::adopt(p.cols, std::move(p.bytes), std::move(p.ends),
                                     std::move(p.types));
}

toolkit::CellTable gridCells(const store::Table& table) {
    toolkit::CellTable cells(table.cols);
    cells.reserve(table.rows(), 0);
    for (const QString& text : table.cells)
        cells.append(text.toUtf8(), toolkit::CellKind::Text);
    return cells;
}
