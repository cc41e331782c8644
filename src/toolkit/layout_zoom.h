#pragma once

#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace toolkit {

// One factor, in percent, for an area laid out by hand: the area's fixed size, the geometry of
// each widget placed in it, their fonts and the grids' rows and columns, scaled from the
// layout as it was made. At 100 % every one is as made.
class LayoutZoom {
public:
    static constexpr int kMinPercent = 50;
    static constexpr int kMaxPercent = 200;
    static constexpr int kStepPercent = 10;

    // Takes what `area` and `placed` are now as 100 %.
    LayoutZoom(QWidget* area, const QList<QWidget*>& placed);

    int percent() const { return m_percent; }
    // Clamped to the bounds.
    void setPercent(int percent);

    // The next step in or out, on the steps' grid: 73 goes to 80 or 70.
    static int stepIn(int percent);
    static int stepOut(int percent);

    // The area's size at a percent.
    QSize areaSize(int percent) const;
    // The largest percent within the bounds at which the area, with `chrome` around it, fits
    // in `room`; the smallest when even that does not.
    int fitPercent(const QSize& room, const QSize& chrome) const;

    // Its edges scaled, so that widgets that meet at 100 % still meet.
    static QRect scaled(const QRect& rect, int percent);

private:
    struct Placed {
        QPointer<QWidget> widget;
        QRect geometry;
        bool ownFont = false;
        QFont font;
    };
    void apply();

    QPointer<QWidget> m_area;
    QSize m_areaSize;
    std::vector<Placed> m_placed;
    int m_percent = 100;
};

} // namespace toolkit
