#include "main/totals_model.h"

#include "toolkit/text_search.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {

const QLocale& korean() {
    static const QLocale l(QLocale::Korean, QLocale::SouthKorea);
    return l;
}

QCollator koreanCollator() {
    QCollator c(korean());
    c.setNumericMode(true);
    return c;
}

// The place of each key in ascending order; equal keys share one.
std::vector<int> ranks(const std::vector<QCollatorSortKey>& keys) {
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int> rank(keys.size(), 0);
    for (size_t k = 1; k < order.size(); ++k)
        rank[order[k]] = rank[order[k - 1]] + (keys[order[k - 1]].compare(keys[order[k]]) != 0);
    return rank;
}

} // namespace

TotalsModel::TotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

int TotalsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_shown.size());
}

int TotalsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TotalsModel::numberText(qint64 value) {
    return korean().toString(value);
}

QString TotalsModel::sumText(qint64 sum, int unknown, int holdings) {
    if (unknown == 0)
        return numberText(sum);
    if (unknown == holdings)
        return QStringLiteral("?");
    return numberText(sum) + QStringLiteral(" +?");
}

QString TotalsModel::unknownTip(int unknown) {
    return QStringLiteral("수량을 모르는 보유 %1건은 합계에 들지 않았습니다.")
        .arg(numberText(unknown));
}

QVariant TotalsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const store::ItemTotal& t = totalAt(index.row());
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case Item:
            return t.item;
        case Sum:
            return sumText(t.sum, t.unknown, t.holdings);
        case Holders:
            return numberText(t.holders);
        case Holdings:
            return numberText(t.holdings);
        case Categories:
            return t.categories.join(QStringLiteral(", "));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (col == Sum || col == Holders || col == Holdings)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        if (col == Sum && t.unknown > 0)
            return unknownTip(t.unknown);
        if (col == Item || col == Categories)
            return data(index, Qt::DisplayRole);
        return {};
    default:
        return {};
    }
}

QVariant TotalsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    static const char* const kCaptions[] = {"아이템", "합계", "보유 캐릭", "보유 수", "분류"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kCaptions[section])
                                                 : QVariant();
}

void TotalsModel::setTotals(std::vector<store::ItemTotal> totals) {
    beginResetModel();
    m_totals = std::move(totals);
    const QCollator collator = koreanCollator();
    std::vector<QCollatorSortKey> nameKeys, categoryKeys;
    std::vector<int> categoryOf; // into categoryKeys
    m_searchKeys.clear();
    nameKeys.reserve(m_totals.size());
    categoryOf.reserve(m_totals.size());
    m_searchKeys.reserve(m_totals.size());
    // Most names share their categories: one key serves every row of the same ones.
    QHash<QString, int> categoryIndex;
    for (const store::ItemTotal& t : m_totals) {
        nameKeys.push_back(collator.sortKey(t.item));
        const QString categories = t.categories.join(QStringLiteral(", "));
        auto found = categoryIndex.constFind(categories);
        if (found == categoryIndex.constEnd()) {
            found = categoryIndex.insert(categories, int(categoryKeys.size()));
            categoryKeys.push_back(collator.sortKey(categories));
        }
        categoryOf.push_back(*found);
        m_searchKeys.push_back(toolkit::TextSearch::keyOf(t.item));
    }
    m_nameRank = ranks(nameKeys);
    const std::vector<int> categoryRank = ranks(categoryKeys);
    m_categoryRank.resize(categoryOf.size());
    for (size_t i = 0; i < categoryOf.size(); ++i)
        m_categoryRank[i] = categoryRank[size_t(categoryOf[i])];
    order();
    endResetModel();
}

void TotalsModel::setSearch(const QString& query) {
    if (query == m_query)
        return;
    beginResetModel();
    // A query that goes on from the last one finds only rows that one found.
    const QString was = toolkit::TextSearch::keyOf(m_query);
    const bool narrower = !was.isEmpty() && toolkit::TextSearch::keyOf(query).startsWith(was);
    m_query = query;
    filter(narrower);
    endResetModel();
}

void TotalsModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> was;
    for (const QModelIndex& i : before)
        was.push_back(m_shown[size_t(i.row())]);
    m_sortColumn = column;
    m_sortOrder = order;
    this->order();
    // Selections and the current row stay on their item.
    std::vector<int> rowOfTotal(m_totals.size(), -1);
    for (size_t r = 0; r < m_shown.size(); ++r)
        rowOfTotal[m_shown[r]] = int(r);
    QModelIndexList after;
    for (qsizetype k = 0; k < before.size(); ++k)
        after << index(rowOfTotal[was[size_t(k)]], before[k].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool TotalsModel::less(size_t a, size_t b) const {
    const store::ItemTotal &x = m_totals[a], &y = m_totals[b];
    int c = 0;
    switch (m_sortColumn) {
    case Sum:
        c = x.sum < y.sum ? -1 : x.sum > y.sum ? 1 : 0;
        break;
    case Holders:
        c = x.holders - y.holders;
        break;
    case Holdings:
        c = x.holdings - y.holdings;
        break;
    case Categories:
        c = m_categoryRank[a] - m_categoryRank[b];
        break;
    default:
        break;
    }
    if (m_sortOrder == Qt::DescendingOrder)
        c = -c;
    // Equal rows, and the name column itself, go by name.
    if (c == 0) {
        c = m_nameRank[a] - m_nameRank[b];
        if (m_sortColumn == Item && m_sortOrder == Qt::DescendingOrder)
            c = -c;
    }
    return c != 0 ? c < 0 : a < b;
}

void TotalsModel::order() {
    m_sorted.resize(m_totals.size());
    for (size_t i = 0; i < m_sorted.size(); ++i)
        m_sorted[i] = i;
    std::sort(m_sorted.begin(), m_sorted.end(), [this](size_t a, size_t b) { return less(a, b); });
    filter();
}

// A key typed only narrows: the rows keep the order they have.
void TotalsModel::filter(bool withinShown) {
    const toolkit::TextSearch search(m_query);
    if (search.isEmpty()) {
        m_shown = m_sorted;
        return;
    }
    std::vector<size_t> from = withinShown ? std::move(m_shown) : m_sorted;
    m_shown.clear();
    for (size_t i : from)
        if (search.matches(m_searchKeys[i]))
            m_shown.push_back(i);
}

int TotalsModel::rowOf(const QString& item) const {
    for (size_t r = 0; r < m_shown.size(); ++r)
        if (m_totals[m_shown[r]].item == item)
            return int(r);
    return -1;
}

qint64 TotalsModel::shownSum() const {
    qint64 s = 0;
    for (size_t i : m_shown)
        s += m_totals[i].sum;
    return s;
}

int TotalsModel::shownUnknown() const {
    int n = 0;
    for (size_t i : m_shown)
        n += m_totals[i].unknown;
    return n;
}
