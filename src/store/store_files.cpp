/*
 * Builds a new store in a scratch file beside its final path, closes it, renames it into place and
 * only then opens it through the caller's Database, so a half-written schema does not appear at
 * the path. Scratch files left by earlier attempts are found by their name pattern and deleted
 * first, together with the engine's side files. Progress is reported by step name to an optional
 * hook.
 */
#include "store/store_files.h"

#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace store {

namespace {
void (*s_stepHook)(const char*) = nullptr;

constexpr const char* kEngineSuffixes[] = {"-journal", "-wal", "-shm"};
} // namespace

void setStepHookForTesting(void (*hook)(const char* step)) {
    s_stepHook = hook;
}

void passStep(const char* step) {
    if (s_stepHook)
        s_stepHook(step);
}

bool isEmptyFile(const QString& path) {
    const QFileInfo f(path);
    return f.exists() && f.isFile() && f.size() == 0;
}

// For a.db and the kind creating, this finds names such as a.db.creating-1f.tmp, in descending
// order of name.
QStringList scratchFiles(const QString& path, const QString& kind) {
    const QFileInfo store(path);
    const QDir dir = store.absoluteDir();
    QStringList out;
    const QString prefix = store.fileName() + u'.' + kind + u'-';
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.tmp")}, QDir::Files,
                                             QDir::Name | QDir::Reversed))
        out << dir.filePath(name);
    return out;
}

void removeScratch(const QString& scratch) {
    QFile::remove(scratch);
    removeEngineFiles(scratch);
}

// Results of the removals are ignored, so side files that do not exist are no error.
void removeEngineFiles(const QString& path) {
    for (const char* suffix : kEngineSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

Status createStoreInPlace(Database& db, const QString& path) {
    const QFileInfo target(path);
    // An empty file counts as a free path; anything else there, a folder included, is refused
    // before any file is touched.
    if (target.exists() && !isEmptyFile(path))
        return Status::failure(Status::Cause::Refused, QStringLiteral("a file is in the way"));
    for (const QString& old : scratchFiles(path, QStringLiteral("creating")))
        removeScratch(old);
    const QString tag = QString::number(QRandomGenerator::global()->generate(), 16);
    const QString scratch = target.absoluteDir().filePath(
        target.fileName() + QStringLiteral(".creating-") + tag + QStringLiteral(".tmp"));
    {
        Database fresh;
        if (Status s = createStore(fresh, scratch); !s) {
            removeScratch(scratch);
            return s;
        }
        passStep("create: schema written");
    } // closed: a file must not be open while it is renamed
    // A journal beside the path, from a start killed while it created the store there, would
    // be taken for the new store's own and rolled back into it.
    removeEngineFiles(path);
    // QFile::rename does not overwrite an existing file, so the empty one has to go first.
    if (isEmptyFile(path) && !QFile::remove(path)) {
        removeScratch(scratch);
        return Status::failure(Status::Cause::IoError,
                               QStringLiteral("the empty file at the path cannot be removed"));
    }
    passStep("create: before the rename");
    QFile fresh(scratch);
    if (!fresh.rename(path)) {
        const Status s = Status::failure(Status::Cause::IoError,
                                         QStringLiteral("rename: ") + fresh.errorString());
        removeScratch(scratch);
        return s;
    }
    passStep("create: renamed");
    // If opening fails, its status is returned and the renamed file is not removed here.
    return openStore(db, path);
}

} // namespace store
