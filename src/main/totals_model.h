#pragma once

#include "store/item_totals.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

// The rows of the totals window: every item name once, narrowed by the search as typed and
// sorted by any column (names in Korean order, numbers as numbers).
class TotalsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Item, Sum, Holders, Holdings, Categories, ColumnCount };

    explicit TotalsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    void setTotals(std::vector<store::ItemTotal> totals);
    // The next `rows` totals in the order of the names' keys after `after`, from the first
    // when none.
    using PartReader = std::function<store::Result<std::vector<store::ItemTotal>>(
        const std::optional<QString>& after, int rows)>;
    // The first rows that setTotals would show sorted by name (no search), with the count and
    // the sums of every row: the window can show them before it has read the rest, which
    // fetchMore reads `partRows` at a time. Anything that needs the rest reads it first.
    void setFirstRows(std::vector<store::ItemTotal> first, const store::GrandTotal& all,
                      Qt::SortOrder order, PartReader readPart, int partRows);
    // Whether only the first rows are in.
    bool partial() const { return bool(m_readPart); }
    bool canFetchMore(const QModelIndex& parent) const override;
    // One more part; at the last, every row is in, those shown first staying in place when
    // they are as many as announced.
    void fetchMore(const QModelIndex& parent) override;
    void fetchAll();
    // Takes the totals of the names that changed, each as it is now (none held: gone), row by
    // row; false when it cannot and the totals must be set whole.
    bool updateTotals(const std::vector<store::ItemTotal>& changed);
    void setSearch(const QString& query);

    const store::ItemTotal& totalAt(int row) const { return m_totals[m_shown[size_t(row)]]; }
    // The row that shows this item name, or -1.
    int rowOf(const QString& item) const;
    // Over the rows shown.
    qint64 shownSum() const;
    int shownUnknown() const;

    // A number as the window writes it: Korean grouping, and a mark when part is unknown.
    static QString numberText(qint64 value);
    static QString sumText(qint64 sum, int unknown, int holdings);
    static QString unknownTip(int unknown);

signals:
    // A part could not be read; the model holds no rows.
    void fetchFailed(const store::Status& status);

private:
    void take(std::vector<store::ItemTotal> totals);
    void order();
    // Over every row, or over those shown when the query only grew.
    void filter(bool withinShown = false);
    bool less(size_t a, size_t b) const;
    struct Sums {
        qint64 sum = 0;
        int unknown = 0;
    };
    const Sums& shownSums() const;

    std::vector<store::ItemTotal> m_totals;
    // Each row's place in the order of names, of its name and of its categories: a sort
    // compares two numbers, not two texts. Rows of the same text share a place.
    std::vector<int> m_nameRank;
    std::vector<int> m_categoryRank;
    std::vector<QString> m_searchKeys;
    // For changes: the rows in the order of their names, and each categories text's place.
    std::vector<size_t> m_byPlace;
    std::vector<std::pair<QString, int>> m_categoryPlaces;
    std::vector<size_t> m_sorted;       // indexes into m_totals, in the order of the sort
    std::vector<size_t> m_shown;        // those the search finds
    mutable std::optional<Sums> m_sums; // over m_shown, until it changes
    QString m_query;
    // While partial: what is announced of every row, and the rest read so far.
    PartReader m_readPart;
    int m_partRows = 1;
    std::vector<store::ItemTotal> m_rest;
    store::GrandTotal m_all;
    int m_sortColumn = Item;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
