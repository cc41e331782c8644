#include "store/csv_files.h"

#include "store/background.h"
#include "store/csv.h"
#include "store/csv_stored_rows.h"
#include "store/item_totals.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace store {

namespace {

constexpr char kCharacters[] = "SELECT 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T ORDER BY ID";
constexpr char kHoldings[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T ORDER BY ID";
constexpr char kCharacterNames[] = "SELECT DISTINCT 캐릭명 FROM 캐릭정보T";

// The file is written a piece at a time as the rows are read: a large store's export never
// holds the whole text.
constexpr qsizetype kFlushAt = 1 << 20;
using Flush = std::function<void(QByteArray&)>;
using GoOn = std::function<bool(bool)>;
// Rows written between two calls of the export's `goOn`: a fraction of a millisecond.
constexpr int kRowsPerTurn = 256;

Status stopped() {
    return Status::failure(Status::Cause::Cancelled, QStringLiteral("export cancelled"));
}

Status readRows(Database& db, const char* sql, QByteArray& out, int& rows, const Flush& flush,
                const GoOn& goOn) {
    Query q = db.query(sql);
    const int cols = q->columnCount();
    auto fields = std::vector<QByteArrayView>(size_t(cols));
    auto own = std::vector<QByteArray>(size_t(cols));
    while (q->next()) {
        for (int c = 0; c < cols; ++c) {
            // FieldText as the grids show it; SQLite's own text for all but a fraction.
            // A number stays a number, a negative one included; only a text is guarded.
            const int type = q->type(c);
            if (type == SQLITE_FLOAT) {
                own[size_t(c)] = q->text(c).toUtf8();
                fields[size_t(c)] = own[size_t(c)];
            } else if (type != SQLITE_INTEGER && csv::needsGuard(q->utf8(c))) {
                own[size_t(c)] = csv::guard(q->utf8(c));
                fields[size_t(c)] = own[size_t(c)];
            } else {
                fields[size_t(c)] = q->utf8(c);
            }
        }
        csv::appendRecord(out, fields);
        ++rows;
        if (out.size() >= kFlushAt)
            flush(out);
        if (goOn && rows % kRowsPerTurn == 0 && !goOn(false))
            return stopped();
    }
    return q->status();
}

Status readTotals(Inventory& inventory, QByteArray& out, int& rows, const Flush& flush,
                  const GoOn& goOn) {
    auto totals = itemTotals(inventory);
    if (!totals.ok())
        return totals.status;
    for (const ItemTotal& t : totals.value) {
        csv::appendRecord(out,
                          {csv::guard(t.item), QString::number(t.sum), QString::number(t.unknown),
                           QString::number(t.holders), QString::number(t.holdings),
                           csv::guard(t.categories.join(QStringLiteral(", ")))});
        ++rows;
        if (out.size() >= kFlushAt)
            flush(out);
        if (goOn && rows % kRowsPerTurn == 0 && !goOn(false))
            return stopped();
    }
    return {};
}

// QSaveFile::commit: the file's bytes go to the disk, then the file takes its place. The sync
// cannot be broken into pieces, so it runs on a worker thread while the window waits in its
// event loop; nothing can stop it by then.
bool placeFile(QSaveFile& file, const GoOn& goOn) {
    if (!goOn)
        return file.commit();
    (void)goOn(true);
    QFuture<bool> placed = runInBackground([&file] { return file.commit(); });
    waitInEventLoop(placed);
    return placed.result();
}

// A whole number in the 32-bit range, blanks around it allowed; the empty field is Null.
bool toQuantity(const QString& text, std::optional<qint64>& out) {
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        out.reset();
        return true;
    }
    if (!whole.match(t).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < -2147483648LL || v > 2147483647LL)
        return false;
    out = v;
    return true;
}

// Texts and quantities kept for the rows that repeat them: no more than this many, so that a
// file of a million different names is not held whole.
constexpr qsizetype kMostKept = 1 << 16;

// One text for every field of the same bytes: a large file names the same characters,
// items, categories and quantities over and over, and each row then holds no copy of its own.
class Interned {
public:
    // By value: a later insertion may move what the table holds.
    QString operator()(QByteArrayView bytes) {
        auto it = m_texts.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it != m_texts.constEnd())
            return *it;
        if (m_texts.size() >= kMostKept)
            return QString::fromUtf8(bytes);
        return *m_texts.insert(bytes.toByteArray(), QString::fromUtf8(bytes));
    }
    // Tens of thousands of texts take a frame or two to free: a few thousand at a time. The
    // allocator gathers small blocks freed when a larger one is asked for next, all at once
    // unless a larger one is asked for between the pieces.
    void release(const std::function<void()>& tick) {
        int n = 0;
        for (auto it = m_texts.begin(); it != m_texts.end();) {
            it = m_texts.erase(it);
            if (++n % kReleasedPerPiece == 0) {
                m_larger.reset(new char[kLargerBlock]);
                if (tick)
                    tick();
            }
        }
        m_texts = {};
        m_larger.reset();
    }

private:
    static constexpr int kReleasedPerPiece = 2048;
    static constexpr size_t kLargerBlock = 4096;
    std::unique_ptr<char[]> m_larger;
    QHash<QByteArray, QString> m_texts;
};

