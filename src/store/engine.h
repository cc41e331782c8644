#pragma once

#include <QString>

namespace store {

// The version of the SQLite library the program runs on, as the library reports it.
QString engineVersion();

} // namespace store
