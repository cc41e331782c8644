#include "toolkit/grid.h"

#include "toolkit/fonts.h"
#include "toolkit/twips.h"

#include <QHeaderView>

namespace toolkit {

namespace {
constexpr int kDefaultColTwips = 960;
constexpr int kRowHeightPx = 18;
} // namespace

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cols;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return text(index.row(), index.column());
}

QString GridModel::text(int row, int col) const {
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return QString();
    return m_cells.text(row, col);
}

template <class Cell> void GridModel::rebuild(int rows, int cols, Cell cell) {
    CellTable cells(cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cell(cells, r, c);
    m_cells = std::move(cells);
    m_rows = rows;
    m_cols = cols;
}

void GridModel::setRows(int rows) {
    rows = std::max(rows, 0);
    if (rows == m_rows)
        return;
    beginResetModel();
    // Rows go or come at the end; new ones are empty.
    const int kept = std::min(rows, m_rows);
    rebuild(rows, cols(), [&](CellTable& t, int r, int c) {
        if (r < kept)
            t.appendCell(m_cells, r, c);
        else
            t.append({}, CellKind::Empty);
    });
    endResetModel();
}

void GridModel::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == this->cols())
        return;
    beginResetModel();
    const int kept = std::min(cols, this->cols());
    rebuild(m_rows, cols, [&](CellTable& t, int r, int c) {
        if (c < kept)
            t.appendCell(m_cells, r, c);
        else
            t.append({}, CellKind::Empty);
    });
    endResetModel();
}

void GridModel::setTable(CellTable table) {
    beginResetModel();
    if (table.cols() >= m_cols) {
        m_rows = table.rows();
        m_cells = std::move(table);
    } else {
        rebuild(table.rows(), cols(), [&](CellTable& t, int r, int c) {
            if (c < table.cols())
                t.appendCell(table, r, c);
            else
                t.append({}, CellKind::Empty);
        });
    }
    endResetModel();
}

Grid::Grid(QWidget* parent) : QTableView(parent), m_model(this) {
    setModel(&m_model);
    setFont(gulim(9));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeightPx);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultSectionSize(px(kDefaultColTwips));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // Arrows move between cells; Tab leaves the grid for the next control.
    setTabKeyNavigation(false);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && i.row() < m_model.rows())
            emit rowClicked(i.row());
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, &Grid::applyWidths);
}

void Grid::setCols(int cols) {
    m_widthsPx.resize(size_t(std::max(cols, 0)), px(kDefaultColTwips));
    m_model.setCols(cols);
    applyWidths();
}

void Grid::setColWidth(int col, int twips) {
    if (col < 0 || size_t(col) >= m_widthsPx.size())
        return;
    m_widthsPx[size_t(col)] = px(twips);
    applyWidths();
}

void Grid::applyWidths() {
    for (size_t c = 0; c < m_widthsPx.size(); ++c) {
        setColumnWidth(int(c), m_widthsPx[c]);
        setColumnHidden(int(c), m_widthsPx[c] == 0);
    }
}

} // namespace toolkit
