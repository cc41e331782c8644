#pragma once

#include "base/cell_table.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTableView>

#include <climits>

#include <functional>
#include <vector>

namespace toolkit {

// Cells a grid reads only as it shows them, for a listing too large to hold whole.
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int rows() const = 0;
    virtual QString text(int row, int col) const = 0;
    // The texts of a number column worth measuring for its width, as GridModel::widestRows
    // would pick them over every row.
    virtual QList<QByteArray> widestTexts(int col, int limit) const = 0;
};

// The cells of a grid, held as one CellTable: a listing of 100,000 rows costs a few
// allocations, not a widget item or a QString per cell.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int rows() const { return m_source ? m_sourceRows : m_rows; }
    int cols() const { return m_cols; }
    // Cells read from `source` in place of those held; null holds them again.
    void setSource(GridSource* source);
    GridSource* source() const { return m_source; }
    // The source's rows [top, top + removed) became [top, top + inserted); every other row is
    // as it was. Reported as those rows changed, inserted or removed.
    void sourceEdited(int top, int removed, int inserted);
    void setRows(int rows);
    void setCols(int cols);
    QString text(int row, int col) const;
    // Sizes the grid by the listing and fills it from row 0, in one step. Columns of the
    // listing beyond the grid's are kept, unseen, for whoever filled it. Only the rows that
    // differ from those held are reported changed, inserted or removed.
    void setTable(base::CellTable table);
    // A column of numbers: right-aligned, whole numbers shown with thousands separators.
    void setNumberColumn(int col, bool on);
    bool isNumberColumn(int col) const {
        return col >= 0 && size_t(col) < m_numberCols.size() && m_numberCols[size_t(col)];
    }
    // Where a number column holds its longest texts: the rows worth measuring.
    std::vector<int> widestRows(int col, int limit) const;
    // Resets the model on the cells it holds, as setTable with the same cells would.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    // The cells of rows [top, top + rows) that differ from those in `old`, as changed.
    void reportChanged(const base::CellTable& old, int top, int rows);
    // Every cell rebuilt: only for the changes that the layout makes, never for a listing.
    template <class Cell> void rebuild(int rows, int cols, Cell cell);
    int m_rows = 0;
    int m_sourceRows = 0; // as last reported: views must see the count change in its signals
    int m_cols = 0;
    base::CellTable m_cells; // at least m_cols columns and m_rows rows
    std::vector<bool> m_numberCols;
    GridSource* m_source = nullptr;
};

// A grid without header rows or columns; rows and columns count from 0. A click on a row
// reports that row; a click where no row is reports nothing.
class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);

    int rows() const { return m_model.rows(); }
    int cols() const { return m_model.cols(); }
    void setRows(int rows) { m_model.setRows(rows); }
    void setCols(int cols);
    void setColWidth(int col, int twips);
    // Row heights and column widths, those the user dragged too, scaled by the factor of the
    // window's zoom; 1 is as laid out.
    void setZoom(double factor);
    double zoom() const { return m_zoom; }
    QString textMatrix(int row, int col) const { return m_model.text(row, col); }
    // Leaves the grid as a model reset would, with no selection and no current cell, but
    // repaints only the rows that changed.
    void fill(base::CellTable table);
    // As fill with the cells it already shows.
    void refill();
    // Shows the cells of `source` (not owned) from now on, as a model reset: call again
    // whenever the source's rows change.
    void setSource(GridSource* source) { m_model.setSource(source); }
    GridSource* source() const { return m_model.source(); }
    // As setSource with the same source, when only its rows [top, top + removed) changed and
    // became [top, top + inserted): only the rows that changed or moved are painted again.
    void sourceEdited(int top, int removed, int inserted);

    // A number column is never cut: it is made as wide as its widest text, and what it needs
    // beyond its width comes out of `donor`, so that the grid keeps its width.
    void setNumberColumn(int col, int donor);
    // Widths the user set by dragging a column border, in pixels at zoom 1; -1 for a column
    // left as laid out. Kept by the window with its settings.
    std::vector<int> userWidths() const { return m_userPx; }
    void setUserWidths(const std::vector<int>& px);
    // The width the cell's whole text needs.
    int textWidth(int row, int col) const;
    void keyboardSearch(const QString& search) override;
    void doItemsLayout() override;

signals:
    void rowClicked(int row);
    // After each fill and refill, whether or not a cell changed.
    void filled();
    // The user dragged a column border.
    void columnsResized();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // What a model reset leaves of the view's own state: no selection, no current cell, no
    // hovered cell. Done before the rows change, so that no removed row hands its selection on.
    void dropViewState();
    void layOutMovedRows();
    void applyWidths();
    // The width a number column needs for the widest texts of the source.
    int sourceTextWidth(int col, int limit) const;
    int cellWidth(const QModelIndex& index) const;
    // The width of a number column's text, measured once for the font and style as they are:
    // a refill measures the same few texts again and again.
    int keptWidth(const QString& text, const std::function<int()>& measure) const;
    // The column whose right border lies under x in the viewport, or -1.
    int borderAt(int x) const;
    GridModel m_model;
    mutable QHash<QString, int> m_keptWidths; // emptied when the font or the style changes
    mutable bool m_keptWithGrid = false;      // the grid line they take in
    // At zoom 1, as are the user's widths; shown scaled by m_zoom.
    std::vector<int> m_widthsPx;
    std::vector<int> m_userPx;
    double m_zoom = 1;
    std::vector<int> m_donorOf; // for each number column its donor, else -1
    int m_dragCol = -1;
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
    // The view set its current cell itself: only a reset tells it to pick one again on focus.
    bool m_searched = false;
    // What rows inserted or removed since the last layout changed: rows [from, to) as they
    // are now, and those below moved by `shift` rows. Without it (a layout for any other
    // reason), or after a change of every row, the next layout repaints them all.
    struct Moved {
        int from = INT_MAX;
        int to = 0;
        int shift = 0;
    };
    Moved m_moved;
};

} // namespace toolkit
