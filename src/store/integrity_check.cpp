#include "store/integrity_check.h"

#include "store/background.h"
#include "store/schema.h"

#include <sqlite3.h>

namespace store {

namespace {

// Between two looks at the stop flag.
constexpr int kStopCheckOps = 1000;

Status cancelled() {
    return Status::failure(Status::Cause::Cancelled, QStringLiteral("the check was stopped"));
}

int stopRequested(void* stop) {
    return *static_cast<std::atomic<bool>*>(stop) ? 1 : 0;
}

Status check(const QString& path, std::atomic<bool>& stop) {
    Database db;
    if (stop)
        return cancelled();
    if (Status s = db.open(path, Database::OpenMode::ReadOnly); !s)
        return s;
    // The progress handler sees a stop asked for at any point, before the statement starts
    // as well as during it.
    sqlite3_progress_handler(db.handle(), kStopCheckOps, &stopRequested, &stop);
    const Status s = stop ? cancelled() : checkWholeFile(db);
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    return stop ? cancelled() : s;
}

} // namespace

IntegrityCheck::IntegrityCheck(Database& db, std::function<void()> beforeRead) {
    m_outcome =
        runInBackground([path = db.path(), stop = m_stop, beforeRead = std::move(beforeRead)] {
            if (beforeRead)
                beforeRead();
            return check(path, *stop);
        });
    db.holdWritesUntil(m_outcome);
}

IntegrityCheck::~IntegrityCheck() {
    cancel();
    m_outcome.waitForFinished();
}

const Status& IntegrityCheck::result() {
    if (!m_result) {
        m_outcome.waitForFinished(); // not only its result: finished() says so from then on
        m_result = m_outcome.result();
    }
    return *m_result;
}

} // namespace store
