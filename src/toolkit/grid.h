#pragma once

#include "toolkit/cell_table.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <vector>

namespace toolkit {

// The cells of a grid, held as one CellTable: a listing of 100,000 rows costs a few
// allocations, not a widget item or a QString per cell.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    void setRows(int rows);
    void setCols(int cols);
    QString text(int row, int col) const;
    // Sizes the grid by the listing and fills it from row 0, in one step. Columns of the
    // listing beyond the grid's are kept, unseen, for whoever filled it.
    void setTable(CellTable table);

private:
    // Every cell rebuilt: only for the changes that the layout makes, never for a listing.
    template <class Cell> void rebuild(int rows, int cols, Cell cell);
    int m_rows = 0;
    int m_cols = 0;
    CellTable m_cells; // at least m_cols columns and m_rows rows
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
    QString textMatrix(int row, int col) const { return m_model.text(row, col); }
    void fill(CellTable table) { m_model.setTable(std::move(table)); }

signals:
    void rowClicked(int row);

private:
    void applyWidths();
    GridModel m_model;
    std::vector<int> m_widthsPx;
};

} // namespace toolkit
