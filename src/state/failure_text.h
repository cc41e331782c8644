#pragma once

#include "store/status.h"

#include <QString>

namespace state {

// The Korean message for a store failure: what could not be done, why, and SQLite's text.
QString failureText(const QString& what, const store::Status& status);

// The cause alone, in Korean.
QString failureCause(const store::Status& status);

// SQLite's text in parentheses on a line of its own; nothing for the store's own
// conditions, which say what they mean through their cause.
QString engineNote(const store::Status& status);

// Why a file cannot serve as a store: what, the file, the cause and SQLite's text.
QString storeFileText(const QString& what, const QString& path, const store::Status& status);

// What follows such a text when the program ends over it; `untouched`: a file was there before
// and still is as it was.
QString endingNote(bool untouched = true);

} // namespace state