// A field of more bytes has more characters than kLongestField, whatever they are.
constexpr qsizetype kLongestFieldBytes = 4 * kLongestField;

// A file is read a piece at a time: a large one is never held whole, and a piece is read,
// marked and checked as UTF-8 in well under a millisecond, so that the window can repaint
// between two of them.
constexpr qint64 kPiece = 1 << 16;

std::optional<CsvKind> kindOf(const QStringList& header) {
    for (CsvKind k : {CsvKind::Characters, CsvKind::Holdings})
        if (header == csvHeader(k))
            return k;
    return std::nullopt;
}

// Feeds the file to `stream` until `enough` says so or the file ends; `mark`, when given,
// takes in every byte and the size. False, with the system's reason, when it cannot be read.
bool readPieces(const QString& path, csv::Stream& stream, QCryptographicHash* mark, QString& error,
                const std::function<bool()>& enough = {}) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        const qint64 n = f.read(piece.data(), kPiece);
        if (n < 0 || f.error() != QFileDevice::NoError) {
            error = f.errorString();
            return false;
        }
        if (n == 0)
            break;
        size += n;
        const QByteArrayView got(piece.constData(), n);
        if (mark)
            mark->addData(got);
        stream.feed(got);
        if (enough && enough())
            return true;
    }
    if (mark)
        mark->addData(QByteArray::number(size));
    return true;
}

// The kind its header names, read from the first piece: which files to read first.
std::optional<CsvKind> peekKind(const QString& path) {
    std::optional<CsvKind> kind;
    bool seen = false;
    csv::Stream stream(
        [&](int, const std::vector<QByteArrayView>& fields, bool) {
            if (seen)
                return;
            seen = true;
            QStringList header;
            for (QByteArrayView h : fields)
                header << QString::fromUtf8(h).trimmed();
            kind = kindOf(header);
        },
        kLongestFieldBytes);
    QString ignored;
    if (!readPieces(path, stream, nullptr, ignored, [&] { return seen; }))
        return std::nullopt;
    if (!seen)
        (void)stream.finish();
    return kind;
}

// One file as read and checked.
struct FilePass {
    QString file;
    std::optional<CsvKind> kind; // none when the file cannot be imported
    std::vector<ImportProblem> fileProblems, rowProblems;
    qint64 rows = 0;                         // good rows
    qint64 stored = 0;                       // of those, the ones the store holds already
    std::vector<CharacterFields> characters; // the first `keep` of those to store
    QSet<QString> names;                     // of all those to store
    std::vector<Holding> holdings;           // the first `keep`
    QByteArray mark;
};

// Whether the rows the store holds already are looked for, and left out of what is stored.
enum class Stored { Ignored, Counted, Skipped };

