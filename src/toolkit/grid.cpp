#include "toolkit/grid.h"

#include "toolkit/fonts.h"
#include "toolkit/grid_delegate.h"
#include "toolkit/grid_row_header.h"
#include "toolkit/grid_scroll_bar.h"
#include "toolkit/twips.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHoverEvent>
#include <QLocale>
#include <QScrollBar>

#include <climits>

namespace toolkit {

namespace {
constexpr int kDefaultColTwips = 960;
constexpr int kRowHeightPx = 18;
// Grid::Moved::from when no row moved since the last layout, and when they all may have.
constexpr int kNone = INT_MAX;
constexpr int kWhole = -1;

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
    m_sourceRows = source ? source->rows() : 0;
    endResetModel();
}

void GridModel::sourceEdited(int top, int removed, int inserted) {
    if (!m_source)
        return;
    const int before = m_sourceRows, after = m_source->rows();
    if (top < 0 || removed < 0 || inserted < 0 || removed > before - top ||
        qint64(before) - removed + inserted != after) {
        // Not an edit of the rows held: shown anew.
        setSource(m_source);
        return;
    }
    const int same = std::min(removed, inserted);
    if (inserted > removed) {
        beginInsertRows({}, top + same, top + inserted - 1);
        m_sourceRows = after;
        endInsertRows();
    } else if (removed > inserted) {
        beginRemoveRows({}, top + same, top + removed - 1);
        m_sourceRows = after;
        endRemoveRows();
    }
    for (int r = top; r < top + same && m_cols > 0; ++r)
        emit dataChanged(index(r, 0), index(r, m_cols - 1));
}

template <class Cell> void GridModel::rebuild(int rows, int cols, Cell cell) {
    base::CellTable cells(cols);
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
    rebuild(rows, cols(), [&](base::CellTable& t, int r, int c) {
        if (r < kept)
            t.appendCell(m_cells, r, c);
        else
            t.append({}, base::CellKind::Null);
    });
    endResetModel();
}

void GridModel::setCols(int cols) {
    cols = std::max(cols, 0);
    if (cols == this->cols())
        return;
    beginResetModel();
    const int kept = std::min(cols, this->cols());
    rebuild(m_rows, cols, [&](base::CellTable& t, int r, int c) {
        if (c < kept)
            t.appendCell(m_cells, r, c);
        else
            t.append({}, base::CellKind::Null);
    });
    endResetModel();
}

void GridModel::setTable(base::CellTable table) {
    if (table.cols() < m_cols) {
        base::CellTable padded(m_cols);
        padded.reserve(table.rows(), 0);
        for (int r = 0; r < table.rows(); ++r)
            for (int c = 0; c < m_cols; ++c)
                if (c < table.cols())
                    padded.appendCell(table, r, c);
                else
                    padded.append({}, base::CellKind::Null);
        table = std::move(padded);
    }
    if (table.cols() != m_cells.cols() || m_source) {
        beginResetModel();
        m_rows = table.rows();
        m_cells = std::move(table);
        endResetModel();
        return;
    }
    // Only the rows between those the two listings share at the top and at the bottom are
    // reported, so that a view repaints what changed and not the whole grid.
    const int before = m_rows, after = table.rows();
    const int top = m_cells.commonLeadingRows(table);
    const int bottom = m_cells.commonTrailingRows(table, std::min(before, after) - top);
    const int changed = std::min(before, after) - top - bottom;
    base::CellTable old = std::move(m_cells);
    if (after > before) {
        beginInsertRows({}, top + changed, top + changed + (after - before) - 1);
        m_cells = std::move(table);
        m_rows = after;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, top + changed, top + changed + (before - after) - 1);
        m_cells = std::move(table);
        m_rows = after;
        endRemoveRows();
    } else {
        m_cells = std::move(table);
    }
    reportChanged(old, top, changed);
}

