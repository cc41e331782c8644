/*
 * Works out the width of every grid column and lets the mouse change it. The layout's widths and
 * the user's are kept apart, both at zoom 1, and whoever alters one of them calls applyWidths,
 * which starts afresh from them each time, so room once taken from a donor column is not taken
 * twice. Text measured on the way goes through a cache shared by held cells and cells read from a
 * source. A drag runs from a press on a border to the release, and the view sees none of its
 * events.
 */
#include "toolkit/grid.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

// Column widths beyond the layout's: number columns that are never cut, borders the user
// drags, and the whole text of a cut cell as its tooltip.

namespace toolkit {

namespace {
constexpr int kBorderGrip = 3;   // pixels either side of a border that take a drag
constexpr int kMinDragWidth = 8; // a dragged column stays visible
constexpr int kMinDonorWidth = 24;
// Also bounds the scan of a listing: it ends once this many different lengths are found, else it
// reads every row.
constexpr int kMeasuredRows = 32;
} // namespace

void GridModel::setNumberColumn(int col, bool on) {
    if (col < 0)
        return;
    if (size_t(col) >= m_numberCols.size())
        m_numberCols.resize(size_t(col) + 1, false);
    m_numberCols[size_t(col)] = on;
}

// Picks the first row of each byte length, up to `limit`: of "7", "12", "35", "1000" it gives rows
// 0, 1 and 3. With a source set it gives none, and sourceTextWidth does the measuring.
std::vector<int> GridModel::widestRows(int col, int limit) const {
    // Digits are all of one width in the grid's fonts, so numbers of one length are too: one
    // row of each length is enough. Texts of one byte length may differ, but hardly by much.
    std::vector<int> rows;
    if (m_source || col < 0 || col >= m_cols)
        return rows;
    std::vector<bool> seen;
    for (int r = 0; r < m_rows && int(rows.size()) < limit; ++r) {
        const size_t length = size_t(m_cells.bytes(r, col).size());
        if (length == 0)
            continue;
        if (length >= seen.size())
            seen.resize(length + 1, false);
        if (!seen[length]) {
            seen[length] = true;
            rows.push_back(r);
        }
    }
    return rows;
}

// Does nothing for a column setCols has not made yet. A negative donor still aligns and groups the
// numbers, but applyWidths then leaves the width alone.
void Grid::setNumberColumn(int col, int donor) {
    if (col < 0 || size_t(col) >= m_donorOf.size())
        return;
    m_model.setNumberColumn(col, true);
    m_donorOf[size_t(col)] = donor;
    applyWidths();
}

void Grid::setUserWidths(const std::vector<int>& widths) {
    // A list shorter than the grid leaves the remaining columns as laid out, and so does a width
    // under kMinDragWidth.
    for (size_t c = 0; c < m_userPx.size(); ++c)
        m_userPx[c] = c < widths.size() && widths[c] >= kMinDragWidth ? widths[c] : -1;
    applyWidths();
}

int Grid::textWidth(int row, int col) const {
    return cellWidth(m_model.index(row, col));
}

int Grid::sourceTextWidth(int col, int limit) const {
    if (!m_model.source())
        return 0;
    const QList<QByteArray> texts = m_model.source()->widestTexts(col, limit);
    int need = 0;
    QList<qsizetype> unmeasured; // into texts
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const auto kept = m_keptWidths.constFind(QString::fromUtf8(texts[i]));
        // Kept widths include the grid line, so they count only while it is shown or hidden as it
        // was when they were measured.
        if (kept != m_keptWidths.constEnd() && m_keptWithGrid == showGrid())
            need = std::max(need, *kept);
        else
            unmeasured << i;
    }
    if (unmeasured.isEmpty())
        return need;
    // Measured in cells of their own, shown as the grid shows them.
    GridModel measured;
    // Needed before setTable, which leaves the column count alone: with none, index() below would
    // give no valid cell.
    measured.setCols(cols());
    // Makes the text be measured with its thousands separators, as it is painted.
    measured.setNumberColumn(col, true);
    base::CellTable cells(cols());
    for (const qsizetype i : unmeasured)
        for (int c = 0; c < cols(); ++c)
            cells.append(c == col ? QByteArrayView(texts[i]) : QByteArrayView(),
                         c == col ? base::CellKind::Text : base::CellKind::Null);
    measured.setTable(std::move(cells));
    for (int r = 0; r < measured.rows(); ++r)
        need = std::max(need, keptWidth(QString::fromUtf8(texts[unmeasured[r]]),
                                        [&] { return cellWidth(measured.index(r, col)); }));
    return need;
}

