#pragma once

#include "store/status.h"

#include <QString>

#include <functional>
#include <optional>

namespace store::legacy {

// Jet 3 and Jet 4 .mdb and ACE .accdb files, told apart from our SQLite store by their header.
bool isAccessFile(const QString& path);

// False in a build without libmdb: such a build recognises Access files but cannot read them.
bool canConvert();

struct ImportSummary {
    int characters = 0;
    int holdings = 0;
    int roundedQuantities = 0; // fractional quantities rounded to whole numbers
    QString originalPath;      // where the Access file now lies
};

// Reads both tables of the Access file at path into a new store of ours, which then takes the
// file's name; the Access file is kept, renamed beside it. Until the last rename nothing at path
// changes, and a failure removes everything the conversion wrote. Refusals of the legacy file
// carry their reason in Korean in engineText().
//
// progress is told how many of the rows are done; returning false cancels (Status::Cancelled).
Result<ImportSummary> convertInPlace(const QString& path,
                                     std::function<bool(int done, int total)> progress = {});

// A quantity as libmdb writes a number ("12", "-2.5", "2,5" under a comma locale, "1.5e+03"),
// rounded half to even. rounded tells whether a fraction was dropped. Nothing for a text that
// is not a number or whose whole part has more than 18 digits.
std::optional<qint64> quantityFromText(const QString& text, bool* rounded = nullptr);

// At start, when no store lies at path (or an empty file): a conversion killed between its
// two renames left the original under its kept name and the converted file under its scratch
// name. A whole converted file is put in place (Finished); one that is not whole gives the
// original its name back (Restored), so that the conversion can be offered again. Every
// other scratch file of a conversion is removed.
struct Resumed {
    enum Outcome { Nothing, Finished, Restored } outcome = Nothing;
    QString originalPath; // where the original lies, or lay
};
Result<Resumed> resumeInterrupted(const QString& path);

// For tests: the conversion fails as if the disk had, after that many rows are written (a
// negative count turns this off), or at the rename that puts the new store in place.
void setFailureAfterRowsForTesting(int rows);
void setFailureAtSwapForTesting(bool fail);

} // namespace store::legacy