void GridModel::reportChanged(const base::CellTable& old, int top, int rows) {
    // Cell by cell while it is a few cells, so that a view repaints those alone.
    constexpr int kSingleCells = 64;
    if (rows <= 0 || m_cols == 0)
        return;
    if (qsizetype(rows) * m_cols > kSingleCells) {
        emit dataChanged(index(top, 0), index(top + rows - 1, m_cols - 1));
        return;
    }
    for (int r = top; r < top + rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (old.kind(r, c) != m_cells.kind(r, c) || old.bytes(r, c) != m_cells.bytes(r, c))
                emit dataChanged(index(r, c), index(r, c));
}

Grid::Grid(QWidget* parent) : QTableView(parent), m_model(this) {
    auto* rowHeader = new GridRowHeader(this);
    setVerticalHeader(rowHeader);
    setModel(&m_model);
    rowHeader->followRemovals(&m_model);
    setItemDelegate(new GridDelegate(this));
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
    // The grid and its scroll bars paint their background themselves, so that a scroll bar
    // painted again does not paint the grid's border, or a frame the grid lies over, with it.
    setAutoFillBackground(true);
    setVerticalScrollBar(new GridScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new GridScrollBar(Qt::Horizontal));
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        bar->setAutoFillBackground(true);
    // As the view is told of its first bars' moves.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &Grid::verticalScrollbarAction);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            &Grid::horizontalScrollbarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &Grid::verticalScrollbarValueChanged);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &Grid::horizontalScrollbarValueChanged);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && i.row() < m_model.rows())
            emit rowClicked(i.row());
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, &Grid::applyWidths);
    // What the next layout must repaint: see doItemsLayout.
    const auto moved = [this](int first, int to, int shift) {
        if (m_moved.from == kWhole)
            return;
        if (m_moved.shift != 0) { // a second insertion or removal: not followed
            m_moved.from = kWhole;
            return;
        }
        m_moved.from = m_moved.from == kNone ? first : std::min(m_moved.from, first);
        m_moved.to = std::max(m_moved.to, to);
        m_moved.shift = shift;
    };
    connect(&m_model, &QAbstractItemModel::rowsInserted, this,
            [moved](const QModelIndex&, int first, int last) {
                moved(first, last + 1, last - first + 1);
            });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this,
            [moved](const QModelIndex&, int first, int last) {
                moved(first, first, first - last - 1);
            });
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // While a layout is pending the view leaves these to it.
                if (m_moved.from == kWhole || m_moved.from == kNone)
                    return;
                m_moved.from = std::min(m_moved.from, topLeft.row());
                m_moved.to = std::max(m_moved.to, bottomRight.row() + 1);
            });
    const auto whole = [this] { m_moved.from = kWhole; };
    connect(&m_model, &QAbstractItemModel::modelReset, this, whole);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, whole);
    connect(&m_model, &QAbstractItemModel::columnsInserted, this, whole);
    connect(&m_model, &QAbstractItemModel::columnsRemoved, this, whole);
}

