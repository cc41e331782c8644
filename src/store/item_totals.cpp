#include "store/item_totals.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>

namespace store {

namespace {

// One walk over every holding, in the order of the covering index on 분류 and 아이템: no sort
// and no lookup of the rows, and each item's categories come in ascending order.
constexpr char kHoldings[] =
    "SELECT 아이템, 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 IS NOT NULL ORDER BY 분류, 아이템";
constexpr char kHolders[] = "SELECT 캐릭명, 수량, 분류 FROM 아이템T WHERE 아이템 = ?"
                            " ORDER BY 수량 IS NULL, 수량 DESC, 캐릭명, ID";

struct Gathering {
    ItemTotal total;
    std::vector<int> owners; // interned character names
    QByteArray lastCategory;
};

} // namespace

Result<std::vector<ItemTotal>> itemTotals(Inventory& inventory) {
    Database& db = inventory.database();
    QHash<QByteArray, int> items;
    QHash<QByteArray, int> owners;
    QHash<QByteArray, QString> categories;
    std::vector<Gathering> gathered;
    // Sized for a large store up front: growing the tables would cost a rehash each time.
    items.reserve(8192);
    owners.reserve(2048);
    QByteArray key, lastKey;
    int last = -1;
    Query q = db.query(kHoldings);
    while (q->next()) {
        // Storage class and bytes: the item names as GROUP BY would tell them apart. Rows of
        // one name and category come one after another: the name is looked up once for them.
        const char type = char(q->type(0));
        const QByteArrayView name = q->utf8(0);
        if (last < 0 || lastKey.front() != type || lastKey.sliced(1) != name) {
            lastKey.clear();
            lastKey.append(type);
            lastKey.append(name);
            auto it = items.constFind(lastKey);
            if (it == items.constEnd()) {
                it = items.insert(lastKey, int(gathered.size()));
                gathered.push_back({});
                gathered.back().total.item = QString::fromUtf8(name);
            }
            last = *it;
        }
        Gathering& g = gathered[size_t(last)];
        ItemTotal& t = g.total;
        ++t.holdings;
        // A quantity counts only when it is a whole number: Null (and anything else an older
        // tool left) is unknown, never taken as 0.
        if (q->type(2) == SQLITE_INTEGER)
            t.sum += q->int64(2);
        else
            ++t.unknown;
        // A holding without an owner's name is held by no character.
        if (!q->isNull(1)) {
            key.clear();
            key.append(char(q->type(1)));
            key.append(q->utf8(1));
            auto o = owners.constFind(key);
            if (o == owners.constEnd())
                o = owners.insert(key, int(owners.size()));
            g.owners.push_back(*o);
        }
        if (!q->isNull(3)) {
            const QByteArrayView category = q->utf8(3);
            if (!category.isEmpty() && category != g.lastCategory) {
                g.lastCategory = category.toByteArray();
                // A few categories over many names: each name's list shares their texts.
                auto c = categories.constFind(g.lastCategory);
                if (c == categories.constEnd())
                    c = categories.insert(g.lastCategory, QString::fromUtf8(category));
                t.categories << *c;
            }
        }
    }
    if (!q->status())
        return Result<std::vector<ItemTotal>>::failed(q->status());

    Result<std::vector<ItemTotal>> r;
    r.value.reserve(gathered.size());
    for (Gathering& g : gathered) {
        std::sort(g.owners.begin(), g.owners.end());
        g.total.holders = int(std::unique(g.owners.begin(), g.owners.end()) - g.owners.begin());
        r.value.push_back(std::move(g.total));
    }
    std::sort(r.value.begin(), r.value.end(),
              [](const ItemTotal& a, const ItemTotal& b) { return a.item < b.item; });
    return r;
}

Result<Table> holdersByQuantity(Inventory& inventory, const QString& item) {
    Database& db = inventory.database();
    Query q = db.query(kHolders);
    q.with(item);
    return db.table(std::move(q));
}

} // namespace store
