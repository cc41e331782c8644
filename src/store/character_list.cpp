#include "store/character_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace store {

namespace {

constexpr char kCharacterRow[] =
    "SELECT ID, 계정명, 캐릭명, 위치, 서버, 기타 FROM 캐릭정보T WHERE ID = ?";
constexpr char kCharacterTableSql[] =
    "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '캐릭정보T'";
constexpr int kId = 0, kName = 2, kNote = 5; // as characterListing gives the columns
// The notes of the characters the pick box leaves out, as characterNames knows them.
const QByteArrayView kNotes[] = {"없음", "군렙지원용"};

constexpr int kInteger = int(StorageClass::Integer), kText = int(StorageClass::Text);

bool noted(const TextTable& t, int row) {
    return t.type(row, kNote) == kText &&
           std::find(std::begin(kNotes), std::end(kNotes), t.bytes(row, kNote)) != std::end(kNotes);
}

bool placeable(const TextTable& t, int row) {
    return t.type(row, kId) == kInteger && t.type(row, kName) == kText &&
           t.bytes(row, kName).isValidUtf8();
}

qint64 idAt(const TextTable& t, int row) {
    return t.bytes(row, kId).toByteArray().toLongLong();
}

// SQLite's order of two texts under the default collation (BINARY): their bytes.
bool before(QByteArrayView a, QByteArrayView b) {
    const int c = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
    return c < 0 || (c == 0 && a.size() < b.size());
}

// Where the entries equal to `name` lie in a list in name order. The list's texts came from
// valid UTF-8, so that their own UTF-8 is the bytes they were read from.
std::pair<qsizetype, qsizetype> run(const QStringList& list, QByteArrayView name) {
    const auto lo =
        std::lower_bound(list.begin(), list.end(), name,
                         [](const QString& e, QByteArrayView n) { return before(e.toUtf8(), n); });
    const auto hi = std::upper_bound(lo, list.end(), name, [](QByteArrayView n, const QString& e) {
        return before(n, e.toUtf8());
    });
    return {lo - list.begin(), hi - list.begin()};
}

// The first row of `t` whose ID is not below `id`.
int rowOf(const TextTable& t, qint64 id) {
    int lo = 0, hi = t.rows();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (idAt(t, mid) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

TextTable without(const TextTable& t, int row) {
    TextTable out(t.cols());
    out.reserve(t.rows() - 1, t.byteSize());
    out.appendRows(t, 0, row);
    out.appendRows(t, row + 1, t.rows() - row - 1);
    return out;
}

TextTable with(const TextTable& t, int at, const TextTable& row) {
    TextTable out(t.cols());
    out.reserve(t.rows() + 1, t.byteSize() + row.byteSize());
    out.appendRows(t, 0, at);
    out.appendRows(row, 0, 1);
    out.appendRows(t, at, t.rows() - at);
    return out;
}

} // namespace

Status CharacterList::read() {
    Database& db = m_inventory.database();
    auto table = m_inventory.characterListing();
    if (!table.ok())
        return table.status;
    auto names = m_inventory.characterNames(table.value);
    if (!names.ok())
        return names.status;
    bool byBytes = table.value.cols() == 6;
    {
        // Any collation but the default one orders the names otherwise.
        Query q = db.query(kCharacterTableSql);
        byBytes = byBytes && q->next() &&
                  !q->text(0).contains(QLatin1String("COLLATE"), Qt::CaseInsensitive);
        if (!q->status())
            return q->status();
    }
    QHash<QByteArray, int> notes;
    const TextTable& t = table.value;
    for (int row = 0; byBytes && row < t.rows(); ++row) {
        byBytes = placeable(t, row) && (row == 0 || idAt(t, row - 1) < idAt(t, row));
        if (byBytes && noted(t, row))
            ++notes[t.bytes(row, kName).toByteArray()];
    }
    m_rows = std::move(table.value);
    m_all = std::move(names.value.all);
    m_picker = std::move(names.value.picker);
    m_byBytes = byBytes;
    m_noted = byBytes ? std::move(notes) : QHash<QByteArray, int>();
    return {};
}

Result<bool> CharacterList::reread(const std::vector<qint64>& ids) {
    if (!m_byBytes)
        return {false, {}};
    // Worked on apart: a row that cannot be placed here leaves the lists as they were.
    TextTable rows = m_rows;
    QStringList all = m_all, picker = m_picker;
    QHash<QByteArray, int> notes = m_noted;
    for (const qint64 id : ids) {
        if (int at = rowOf(rows, id); at < rows.rows() && idAt(rows, at) == id) {
            const QByteArray name = rows.bytes(at, kName).toByteArray();
            const auto [lo, hi] = run(all, name);
            if (lo == hi)
                return {false, {}};
            all.remove(lo);
            if (noted(rows, at)) {
                if (!notes.contains(name))
                    return {false, {}};
                // The last row noted with the name gone, every other row of it is offered.
                if (--notes[name] == 0) {
                    notes.remove(name);
                    const qsizetype place = run(picker, name).first;
                    for (qsizetype i = 0; i < hi - lo - 1; ++i)
                        picker.insert(place, all.at(lo));
                }
            } else if (!notes.contains(name)) {
                const auto [p, q] = run(picker, name);
                if (p == q)
                    return {false, {}};
                picker.remove(p);
            }
            rows = without(rows, at);
        }
        Query q = m_inventory.database().query(kCharacterRow);
        q.with(id);
        auto now = m_inventory.database().textTable(std::move(q));
        if (!now.ok())
            return Result<bool>::failed(now.status);
        if (now.value.rows() == 0)
            continue;
        if (!placeable(now.value, 0))
            return {false, {}};
        const QString text = now.value.text(0, kName);
        const QByteArray name = now.value.bytes(0, kName).toByteArray();
        all.insert(run(all, name).second, text);
        if (noted(now.value, 0)) {
            // The first row noted with the name takes every row of it out of the pick box.
            if (notes[name]++ == 0) {
                const auto [p, q] = run(picker, name);
                picker.remove(p, q - p);
            }
        } else if (!notes.contains(name)) {
            picker.insert(run(picker, name).second, text);
        }
        rows = with(rows, rowOf(rows, id), now.value);
    }
    m_rows = std::move(rows);
    m_all = std::move(all);
    m_picker = std::move(picker);
    m_noted = std::move(notes);
    return {true, {}};
}

} // namespace store
