#include "toolkit/grid.h"

#include "toolkit/fonts.h"
#include "toolkit/twips.h"

#include <QHeaderView>
#include <QLocale>

namespace toolkit {

namespace {
constexpr int kDefaultColTwips = 960;
constexpr int kRowHeightPx = 18;

// A whole number written as the store writes one gets its thousands separators; any other
// text stays as it is.
QString groupedNumber(const QString& text) {
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    return ok && QString::number(n) == text ? korean.toString(n) : text;
}
} // namespace

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cols;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row(), col = index.column();
    if (role == Qt::TextAlignmentRole && isNumberColumn(col))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (isNumberColumn(col))
        return groupedNumber(text(row, col));
    return text(row, col);
}

QString GridModel::text(int row, int col) const {
    if (row < 0 || col < 0 || row >= rows() || col >= m_cols)
        return QString();
    return m_source ? m_source->text(row, col) : m_cells.text(row, col);
}

void GridModel::setSource(GridSource* source) {
    beginResetModel();
    m_source = source;
    endResetModel();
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
    m_userPx.resize(m_widthsPx.size(), -1);
    m_donorOf.resize(m_widthsPx.size(), -1);
    m_model.setCols(cols);
    applyWidths();
}

void Grid::setColWidth(int col, int twips) {
    if (col < 0 || size_t(col) >= m_widthsPx.size())
        return;
    m_widthsPx[size_t(col)] = px(twips);
    applyWidths();
}

} // namespace toolkit
