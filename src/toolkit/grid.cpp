#include "toolkit/grid.h"

#include "toolkit/fonts.h"
#include "toolkit/twips.h"

#include <QHeaderView>

namespace toolkit {

namespace {
constexpr int kDefaultColTwips = 960;
constexpr int kRowHeightPx = 18;
} // namespace

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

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
    return m_cells[size_t(row) * size_t(m_cols) + size_t(col)];
}

void GridModel::setText(int row, int col, const QString& text) {
    if (row < 0 || col < 0 || row >= m_rows || col >= m_cols)
        return;
    m_cells[size_t(row) * size_t(m_cols) + size_t(col)] = text;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void GridModel::resize(int rows, int cols) {
    std::vector<QString> cells(size_t(rows) * size_t(cols));
    for (int r = 0; r < std::min(rows, m_rows); ++r)
        for (int c = 0; c < std::min(cols, m_cols); ++c)
            cells[size_t(r) * size_t(cols) + size_t(c)] =
                std::move(m_cells[size_t(r) * size_t(m_cols) + size_t(c)]);
    m_cells = std::move(cells);
    m_rows = rows;
    m_cols = cols;
}

void GridModel::setRows(int rows) {
    rows = std::max(rows, 0);
    if (rows == m_rows)
        return;
    beginResetModel();
    m_cells.resize(size_t(rows) * size_t(m_cols)); // row-major: rows go or come at the end
    m_rows = rows;
    endResetModel();
}

void GridModel::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == m_cols)
        return;
    beginResetModel();
    resize(m_rows, cols);
    endResetModel();
}

void GridModel::clearTexts() {
    for (QString& s : m_cells)
        s.clear();
    if (m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1), {Qt::DisplayRole});
}

void GridModel::setTable(store::Table table) {
    beginResetModel();
    const int rows = table.rows();
    if (table.cols == m_cols) {
        m_cells = std::move(table.cells);
    } else {
        // Columns the listing lacks stay empty; columns beyond the grid's are dropped.
        m_cells.assign(size_t(rows) * size_t(m_cols), QString());
        const int n = std::min(table.cols, m_cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < n; ++c)
                m_cells[size_t(r) * size_t(m_cols) + size_t(c)] =
                    std::move(table.cells[size_t(r) * size_t(table.cols) + size_t(c)]);
    }
    m_rows = rows;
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

void Grid::fill(store::Table table) { m_model.setTable(std::move(table)); }

void Grid::applyWidths() {
    for (size_t c = 0; c < m_widthsPx.size(); ++c) {
        setColumnWidth(int(c), m_widthsPx[c]);
        setColumnHidden(int(c), m_widthsPx[c] == 0);
    }
}

} // namespace toolkit
