#pragma once

#include "store/database.h"

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

namespace store {

// The rows of an import that the store holds already: a character by its 캐릭명, a holding by
// its owner, item, quantity and category, each text as FieldText gives it (a Null category is
// the empty one). Each stored row answers for one row of the files: a file that has a row
// twice, read against a store that has it once, brings the second in.
class StoredRows {
public:
    explicit StoredRows(Database& db) : m_db(db) {}
    // Reads the characters, and the holdings too when asked. `tick`, when given, is called
    // every few hundred rows.
    Status load(bool holdings, const std::function<void()>& tick);
    // True when a stored row not matched before is the same; it is matched from then on.
    bool character(const QString& name);
    Result<bool> holding(QByteArrayView owner, QByteArrayView item, std::optional<qint64> quantity,
                         QByteArrayView category);

private:
    Database& m_db;
    QHash<QString, qint64> m_names; // how many stored characters of each name are unmatched
    // The hash of each stored holding's key and its ID, in the order of the hashes: a key
    // costs 16 bytes, and a hash that matches is checked against the row itself.
    struct Key {
        quint64 hash;
        qint64 id;
        bool operator<(const Key& o) const { return hash < o.hash; }
    };
    std::vector<Key> m_holdings;
    std::vector<bool> m_matched;
    QByteArray m_key, m_stored; // used again for every row
};

} // namespace store
