/*
 * Feeds a table view with item totals that can be sorted, searched and patched in place. m_totals
 * holds the rows by the code order of their names; m_sorted and m_shown are lists of indexes into
 * it. take() computes ranks and search keys, order() fills m_sorted from them, and filter()
 * derives m_shown. The model may also start partial, with its first rows and announced sums, until
 * fetchMore() has gathered the whole list for take(). Sorting, searching and updating finish that
 * reading first. Ranks and keys run parallel to m_totals, so an insertion or removal must touch
 * them all.
 */
#include "main/totals_model.h"

#include "toolkit/name_order.h"
#include "toolkit/text_search.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {

const QLocale& korean() {
    static const QLocale l(QLocale::Korean, QLocale::SouthKorea);
    return l;
}

bool namesBefore(const QString& a, const QString& b) {
    return toolkit::compareNames(a, b) < 0;
}

// The place of each text in ascending order of names, given the texts' indexes in that
// order; equal texts share one.
template <class TextOf> std::vector<int> placesOf(const std::vector<size_t>& order, TextOf textOf) {
    // The text first in order keeps 0, and each next one adds 1 when it differs from the one
    // before. With texts b, b, a and order {2, 0, 1}, row 2 gets 0, row 0 gets 1 and row 1 gets 1
    // as well: {1, 1, 0}.
    std::vector<int> rank(order.size(), 0);
    for (size_t k = 1; k < order.size(); ++k)
        rank[order[k]] = rank[order[k - 1]] + (textOf(order[k - 1]) != textOf(order[k]));
    return rank;
}

// The place of each name. Names of syllables and spaces alone compare as their codes, the
// order they are stored in: only the others are sorted, then merged in among them.
std::vector<int> nameRanks(const std::vector<store::ItemTotal>& totals) {
    std::vector<size_t> plain, other;
    for (size_t i = 0; i < totals.size(); ++i)
        (toolkit::comparesByCode(totals[i].item) ? plain : other).push_back(i);
    const auto byCode = [&](size_t a, size_t b) { return totals[a].item < totals[b].item; };
    if (!std::is_sorted(plain.begin(), plain.end(), byCode))
        std::stable_sort(plain.begin(), plain.end(), byCode);
    const auto before = [&](size_t a, size_t b) {
        return namesBefore(totals[a].item, totals[b].item);
    };
    std::stable_sort(other.begin(), other.end(), before);
    std::vector<size_t> order;
    order.reserve(totals.size());
    // Both runs must be ascending under `before`, or the merge gives no valid order. Of names that
    // collate alike, the one from plain comes first.
    std::merge(plain.begin(), plain.end(), other.begin(), other.end(), std::back_inserter(order),
               before);
    return placesOf(order, [&](size_t i) -> const QString& { return totals[i].item; });
}

} // namespace

TotalsModel::TotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

int TotalsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // While partial, the count is the announced one, so the view's scroll range fits the whole
    // list from the start and data() leaves the unread rows blank.
    return partial() ? int(m_all.names) : int(m_shown.size());
}

int TotalsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TotalsModel::numberText(qint64 value) {
    return korean().toString(value);
}

// The test for no unknown comes first, so a row without holdings gives 0 and not a question mark.
// A sum of 1234 over 3 holdings reads 1,234 with none unknown, 1,234 +? with one unknown and ?
// with all three.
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

// The query and the sort stay as they were, and take() applies them to the new rows. Dropping the
// reader ends the partial state.
void TotalsModel::setTotals(std::vector<store::ItemTotal> totals) {
    beginResetModel();
    m_readPart = {};
    m_rest = {};
    take(std::move(totals));
    endResetModel();
}

// `first` must already be sorted by name in the given `order`, as nothing here sorts it: m_shown
// just lists the rows as 0, 1, 2 and so on. Ranks, keys and m_sorted are emptied because they need
// all the names; take() builds them after the last part.
void TotalsModel::setFirstRows(std::vector<store::ItemTotal> first, const store::GrandTotal& all,
                               Qt::SortOrder order, PartReader readPart, int partRows) {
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
    std::iota(m_shown.begin(), m_shown.end(), size_t(0));
    m_query.clear();
    m_sortColumn = Item;
    m_sortOrder = order;
    m_all = all;
    m_readPart = std::move(readPart);
    // At least 1, so that an empty part counts as short in fetchMore() and ends the reading.
    m_partRows = std::max(1, partRows);
    m_rest = {};
    endResetModel();
}

bool TotalsModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && partial();
}

void TotalsModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // The first part is asked for without `after`, so the rows already shown are read again:
    // m_rest grows into the complete list, and m_totals is left alone until then.
    std::optional<QString> after;
    if (!m_rest.empty())
        after = m_rest.back().item;
    auto part = m_readPart(after, m_partRows);
    // A failed part empties the model, since the announced rows will not come. setTotals() also
    // drops the reader, which stops fetchAll(), and listeners hear of it after the reset.
    if (!part.ok()) {
        setTotals({});
        emit fetchFailed(part.status);
        return;
    }
    // A part shorter than asked for is the last. With 1000 names and parts of 500, the third read
    // returns none and ends it.
    const bool last = int(part.value.size()) < m_partRows;
    m_rest.insert(m_rest.end(), std::make_move_iterator(part.value.begin()),
                  std::make_move_iterator(part.value.end()));
    if (!last)
        return;
    std::vector<store::ItemTotal> all = std::move(m_rest);
    m_rest = {};
    m_readPart = {};
    // As a full reading orders them: a name changed meanwhile may be out of the keys' order.
    const auto byName = [](const store::ItemTotal& a, const store::ItemTotal& b) {
        return a.item < b.item;
    };
    if (!std::is_sorted(all.begin(), all.end(), byName))
        std::stable_sort(all.begin(), all.end(), byName);
    // The rows shown first stay in place when they are as many as announced.
    if (qint64(all.size()) != m_all.names) {
        setTotals(std::move(all));
        return;
    }
    // Until now there was no query and the sort was by name, and the count is the same, so
    // reporting changed data is enough: without a reset the view keeps its scroll place and
    // selection.
    take(std::move(all));
    if (!m_shown.empty())
        emit dataChanged(index(0, 0), index(int(m_shown.size()) - 1, ColumnCount - 1));
}

// The last part or a failure drops the reader, which ends the loop. Either can reset the model, so
// callers run this before they begin a change of their own.
void TotalsModel::fetchAll() {
    while (canFetchMore({}))
        fetchMore({});
}

// Rebuilds what is derived from m_totals: ranks first, then m_sorted from them, then m_shown. It
// signals nothing, so the caller must. The rows have to ascend by the code order of their names,
// because updateTotals() searches them that way.
void TotalsModel::take(std::vector<store::ItemTotal> totals) {
    m_totals = std::move(totals);
    m_sums.reset();
    m_nameRank = nameRanks(m_totals);
    std::vector<QString> categoryTexts;
    std::vector<int> categoryOf; // into categoryTexts
    m_searchKeys.clear();
    categoryOf.reserve(m_totals.size());
    m_searchKeys.reserve(m_totals.size());
    // Most names share their categories: one place serves every row of the same ones, found by
    // the text they share before it is hashed.
    QHash<QString, int> categoryIndex;
    // Keyed by the address of the characters, which strings sharing one buffer have in common. The
    // addresses hold as keys because m_totals keeps the strings alive and unchanged through the
    // loop.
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
                found = categoryIndex.insert(categories, int(categoryTexts.size()));
                categoryTexts.push_back(categories);
            }
            if (one)
                sharedIndex.insert(t.categories.front().constData(), *found);
            categoryOf.push_back(*found);
        }
        m_searchKeys.push_back(toolkit::TextSearch::keyOf(t.item));
    }
    // The distinct texts are ranked once, and rows look their rank up through categoryOf. Rows of
    // b, a, b give categoryTexts {b, a} and categoryOf {0, 1, 0}; byText sorts to {1, 0},
    // categoryRank becomes {1, 0}, and m_categoryRank ends as {1, 0, 1}.
    std::vector<size_t> byText(categoryTexts.size());
    std::iota(byText.begin(), byText.end(), size_t(0));
    std::sort(byText.begin(), byText.end(),
              [&](size_t a, size_t b) { return namesBefore(categoryTexts[a], categoryTexts[b]); });
    const std::vector<int> categoryRank =
        placesOf(byText, [&](size_t i) -> const QString& { return categoryTexts[i]; });
    m_categoryRank.resize(categoryOf.size());
    for (size_t i = 0; i < categoryOf.size(); ++i)
        m_categoryRank[i] = categoryRank[size_t(categoryOf[i])];
    m_categoryPlaces.clear();
    for (size_t i = 0; i < categoryTexts.size(); ++i)
        m_categoryPlaces.emplace_back(categoryTexts[i], categoryRank[i]);
    m_byPlace.clear();
    order();
    filter();
}

