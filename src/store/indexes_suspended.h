#pragma once

#include "store/database.h"

#include <QByteArray>

#include <span>
#include <utility>
#include <vector>

namespace store {

// For a change of many rows inside the caller's transaction: a table's indexes come off
// and are built once, from sorted rows, when it is done. Kept up row by row, each row lands on
// a page of every index far from the last one, and a large change reads and writes the same
// pages over and over. Should the change fail, the rollback puts them back with everything else.
class IndexesSuspended {
public:
    IndexesSuspended(Database& db, std::span<const char* const> tables);
    IndexesSuspended(const IndexesSuspended&) = delete;
    IndexesSuspended& operator=(const IndexesSuspended&) = delete;
    const Status& status() const { return m_status; }
    // Builds the indexes again, as they were declared.
    Status resume();

private:
    Database& m_db;
    Status m_status;
    std::vector<std::pair<QByteArray, QByteArray>> m_indexes; // name, CREATE statement
};

} // namespace store