int Grid::keptWidth(const QString& text, const std::function<int()>& measure) const {
    constexpr qsizetype kMostKept = 4096;
    // Emptied whole, before the lookup, so `kept` below is never left pointing into a cleared
    // table.
    if (m_keptWithGrid != showGrid() || m_keptWidths.size() >= kMostKept) {
        m_keptWidths.clear();
        m_keptWithGrid = showGrid();
    }
    const auto kept = m_keptWidths.constFind(text);
    if (kept != m_keptWidths.constEnd())
        return *kept;
    const int width = measure();
    m_keptWidths.insert(text, width);
    return width;
}

int Grid::cellWidth(const QModelIndex& i) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The cell's margins as the delegate draws them, and the grid line.
    return itemDelegateForIndex(i)->sizeHint(option, i).width() + (showGrid() ? 1 : 0);
}

void Grid::applyWidths() {
    std::vector<int> w(m_widthsPx.size());
    // A layout width of 0 hides the column even if the user has a width for it. Otherwise the
    // user's width wins: 80 over 64 at zoom 1.5 gives 120.
    for (size_t c = 0; c < w.size(); ++c)
        w[c] = m_widthsPx[c] == 0
                   ? 0
                   : qRound((m_userPx[c] >= 0 ? m_userPx[c] : m_widthsPx[c]) * m_zoom);
    for (size_t c = 0; c < w.size(); ++c) {
        if (m_donorOf[c] < 0 || w[c] == 0)
            continue;
        // Measured in pixels as shown, hence compared with widths already scaled by the zoom.
        int need = 0;
        for (int r : m_model.widestRows(int(c), kMeasuredRows))
            need = std::max(
                need, keptWidth(m_model.text(r, int(c)), [&] { return textWidth(r, int(c)); }));
        need = std::max(need, sourceTextWidth(int(c), kMeasuredRows));
        if (need <= w[c])
            continue;
        const size_t donor = size_t(m_donorOf[c]);
        const int extra = need - w[c];
        w[c] = need;
        // A column of 40 needing 55 takes 15 from a donor of 100, leaving 85. A donor of 30 stops
        // at 24, and the grid grows by the other 9. A hidden donor gives nothing.
        if (donor < w.size() && w[donor] > 0)
            w[donor] = std::max(kMinDonorWidth, w[donor] - extra);
    }
    for (size_t c = 0; c < w.size(); ++c) {
        if (columnWidth(int(c)) != w[c])
            setColumnWidth(int(c), w[c]);
        setColumnHidden(int(c), w[c] == 0);
    }
}

int Grid::borderAt(int x) const {
    for (int c = 0; c < cols(); ++c) {
        // A hidden column has no border to grip, and its edge would coincide with a neighbour's.
        if (isColumnHidden(c))
            continue;
        const int edge = columnViewportPosition(c) + columnWidth(c);
        if (std::abs(x - edge) <= kBorderGrip)
            return c;
    }
    return -1;
}

void Grid::mousePressEvent(QMouseEvent* event) {
    const int col =
        event->button() == Qt::LeftButton ? borderAt(event->position().toPoint().x()) : -1;
    // A press on a border is kept from the view, so it selects no row.
    if (col < 0) {
        QTableView::mousePressEvent(event);
        return;
    }
    m_dragCol = col;
    m_dragStartX = event->position().toPoint().x();
    m_dragStartWidth = columnWidth(col);
    event->accept();
}

void Grid::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (m_dragCol >= 0) {
        // Counted from where the press was, not from the last move, so rounding does not add up.
        // At zoom 2, a column shown 100 wide and dragged 20 to the right is shown at 120 and
        // stored as 60.
        const int shown = std::max(kMinDragWidth, m_dragStartWidth + x - m_dragStartX);
        m_userPx[size_t(m_dragCol)] = std::max(kMinDragWidth, qRound(shown / m_zoom));
        applyWidths();
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        if (borderAt(x) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
}

void Grid::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragCol < 0) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    m_dragCol = -1;
    event->accept();
    // Sent once, at the end of the drag, not at every move.
    emit columnsResized();
}

void Grid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a quick drag is no click on a row.
    if (borderAt(event->position().toPoint().x()) >= 0) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool Grid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex i = indexAt(help->pos());
    const QRect cell = visualRect(i);
    // An invalid index is ruled out first; over empty space any tooltip still showing is hidden.
    if (i.isValid() && textWidth(i.row(), i.column()) > cell.width()) {
        QToolTip::showText(help->globalPos(), i.data().toString(), viewport(), cell);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

} // namespace toolkit
