#pragma once

#include "store/inventory.h"
#include "store/shared_items.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace store {

// The shared-items listing, read in pages: 아이템, 캐릭명, 수량, 분류, ID, ordered by 분류, 아이템,
// ID. Its rows are those of kSharedItems: every holding of an item name that at least two holdings
// with 수량 > 0 carry.
//
// It keeps only the store's counts of holdings by 분류 and 아이템 (schema_upgrade.h): they tell
// how many rows there are, which names are listed, and where each pair's rows begin, so that
// a page is read from the holdings' index by its pair. After a change it reads again the
// counts of the pairs the changed rows carried or carry now, as the store's change feed
// reports them; when the feed cannot tell (another program wrote, the connection was opened
// anew) it reads all the counts again. A store without the counts,
// or whose item columns do not order as bytes, is served from the whole listing in memory.
class SharedListing {
public:
    explicit SharedListing(Inventory& inventory);
    ~SharedListing();
    SharedListing(const SharedListing&) = delete;
    SharedListing& operator=(const SharedListing&) = delete;

    // Which rows a sync changed: rows [top, top + removed) of the listing before it are rows
    // [top, top + inserted) after it, and every other row is as it was, moved by the difference.
    // `whole` when any row may differ.
    struct Edit {
        bool whole = true;
        qint64 top = 0, removed = 0, inserted = 0;
    };
    // Brings what it knows up to date with the store, reading only what changed when it can.
    // `changed` (if given) tells whether the listing may differ from the last sync, `edit`
    // (if given) where.
    Status sync(bool* changed = nullptr, Edit* edit = nullptr);
    qint64 rowCount() const; // as of the last sync
    // Whether the store is busy on another thread now: rows() would fail.
    bool busyElsewhere() const { return m_inventory.database().busyElsewhere(); }
    // Up to `limit` rows from row `first` (0-based) of the listing as of the last sync. When
    // another program wrote to the store since, a page may come short.
    Result<TextTable> rows(qint64 first, int limit);
    // Every distinct item name ascending, as SELECT DISTINCT 아이템 FROM 아이템T ORDER BY 아이템.
    Result<QStringList> itemNames();
    // Every distinct item name of one 분류 ascending, as Inventory::itemNamesInCategory reads
    // them now: from the counts held when nothing wrote to the holdings since the last sync.
    // `ofItemNames` (if given) tells whether each of them is known to be in itemNames()'s list.
    Result<QStringList> itemNamesInCategory(const QString& category, bool* ofItemNames = nullptr);
    // The same names as places in itemNames()'s list, ascending, when the counts can tell them
    // (they have heard of every write); none when the store must be read.
    std::optional<QList<int>> itemNamePlacesInCategory(const QString& category);
    // Every distinct 분류 ascending, as Inventory::categories reads them, when the counts can
    // tell them (they have heard of every write); none when the store must be read.
    std::optional<QStringList> categories();
    // 수량 cells of the listing worth measuring for the column's width: the first cell of each
    // byte length, empty ones left out, in listing order, at most `limit` of them, as
    // (storage class, bytes).
    Result<std::vector<std::pair<int, QByteArray>>> widestQuantities(int limit);
    // Moves on with every sync after which widestQuantities may answer otherwise.
    quint64 widestEpoch() const { return m_widestEpoch; }

private:
    struct Value {
        int type = 0; // the storage class as read; Null for none
        QByteArray bytes;
    };
    struct Name {
        Value value;
        qint64 holdings = 0, positive = 0;
    };
    // The holdings of one 분류 and 아이템 pair, the listing's rows in one run.
    struct Group {
        int category = 0, name = 0; // into m_categories, m_names
        qint64 holdings = 0, positive = 0;
        quint64 lengths = 0;       // bit n: a 수량 shown n bytes long, 1 to 63
        bool otherLengths = false; // a fraction or a longer one: told only by reading it
    };
    struct Counts {
        qint64 holdings = 0, positive = 0;
        quint64 lengths = 0;
        bool otherLengths = false;
        void add(qint64 length, qint64 holdings, qint64 positive);
    };

    Status load();
    Status loadFallback();
    Status apply(const std::vector<std::pair<Value, Value>>& keys, bool* changed, Edit* edit);
    // The listing rows [first, end) that the groups of `keys`, and every group of `names`, span.
    std::pair<qint64, qint64> span(const std::vector<std::pair<Value, Value>>& keys,
                                   const std::vector<int>& names) const;
    void reindex();
    void orderNames();
    int internCategory(const Value& v);
    int internName(const Value& v);
    void nameHeld(int name, bool held);
    int compareGroup(const Group& g, const Value& category, const Value& name) const;
    bool listed(const Group& g) const;
    Result<TextTable> groupRows(const Group& g, qint64 offset, qint64 limit);

    Inventory& m_inventory;
    ChangeFeed::Reader m_reader;
    quint64 m_syncs = 0; // syncs that read anything
    bool m_loaded = false;

    // Served from the counts.
    std::vector<Value> m_categories;
    QHash<QByteArray, int> m_categoryIndex;
    std::vector<Name> m_names;
    // Where each name is in m_names, by its storage class and bytes: numbers only, in open
    // addressing (-1 for an empty slot), with each name's hash beside it. A hash of texts
    // would hold every name twice more; at a million names that is most of the listing.
    std::vector<int> m_nameSlots;
    std::vector<quint32> m_nameHashes;
    static quint32 hashOf(const Value& v);
    int findName(const Value& v, quint32 hash) const;
    void placeName(int name);
    std::vector<int> m_nameOrder; // the names held, in SQLite's order (BINARY)
    QStringList m_nameList;       // their texts, in that order
    // Where each name stands in m_nameList, as of the copy beside it: any change to the list
    // leaves the copy behind.
    std::vector<int> m_namePlace;
    QStringList m_namePlaceOf;
    // Each category's names once asked for, as of sync m_categoryNamesSync.
    QHash<int, QList<int>> m_categoryNames; // as places in m_nameList
    quint64 m_categoryNamesSync = 0;
    QStringList m_categoryList; // as of sync m_categoryListSync
    quint64 m_categoryListSync = 0;
    std::vector<Group> m_groups;  // in listing order
    std::vector<qint64> m_starts; // the listing row where each group's rows begin
    qint64 m_rows = 0;
    quint64 m_listedLengths = 0;
    qint64 m_listedOthers = 0;
    std::optional<std::vector<std::pair<int, QByteArray>>> m_widest;
    int m_widestLimit = -1;
    // The listing row where the walk for m_widest stopped: rows from there on it never read.
    qint64 m_widestThrough = 0;
    quint64 m_widestEpoch = 0;

    // Served from the whole listing in memory.
    std::unique_ptr<SharedItems> m_fallback;
    TextTable m_listing{5};
};

} // namespace store
