#pragma once

#include <QString>

namespace bench {

// The floor of an item change: one durable commit of a one-row change, in a store of its own
// in `dir` (the same disk as the store timed), with a rollback journal and synchronous=FULL.
// The median of `runs` commits in milliseconds, negative on failure.
double commitFloor(const QString& dir, int runs);

} // namespace bench
