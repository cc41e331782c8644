#include "store/csv_files.h"

#include "store/csv.h"
#include "store/item_totals.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <sqlite3.h>

#include <functional>

namespace store {

namespace {

constexpr char kCharacters[] = "SELECT 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T ORDER BY ID";
constexpr char kHoldings[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T ORDER BY ID";
constexpr char kCharacterNames[] = "SELECT DISTINCT 캐릭명 FROM 캐릭정보T";

// The file is written a piece at a time as the rows are read: a large store's export never
// holds the whole text.
constexpr qsizetype kFlushAt = 1 << 20;
using Flush = std::function<void(QByteArray&)>;

Status readRows(Database& db, const char* sql, QByteArray& out, int& rows, const Flush& flush) {
    Query q = db.query(sql);
    const int cols = q->columnCount();
    auto fields = std::vector<QByteArrayView>(size_t(cols));
    auto own = std::vector<QByteArray>(size_t(cols));
    while (q->next()) {
        for (int c = 0; c < cols; ++c) {
            // FieldText as the grids show it; the engine's own text for all but a fraction.
            if (q->type(c) != SQLITE_FLOAT) {
                fields[size_t(c)] = q->utf8(c);
            } else {
                own[size_t(c)] = q->text(c).toUtf8();
                fields[size_t(c)] = own[size_t(c)];
            }
        }
        csv::appendRecord(out, fields);
        ++rows;
        if (out.size() >= kFlushAt)
            flush(out);
    }
    return q->status();
}

Status readTotals(Inventory& inventory, QByteArray& out, int& rows, const Flush& flush) {
    auto totals = itemTotals(inventory);
    if (!totals.ok())
        return totals.status;
    for (const ItemTotal& t : totals.value) {
        csv::appendRecord(out, {t.item, QString::number(t.sum), QString::number(t.unknown),
                                QString::number(t.holders), QString::number(t.holdings),
                                t.categories.join(QStringLiteral(", "))});
        ++rows;
        if (out.size() >= kFlushAt)
            flush(out);
    }
    return {};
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

// One text for every field of the same bytes: a large file names the same characters,
// items, categories and quantities over and over, and each row then holds no copy of its own.
class Interned {
public:
    // By value: a later insertion may move what the table holds.
    QString operator()(QByteArrayView bytes) {
        auto it = m_texts.constFind(QByteArray::fromRawData(bytes.data(), bytes.size()));
        if (it == m_texts.constEnd())
            it = m_texts.insert(bytes.toByteArray(), QString::fromUtf8(bytes));
        return *it;
    }

private:
    QHash<QByteArray, QString> m_texts;
};

// A holdings file's rows as read, checked against the characters once every file is read.
struct PendingHoldings {
    std::vector<Holding> rows; // owner, item, category and the quantity's text
    std::vector<int> lines;
    // Records with another number of fields, each after the rows read before it.
    std::vector<std::pair<size_t, ImportProblem>> columnProblems;
};

struct Read {
    QString file;
    std::optional<CsvKind> kind;
    std::vector<csv::Record> records; // after the header, for a characters file
    PendingHoldings holdings;         // for a holdings file
};

Read readFile(const QString& path, std::vector<ImportProblem>& problems, Interned& intern) {
    Read r;
    r.file = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problems.push_back({r.file, 0, ImportProblem::Kind::Unreadable, f.errorString()});
        return r;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        problems.push_back({r.file, 0, ImportProblem::Kind::Unreadable, f.errorString()});
        return r;
    }
    f.close();
    // Room for every line at once: growing a vector of a million rows would hold it twice.
    const qsizetype lines = bytes.count('\n') + 1;
    // The header decides what the records after it become; a holdings record becomes its row
    // at once, so that the file is never held as records.
    bool header = true;
    QStringList headerFields;
    int headerLine = 0;
    csv::Parsed parsed = csv::parse(bytes, [&](int line,
                                               const std::vector<QByteArrayView>& fields) {
        if (header) {
            header = false;
            headerLine = line;
            for (QByteArrayView h : fields)
                headerFields << QString::fromUtf8(h).trimmed();
            for (CsvKind k : {CsvKind::Characters, CsvKind::Holdings})
                if (headerFields == csvHeader(k))
                    r.kind = k;
            if (r.kind == CsvKind::Holdings) {
                r.holdings.rows.reserve(size_t(lines));
                r.holdings.lines.reserve(size_t(lines));
            }
            return;
        }
        if (r.kind == CsvKind::Characters) {
            csv::Record rec{line, {}};
            for (QByteArrayView v : fields)
                rec.fields << QString::fromUtf8(v);
            r.records.push_back(std::move(rec));
        } else if (r.kind == CsvKind::Holdings) {
            PendingHoldings& h = r.holdings;
            if (fields.size() != 4) {
                h.columnProblems.push_back(
                    {h.rows.size(),
                     {r.file, line, ImportProblem::Kind::ColumnCount, {}, 4, int(fields.size())}});
                return;
            }
            h.rows.push_back({0, intern(fields[0]), intern(fields[1]), std::nullopt,
                              intern(fields[3]), intern(fields[2])});
            h.lines.push_back(line);
        }
    });
    if (parsed.error == csv::Parsed::Error::NotUtf8) {
        problems.push_back({r.file, 0, ImportProblem::Kind::NotUtf8, {}});
        return {r.file, {}, {}, {}};
    }
    if (parsed.error == csv::Parsed::Error::Malformed) {
        problems.push_back({r.file, parsed.errorLine, ImportProblem::Kind::Malformed, {}});
        return {r.file, {}, {}, {}};
    }
    if (header) {
        problems.push_back({r.file, 0, ImportProblem::Kind::UnknownHeader, {}});
        return r;
    }
    if (!r.kind)
        problems.push_back(
            {r.file, headerLine, ImportProblem::Kind::UnknownHeader, headerFields.join(',')});
    return r;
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

ExportOutcome exportCsv(Inventory& inventory, CsvKind kind, const QString& path) {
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
        out.status = readRows(inventory.database(), kCharacters, bytes, out.rows, flush);
        break;
    case CsvKind::Holdings:
        out.status = readRows(inventory.database(), kHoldings, bytes, out.rows, flush);
        break;
    case CsvKind::Totals:
        out.status = readTotals(inventory, bytes, out.rows, flush);
        break;
    }
    if (!out.status)
        return out; // the file is dropped unwritten
    flush(bytes);
    if (writing && !file.commit())
        fileError = file.errorString();
    out.fileError = fileError;
    return out;
}

Result<ImportPlan> planImport(Inventory& inventory, const QStringList& paths) {
    Result<ImportPlan> r;
    ImportPlan& plan = r.value;
    std::vector<Read> files;
    Interned intern;
    for (const QString& p : paths) {
        Read read = readFile(p, plan.problems, intern);
        if (!read.kind)
            continue;
        for (const Read& other : files)
            if (other.kind == read.kind)
                plan.problems.push_back({read.file, 0, ImportProblem::Kind::SameKindTwice, {}});
        files.push_back(std::move(read));
    }

    QSet<QString> known;
    {
        Query q = inventory.database().query(kCharacterNames);
        while (q->next())
            known.insert(q->text(0));
        if (!q->status())
            return Result<ImportPlan>::failed(q->status());
    }
    // Characters first: a holdings file may name the characters that come with it.
    for (const Read& f : files) {
        if (f.kind != CsvKind::Characters)
            continue;
        for (const csv::Record& rec : f.records) {
            if (rec.fields.size() != 5) {
                plan.problems.push_back({f.file,
                                         rec.line,
                                         ImportProblem::Kind::ColumnCount,
                                         {},
                                         5,
                                         int(rec.fields.size())});
                continue;
            }
            const QStringList& v = rec.fields;
            if (v[1].isEmpty()) {
                plan.problems.push_back(
                    {f.file, rec.line, ImportProblem::Kind::EmptyCharacter, {}});
                continue;
            }
            known.insert(v[1]);
            plan.rows.characters.push_back({v[0], v[1], v[2], v[3], v[4]});
        }
    }
    // A quantity's text is read once for all the rows that carry it.
    QHash<QString, std::optional<std::optional<qint64>>> quantities;
    for (Read& f : files) {
        if (f.kind != CsvKind::Holdings)
            continue;
        PendingHoldings& pending = f.holdings;
        std::vector<Holding>& rows = pending.rows;
        size_t kept = 0, columns = 0;
        const auto columnProblemsBefore = [&](size_t row) {
            for (; columns < pending.columnProblems.size() &&
                   pending.columnProblems[columns].first <= row;
                 ++columns)
                plan.problems.push_back(std::move(pending.columnProblems[columns].second));
        };
        for (size_t i = 0; i < rows.size(); ++i) {
            columnProblemsBefore(i);
            Holding& h = rows[i];
            const int line = pending.lines[i];
            bool good = true;
            const auto problem = [&](ImportProblem::Kind kind, const QString& detail = {}) {
                plan.problems.push_back({f.file, line, kind, detail});
                good = false;
            };
            if (h.owner.isEmpty())
                problem(ImportProblem::Kind::EmptyCharacter);
            else if (!known.contains(h.owner))
                problem(ImportProblem::Kind::UnknownCharacter, h.owner);
            if (h.item.isEmpty())
                problem(ImportProblem::Kind::EmptyItem);
            auto q = quantities.constFind(h.storedQuantity);
            if (q == quantities.constEnd()) {
                std::optional<qint64> value;
                q = quantities.insert(h.storedQuantity,
                                      toQuantity(h.storedQuantity, value)
                                          ? std::optional<std::optional<qint64>>(value)
                                          : std::nullopt);
            }
            if (!*q)
                problem(ImportProblem::Kind::BadQuantity, h.storedQuantity);
            else
                h.quantity = **q;
            if (good && kept++ != i)
                rows[kept - 1] = std::move(h);
        }
        columnProblemsBefore(rows.size());
        rows.resize(kept);
        pending.lines = {};
        if (plan.rows.holdings.empty()) {
            plan.rows.holdings = std::move(rows);
        } else {
            plan.rows.holdings.insert(plan.rows.holdings.end(),
                                      std::make_move_iterator(rows.begin()),
                                      std::make_move_iterator(rows.end()));
        }
        rows = {};
    }
    return r;
}

} // namespace store
