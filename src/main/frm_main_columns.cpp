#include "main/frm_main.h"

#include "toolkit/grid.h"

#include <QSettings>

// Quantity columns that never cut a number, and column widths the user dragged, kept with the
// window's settings.

namespace {

QString key(const toolkit::Grid* g) {
    return QStringLiteral("FrmMain/%1/columns").arg(g->objectName());
}

} // namespace

void FrmMain::setUpColumns() {
    FGItem->setNumberColumn(2, 1);
    FGDisItem->setNumberColumn(2, 0);
    FGAllItem->setNumberColumn(1, 0);
    for (toolkit::Grid* g : {FGItem, FGCName, FGDisItem, FGAllItem}) {
        std::vector<int> widths;
        for (const QVariant& v : QSettings().value(key(g)).toList())
            widths.push_back(v.toInt());
        g->setUserWidths(widths);
        if (m_columnsConnected)
            continue;
        connect(g, &toolkit::Grid::columnsResized, this, [g] {
            QVariantList widths;
            for (int w : g->userWidths())
                widths << w;
            QSettings().setValue(key(g), widths);
        });
    }
    m_columnsConnected = true;
}
