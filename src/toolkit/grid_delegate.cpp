/*
 * Draws grid cells either through the style or from text layouts kept between repaints, whichever
 * the cell allows. paint() fills in the option and offers the cell to drawKept(), which refuses
 * unusual cells and asks sameAsStyle() whether both ways gave equal pixels; on refusal
 * drawByStyle() draws it. The kept way goes through drawLaidOut() and laidOut(), which fills the
 * layout map on demand. The map, its font and the list of trial results are mutable members,
 * because painting is const.
 */
#include "toolkit/grid_delegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>

namespace toolkit {

namespace {
// Several screens of cells, so that scrolling back finds them still laid out, at about half a
// kilobyte each.
constexpr size_t kMaxKept = 1024;

QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

// One line of text as the style lays it out: no wrapping, the cell's alignment and direction.
std::unique_ptr<QTextLayout> layOut(const QString& text, const QStyleOptionViewItem& option,
                                    int width) {
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(option.direction);
    // Turns leading and trailing alignment into plain left or right for the cell's direction.
    textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
    auto layout = std::make_unique<QTextLayout>(text, option.font);
    // Without it each draw shapes the text again.
    layout->setCacheEnabled(true);
    layout->setTextOption(textOption);
    layout->beginLayout();
    qreal height = 0;
    // Lines are stacked by adding their heights. With manual wrapping a new line starts only at a
    // separator in the text, so a cell that drawKept() accepts gets one line.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    return layout;
}

// An ellipsis alone tells nothing: where not one character fits before it, the text is drawn
// whole and clipped at the cell's edge.
bool onlyEllipsis(const QString& elided) {
    return elided.isEmpty() || elided == QStringView(u"\u2026");
}
} // namespace

// Covers the same six fields that Key's equality compares. The font is in neither, which is why
// laidOut() empties the map when the font changes.
size_t GridDelegate::KeyHash::operator()(const Key& k) const noexcept {
    return qHashMulti(0, k.text, k.width, k.height, k.alignment, k.elide, k.direction);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!drawKept(painter, opt))
        drawByStyle(painter, opt);
}

// Lets the style draw the whole cell, and steps in only where eliding would leave nothing but the
// ellipsis. It is also the reference against which sameAsStyle() compares drawLaidOut(), so the
// two must treat narrow cells alike.
void GridDelegate::drawByStyle(QPainter* painter, const QStyleOptionViewItem& option) {
    QStyle* style = styleOf(option);
    if (option.textElideMode == Qt::ElideNone || option.text.isEmpty() ||
        (option.features & QStyleOptionViewItem::WrapText)) {
        style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
        return;
    }
    // The text loses this margin on both sides: with a focus margin of 2 it is 3, and a text
    // rectangle 20 wide leaves 14.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const int width =
        style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget).width() -
        2 * margin;
    const QFontMetrics metrics(option.font);
    // The advance is checked first, so the text is elided only when it is too wide.
    if (metrics.horizontalAdvance(option.text) <= width ||
        !onlyEllipsis(metrics.elidedText(option.text, option.textElideMode, width))) {
        style->drawControl(QStyle::CE_ItemViewItem, &option, painter, option.widget);
        return;
    }
    // Only the copy has eliding switched off; the caller's option keeps its mode.
    QStyleOptionViewItem clipped = option;
    clipped.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &clipped, painter, option.widget);
}

// Returns false before anything is drawn on the painter, so paint() can still hand the cell to the
// style. The trial comes last in the condition because it may have to draw; the cheaper checks
// spare it.
bool GridDelegate::drawKept(QPainter* painter, const QStyleOptionViewItem& option) const {
    // One line of plain text, in the states the trial drew; U+009C parts the variants of a
    // text, which the style's cutting treats apart.
    constexpr auto kOther = QStyleOptionViewItem::HasDecoration |
                            QStyleOptionViewItem::HasCheckIndicator |
                            QStyleOptionViewItem::WrapText;
    constexpr auto kStates =
        QStyle::State_HasFocus | QStyle::State_Editing | QStyle::State_MouseOver;
    if ((option.features & kOther) || (option.state & kStates) || !option.showDecorationSelected ||
        option.text.contains(QChar::LineSeparator) || option.text.contains(QChar(0x9c)) ||
        !sameAsStyle(option))
        return false;
    drawLaidOut(painter, option);
    return true;
}

