#include "main/totals_model.h"

#include "toolkit/text_search.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <thread>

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

// Hangul syllables and spaces only.
bool plainHangul(QStringView s) {
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u != u' ' && (u < 0xAC00 || u > 0xD7A3))
            return false;
    }
    return true;
}

// Names of syllables and spaces alone collate as their code units compare: each syllable
// weighs on its own, in the order of its code, and the space below every letter. A collation
// key costs a microsecond a name; a store's names are mostly such. The collator of the
// platform is asked once whether it orders them so.
bool plainHangulInCodeOrder(const QCollator& collator) {
    static const bool inOrder = [&] {
        // clang-format off
        static const char16_t* const kAscending[][2] = {
            {u"가", u"각"}, {u"각", u"갂"}, {u"갛", u"개"}, {u"깋", u"나"}, {u"가나", u"각"},
            {u"가 나", u"가나"}, {u"가", u"가 "}, {u"가", u"가가"}, {u" 가", u"가"},
            {u"가  나", u"가 나"}, {u"나다의 보물", u"나다의보물"}, {u"힝", u"힣"},
        };
        // clang-format on
        for (const auto& [a, b] : kAscending)
            if (collator.compare(QString::fromUtf16(a), QString::fromUtf16(b)) >= 0)
                return false;
        return true;
    }();
    return inOrder;
}

// The place of each name in Korean order; names that collate alike share one.
std::vector<int> nameRanks(const std::vector<store::ItemTotal>& totals, const QCollator& collator) {
    const size_t n = totals.size();
    const bool byCode = plainHangulInCodeOrder(collator);
    std::vector<size_t> plain, other;
    std::vector<int> keyOf(n, -1); // into keys, for the names that need one
    std::vector<QCollatorSortKey> keys;
    for (size_t i = 0; i < n; ++i) {
        if (byCode && plainHangul(totals[i].item)) {
            plain.push_back(i);
        } else {
            keyOf[i] = int(keys.size());
            keys.push_back(collator.sortKey(totals[i].item));
            other.push_back(i);
        }
    }
    const auto byCodeLess = [&](size_t a, size_t b) { return totals[a].item < totals[b].item; };
    if (!std::is_sorted(plain.begin(), plain.end(), byCodeLess))
        std::stable_sort(plain.begin(), plain.end(), byCodeLess);
    std::stable_sort(other.begin(), other.end(), [&](size_t a, size_t b) {
        return keys[size_t(keyOf[a])].compare(keys[size_t(keyOf[b])]) < 0;
    });
    const auto alike = [&](size_t a, size_t b) {
        if (totals[a].item == totals[b].item)
            return true;
        if (keyOf[a] < 0 && keyOf[b] < 0)
            return false; // distinct plain names never collate alike
        if (keyOf[a] >= 0 && keyOf[b] >= 0)
            return keys[size_t(keyOf[a])].compare(keys[size_t(keyOf[b])]) == 0;
        return collator.compare(totals[a].item, totals[b].item) == 0;
    };
    std::vector<int> rank(n, 0);
    size_t last = n; // the name placed before
    int place = 0;
    const auto put = [&](size_t i) {
        if (last != n && !alike(last, i))
            ++place;
        rank[i] = place;
        last = i;
    };
    // Each other name goes where the collator puts it among the plain ones.
    auto p = plain.begin();
    for (size_t o : other) {
        const auto at = std::lower_bound(p, plain.end(), o, [&](size_t a, size_t b) {
            return collator.compare(totals[a].item, totals[b].item) < 0;
        });
        for (; p != at; ++p)
            put(*p);
        put(o);
    }
    for (; p != plain.end(); ++p)
        put(*p);
    return rank;
}

