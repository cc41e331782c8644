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
    };
    QString file;
    int line = 0;
    Kind kind = Kind::Malformed;
    QString detail;
    int expected = 0, got = 0;
};

struct ImportPlan {
    ImportRows rows; // every good row, or the first few of each kind (checkImport)
    qint64 characters = 0, holdings = 0; // the good rows of each kind
    std::vector<ImportProblem> problems;
    QStringList paths;
    std::vector<QByteArray> marks; // each file's bytes as checked, to tell a changed one
    bool ready() const { return problems.empty() && (characters > 0 || holdings > 0); }
};

// Reads the files (a characters file, a holdings file or one of each) and checks every line
// against the store as it is. Nothing is written.
Result<ImportPlan> planImport(Inventory& inventory, const QStringList& paths);
// The same, keeping only the first `keep` rows of each kind: a large file's rows are not held.
// `tick`, when given, is called every few hundred lines, so that a window can repaint.
Result<ImportPlan> checkImport(Inventory& inventory, const QStringList& paths, size_t keep,
                               const std::function<void()>& tick = {});
// Reads the files of a ready plan again and stores their rows as Inventory::importRows does,
// one at a time as they are read. Fails with Refused, storing nothing, when a file is no longer
// as it was checked.
Status importFiles(Inventory& inventory, const ImportPlan& plan,
                   const std::function<bool(qint64 done, qint64 total)>& progress = {});

} // namespace store
