#pragma once

#include "store/inventory.h"

namespace store {

// What a CSV file of the program holds; its header row says which.
enum class CsvKind { Characters, Holdings, Totals };

// The header row of each kind, the column names of the store.
QStringList csvHeader(CsvKind kind);

struct ExportOutcome {
    Status status;     // reading the store
    QString fileError; // writing the file; no file is left then
    int rows = 0;
    bool ok() const { return status.ok() && fileError.isEmpty(); }
};

// Writes the characters, the holdings or the item totals, with a header row, to `path`: all
// of it or, on any failure, nothing (an earlier file there stays as it was).
ExportOutcome exportCsv(Inventory& inventory, CsvKind kind, const QString& path);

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
    };
    QString file;
    int line = 0;
    Kind kind = Kind::Malformed;
    QString detail;
    int expected = 0, got = 0;
};

struct ImportPlan {
    ImportRows rows;
    std::vector<ImportProblem> problems;
    bool ready() const {
        return problems.empty() && (!rows.characters.empty() || !rows.holdings.empty());
    }
};

// Reads the files (a characters file, a holdings file or one of each) and checks every line
// against the store as it is. Nothing is written.
Result<ImportPlan> planImport(Inventory& inventory, const QStringList& paths);

} // namespace store