// The rows by rank, ascending or not, and as stored among equal ranks; the ranks are dense.
std::vector<size_t> countingOrder(const std::vector<int>& rank, bool descending) {
    int places = 0;
    for (int r : rank)
        places = std::max(places, r + 1);
    std::vector<size_t> start(size_t(places) + 1, 0);
    const auto slot = [&](size_t i) { return size_t(descending ? places - 1 - rank[i] : rank[i]); };
    const size_t n = rank.size();
    for (size_t i = 0; i < n; ++i)
        ++start[slot(i) + 1];
    for (size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[start[slot(i)]++] = i;
    return order;
}

// Orders `rows` by their keys, keeping the order they have among equal keys: a byte at a time
// from the lowest, leaving out the bytes every key shares. At 50,000 rows a sort by comparisons
// took 6 ms, most of it waiting for the rows' memory.
void stableSortByKey(std::vector<size_t>& rows, const std::vector<quint64>& keys) {
    quint64 any = 0, all = ~quint64(0);
    for (quint64 k : keys)
        any |= k, all &= k;
    const quint64 differ = any ^ all;
    struct Keyed {
        quint64 key;
        size_t row;
    };
    std::vector<Keyed> from(rows.size()), to(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        from[i] = {keys[rows[i]], rows[i]};
    for (int shift = 0; shift < 64; shift += 8) {
        if (((differ >> shift) & 0xFF) == 0)
            continue;
        size_t start[257] = {};
        for (const Keyed& k : from)
            ++start[((k.key >> shift) & 0xFF) + 1];
        for (int b = 1; b < 257; ++b)
            start[b] += start[b - 1];
        for (const Keyed& k : from)
            to[start[(k.key >> shift) & 0xFF]++] = k;
        from.swap(to);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = from[i].row;
}

} // namespace

TotalsModel::TotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

bool TotalsModel::codeOrderIsKorean() {
    return plainHangulInCodeOrder(koreanCollator());
}

int TotalsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return m_complete ? int(m_all.names) : int(m_shown.size());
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
    // A row not read yet is drawn once it is.
    if (!index.isValid() || index.row() >= int(m_shown.size()))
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
    m_complete = {};
    take(std::move(totals));
    endResetModel();
}

void TotalsModel::setFirstRows(std::vector<store::ItemTotal> first, const store::GrandTotal& all,
                               Qt::SortOrder order, std::function<void()> complete) {
    beginResetModel();
    m_totals = std::move(first);
    m_sums.reset();
    m_nameRank.clear();
    m_categoryRank.clear();
    m_searchKeys.clear();
    m_byPlace.clear();
    m_categoryPlaces.clear();
    m_sorted.clear();
    m_shown.resize(m_totals.size());
    for (size_t i = 0; i < m_shown.size(); ++i)
        m_shown[i] = i;
    m_query.clear();
    m_sortColumn = Item;
    m_sortOrder = order;
    m_all = all;
    m_complete = std::move(complete);
    endResetModel();
}

void TotalsModel::fillIn(std::vector<store::ItemTotal> totals) {
    if (!m_complete || qint64(totals.size()) != m_all.names) {
        setTotals(std::move(totals));
        return;
    }
    m_complete = {};
    take(std::move(totals));
    if (!m_shown.empty())
        emit dataChanged(index(0, 0), index(int(m_shown.size()) - 1, ColumnCount - 1));
}

void TotalsModel::completeFirst() {
    // Called once: the reading it starts ends in fillIn.
    if (const std::function<void()> complete = m_complete)
        complete();
}

void TotalsModel::take(std::vector<store::ItemTotal> totals) {
    m_totals = std::move(totals);
    m_sums.reset();
    // The names' places take as long as the rest: for many names a thread of its own, with a
    // collator of its own, finds them meanwhile.
    const auto placeNames = [this] { m_nameRank = nameRanks(m_totals, koreanCollator()); };
    std::thread names;
    if (m_totals.size() >= 4096)
        names = std::thread(placeNames);
    const QCollator collator = koreanCollator();
    std::vector<QCollatorSortKey> categoryKeys;
    std::vector<int> categoryOf; // into categoryKeys
    m_searchKeys.clear();
    categoryOf.reserve(m_totals.size());
    m_searchKeys.reserve(m_totals.size());
    // Most names share their categories: one key serves every row of the same ones, found by
    // the text they share before it is hashed.
    QHash<QString, int> categoryIndex;
    QHash<const QChar*, int> sharedIndex;
    for (const store::ItemTotal& t : m_totals) {
        const bool one = t.categories.size() == 1;
        const auto shared =
            one ? sharedIndex.constFind(t.categories.front().constData()) : sharedIndex.constEnd();
        if (shared != sharedIndex.constEnd()) {
            categoryOf.push_back(*shared);
        } else {
            const QString categories = t.categories.join(QStringLiteral(", "));
            auto found = categoryIndex.constFind(categories);
            if (found == categoryIndex.constEnd()) {
                found = categoryIndex.insert(categories, int(categoryKeys.size()));
                categoryKeys.push_back(collator.sortKey(categories));
            }
            if (one)
                sharedIndex.insert(t.categories.front().constData(), *found);
            categoryOf.push_back(*found);
        }
        m_searchKeys.push_back(toolkit::TextSearch::keyOf(t.item));
    }
    if (names.joinable())
        names.join();
    else
        placeNames();
    const std::vector<int> categoryRank = ranks(categoryKeys);
    m_categoryRank.resize(categoryOf.size());
    for (size_t i = 0; i < categoryOf.size(); ++i)
        m_categoryRank[i] = categoryRank[size_t(categoryOf[i])];
    m_categoryPlaces.clear();
    for (auto it = categoryIndex.constBegin(); it != categoryIndex.constEnd(); ++it)
        m_categoryPlaces.emplace_back(it.key(), categoryRank[size_t(*it)]);
    m_byPlace.clear();
    order();
    filter();
}

namespace {

// The place among `places` (ascending, each with its rank) where `text` goes, and the rank it
// takes: that of one it collates alike with, or a new one, the ranks from there up moved by one.
template <class Places, class TextOf, class Shift>
int placeFor(const QString& text, Places& places, TextOf textOf, Shift shift, size_t* at,
             const QCollator& collator, const std::vector<int>& rankOf) {
    const auto pos =
        std::lower_bound(places.begin(), places.end(), text, [&](const auto& e, const QString& t) {
            return collator.compare(textOf(e), t) < 0;
        });
    *at = size_t(pos - places.begin());
    if (pos != places.end() && collator.compare(textOf(*pos), text) == 0)
        return rankOf[*at];
    int rank = 0;
    if (pos != places.end()) {
        rank = rankOf[*at];
        shift(rank);
    } else if (!places.empty()) {
        rank = rankOf[places.size() - 1] + 1;
    }
    return rank;
}

} // namespace

bool TotalsModel::updateTotals(const std::vector<store::ItemTotal>& changed) {
    completeFirst();
    if (m_complete)
        return false;
    m_sums.reset();
    const QCollator collator = koreanCollator();
    const toolkit::TextSearch search(m_query);
    if (m_byPlace.size() != m_totals.size()) {
        // The names in Korean order, kept from the first change on.
        m_byPlace.resize(m_totals.size());
        for (size_t i = 0; i < m_byPlace.size(); ++i)
            m_byPlace[i] = i;
        std::stable_sort(m_byPlace.begin(), m_byPlace.end(),
                         [&](size_t a, size_t b) { return m_nameRank[a] < m_nameRank[b]; });
    }
    const auto byName = [](const store::ItemTotal& t, const QString& item) {
        return t.item < item;
    };
    for (const store::ItemTotal& now : changed) {
        auto found = std::lower_bound(m_totals.begin(), m_totals.end(), now.item, byName);
        const bool had = found != m_totals.end() && found->item == now.item;
        // Two rows of one text (a name stored as bytes beside it) cannot be told apart here.
        if (had && found + 1 != m_totals.end() && (found + 1)->item == now.item)
            return false;
        const bool has = now.holdings > 0;
        if (!had && !has)
            continue;
        const size_t idx = size_t(found - m_totals.begin());
        const int shownWas =
            had ? int(std::find(m_shown.begin(), m_shown.end(), idx) - m_shown.begin()) : -1;
        const int r0 = shownWas < int(m_shown.size()) ? shownWas : -1;
        if (had) {
            m_sorted.erase(std::find(m_sorted.begin(), m_sorted.end(), idx));
        }
        if (!has) {
            // Gone: its row goes, and every place after it moves up by one.
            if (r0 >= 0) {
                beginRemoveRows({}, r0, r0);
                m_shown.erase(m_shown.begin() + r0);
                endRemoveRows();
            }
            m_byPlace.erase(std::find(m_byPlace.begin(), m_byPlace.end(), idx));
            m_totals.erase(found);
            m_nameRank.erase(m_nameRank.begin() + qsizetype(idx));
            m_categoryRank.erase(m_categoryRank.begin() + qsizetype(idx));
            m_searchKeys.erase(m_searchKeys.begin() + qsizetype(idx));
            for (auto* v : {&m_sorted, &m_shown, &m_byPlace})
                for (size_t& i : *v)
                    i -= i > idx ? 1 : 0;
            continue;
        }
        if (!had) {
            // New: it takes the place of its name among the others, as stored and in Korean.
            for (auto* v : {&m_sorted, &m_shown, &m_byPlace})
                for (size_t& i : *v)
                    i += i >= idx ? 1 : 0;
            m_totals.insert(found, now);
            m_nameRank.insert(m_nameRank.begin() + qsizetype(idx), 0);
            m_categoryRank.insert(m_categoryRank.begin() + qsizetype(idx), 0);
            m_searchKeys.insert(m_searchKeys.begin() + qsizetype(idx),
                                toolkit::TextSearch::keyOf(now.item));
            std::vector<int> ranksByPlace(m_byPlace.size());
            for (size_t k = 0; k < m_byPlace.size(); ++k)
                ranksByPlace[k] = m_nameRank[m_byPlace[k]];
            size_t at = 0;
            const int rank = placeFor(
                now.item, m_byPlace, [&](size_t i) -> const QString& { return m_totals[i].item; },
                [&](int from) {
                    for (size_t i = 0; i < m_nameRank.size(); ++i)
                        if (i != idx && m_nameRank[i] >= from)
                            ++m_nameRank[i];
                },
                &at, collator, ranksByPlace);
            m_nameRank[idx] = rank;
            m_byPlace.insert(m_byPlace.begin() + qsizetype(at), idx);
        } else {
            m_totals[idx] = now;
        }
        // Its categories' place, a new one shared by no row yet if need be.
        const QString categories = now.categories.join(QStringLiteral(", "));
        auto place = std::find_if(m_categoryPlaces.begin(), m_categoryPlaces.end(),
                                  [&](const auto& p) { return p.first == categories; });
        if (place != m_categoryPlaces.end()) {
            m_categoryRank[idx] = place->second;
        } else {
            std::sort(m_categoryPlaces.begin(), m_categoryPlaces.end(),
                      [](const auto& a, const auto& b) { return a.second < b.second; });
            std::vector<int> ranksByPlace;
            for (const auto& p : m_categoryPlaces)
                ranksByPlace.push_back(p.second);
            size_t at = 0;
            const int rank = placeFor(
                categories, m_categoryPlaces,
                [](const auto& p) -> const QString& { return p.first; },
                [&](int from) {
                    for (size_t i = 0; i < m_categoryRank.size(); ++i)
                        if (i != idx && m_categoryRank[i] >= from)
                            ++m_categoryRank[i];
                    for (auto& p : m_categoryPlaces)
                        if (p.second >= from)
                            ++p.second;
                },
                &at, collator, ranksByPlace);
            m_categoryRank[idx] = rank;
            m_categoryPlaces.insert(m_categoryPlaces.begin() + qsizetype(at), {categories, rank});
        }
        const auto lessThan = [this](size_t a, size_t b) { return less(a, b); };
        m_sorted.insert(std::lower_bound(m_sorted.begin(), m_sorted.end(), idx, lessThan), idx);
        // The row shown moves to its place, or comes in, or stays and is drawn again.
        std::vector<size_t> rest = m_shown;
        if (r0 >= 0)
            rest.erase(rest.begin() + r0);
        const bool matches = search.matches(m_searchKeys[idx]);
        const int r1 =
            matches ? int(std::lower_bound(rest.begin(), rest.end(), idx, lessThan) - rest.begin())
                    : -1;
        if (r0 >= 0 && r1 < 0) {
            beginRemoveRows({}, r0, r0);
            m_shown = std::move(rest);
            endRemoveRows();
        } else if (r0 < 0 && r1 >= 0) {
            beginInsertRows({}, r1, r1);
            rest.insert(rest.begin() + r1, idx);
            m_shown = std::move(rest);
            endInsertRows();
        } else if (r0 >= 0) {
            if (r1 != r0) {
                beginMoveRows({}, r0, r0, {}, r1 > r0 ? r1 + 1 : r1);
                rest.insert(rest.begin() + r1, idx);
                m_shown = std::move(rest);
                endMoveRows();
            }
            emit dataChanged(index(r1, 0), index(r1, ColumnCount - 1));
        }
    }
    return true;
}

void TotalsModel::setSearch(const QString& query) {
    if (query == m_query)
        return;
    completeFirst();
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
    completeFirst();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> was;
    for (const QModelIndex& i : before)
        was.push_back(m_shown[size_t(i.row())]);
    m_sortColumn = column;
    m_sortOrder = order;
    // The rows found stay those found: the search is not run again.
    std::vector<bool> found;
    if (!m_query.isEmpty()) {
        found.assign(m_totals.size(), false);
        for (size_t i : m_shown)
            found[i] = true;
    }
    this->order();
    if (found.empty()) {
        m_shown = m_sorted;
    } else {
        m_shown.clear();
        for (size_t i : m_sorted)
            if (found[i])
                m_shown.push_back(i);
    }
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
    const size_t n = m_totals.size();
    // By place, then as stored: the places are few and dense, so a count of each is a sort.
    const bool down = m_sortOrder == Qt::DescendingOrder;
    const bool byName = m_sortColumn == Item;
    m_sorted = countingOrder(m_nameRank, byName && down);
    if (!byName) {
        // Then by the column's value, keeping that order among equal ones, as less() has it.
        std::vector<quint64> keys(n);
        for (size_t i = 0; i < n; ++i) {
            const store::ItemTotal& t = m_totals[i];
            const qint64 v = m_sortColumn == Sum        ? t.sum
                             : m_sortColumn == Holders  ? t.holders
                             : m_sortColumn == Holdings ? t.holdings
                                                        : m_categoryRank[i];
            // Unsigned in the same order; reversed for a descending sort.
            const quint64 key = quint64(v) ^ (quint64(1) << 63);
            keys[i] = down ? ~key : key;
        }
        stableSortByKey(m_sorted, keys);
    }
}

// A key typed only narrows: the rows keep the order they have.
void TotalsModel::filter(bool withinShown) {
    m_sums.reset();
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

const TotalsModel::Sums& TotalsModel::shownSums() const {
    // Both in one walk, kept until the rows shown change: the summary asks for each.
    if (!m_sums) {
        Sums s;
        for (size_t i : m_shown) {
            s.sum += m_totals[i].sum;
            s.unknown += m_totals[i].unknown;
        }
        m_sums = s;
    }
    return *m_sums;
}

qint64 TotalsModel::shownSum() const {
    return m_complete ? m_all.sum : shownSums().sum;
}

int TotalsModel::shownUnknown() const {
    return m_complete ? int(m_all.unknown) : shownSums().unknown;
}