struct Check {
    const QSet<QString>* known = nullptr;
    size_t keep = 0; // good rows kept of each file
    const std::function<Status(const CharacterFields&)>* insertCharacter = nullptr;
    const std::function<Status(const Holding&)>* insert = nullptr;
    StoredRows* stored = nullptr; // none when they are not looked for
    bool skipStored = false;
    Status failed; // the first insert or look-up that failed, if one did
    const std::function<void()>* tick = nullptr;
    int sinceTick = 0;
    std::vector<QByteArrayView> cells; // the fields of the line, unguarded
};

// A line that cannot be taken whatever its kind: a field past the longest, or one that holds a
// zero byte, which a text would end at.
std::optional<ImportProblem> fieldProblem(const QString& file, int line,
                                          const std::vector<QByteArrayView>& fields, bool cut) {
    for (size_t i = 0; i < fields.size(); ++i) {
        const QByteArrayView f = fields[i];
        // A field of no more bytes than kLongestField has no more characters either.
        if (f.size() > kLongestField && (cut || std::count_if(f.begin(), f.end(), [](char c) {
                                                    return (uchar(c) & 0xC0) != 0x80;
                                                }) > kLongestField))
            return ImportProblem{file, line,          ImportProblem::Kind::FieldTooLong,
                                 {},   kLongestField, int(i) + 1};
        if (f.contains('\0'))
            return ImportProblem{file, line, ImportProblem::Kind::NulByte, {}, 0, int(i) + 1};
    }
    return std::nullopt;
}

// Lines read between two ticks: a fraction of a millisecond, each line stored included.
constexpr int kTickEvery = 32;

