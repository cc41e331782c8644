#pragma once

#include <QPixmap>
#include <QScrollBar>

#include <vector>

namespace toolkit {

// A grid's scroll bar that can show again the pixels the style last drew: the scroll area
// repaints its bars on every layout of the grid, and a row more or less in a listing of
// thousands does not move a pixel of them.
class GridScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit GridScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
    // The next paint shows the pixels drawn for the same look, if it was one of the last few
    // drawn. Once only: a style that animates the bar draws each of its frames.
    void keepPixelsOnce() { m_keepOnce = true; }
    // How many times the style drew the bar.
    int drawings() const { return m_drawings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the style draws the bar from.
    struct Look {
        QRect rect;
        QRect parts[8];
        int state = 0;
        int active = 0;
        bool atMinimum = false, atMaximum = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        qreal ratio = 1;
        bool operator==(const Look& o) const;
    };
    Look look() const;
    // The bar as the style draws it, over its background.
    QPixmap drawn() const;
    struct Drawing {
        Look look;
        QPixmap pixels;
        quint64 used = 0;
    };
    // The last few looks drawn: a row that comes and goes, undone or redone, or a pick of the
    // character shown before, shows a look again.
    std::vector<Drawing> m_kept;
    quint64 m_clock = 0;
    int m_drawings = 0;
    bool m_keepOnce = false;
};

} // namespace toolkit
