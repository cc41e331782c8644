#pragma once

#include <QJsonObject>
#include <QString>

namespace bench {

struct DriveOptions {
    QString pristine; // the generated store, never written
    QString work;     // the copy the program runs on
    int reps = 21;
    int warmup = 3;
    int referenceRuns = 5;
    bool history = true; // off: changes are not recorded, to weigh what recording costs
};

// Runs every action through the real windows on `work`, then the reference statements of each
// on copies of `pristine`, then the commit floor beside `work`. Returns {"actions": [...],
// "peak_rss_kb": n, "started_rss_kb": n, "store_kb": n, "floor_ms": x, "problems": [...],
// "memory_groups": [{"group", "peak_kb", "after_kb"}...]}.
QJsonObject drive(const DriveOptions& options);

} // namespace bench
