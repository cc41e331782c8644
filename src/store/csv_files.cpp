#include "store/csv_files.h"

#include "store/csv.h"
#include "store/item_totals.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <sqlite3.h>

namespace store {

namespace {

constexpr char kCharacters[] = "SELECT 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T ORDER BY ID";
constexpr char kHoldings[] = "SELECT 캐릭명, 아이템, 수량, 분류 FROM 아이템T ORDER BY ID";
constexpr char kCharacterNames[] = "SELECT DISTINCT 캐릭명 FROM 캐릭정보T";

Status readRows(Database& db, const char* sql, QByteArray& out, int& rows) {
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
    }
    return q->status();
}

Status readTotals(Inventory& inventory, QByteArray& out, int& rows) {
    auto totals = itemTotals(inventory);
    if (!totals.ok())
        return totals.status;
    for (const ItemTotal& t : totals.value) {
        csv::appendRecord(out, {t.item, QString::number(t.sum), QString::number(t.unknown),
                                QString::number(t.holders), QString::number(t.holdings),
                                t.categories.join(QStringLiteral(", "))});
        ++rows;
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

struct Read {
    QString file;
    std::optional<CsvKind> kind;
    std::vector<csv::Record> records; // after the header
};

Read readFile(const QString& path, std::vector<ImportProblem>& problems) {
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
    csv::Parsed parsed = csv::parse(bytes);
    if (parsed.error == csv::Parsed::Error::NotUtf8) {
        problems.push_back({r.file, 0, ImportProblem::Kind::NotUtf8, {}});
        return r;
    }
    if (parsed.error == csv::Parsed::Error::Malformed) {
        problems.push_back({r.file, parsed.errorLine, ImportProblem::Kind::Malformed, {}});
        return r;
    }
    if (parsed.records.empty()) {
        problems.push_back({r.file, 0, ImportProblem::Kind::UnknownHeader, {}});
        return r;
    }
    QStringList header = parsed.records.front().fields;
    for (QString& h : header)
        h = h.trimmed();
    for (CsvKind k : {CsvKind::Characters, CsvKind::Holdings})
        if (header == csvHeader(k))
            r.kind = k;
    if (!r.kind) {
        problems.push_back({r.file, parsed.records.front().line, ImportProblem::Kind::UnknownHeader,
                            header.join(',')});
        return r;
    }
    r.records.assign(std::make_move_iterator(parsed.records.begin() + 1),
                     std::make_move_iterator(parsed.records.end()));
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
    QByteArray bytes(csv::kByteOrderMark);
    csv::appendRecord(bytes, csvHeader(kind));
    switch (kind) {
    case CsvKind::Characters:
        out.status = readRows(inventory.database(), kCharacters, bytes, out.rows);
        break;
    case CsvKind::Holdings:
        out.status = readRows(inventory.database(), kHoldings, bytes, out.rows);
        break;
    case CsvKind::Totals:
        out.status = readTotals(inventory, bytes, out.rows);
        break;
    }
    if (!out.status)
        return out;
    // Written beside the target and put in its place only when all of it is on disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        out.fileError = file.errorString();
    return out;
}

Result<ImportPlan> planImport(Inventory& inventory, const QStringList& paths) {
    Result<ImportPlan> r;
    ImportPlan& plan = r.value;
    std::vector<Read> files;
    for (const QString& p : paths) {
        Read read = readFile(p, plan.problems);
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
    const auto columns = [&](const Read& f, const csv::Record& rec, int want) {
        if (rec.fields.size() == want)
            return true;
        plan.problems.push_back(
            {f.file, rec.line, ImportProblem::Kind::ColumnCount, {}, want, int(rec.fields.size())});
        return false;
    };
    // Characters first: a holdings file may name the characters that come with it.
    for (const Read& f : files) {
        if (f.kind != CsvKind::Characters)
            continue;
        for (const csv::Record& rec : f.records) {
            if (!columns(f, rec, 5))
                continue;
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
    for (const Read& f : files) {
        if (f.kind != CsvKind::Holdings)
            continue;
        plan.rows.holdings.reserve(f.records.size());
        for (const csv::Record& rec : f.records) {
            if (!columns(f, rec, 4))
                continue;
            const QStringList& v = rec.fields;
            std::optional<qint64> quantity;
            bool good = true;
            const auto problem = [&](ImportProblem::Kind kind, const QString& detail = {}) {
                plan.problems.push_back({f.file, rec.line, kind, detail});
                good = false;
            };
            if (v[0].isEmpty())
                problem(ImportProblem::Kind::EmptyCharacter);
            else if (!known.contains(v[0]))
                problem(ImportProblem::Kind::UnknownCharacter, v[0]);
            if (v[1].isEmpty())
                problem(ImportProblem::Kind::EmptyItem);
            if (!toQuantity(v[2], quantity))
                problem(ImportProblem::Kind::BadQuantity, v[2]);
            if (good)
                plan.rows.holdings.push_back({0, v[0], v[1], quantity, v[3], v[2]});
        }
    }
    return r;
}

} // namespace store
