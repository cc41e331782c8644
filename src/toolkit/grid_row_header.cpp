#include "toolkit/grid_row_header.h"

#include <QMetaObject>

namespace toolkit {

namespace {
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
    if (model == this->model() && disconnect(model, SIGNAL(rowsRemoved(QModelIndex, int, int)),
                                             this, SLOT(_q_sectionsRemoved(QModelIndex, int, int))))
        connect(model, &QAbstractItemModel::rowsRemoved, this, &GridRowHeader::rowsRemoved);
}

void GridRowHeader::rowsRemoved(const QModelIndex& parent, int first, int last) {
    const int rows = model() ? model()->rowCount(parent) : 0;
    const bool uniform = !parent.isValid() && first >= 0 && last >= first && rows > 0 &&
                         count() == rows + (last - first + 1) && hiddenSectionCount() == 0 &&
                         !sectionsMoved() && length() == count() * defaultSectionSize();
    if (uniform)
        initializeSections(0, rows - 1);
    else if (!QMetaObject::invokeMethod(this, kQtRemoved, Qt::DirectConnection,
                                        Q_ARG(QModelIndex, parent), Q_ARG(int, first),
                                        Q_ARG(int, last)))
        initializeSections();
}

} // namespace toolkit