namespace {

// The place among `places` (ascending, each with its rank) where `text` goes, and the rank it
// takes: that of one it collates alike with, or a new one, the ranks from there up moved by one.
template <class Places, class TextOf, class Shift>
int placeFor(const QString& text, Places& places, TextOf textOf, Shift shift, size_t* at,
             const std::vector<int>& rankOf) {
    // `rankOf` must be a copy from before `shift`. Only an equal text lends its rank; otherwise
    // the new text takes the rank found at its place and pushes that one up. With ranks 0, 1, 2
    // and a place before the second, it takes 1, and `shift` turns 1 and 2 into 2 and 3. Past the
    // end it takes the last rank plus one, and in an empty list 0.
    const auto pos =
        std::lower_bound(places.begin(), places.end(), text, [&](const auto& e, const QString& t) {
            return namesBefore(textOf(e), t);
        });
    *at = size_t(pos - places.begin());
    if (pos != places.end() && textOf(*pos) == text)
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

// Patches the model one name at a time, signalling the shown row that goes, comes, moves or
// changes. A false answer may come after some names were already applied, so the caller then has
// to replace the rows with setTotals().
bool TotalsModel::updateTotals(const std::vector<store::ItemTotal>& changed) {
    fetchAll();
    if (partial())
        return false;
    m_sums.reset();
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
        // Its old place in m_sorted may not fit its new values, and the binary search further down
        // needs the remaining rows in order, so it leaves first.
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
            // The ranks keep a gap here, which does no harm since only their order is compared.
            m_nameRank.erase(m_nameRank.begin() + qsizetype(idx));
            m_categoryRank.erase(m_categoryRank.begin() + qsizetype(idx));
            m_searchKeys.erase(m_searchKeys.begin() + qsizetype(idx));
            // idx is already out of these lists, so just the indexes past it drop by one: with idx
            // 3, 5 becomes 4 and 2 stays.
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
            // The indexes were moved up first, so once the row is in they point at the same rows
            // as before. idx itself is in none of the lists yet.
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
                &at, ranksByPlace);
            m_nameRank[idx] = rank;
            m_byPlace.insert(m_byPlace.begin() + qsizetype(at), idx);
        } else {
            // The name is the same, so its rank, search key and place in m_byPlace still hold.
            m_totals[idx] = now;
        }
        // Its categories' place, a new one shared by no row yet if need be.
        const QString categories = now.categories.join(QStringLiteral(", "));
        auto place = std::find_if(m_categoryPlaces.begin(), m_categoryPlaces.end(),
                                  [&](const auto& p) { return p.first == categories; });
        if (place != m_categoryPlaces.end()) {
            m_categoryRank[idx] = place->second;
        } else {
            // take() lists these texts in the order it met them, while placeFor() searches by
            // Korean order. Sorting by rank gives that order without comparing texts again, and
            // the insertion below keeps it.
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
                    // Raising the ranks from `from` up by one keeps their order among themselves,
                    // so m_sorted needs no new sort.
                    for (size_t i = 0; i < m_categoryRank.size(); ++i)
                        if (i != idx && m_categoryRank[i] >= from)
                            ++m_categoryRank[i];
                    for (auto& p : m_categoryPlaces)
                        if (p.second >= from)
                            ++p.second;
                },
                &at, ranksByPlace);
            m_categoryRank[idx] = rank;
            m_categoryPlaces.insert(m_categoryPlaces.begin() + qsizetype(at), {categories, rank});
        }
        const auto lessThan = [this](size_t a, size_t b) { return less(a, b); };
        m_sorted.insert(std::lower_bound(m_sorted.begin(), m_sorted.end(), idx, lessThan), idx);
        // The row shown moves to its place, or comes in, or stays and is drawn again.
        std::vector<size_t> rest = m_shown;
        if (r0 >= 0)
            rest.erase(rest.begin() + r0);
        // Among the rows shown, by where the query is found in them first.
        const toolkit::TextSearch::Place where = search.placeIn(m_searchKeys[idx]);
        // Has to match the order filter() builds: first by where the query is found, then by the
        // sort.
        const auto shownBefore = [&](size_t a, size_t b) {
            const auto pa = a == idx ? where : search.placeIn(m_searchKeys[a]);
            const auto pb = b == idx ? where : search.placeIn(m_searchKeys[b]);
            return pa != pb ? pa < pb : less(a, b);
        };
        // Counted in `rest`, which lacks the row itself, so r1 is the row number after the change;
        // -1 means the query does not find it.
        const int r1 =
            where != toolkit::TextSearch::Place::Nowhere
                ? int(std::lower_bound(rest.begin(), rest.end(), idx, shownBefore) - rest.begin())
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
                // beginMoveRows counts the destination before the row is lifted out, so a move
                // down needs one more: from 2 to 5 passes 6, from 5 to 2 passes 2.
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
    fetchAll();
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
    fetchAll();
    // Views store their positions as persistent indexes on this signal, so the list is read after
    // it. The pending reading had to be finished earlier, as it may reset the model.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<size_t> was;
    for (const QModelIndex& i : before)
        was.push_back(m_shown[size_t(i.row())]);
    m_sortColumn = column;
    m_sortOrder = order;
    // The rows found stay those found: only their places are asked again.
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
        const toolkit::TextSearch search(m_query);
        // Walking m_sorted leaves each bucket in the order of the sort, and joining them gives the
        // order filter() would. The clamp keeps the bucket number within the array.
        std::vector<size_t> placed[toolkit::TextSearch::kPlaces];
        for (size_t i : m_sorted)
            if (found[i])
                placed[std::min(int(search.placeIn(m_searchKeys[i])),
                                toolkit::TextSearch::kPlaces - 1)]
                    .push_back(i);
        m_shown.clear();
        for (const std::vector<size_t>& rows : placed)
            m_shown.insert(m_shown.end(), rows.begin(), rows.end());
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

