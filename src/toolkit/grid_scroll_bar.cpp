#include "toolkit/grid_scroll_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

namespace toolkit {

GridScrollBar::GridScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

bool GridScrollBar::Look::operator==(const Look& o) const {
    return rect == o.rect && std::equal(std::begin(parts), std::end(parts), std::begin(o.parts)) &&
           state == o.state && active == o.active && atMinimum == o.atMinimum &&
           atMaximum == o.atMaximum && direction == o.direction && palette == o.palette &&
           ratio == o.ratio;
}

GridScrollBar::Look GridScrollBar::look() const {
    QStyleOptionSlider o;
    initStyleOption(&o);
    Look l;
    l.rect = o.rect;
    const QStyle::SubControl parts[] = {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine,
                                        QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage,
                                        QStyle::SC_ScrollBarFirst,   QStyle::SC_ScrollBarLast,
                                        QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove};
    for (int i = 0; i < 8; ++i)
        l.parts[i] = style()->subControlRect(QStyle::CC_ScrollBar, &o, parts[i], this);
    l.state = int(o.state);
    l.active = int(o.activeSubControls);
    l.atMinimum = o.sliderValue == o.minimum;
    l.atMaximum = o.sliderValue == o.maximum;
    l.direction = o.direction;
    l.palette = o.palette.cacheKey();
    l.ratio = devicePixelRatio();
    return l;
}

void GridScrollBar::paintEvent(QPaintEvent* event) {
    const bool keep = std::exchange(m_keepOnce, false);
    // Under the mouse or dragged the bar shows what only the scroll bar itself knows.
    if (underMouse() || isSliderDown()) {
        m_drawn.reset();
        ++m_drawings;
        QScrollBar::paintEvent(event);
        return;
    }
    const Look now = look();
    if (!keep || !m_drawn || !(*m_drawn == now)) {
        // As QScrollBar paints itself, over the background it fills.
        const qreal ratio = devicePixelRatio();
        QPixmap pixels(size() * ratio);
        pixels.setDevicePixelRatio(ratio);
        QPainter p(&pixels);
        p.fillRect(rect(), palette().brush(backgroundRole()));
        QStyleOptionSlider o;
        initStyleOption(&o);
        o.subControls = QStyle::SC_All;
        o.activeSubControls = QStyle::SC_None;
        style()->drawComplexControl(QStyle::CC_ScrollBar, &o, &p, this);
        p.end();
        m_pixels = pixels;
        m_drawn = now;
        ++m_drawings;
    }
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawPixmap(r, m_pixels,
                     QRectF(QPointF(r.topLeft()) * m_pixels.devicePixelRatio(),
                            QSizeF(r.size()) * m_pixels.devicePixelRatio()));
}

} // namespace toolkit
