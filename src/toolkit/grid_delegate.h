#pragma once

#include <QFont>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <vector>

namespace toolkit {

// Draws a grid's cells as QStyledItemDelegate does, but keeps each text laid out (shaped, and
// cut with an ellipsis where it does not fit) by its text and space: a repaint of cells that
// did not change shapes nothing again. A cell too narrow for even one character before the
// ellipsis shows its text clipped at its edge instead. Styles draw item text their own way, so the
// kept layouts are used only where a trial drawing gave the very pixels the style gives.
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Texts kept laid out; none where every cell is drawn by the style.
    int keptTexts() const { return int(m_layouts.size()); }

private:
    struct Key {
        QString text;
        int width, height, alignment, elide, direction;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept;
    };
    struct Laid {
        std::unique_ptr<QTextLayout> layout;
        QPointF offset; // where it is drawn, from the text space's top left
    };
    struct Trial {
        const QStyle* style;
        QFont font;
        qint64 palette;
        int height;
        int state;
        int elide;
        bool same;
    };

    // The cell as the style draws it: background, selection and focus, and its text.
    static void drawByStyle(QPainter* painter, const QStyleOptionViewItem& option);
    // The cell with its text from the kept layouts; false when the cell is not one to draw so.
    bool drawKept(QPainter* painter, const QStyleOptionViewItem& option) const;
    void drawLaidOut(QPainter* painter, const QStyleOptionViewItem& option) const;
    bool sameAsStyle(const QStyleOptionViewItem& option) const;
    const Laid& laidOut(const QStyleOptionViewItem& option, const QRect& space) const;

    mutable std::unordered_map<Key, Laid, KeyHash> m_layouts;
    mutable QFont m_font;
    mutable std::vector<Trial> m_trials;
};

} // namespace toolkit
