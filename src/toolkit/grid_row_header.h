#pragma once

#include <QHeaderView>

namespace toolkit {

// A grid's row header, hidden, whose rows all have one height. Qt's header, told of rows
// removed, visits every row to carry hidden rows along, once for each row removed. No row of a
// grid is hidden, moved or sized alone, so rows removed or inserted anywhere leave the header
// as the same number removed or added at its end, which it does at once; an insertion in the
// middle would move every row after it.
class GridRowHeader : public QHeaderView {
public:
    explicit GridRowHeader(QWidget* parent = nullptr);
    // Takes over the header's part in the removal and insertion of rows of `model`, which
    // must be the header's model: until then Qt's own handles it.
    void followRemovals(QAbstractItemModel* model);

private:
    void rowsRemoved(const QModelIndex& parent, int first, int last);
    void rowsAdded(const QModelIndex& parent, int first, int last);
    // Whether the header, of `before` rows, has them all as one row height lays them out.
    bool uniform(const QModelIndex& parent, int first, int last, int before) const;
};

} // namespace toolkit
