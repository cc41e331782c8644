#include "toolkit/search_completer.h"

#include "toolkit/text_search.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QItemDelegate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStringListModel>
#include <QToolTip>

#include <algorithm>

namespace toolkit {

namespace {
// Draws an offer as the completer's own delegate does, but within the list's width: an offer
// wider than the screen is cut, in the list's elide mode, rather than run out of sight.
class OfferDelegate : public QItemDelegate {
public:
    explicit OfferDelegate(QAbstractItemView* view) : QItemDelegate(view), m_view(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shown = option;
        shown.showDecorationSelected = true;
        if (m_view->currentIndex() == index)
            shown.state |= QStyle::State_HasFocus;
        shown.rect &= m_view->viewport()->rect();
        QItemDelegate::paint(painter, shown, index);
    }

private:
    QAbstractItemView* m_view;
};
} // namespace

SearchCompleter::SearchCompleter(QComboBox* combo)
    : QObject(combo), m_combo(combo), m_completer(new QCompleter(this)),
      m_offerModel(new QStringListModel(this)) {
    // Not the line edit's own completer: that one would take the text on its own terms and
    // complete inline. This one only shows what was found.
    m_completer->setModel(m_offerModel);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(combo->lineEdit());
    m_completer->setMaxVisibleItems(combo->maxVisibleItems());
    // Thousands of offers are laid out by the first one's height, not each measured.
    if (auto* list = qobject_cast<QListView*>(m_completer->popup()))
        list->setUniformItemSizes(true);
    // Filtered before the completer's own filter, so that Enter never reaches the line edit
    // (where the combo box would take it as a pick of its own).
    m_completer->popup()->installEventFilter(this);
    // The ends of long names tell them apart ("… 마법서 (상급)", "… 마법서 (하급)").
    m_completer->popup()->setTextElideMode(Qt::ElideMiddle);
    m_completer->popup()->setItemDelegate(new OfferDelegate(m_completer->popup()));
    m_completer->popup()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_completer->popup()->viewport()->installEventFilter(this);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
            &SearchCompleter::take);
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, &SearchCompleter::offer);
    connect(combo->model(), &QAbstractItemModel::modelReset, this, [this] { m_keysStale = true; });
    connect(combo->model(), &QAbstractItemModel::dataChanged, this, [this] { m_keysStale = true; });
    connect(combo->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { m_keysStale = true; });
    connect(combo->model(), &QAbstractItemModel::rowsRemoved, this, [this] { m_keysStale = true; });
}

void SearchCompleter::rekey() {
    const int n = m_combo->count();
    m_texts.clear();
    m_keys.clear();
    m_lengths.clear();
    m_widths.clear();
    m_texts.reserve(n);
    m_keys.reserve(size_t(n));
    m_lengths.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        m_texts << m_combo->itemText(i);
        m_keys.push_back(TextSearch::keyOf(m_texts.constLast()));
        int length = 0;
        for (QChar c : m_texts.constLast())
            length += c.unicode() >= 0x1100 ? 2 : 1;
        m_lengths.push_back(length);
    }
    m_keysStale = false;
    m_foundBy.clear();
}

void SearchCompleter::offer(const QString& typed) {
    if (m_keysStale)
        rekey();
    // Typed on from the last text, it finds only entries that one found.
    const QString key = TextSearch::keyOf(typed);
    const bool within = !m_foundBy.isEmpty() && key.startsWith(m_foundBy);
    std::vector<int> rows;                        // in list order, for the next key
    std::vector<int> placed[TextSearch::kPlaces]; // rows, by place
    m_offers.clear();
    if (!typed.isEmpty()) {
        const TextSearch search(typed);
        const auto consider = [&](int i) {
            const TextSearch::Place place = search.placeIn(m_keys[size_t(i)]);
            if (place != TextSearch::Place::Nowhere) {
                rows.push_back(i);
                placed[int(place)].push_back(i);
            }
        };
        if (within) {
            for (int i : m_found)
                consider(i);
        } else {
            for (int i = 0, n = int(m_keys.size()); i < n; ++i)
                consider(i);
        }
    }
    std::vector<int> offerRows;
    for (const std::vector<int>& r : placed)
        offerRows.insert(offerRows.end(), r.begin(), r.end());
    for (int i : offerRows)
        m_offers << m_texts.at(i);
    m_found = std::move(rows);
    m_foundBy = key;
    m_offerModel->setStringList(m_offers);
    if (m_offers.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete(popupRect(offerRows));
    // Nothing is taken until the user moves to an offer: Enter alone runs nothing.
    m_completer->popup()->setCurrentIndex(QModelIndex());
}

QRect SearchCompleter::popupRect(const std::vector<int>& offerRows) const {
    // Measured: the few offers longest by their characters, of which one is the widest but
    // for the odd name of narrow letters.
    constexpr size_t kMeasured = 16;
    std::vector<std::pair<int, int>> longest; // length, offer
    longest.reserve(offerRows.size());
    for (size_t k = 0; k < offerRows.size(); ++k)
        longest.emplace_back(m_lengths[size_t(offerRows[k])], int(k));
    if (longest.size() > kMeasured) {
        std::nth_element(longest.begin(), longest.begin() + (kMeasured - 1), longest.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        longest.resize(kMeasured);
    }
    QAbstractItemView* popup = m_completer->popup();
    // Kept by entry: the next key measures again only offers it had not.
    if (m_widths.size() != size_t(m_texts.size()) || m_widthsFont != popup->font()) {
        m_widths.assign(size_t(m_texts.size()), -1);
        m_widthsFont = popup->font();
    }
    int widest = 0;
    for (const auto& [length, offer] : longest) {
        int& w = m_widths[size_t(offerRows[size_t(offer)])];
        if (w < 0)
            w = popup->sizeHintForIndex(popup->model()->index(offer, 0)).width();
        widest = std::max(widest, w);
    }
    int width = widest + 2 * popup->frameWidth();
    if (int(offerRows.size()) > m_completer->maxVisibleItems())
        width += popup->verticalScrollBar()->sizeHint().width();
    QWidget* box = m_completer->widget();
    width = std::max(width, box->width());
    if (const QScreen* screen = box->screen())
        width = std::min(width, screen->availableGeometry().width());
    // Just under the box, where the completer puts it by itself.
    return QRect(0, 0, width, box->height() - 1);
}

void SearchCompleter::take(const QString& entry) {
    m_completer->popup()->hide();
    const int index = m_combo->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    {
        const QSignalBlocker block(m_combo);
        if (index >= 0)
            m_combo->setCurrentIndex(index);
        m_combo->setEditText(entry);
    }
    emit picked(entry);
}

bool SearchCompleter::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* popup = m_completer->popup();
    if (watched == popup->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex i = popup->indexAt(help->pos());
        const QRect r = popup->visualRect(i) & popup->viewport()->rect();
        if (i.isValid() && popup->sizeHintForIndex(i).width() > r.width())
            QToolTip::showText(help->globalPos(), i.data().toString(), popup->viewport(), r);
        else
            QToolTip::hideText();
        return true;
    }
    if (watched == m_completer->popup() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex current = m_completer->popup()->currentIndex();
            m_completer->popup()->hide();
            if (current.isValid())
                take(current.data().toString());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace toolkit