FilePass readAndCheck(const QString& path, std::optional<CsvKind> expected, Interned& intern,
                      QHash<QString, std::optional<std::optional<qint64>>>& quantities,
                      Check& check) {
    FilePass r;
    r.file = QFileInfo(path).fileName();
    bool header = true;
    QStringList headerFields;
    int headerLine = 0;
    std::optional<CsvKind> kind;
    csv::Stream stream(
        [&](int line, const std::vector<QByteArrayView>& fields, bool cut) {
            if (check.tick && ++check.sinceTick == kTickEvery) {
                check.sinceTick = 0;
                (*check.tick)();
            }
            if (header) {
                header = false;
                headerLine = line;
                for (QByteArrayView h : fields)
                    headerFields << QString::fromUtf8(h).trimmed();
                kind = kindOf(headerFields);
                // A file read for its rows must be of the kind its first reading said.
                if (kind != expected)
                    kind.reset();
                return;
            }
            if (!kind)
                return;
            if (std::optional<ImportProblem> p = fieldProblem(r.file, line, fields, cut)) {
                r.rowProblems.push_back(std::move(*p));
                return;
            }
            std::vector<QByteArrayView>& cells = check.cells;
            cells.clear();
            for (QByteArrayView f : fields)
                cells.push_back(csv::unguard(f));
            if (kind == CsvKind::Characters) {
                if (cells.size() != 5) {
                    r.rowProblems.push_back(
                        {r.file, line, ImportProblem::Kind::ColumnCount, {}, 5, int(cells.size())});
                    return;
                }
                QStringList v;
                for (QByteArrayView f : cells)
                    v << QString::fromUtf8(f);
                if (v[1].isEmpty()) {
                    r.rowProblems.push_back(
                        {r.file, line, ImportProblem::Kind::EmptyCharacter, {}});
                    return;
                }
                ++r.rows;
                const bool stored = check.stored && check.stored->character(v[1]);
                r.stored += stored;
                if (stored && check.skipStored)
                    return;
                CharacterFields c{v[0], v[1], v[2], v[3], v[4]};
                r.names.insert(c.name);
                if (check.insertCharacter && check.failed)
                    check.failed = (*check.insertCharacter)(c);
                if (r.characters.size() < check.keep)
                    r.characters.push_back(std::move(c));
            } else if (kind == CsvKind::Holdings) {
                if (cells.size() != 4) {
                    r.rowProblems.push_back(
                        {r.file, line, ImportProblem::Kind::ColumnCount, {}, 4, int(cells.size())});
                    return;
                }
                Holding h{0,
                          intern(cells[0]),
                          intern(cells[1]),
                          std::nullopt,
                          intern(cells[3]),
                          intern(cells[2])};
                bool good = true;
                const auto problem = [&](ImportProblem::Kind k, const QString& detail = {}) {
                    r.rowProblems.push_back({r.file, line, k, detail});
                    good = false;
                };
                if (h.owner.isEmpty())
                    problem(ImportProblem::Kind::EmptyCharacter);
                else if (!check.known->contains(h.owner))
                    problem(ImportProblem::Kind::UnknownCharacter, h.owner);
                if (h.item.isEmpty())
                    problem(ImportProblem::Kind::EmptyItem);
                // A quantity's text is read once for all the rows that carry it.
                std::optional<std::optional<qint64>> quantity;
                if (auto q = quantities.constFind(h.storedQuantity); q != quantities.constEnd()) {
                    quantity = *q;
                } else {
                    std::optional<qint64> value;
                    if (toQuantity(h.storedQuantity, value))
                        quantity = value;
                    if (quantities.size() < kMostKept)
                        quantities.insert(h.storedQuantity, quantity);
                }
                if (!quantity)
                    problem(ImportProblem::Kind::BadQuantity, h.storedQuantity);
                else
                    h.quantity = *quantity;
                if (!good)
                    return;
                ++r.rows;
                bool stored = false;
                if (check.stored && check.failed) {
                    const Result<bool> found =
                        check.stored->holding(cells[0], cells[1], h.quantity, cells[3]);
                    check.failed = found.status;
                    stored = found.value;
                }
                r.stored += stored;
                if (check.insert && check.failed && !(stored && check.skipStored))
                    check.failed = (*check.insert)(h);
                if (r.holdings.size() < check.keep)
                    r.holdings.push_back(std::move(h));
            }
        },
        kLongestFieldBytes);
    QCryptographicHash mark(QCryptographicHash::Sha1);
    QString error;
    // A tick a piece as well: one line may be as long as the whole file.
    const auto tickAPiece = [&check] {
        if (check.tick)
            (*check.tick)();
        return false;
    };
    if (!readPieces(path, stream, &mark, error, tickAPiece)) {
        r = FilePass{
            r.file, {}, {{r.file, 0, ImportProblem::Kind::Unreadable, error}}, {}, 0, 0, {}, {},
            {},     {}};
        return r;
    }
    r.mark = mark.result();
    const csv::Parsed parsed = stream.finish();
    const auto only = [&](ImportProblem p) {
        FilePass failed{r.file, {}, {std::move(p)}, {}, 0, 0, {}, {}, {}, r.mark};
        return failed;
    };
    if (parsed.error == csv::Parsed::Error::NotUtf8)
        return only({r.file, 0, ImportProblem::Kind::NotUtf8, {}});
    if (parsed.error == csv::Parsed::Error::Malformed)
        return only({r.file, parsed.errorLine, ImportProblem::Kind::Malformed, {}});
    if (header)
        return only({r.file, 0, ImportProblem::Kind::UnknownHeader, {}});
    if (!kindOf(headerFields))
        return only(
            {r.file, headerLine, ImportProblem::Kind::UnknownHeader, headerFields.join(',')});
    if (!kind) // another kind than its first reading: it changed under us
        return only({r.file, 0, ImportProblem::Kind::Changed, {}});
    r.kind = kind;
    return r;
}

struct Checked {
    Status status;
    ImportPlan plan; // the rows kept, the counts, the problems and each file's mark
};

