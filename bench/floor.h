#pragma once

#include "store/database.h"

#include <QString>

#include <vector>

namespace bench {

// The floor of an item change: one durable commit of a one-row change, in a store of its own
// in a folder on the same disk as the store timed, with a rollback journal and
// synchronous=FULL. Its commits are taken in batches next to the actions set against it, so
// that a slow or a quick spell of the machine weighs on both alike.
class CommitFloor {
public:
    explicit CommitFloor(const QString& dir);
    ~CommitFloor();
    CommitFloor(const CommitFloor&) = delete;
    CommitFloor& operator=(const CommitFloor&) = delete;

    // Times `runs` more commits; false once one has failed.
    bool sample(int runs);
    // The median of every commit timed, in milliseconds; negative on a failure or none.
    double medianMs() const;
    const std::vector<double>& samplesMs() const { return m_ms; }

private:
    QString m_path;
    store::Database m_db;
    bool m_ok = false;
    std::vector<double> m_ms;
};

} // namespace bench
