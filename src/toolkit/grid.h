#pragma once

#include "store/database.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <vector>

namespace toolkit {

// The cells of a grid, held row-major as plain texts: a listing of 100,000 rows costs one
// vector, not a widget item per cell.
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
    // Sizes the grid by the listing and fills it from row 0, in one step.
    void setTable(store::Table table);

private:
    void resize(int rows, int cols);
    int m_rows = 0;
    int m_cols = 0;
    std::vector<QString> m_cells;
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
    void fill(store::Table table);

signals:
    void rowClicked(int row);

private:
    void applyWidths();
    GridModel m_model;
    std::vector<int> m_widthsPx;
};

} // namespace toolkit