// Ties in the other columns go by ascending name even when the sort descends: sums 5, 9, 5 for
// names a, b, c give b, a, c. The name column leaves c at 0 in the switch and turns the name ranks
// around itself. The index decides last, so two different rows are not equal.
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
    // By the column's value, then by name, then as stored, as less() has it; the keys are
    // gathered first so that the sort does not walk the rows themselves.
    struct Keyed {
        qint64 value;
        int name;
        size_t row;
    };
    const bool down = m_sortOrder == Qt::DescendingOrder;
    const bool byName = m_sortColumn == Item;
    // Rows enter by index and the sort is stable, so full ties stay by index, as in less(). The
    // two must agree, because updateTotals() searches with less() in the m_sorted made here.
    std::vector<Keyed> keyed(m_totals.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        const store::ItemTotal& t = m_totals[i];
        const qint64 v = m_sortColumn == Sum        ? t.sum
                         : m_sortColumn == Holders  ? t.holders
                         : m_sortColumn == Holdings ? t.holdings
                         : byName                   ? m_nameRank[i]
                                                    : m_categoryRank[i];
        keyed[i] = {v, m_nameRank[i], i};
    }
    std::stable_sort(keyed.begin(), keyed.end(), [down](const Keyed& a, const Keyed& b) {
        if (a.value != b.value)
            return down ? a.value > b.value : a.value < b.value;
        return a.name < b.name;
    });
    m_sorted.resize(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i)
        m_sorted[i] = keyed[i].row;
}

// The rows found go by where the query is found in them (the whole name first), and within
// each place in the order of the sort.
void TotalsModel::filter(bool withinShown) {
    m_sums.reset();
    const toolkit::TextSearch search(m_query);
    if (search.isEmpty()) {
        m_shown = m_sorted;
        return;
    }
    // With withinShown, rows outside m_shown are not looked at, so the caller must know that the
    // new query cannot find them.
    const std::vector<size_t> was = withinShown ? std::move(m_shown) : std::vector<size_t>();
    std::vector<size_t> placed[toolkit::TextSearch::kPlaces];
    for (size_t i : withinShown ? was : m_sorted) {
        const toolkit::TextSearch::Place place = search.placeIn(m_searchKeys[i]);
        if (place != toolkit::TextSearch::Place::Nowhere)
            placed[int(place)].push_back(i);
    }
    m_shown.clear();
    const auto lessThan = [this](size_t a, size_t b) { return less(a, b); };
    for (std::vector<size_t>& rows : placed) {
        // The rows shown came by the last query's places: a run in the order of the sort
        // from each, merged back into that order.
        if (withinShown) {
            // A run ends where a row sorts before its predecessor, or at the end, and is merged
            // into what precedes it. For ranks 1, 4, 2, 3 the first run ends at j = 2 with nothing
            // to merge, the second at j = 4, and merging gives 1, 2, 3, 4.
            size_t run = 0;
            for (size_t j = 1; j <= rows.size(); ++j) {
                if (j < rows.size() && !less(rows[j], rows[j - 1]))
                    continue;
                if (run > 0)
                    std::inplace_merge(rows.begin(), rows.begin() + qsizetype(run),
                                       rows.begin() + qsizetype(j), lessThan);
                run = j;
            }
        }
        m_shown.insert(m_shown.end(), rows.begin(), rows.end());
    }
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
    // While partial, the rows held are only a fraction, so the announced sum answers for the
    // whole.
    return partial() ? m_all.sum : shownSums().sum;
}

int TotalsModel::shownUnknown() const {
    return partial() ? int(m_all.unknown) : shownSums().unknown;
}
