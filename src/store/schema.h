#pragma once

#include "store/database.h"

namespace store {

// The column names of the two tables, in their stored order.
extern const QStringList kCharacterColumns; // 캐릭정보T
extern const QStringList kItemColumns;      // 아이템T

// Lays down both tables and their indexes in one transaction.
Status createSchema(Database& db);

// Refuses a file that is not a sound store of ours: corrupt, or a table or a column missing.
// The file is only read. A refusal's engineText() names, in Korean, what is wrong.
Status checkSchema(Database& db);

// The part of checkSchema that reads every page of the file: a damaged page anywhere fails it.
// On a large store it takes a while; IntegrityCheck runs it on a worker thread.
Status checkWholeFile(Database& db);

// Opens an existing store and checks it; on failure the database is left closed.
Status openStore(Database& db, const QString& path);

// The same, without checkWholeFile: for a start that checks the file whole in the background.
Status openStoreForStart(Database& db, const QString& path);

// Opens an existing store only to read from it, with the same checks; on failure the database
// is left closed.
Status openStoreToRead(Database& db, const QString& path);

// Creates a new, empty store at a path where no file is.
Status createStore(Database& db, const QString& path);

} // namespace store
