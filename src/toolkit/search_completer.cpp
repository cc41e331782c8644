#include "toolkit/search_completer.h"

#include "toolkit/text_search.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

namespace toolkit {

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
    m_texts.reserve(n);
    m_keys.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        m_texts << m_combo->itemText(i);
        m_keys.push_back(TextSearch::keyOf(m_texts.constLast()));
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
    std::vector<int> rows; // in list order, for the next key
    QStringList placed[TextSearch::kPlaces];
    m_offers.clear();
    if (!typed.isEmpty()) {
        const TextSearch search(typed);
        const auto consider = [&](int i) {
            const TextSearch::Place place = search.placeIn(m_keys[size_t(i)]);
            if (place != TextSearch::Place::Nowhere) {
                rows.push_back(i);
                placed[int(place)] << m_texts.at(i);
            }
        };
        if (within) {
            for (int i : m_found)
                consider(i);
        } else {
            for (int i = 0, n = int(m_keys.size()); i < n; ++i)
                consider(i);
        }
        for (const QStringList& offers : placed)
            m_offers << offers;
    }
    m_found = std::move(rows);
    m_foundBy = key;
    m_offerModel->setStringList(m_offers);
    if (m_offers.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->complete();
    // Nothing is taken until the user moves to an offer: Enter alone runs nothing.
    m_completer->popup()->setCurrentIndex(QModelIndex());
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
