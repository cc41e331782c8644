#pragma once

#include "store/database.h"

#include <QString>
#include <QStringList>

namespace store {

// For the crash test: each named step of building or converting a store is passed to the
// hook, which may end the process there. Without a hook the steps cost nothing.
void setStepHookForTesting(void (*hook)(const char* step));
void passStep(const char* step);

// A file of no bytes at the path: what a start killed while it created the store leaves.
// It holds nothing, and counts as no store at all.
bool isEmptyFile(const QString& path);

// Creates a new, empty store at a path where no file, or only an empty one, is, and opens
// it. The store is built under a scratch name beside it and renamed into place, so that a
// kill leaves either no store or a whole one, never a part that every later start refuses.
Status createStoreInPlace(Database& db, const QString& path);

// Scratch files beside the store that interrupted attempts left, by their kind ("creating",
// "converting"): `<name>.<kind>-<tag>.tmp`, without their journals.
QStringList scratchFiles(const QString& path, const QString& kind);
// Removes a scratch file with whatever SQLite left beside it.
void removeScratch(const QString& scratch);
// Removes what SQLite left beside a path (a rollback journal, a WAL and its -shm) before another
// file is renamed there: they belong to the file that was there, and would be applied to the
// new one when it is opened.
void removeEngineFiles(const QString& path);

} // namespace store