// Reads and checks every file, characters files first: a holdings file may name the
// characters that come with it. `keep` good rows of each file are kept, and the names of
// every character to store; `character` and `holding`, when given, take every good row as it
// is read, but for those the store holds when they are Skipped.
Checked checkFiles(Inventory& inventory, const QStringList& paths, size_t keep, Stored stored,
                   const std::function<Status(const CharacterFields&)>& character = {},
                   const std::function<Status(const Holding&)>& holding = {},
                   const std::function<void()>& tick = {}) {
    Checked out;
    ImportPlan& plan = out.plan;
    plan.paths = paths;
    QSet<QString> known;
    {
        Query q = inventory.database().query(kCharacterNames);
        while (q->next())
            known.insert(q->text(0));
        if (!q->status()) {
            out.status = q->status();
            return out;
        }
    }
    if (tick)
        tick();
    std::vector<std::optional<CsvKind>> peeked;
    for (const QString& p : paths) {
        peeked.push_back(peekKind(p));
        if (tick)
            tick();
    }
    // Read before any row goes in: what the store held when the import began.
    StoredRows storedRows(inventory.database());
    if (stored != Stored::Ignored)
        if (Status s = storedRows.load(
                std::find(peeked.begin(), peeked.end(), CsvKind::Holdings) != peeked.end(), tick);
            !s) {
            out.status = s;
            return out;
        }
    std::vector<FilePass> passes(size_t(paths.size()));
    Interned intern;
    QHash<QString, std::optional<std::optional<qint64>>> quantities;
    Check check{&known,
                keep,
                character ? &character : nullptr,
                holding ? &holding : nullptr,
                stored != Stored::Ignored ? &storedRows : nullptr,
                stored == Stored::Skipped,
                {},
                tick ? &tick : nullptr,
                0,
                {}};
    for (std::optional<CsvKind> group :
         {std::optional(CsvKind::Characters), std::optional(CsvKind::Holdings),
          std::optional<CsvKind>()}) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (peeked[size_t(i)] != group)
                continue;
            FilePass& pass = passes[size_t(i)];
            pass = readAndCheck(paths[i], group, intern, quantities, check);
            if (!check.failed) {
                out.status = check.failed;
                return out;
            }
            // The names of a file read whole: one that failed names no character.
            if (pass.kind)
                known.unite(pass.names);
            pass.names = {};
        }
    }
    // The problems of each file as a whole, in the order given; then those of the rows.
    for (size_t i = 0; i < passes.size(); ++i) {
        FilePass& pass = passes[i];
        plan.marks.push_back(pass.mark);
        for (ImportProblem& p : pass.fileProblems)
            plan.problems.push_back(std::move(p));
        if (!pass.kind)
            continue;
        for (size_t j = 0; j < i; ++j)
            if (passes[j].kind == pass.kind)
                plan.problems.push_back({pass.file, 0, ImportProblem::Kind::SameKindTwice, {}});
    }
    for (CsvKind kind : {CsvKind::Characters, CsvKind::Holdings}) {
        for (FilePass& pass : passes) {
            if (pass.kind != kind)
                continue;
            for (ImportProblem& p : pass.rowProblems)
                plan.problems.push_back(std::move(p));
            if (kind == CsvKind::Characters) {
                plan.characters += pass.rows;
                plan.storedCharacters += pass.stored;
                for (CharacterFields& c : pass.characters)
                    plan.rows.characters.push_back(std::move(c));
            } else {
                plan.holdings += pass.rows;
                plan.storedHoldings += pass.stored;
                if (plan.rows.holdings.empty())
                    plan.rows.holdings = std::move(pass.holdings);
                else
                    plan.rows.holdings.insert(plan.rows.holdings.end(),
                                              std::make_move_iterator(pass.holdings.begin()),
                                              std::make_move_iterator(pass.holdings.end()));
            }
            pass = {};
        }
    }
    intern.release(tick);
    return out;
}

} // namespace

QStringList csvHeader(CsvKind kind) {
    switch (kind) {
    case CsvKind::Characters:
        return {"계정명", "캐릭명", "위치", "서버", "기타"};
    case CsvKind::Holdings:
        return {"캐릭명", "아이템", "수량", "분류"};
    case CsvKind::Totals:
        return {"아이템", "합계", "수량 모름", "보유 캐릭", "보유 수", "분류"};
    }
    return {};
}

