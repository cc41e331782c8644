/*
 * Scales a hand-made layout by a percentage, working each time from the sizes, geometry and fonts
 * recorded at construction, so rounding does not build up over repeated zooms. setPercent() clamps
 * the value and apply() carries it to the area, then to the placed widgets.
 */
#include "toolkit/layout_zoom.h"

#include "toolkit/grid.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace toolkit {

namespace {

// Rounds halves away from zero, in 64 bits so the product cannot overflow: 25 at 110 % is 27.5 and
// gives 28, and -25 gives -28.
int scaledLength(int length, int percent) {
    const qint64 v = qint64(length) * percent;
    return int(v >= 0 ? (v + 50) / 100 : -((-v + 50) / 100));
}

QFont scaledFont(QFont font, int percent) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * percent / 100.0);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, scaledLength(font.pixelSize(), percent)));
    return font;
}

} // namespace

LayoutZoom::LayoutZoom(QWidget* area, const QList<QWidget*>& placed)
    : m_area(area), m_areaSize(area->size()) {
    for (QWidget* w : placed)
        m_placed.push_back({w, w->geometry(), w->testAttribute(Qt::WA_SetFont), w->font()});
}

void LayoutZoom::setPercent(int percent) {
    percent = std::clamp(percent, kMinPercent, kMaxPercent);
    if (percent == m_percent)
        return;
    m_percent = percent;
    apply();
}

int LayoutZoom::stepIn(int percent) {
    return std::min(kMaxPercent, (percent / kStepPercent + 1) * kStepPercent);
}

int LayoutZoom::stepOut(int percent) {
    // Rounds up to a step before going one down, so 80 gives 70 and not 80 again.
    return std::max(kMinPercent, ((percent + kStepPercent - 1) / kStepPercent - 1) * kStepPercent);
}

QSize LayoutZoom::areaSize(int percent) const {
    return scaled(QRect(QPoint(), m_areaSize), percent).size();
}

int LayoutZoom::fitPercent(const QSize& room, const QSize& chrome) const {
    // Tries each percent downwards, so the first that fits is the largest. An area of 400 by 300
    // with chrome 0 by 40 in a room of 600 by 400 gives 120.
    for (int p = kMaxPercent; p > kMinPercent; --p) {
        const QSize need = areaSize(p) + chrome;
        if (need.width() <= room.width() && need.height() <= room.height())
            return p;
    }
    return kMinPercent;
}

QRect LayoutZoom::scaled(const QRect& r, int percent) {
    const int left = scaledLength(r.x(), percent);
    const int top = scaledLength(r.y(), percent);
    // At 110 %, a widget from 5 to 10 becomes 6 to 11, and its neighbour starts at 11; scaling the
    // width 5 alone would give 6 and overlap it.
    return QRect(left, top, scaledLength(r.x() + r.width(), percent) - left,
                 scaledLength(r.y() + r.height(), percent) - top);
}

void LayoutZoom::apply() {
    if (!m_area)
        return;
    const bool asMade = m_percent == 100;
    // The area's own font is the one its controls inherit; as made it sets none.
    if (asMade) {
        m_area->setFont(QFont());
    } else {
        const QWidget* parent = m_area->parentWidget();
        // Scales the parent's font, not the area's own, which may already be scaled.
        m_area->setFont(scaledFont(parent ? parent->font() : QApplication::font(), m_percent));
    }
    m_area->setFixedSize(areaSize(m_percent));
    for (const Placed& p : m_placed) {
        // The pointer turns null when its widget is destroyed.
        if (!p.widget)
            continue;
        if (p.ownFont)
            p.widget->setFont(asMade ? p.font : scaledFont(p.font, m_percent));
        p.widget->setGeometry(scaled(p.geometry, m_percent));
        if (auto* grid = qobject_cast<Grid*>(p.widget.data()))
            grid->setZoom(m_percent / 100.0);
    }
}

} // namespace toolkit
