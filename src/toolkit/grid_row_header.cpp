/*
 * A vertical header that handles added and removed rows in one step while all its rows look alike.
 * followRemovals puts the header's own slots in place of Qt's, and has to run after the model is
 * set, since it ignores any other model. Each slot checks uniform first and otherwise hands the
 * change to Qt's own handling.
 */
#include "toolkit/grid_row_header.h"

#include <QMetaObject>

namespace toolkit {

namespace {
// Qt's private slot, reached by name at run time; if the call fails, rowsRemoved sets up all
// sections anew.
const char kQtRemoved[] = "_q_sectionsRemoved";
} // namespace

GridRowHeader::GridRowHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    // As a table view makes its own.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void GridRowHeader::followRemovals(QAbstractItemModel* model) {
    // Only the header's own slot is let go, not the item view's; a Qt that connects it
    // otherwise keeps its own.
    if (model != this->model())
        return;
    // disconnect is true only if that connection existed, so no change is handled twice and a
    // second call does nothing.
    if (disconnect(model, SIGNAL(rowsRemoved(QModelIndex, int, int)), this,
                   SLOT(_q_sectionsRemoved(QModelIndex, int, int))))
        connect(model, &QAbstractItemModel::rowsRemoved, this, &GridRowHeader::rowsRemoved);
    if (disconnect(model, SIGNAL(rowsInserted(QModelIndex, int, int)), this,
                   SLOT(sectionsInserted(QModelIndex, int, int))))
        connect(model, &QAbstractItemModel::rowsInserted, this, &GridRowHeader::rowsAdded);
}

// `before` is the row count ahead of the change and must match the header's. The length test
// compares totals: 100 rows of 20 pixels must give 2000.
bool GridRowHeader::uniform(const QModelIndex& parent, int first, int last, int before) const {
    return !parent.isValid() && first >= 0 && last >= first && count() == before &&
           hiddenSectionCount() == 0 && !sectionsMoved() &&
           length() == count() * defaultSectionSize();
}

void GridRowHeader::rowsAdded(const QModelIndex& parent, int first, int last) {
    const int rows = model() ? model()->rowCount(parent) : 0;
    // The model already counts the new rows: 10 rows after adding 3 to 5 means 7 before, so
    // sections 7 to 9 are appended. With all rows alike, it does not matter where they went in.
    if (rows > 0 && uniform(parent, first, last, rows - (last - first + 1)))
        initializeSections(count(), rows - 1);
    else
        sectionsInserted(parent, first, last);
}

void GridRowHeader::rowsRemoved(const QModelIndex& parent, int first, int last) {
    const int rows = model() ? model()->rowCount(parent) : 0;
    // With 7 rows left after 3 were removed, the header must still count 10, and is set up again
    // for 0 to 6. Removing the last row goes to Qt's slot.
    if (rows > 0 && uniform(parent, first, last, rows + (last - first + 1)))
        initializeSections(0, rows - 1);
    else if (!QMetaObject::invokeMethod(this, kQtRemoved, Qt::DirectConnection,
                                        Q_ARG(QModelIndex, parent), Q_ARG(int, first),
                                        Q_ARG(int, last)))
        initializeSections();
}

} // namespace toolkit