ExportOutcome exportCsv(Inventory& inventory, CsvKind kind, const QString& path, const GoOn& goOn) {
    ExportOutcome out;
    // Written beside the target and put in its place only when all of it is on disk.
    QSaveFile file(path);
    bool writing = file.open(QIODevice::WriteOnly);
    QString fileError = writing ? QString() : file.errorString();
    // After a failed write the rest is still read: a failed reading is reported first.
    const Flush flush = [&](QByteArray& bytes) {
        if (writing && file.write(bytes) != bytes.size()) {
            writing = false;
            fileError = file.errorString();
        }
        bytes.clear();
    };
    QByteArray bytes(csv::kByteOrderMark);
    csv::appendRecord(bytes, csvHeader(kind));
    switch (kind) {
    case CsvKind::Characters:
        out.status = readRows(inventory.database(), kCharacters, bytes, out.rows, flush, goOn);
        break;
    case CsvKind::Holdings:
        out.status = readRows(inventory.database(), kHoldings, bytes, out.rows, flush, goOn);
        break;
    case CsvKind::Totals:
        out.status = readTotals(inventory, bytes, out.rows, flush, goOn);
        break;
    }
    if (!out.status)
        return out; // the file is dropped unwritten
    flush(bytes);
    if (writing && !placeFile(file, goOn))
        fileError = file.errorString();
    out.fileError = fileError;
    return out;
}

Result<ImportPlan> planImport(Inventory& inventory, const QStringList& paths) {
    Checked c = checkFiles(inventory, paths, std::numeric_limits<size_t>::max(), Stored::Counted);
    if (!c.status)
        return Result<ImportPlan>::failed(c.status);
    return {std::move(c.plan), {}};
}

Result<ImportPlan> checkImport(Inventory& inventory, const QStringList& paths, size_t keep,
                               const std::function<void()>& tick) {
    Checked c = checkFiles(inventory, paths, keep, Stored::Counted, {}, {}, tick);
    if (!c.status)
        return Result<ImportPlan>::failed(c.status);
    // Each file kept its first characters; the preview wants only the first of them all.
    if (c.plan.rows.characters.size() > keep)
        c.plan.rows.characters.resize(keep);
    return {std::move(c.plan), {}};
}

Status importFiles(Inventory& inventory, const ImportPlan& plan, AlreadyStored stored,
                   const std::function<bool(qint64, qint64)>& progress, ImportCounts* counts) {
    const bool skip = stored == AlreadyStored::Skip;
    ImportCounts done;
    // The counts as the check found them; what the store holds is looked at again inside the
    // transaction, and another program may have changed it since.
    const Status s = inventory.importFeed(
        plan.characters - (skip ? plan.storedCharacters : 0),
        plan.holdings - (skip ? plan.storedHoldings : 0),
        [&](const std::function<Status(const CharacterFields&)>& character,
            const std::function<Status(const Holding&)>& holding) -> Status {
            // The window repaints between the lines read as well as inside SQLite's statements.
            Checked again =
                checkFiles(inventory, plan.paths, 0, skip ? Stored::Skipped : Stored::Ignored,
                           character, holding, [&inventory] { (void)inventory.database().tick(); });
            if (!again.status)
                return again.status;
            // Read again as it was checked, or not at all.
            if (!again.plan.problems.empty() || again.plan.marks != plan.marks ||
                again.plan.characters != plan.characters || again.plan.holdings != plan.holdings)
                return Status::failure(Status::Cause::Refused,
                                       QStringLiteral("the files changed since they were checked"));
            done.skippedCharacters = again.plan.storedCharacters;
            done.skippedHoldings = again.plan.storedHoldings;
            done.characters = again.plan.characters - done.skippedCharacters;
            done.holdings = again.plan.holdings - done.skippedHoldings;
            return {};
        },
        progress);
    if (s && counts)
        *counts = done;
    return s;
}

} // namespace store
