#include "toolkit/grid_scroll_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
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

namespace {
// Qt's raster engine hands a fill of 96 pixel rows or more to its thread pool in pieces and
// waits for them, which on a busy machine is slower than one thread's fill. Drawn in bands of
// fewer rows, each on its own pixmap (a style may set a clip of its own), every fill is done at
// once. Only Fusion is known to draw a bar in bands pixel for pixel as in one piece: the Windows
// style lays its patterns from the top of each band.
constexpr int kBandRows = 88;
constexpr size_t kKeptLooks = 4;

bool drawsInBands(const QStyle* style) {
    return style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

// The band's height in the widget's pixels: the most whose rows at `ratio` are whole.
int bandHeight(qreal ratio) {
    for (int h = int(kBandRows / ratio); h > 0; --h)
        if (const qreal rows = h * ratio; std::abs(rows - std::round(rows)) < 1e-9)
            return h;
    return 0;
}
} // namespace

QPixmap GridScrollBar::drawn() const {
    // As QScrollBar paints itself, over the background it fills.
    QStyleOptionSlider o;
    initStyleOption(&o);
    o.subControls = QStyle::SC_All;
    o.activeSubControls = QStyle::SC_None;
    const qreal ratio = devicePixelRatio();
    const auto draw = [&](QPixmap& on, int top) {
        QPainter p(&on);
        p.translate(0, -top);
        p.fillRect(rect(), palette().brush(backgroundRole()));
        style()->drawComplexControl(QStyle::CC_ScrollBar, &o, &p, this);
    };
    QPixmap pixels(size() * ratio);
    pixels.setDevicePixelRatio(ratio);
    const int band = drawsInBands(style()) ? bandHeight(ratio) : 0;
    if (band == 0 || height() <= band) {
        draw(pixels, 0);
        return pixels;
    }
    QPainter whole(&pixels);
    for (int top = 0; top < height(); top += band) {
        QPixmap part(QSize(width(), std::min(band, height() - top)) * ratio);
        part.setDevicePixelRatio(ratio);
        draw(part, top);
        whole.drawPixmap(0, top, part);
    }
    return pixels;
}

void GridScrollBar::paintEvent(QPaintEvent* event) {
    const bool keep = std::exchange(m_keepOnce, false);
    // Under the mouse or dragged the bar shows what only the scroll bar itself knows.
    if (underMouse() || isSliderDown()) {
        m_kept.clear();
        ++m_drawings;
        QScrollBar::paintEvent(event);
        return;
    }
    const Look now = look();
    auto shown =
        std::find_if(m_kept.begin(), m_kept.end(), [&](const Drawing& d) { return d.look == now; });
    if (!keep || shown == m_kept.end()) {
        // Drawn for any other cause, the bar may be in a frame of the style's animation: what
        // was kept for other looks may not be what the style draws now.
        if (!keep)
            m_kept.clear();
        else if (m_kept.size() >= kKeptLooks)
            m_kept.erase(std::min_element(
                m_kept.begin(), m_kept.end(),
                [](const Drawing& a, const Drawing& b) { return a.used < b.used; }));
        m_kept.push_back({now, drawn(), 0});
        shown = m_kept.end() - 1;
        ++m_drawings;
    }
    shown->used = ++m_clock;
    const QPixmap& pixels = shown->pixels;
    QPainter p(this);
    for (const QRect& r : event->region())
        p.drawPixmap(r, pixels,
                     QRectF(QPointF(r.topLeft()) * pixels.devicePixelRatio(),
                            QSizeF(r.size()) * pixels.devicePixelRatio()));
}

} // namespace toolkit
