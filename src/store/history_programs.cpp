#include "store/history_programs.h"

#include <QDir>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace store::detail {

namespace {

QString lockPath(qint64 mark) {
    static const QString folder = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return QDir(folder).filePath(QStringLiteral("vesk-program-%1.lock").arg(mark));
}

} // namespace

ProgramMark::ProgramMark() {
    // Positive and never 0, so that a step with no mark (Null) is never taken for ours.
    do
        m_id = qint64(QRandomGenerator::global()->generate64() >> 1);
    while (m_id == 0);
}

ProgramMark::~ProgramMark() = default;

bool ProgramMark::hold() {
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(lockPath(m_id));
    // Held for the whole run: it must never look stale by its age alone.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

bool ProgramMark::running(qint64 mark) {
    QLockFile other(lockPath(mark));
    other.setStaleLockTime(0);
    // Taken only when no running program holds it: a stale one is removed on the way.
    if (other.tryLock(0)) {
        other.unlock();
        return false;
    }
    return other.error() == QLockFile::LockFailedError;
}

} // namespace store::detail
