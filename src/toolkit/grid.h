#pragma once

#include "store/database.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <vector>

namespace toolkit {

// The cells of a grid, held as one buffer of UTF-8 texts: a listing of 100,000 rows costs a
// few allocations, not a widget item or a QString per cell; a cell becomes a QString when shown.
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
    void setText(int row, int col, const QString& text);
    void clearTexts();
    // Sizes the grid by the listing and fills it from row 0, in one step. Columns of the
    // listing beyond the grid's are kept, unseen, for whoever filled it.
    void setTable(const store::Table& table);
    void setTable(store::TextTable table);
    const store::TextTable& table() const { return m_cells; }

private:
    // Every cell rebuilt: only for the changes that the layout makes, never for a listing.
    template <class Cell> void rebuild(int rows, int cols, Cell cell);
    int m_rows = 0;
    int m_cols = 0;
    store::TextTable m_cells; // at least m_cols columns and m_rows rows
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
    void setTextMatrix(int row, int col, const QString& t) { m_model.setText(row, col, t); }
    void clear() { m_model.clearTexts(); }
    void fill(const store::Table& table) { m_model.setTable(table); }
    void fill(store::TextTable table) { m_model.setTable(std::move(table)); }
    const store::TextTable& table() const { return m_model.table(); }

signals:
    void rowClicked(int row);

private:
    void applyWidths();
    GridModel m_model;
    std::vector<int> m_widthsPx;
};

} // namespace toolkit