void Grid::doItemsLayout() {
    const Moved moved = m_moved;
    m_moved = {};
    QScrollBar* bars[] = {verticalScrollBar(), horizontalScrollBar()};
    const int values[] = {bars[0]->value(), bars[1]->value()};
    if (moved.from == kWhole || moved.from == kNone) {
        QTableView::doItemsLayout();
        return;
    }
    // The layout repaints both bars; one whose parts stay where they were shows its pixels.
    for (QScrollBar* bar : bars)
        if (auto* kept = qobject_cast<GridScrollBar*>(bar))
            kept->keepPixelsOnce();
    updateGeometries();
    if (!verticalHeader()->updatesEnabled())
        verticalHeader()->setUpdatesEnabled(true);
    QWidget* v = viewport();
    if (bars[0]->value() != values[0] || bars[1]->value() != values[1]) {
        v->update();
        return;
    }
    // The rows changed are painted again; those below them show what the rows they replace
    // showed, moved by the rows inserted or removed: their pixels are moved, and what that
    // uncovers is painted.
    const int n = rows(), height = verticalHeader()->defaultSectionSize();
    const auto y = [&](int row) {
        return row < n ? rowViewportPosition(row) : n > 0 ? rowViewportPosition(n - 1) + height : 0;
    };
    const int from = y(moved.from), to = y(moved.to), dy = moved.shift * height;
    const QRect view = v->rect();
    // Moved first: a scroll moves what is still to be painted along with the pixels.
    const int top = std::max(0, std::min(to, to - dy));
    if (dy != 0 && top < view.height()) {
        const QRect below(0, top, view.width(), view.height() - top);
        if (std::abs(dy) >= below.height())
            v->update(below);
        else
            v->scroll(0, dy, below);
    }
    const QRect changed = QRect(0, from, view.width(), to - from) & view;
    if (!changed.isEmpty())
        v->update(changed);
}

bool Grid::event(QEvent* event) {
    // These lay every row out again.
    const QEvent::Type t = event->type();
    if (t == QEvent::FontChange || t == QEvent::StyleChange || t == QEvent::LayoutDirectionChange)
        m_moved.from = kWhole;
    // These may measure a text otherwise.
    if (t == QEvent::FontChange || t == QEvent::StyleChange || t == QEvent::ScreenChangeInternal)
        m_keptWidths.clear();
    return QTableView::event(event);
}

void Grid::fill(base::CellTable table) {
    dropViewState();
    m_model.setTable(std::move(table));
    layOutMovedRows();
    if (m_searched) {
        m_searched = false;
        m_model.reset();
    } else {
        applyWidths();
    }
    emit filled();
}

void Grid::sourceEdited(int top, int removed, int inserted) {
    if (m_searched || !m_model.source()) {
        m_searched = false;
        m_model.setSource(m_model.source());
        return;
    }
    dropViewState();
    m_model.sourceEdited(top, removed, inserted);
    layOutMovedRows();
    applyWidths();
}

void Grid::layOutMovedRows() {
    // At once, while what the viewport holds is still the rows as they were: a paint before
    // the layout would paint rows where the move then takes them from.
    if (m_moved.from != kWhole && m_moved.from != kNone)
        executeDelayedItemsLayout();
}

void Grid::refill() {
    if (m_searched || m_model.source()) {
        m_searched = false;
        m_model.reset();
    } else {
        dropViewState();
    }
    emit filled();
}

void Grid::dropViewState() {
    QItemSelectionModel* s = selectionModel();
    if (s->hasSelection() || s->currentIndex().isValid())
        s->clear();
    if (viewport()->testAttribute(Qt::WA_Hover) && viewport()->underMouse()) {
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
        QCoreApplication::sendEvent(viewport(), &leave);
    }
}

void Grid::keyboardSearch(const QString& search) {
    m_searched = true;
    QTableView::keyboardSearch(search);
}

void Grid::setCols(int cols) {
    m_widthsPx.resize(size_t(std::max(cols, 0)), px(kDefaultColTwips));
    m_userPx.resize(m_widthsPx.size(), -1);
    m_donorOf.resize(m_widthsPx.size(), -1);
    m_model.setCols(cols);
    applyWidths();
}

void Grid::setZoom(double factor) {
    if (factor <= 0 || factor == m_zoom)
        return;
    m_zoom = factor;
    verticalHeader()->setDefaultSectionSize(qRound(kRowHeightPx * m_zoom));
    horizontalHeader()->setDefaultSectionSize(qRound(px(kDefaultColTwips) * m_zoom));
    applyWidths();
}

void Grid::setColWidth(int col, int twips) {
    if (col < 0 || size_t(col) >= m_widthsPx.size())
        return;
    m_widthsPx[size_t(col)] = px(twips);
    applyWidths();
}

} // namespace toolkit
