#pragma once

#include "store/inventory.h"

namespace store {

// What a CSV file of the program holds; its header row says which.
enum class CsvKind { Characters, Holdings, Totals };

// The header row of each kind, the column names of the store.
QStringList csvHeader(CsvKind kind);

struct ExportOutcome {
    Status status;     // reading the store; Cancelled when `goOn` said no
    QString fileError; // writing the file; no file is left then
    int rows = 0;
    bool ok() const { return status.ok() && fileError.isEmpty(); }
};

// Writes the characters, the holdings or the item totals, with a header row, to `path`: all
// of it or, on any failure, nothing (an earlier file there stays as it was). `goOn`, when
// given, is called every few hundred rows, and every few milliseconds while the file is put
// on disk and in its place (`placing`, when it can no longer stop); a no while the rows are
// read stops the export, and nothing is written.
ExportOutcome exportCsv(Inventory& inventory, CsvKind kind, const QString& path,
                        const std::function<bool(bool placing)>& goOn = {});

// No name or note of a real store comes near this many characters: a field longer than that is
// a problem, and no more than its first few thousand bytes are ever held.
inline constexpr int kLongestField = 4000;

// A problem that keeps an import from running. `line` is 0 for the file as a whole.
struct ImportProblem {
    enum class Kind {
        Unreadable, // detail: the system's reason
        NotUtf8,
        Malformed,     // a quote left open or text after one
        UnknownHeader, // detail: the header as read
        SameKindTwice, // two files of characters, or of holdings
        ColumnCount,   // expected, got
        BadQuantity,   // detail: the text; not a whole number in the 32-bit range
        EmptyItem,
        EmptyCharacter,
        UnknownCharacter, // detail: the name
        Changed,          // the file changed while it was read
        FieldTooLong,     // got: the field, from 1; longer than kLongestField characters
        NulByte,          // got: the field, from 1, that holds a zero byte
    };
    QString file;
    int line = 0;
    Kind kind = Kind::Malformed;
    QString detail;
    int expected = 0, got = 0;
};

// What an import does with a row the store holds already (see StoredRows): a file exported and
// imported again into the same store would otherwise double it.
enum class AlreadyStored { Skip, Add };

struct ImportPlan {
    ImportRows rows; // every good row, or the first few of each kind (checkImport)
    qint64 characters = 0, holdings = 0;             // the good rows of each kind
    qint64 storedCharacters = 0, storedHoldings = 0; // of those, the ones the store holds
    std::vector<ImportProblem> problems;
    QStringList paths;
    std::vector<QByteArray> marks; // each file's bytes as checked, to tell a changed one
    qint64 rowsToAdd(AlreadyStored stored) const {
        return characters + holdings -
               (stored == AlreadyStored::Skip ? storedCharacters + storedHoldings : 0);
    }
    bool ready(AlreadyStored stored = AlreadyStored::Add) const {
        return problems.empty() && rowsToAdd(stored) > 0;
    }
};

// What an import stored, and what it left out as held already.
struct ImportCounts {
    qint64 characters = 0, holdings = 0;
    qint64 skippedCharacters = 0, skippedHoldings = 0;
};

// Reads the files (a characters file, a holdings file or one of each) and checks every line
// against the store as it is. Nothing is written.
Result<ImportPlan> planImport(Inventory& inventory, const QStringList& paths);
// The same, keeping only the first `keep` rows of each kind: a large file's rows are not held.
// `tick`, when given, is called every few hundred lines, so that a window can repaint.
Result<ImportPlan> checkImport(Inventory& inventory, const QStringList& paths, size_t keep,
                               const std::function<void()>& tick = {});
// Reads the files of a ready plan again and stores their rows as Inventory::importRows does,
// one at a time as they are read; with Skip, each row the store holds at that time is left out.
// Fails with Refused, storing nothing, when a file is no longer as it was checked. `counts`,
// when given, hears what was stored and what was left out.
Status importFiles(Inventory& inventory, const ImportPlan& plan, AlreadyStored stored,
                   const std::function<bool(qint64 done, qint64 total)>& progress = {},
                   ImportCounts* counts = nullptr);

} // namespace store
