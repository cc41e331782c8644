#pragma once

#include "store/database.h"
#include "store/inventory.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace store {

// The character table as the main window lists it: every row in ID order (characterListing),
// every name in name order, and the names the pick box offers (characterNames). A change of a
// few known rows is taken in row by row where that gives what a read would: a read of the
// whole table grows with the characters, the row and the places of its name do not.
class CharacterList {
public:
    explicit CharacterList(Inventory& inventory) : m_inventory(inventory) {}

    // Reads the whole table; on failure the lists stay as they were.
    Status read();
    // The rows with these IDs may have been inserted, changed or deleted since the last read,
    // and no other row: each is read again and put where a read would put it. False, and
    // nothing changed, when only a read of the whole table can tell.
    Result<bool> reread(const std::vector<qint64>& ids);

    const TextTable& rows() const { return m_rows; }
    const QStringList& all() const { return m_all; }
    const QStringList& picker() const { return m_picker; }

private:
    Inventory& m_inventory;
    TextTable m_rows{6};
    QStringList m_all, m_picker;
    // Every ID a whole number in order and every name a text in UTF-8, compared as bytes: the
    // place of a row and of its name can then be told here.
    bool m_byBytes = false;
    // For each name that noted rows carry, how many rows do.
    QHash<QByteArray, int> m_noted;
};

} // namespace store