// Draws in two layers: the style paints the cell with its text removed, then the kept layout goes
// on top.
void GridDelegate::drawLaidOut(QPainter* painter, const QStyleOptionViewItem& option) const {
    QStyle* style = styleOf(option);
    // Background, selection and all but the text as the style draws them.
    QStyleOptionViewItem bare = option;
    bare.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &bare, painter, option.widget);
    if (option.text.isEmpty())
        return;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    const QRect space = style->subElementRect(QStyle::SE_ItemViewItemText, &bare, option.widget)
                            .adjusted(margin, 0, -margin, 0);
    const Laid& laid = laidOut(option, space);
    // Picks the palette group from the state: disabled wins over inactive, and normal is left for
    // an enabled cell in an active window.
    QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    // A text kept whole can be wider than its space, so the clip is what ends it at the cell's
    // edge.
    painter->setClipRect(option.rect);
    painter->setPen(option.palette.color(
        group, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    laid.layout->draw(painter, space.topLeft() + laid.offset);
    painter->restore();
}

// Finds or makes the layout for a text in a given space. The reference stays good until the map is
// next cleared, since adding entries to an unordered_map does not move the others; use it at once,
// as drawLaidOut() does.
const GridDelegate::Laid& GridDelegate::laidOut(const QStyleOptionViewItem& option,
                                                const QRect& space) const {
    if (option.font != m_font) {
        m_layouts.clear();
        m_font = option.font;
    }
    Key key{option.text,
            space.width(),
            space.height(),
            int(option.displayAlignment),
            int(option.textElideMode),
            int(option.direction)};
    if (auto found = m_layouts.find(key); found != m_layouts.end())
        return found->second;
    // A full map is emptied whole, and the cells still in view are laid out again as they are
    // painted.
    if (m_layouts.size() >= kMaxKept)
        m_layouts.clear();
    std::unique_ptr<QTextLayout> whole = layOut(option.text, option, space.width());
    // Placed by the height of its lines; cut with an ellipsis when it is wider than the space.
    const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, option.displayAlignment,
                                             whole->boundingRect().size().toSize(), space);
    const bool cut = whole->lineCount() > 0 && whole->lineAt(0).naturalTextWidth() > space.width();
    const QString elided =
        cut ? QFontMetrics(option.font).elidedText(option.text, option.textElideMode, space.width())
            : QString();
    Laid laid;
    // Only the vertical offset is needed, as the layout aligns its lines across the width itself.
    // A text 14 high, centred in a space 20 high, gets an offset of 3. It is taken from the whole
    // layout, before that may be moved away below.
    laid.offset = QPointF(0, placed.top() - space.top());
    laid.layout =
        cut && !onlyEllipsis(elided) ? layOut(elided, option, space.width()) : std::move(whole);
    return m_layouts.emplace(std::move(key), std::move(laid)).first->second;
}

// Decides by experiment and remembers the answer for each mix of style, font, palette, height,
// state and elide mode, so the drawing is done once for each. Selection is left out of the mix
// because the trial covers it both ways.
bool GridDelegate::sameAsStyle(const QStyleOptionViewItem& option) const {
    const QStyle* style = styleOf(option);
    const int state = int(option.state & (QStyle::State_Active | QStyle::State_Enabled));
    const qint64 palette = option.palette.cacheKey();
    // An empty cell gives no pixels to compare, so it is refused without recording a result.
    if (option.rect.isEmpty())
        return false;
    for (const Trial& t : m_trials)
        if (t.style == style && t.font == option.font && t.palette == palette &&
            t.height == option.rect.height() && t.state == state &&
            t.elide == int(option.textElideMode))
            return t.same;
    // A few cells drawn both ways, selected and not, short, cut, and a number on the right.
    const QString texts[] = {QStringLiteral("가나다 Abc 물약"),
                             QStringLiteral("아주 긴 이름을 가진 전설의 붉은 물약 상자 세트 "
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789"),
                             QStringLiteral("1,234,567")};
    const Qt::Alignment alignments[] = {option.displayAlignment, Qt::AlignRight | Qt::AlignVCenter};
    QStyleOptionViewItem trial = option;
    trial.rect = QRect(QPoint(0, 0), option.rect.size());
    const QColor base = option.palette.color(QPalette::Base);
    // Both ways start from an image of the same size and fill, so any difference comes from the
    // drawing.
    const auto drawn = [&](bool kept) {
        QImage image(trial.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(base);
        QPainter p(&image);
        if (kept)
            drawLaidOut(&p, trial);
        else
            drawByStyle(&p, trial);
        return image;
    };
    bool same = true;
    for (const QString& text : texts)
        for (Qt::Alignment alignment : alignments)
            for (bool selected : {false, true}) {
                // Up to twelve pairs are compared: three texts, two alignments, selected or not.
                // The break leaves only the innermost loop, but the outer ones then reach it again
                // at once, so nothing more is drawn after a mismatch.
                if (!same)
                    break;
                trial.text = text;
                trial.displayAlignment = alignment;
                trial.state.setFlag(QStyle::State_Selected, selected);
                same = drawn(true) == drawn(false);
            }
    m_trials.push_back({style, option.font, palette, option.rect.height(), state,
                        int(option.textElideMode), same});
    m_layouts.clear(); // the trial's texts are no cells'
    return same;
}

} // namespace toolkit
