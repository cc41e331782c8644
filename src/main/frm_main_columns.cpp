#include "main/frm_main.h"

#include "toolkit/grid.h"
#include "toolkit/window_geometry.h"

#include <QSettings>

// Quantity columns that never cut a number, item names cut in the middle, and column widths
// the user dragged, kept with the window's settings.

namespace {

QString key(const toolkit::Grid* g) {
    return QStringLiteral("FrmMain/%1/columns").arg(g->objectName());
}

} // namespace

void FrmMain::setUpColumns() {
    FGItem->setNumberColumn(2, 1);
    FGDisItem->setNumberColumn(2, 0);
    FGAllItem->setNumberColumn(1, 0);
    // Long item names differ mostly at their ends ("… 주문서 (상급)", "… 주문서 (하급)").
    FGItem->setTextElideMode(Qt::ElideMiddle);
    FGDisItem->setTextElideMode(Qt::ElideMiddle);
    for (toolkit::Grid* g : {FGItem, FGCName, FGDisItem, FGAllItem}) {
        // Kept with the windows' places, in the program's own settings.
        QSettings* settings = toolkit::WindowGeometry::settings();
        std::vector<int> widths;
        if (settings)
            for (const QVariant& v : settings->value(key(g)).toList())
                widths.push_back(v.toInt());
        g->setUserWidths(widths);
        if (m_columnsConnected)
            continue;
        connect(g, &toolkit::Grid::columnsResized, this, [g] {
            QVariantList widths;
            for (int w : g->userWidths())
                widths << w;
            if (QSettings* settings = toolkit::WindowGeometry::settings())
                settings->setValue(key(g), widths);
        });
    }
    m_columnsConnected = true;
}
