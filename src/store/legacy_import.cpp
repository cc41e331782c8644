/*
 * Turns an Access database into a SQLite store under the same path and keeps the Access file
 * beside it under another name. convertInPlace checks the source, copies both tables into a
 * scratch file in one transaction, reads the result back, and only then swaps the names: original
 * to backup, scratch to path. A tag shared by both names lets resumeInterrupted finish or undo a
 * swap that was cut off between the two renames. Without libmdb, recognising files, parsing
 * numbers and resuming still work, but conversion is refused.
 */
#include "store/legacy_import.h"

#include "store/database.h"
#include "store/schema.h"
#include "store/schema_upgrade.h"
#include "store/store_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#ifdef VESK_HAVE_LIBMDB
// glib first: mdbtools.h includes it inside extern "C", where glib's C++ parts do not compile.
// A libmdb built with its own GLib replacement (as on Windows) has no glib.h.
#if __has_include(<glib.h>)
#include <glib.h>
#endif
#include <mdbtools.h>
#endif

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace store::legacy {

namespace {

// Negative means no injected failure. Otherwise the copy fails once this many rows are written,
// counted over both tables; 0 fails before the first insert.
int s_failAfterRows = -1;
// While set, the second rename is treated as failed without being tried, which exercises the way
// back to the original name.
bool s_failAtSwap = false;

Status refusal(const QString& korean) {
    return Status::failure(Status::Cause::NotOurFile, korean);
}

} // namespace

// Judges by content, not by extension. A file that cannot be opened or has fewer than 20 bytes is
// no Access file.
bool isAccessFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(20);
    if (head.size() < 20 || head[19] != '\0')
        return false;
    // Both names are exactly 15 characters, bytes 4 to 18, and the zero checked above at byte 19
    // rules out a longer one.
    const QByteArray magic = head.mid(4, 15);
    return magic == "Standard Jet DB" || magic == "Standard ACE DB";
}

bool canConvert() {
#ifdef VESK_HAVE_LIBMDB
    return true;
#else
    return false;
#endif
}

// Parses without a double, so no digits are lost to its precision. The text becomes a digit string
// and the place of its point: "12.50" gives "1250" with point 2, then "125", so 12 and fraction
// "5", which rounds to 12 because 12 is even. None comes back for text without digits, trailing
// characters, a bad exponent or more than 18 whole digits.
std::optional<qint64> quantityFromText(const QString& text, bool* rounded) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    QString digits;
    qsizetype point = -1; // digits before the decimal separator
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if ((c == u'.' || c == u',') && point < 0)
            point = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (point < 0)
        point = digits.size();
    if (i < t.size()) {
        if (t[i] != u'e' && t[i] != u'E')
            return std::nullopt;
        bool ok = false;
        const int exponent = t.mid(i + 1).toInt(&ok);
        if (!ok)
            return std::nullopt;
        // The exponent only moves the point: "1.5e3" has digits "15" and point 1, which becomes 4,
        // and is padded to 1500 below. The clamp bounds the zeros written for a very small value.
        point += std::clamp(exponent, -100, 100);
    }
    // Each leading zero takes the point with it, so the value stays: "0.05" goes from "005" with
    // point 1 to "5" with point -1. A negative point counts the zeros between the separator and
    // the first digit.
    while (!digits.isEmpty() && digits[0] == u'0') {
        digits.remove(0, 1);
        --point;
    }
    while (!digits.isEmpty() && digits.back() == u'0')
        digits.chop(1);
    // Written only once the text has parsed; the returns above leave the caller's flag as it was.
    if (rounded)
        *rounded = false;
    // Only zeros were there, so "0e50" is 0 and must not reach the range test, where its point
    // would be too large.
    if (digits.isEmpty())
        return 0;
    // Eighteen digits fit a qint64 and leave room for the step up in rounding.
    if (point > 18)
        return std::nullopt;

    const QString whole = point > 0 ? digits.left(point).leftJustified(point, u'0') : QString();
    const QString fraction =
        point >= 0 ? digits.mid(point) : QString(-point, u'0') + digits; // no trailing zeros
    qint64 value = whole.isEmpty() ? 0 : whole.toLongLong();
    // Trailing zeros are gone, so what is left is a real remainder: "3.00" does not count as
    // rounded, "3.5" goes to 4 and "2.5" stays at 2.
    if (!fraction.isEmpty()) {
        if (rounded)
            *rounded = true;
        const QChar first = fraction[0];
        // Half to even: exactly one half, nothing after the 5, goes to the even neighbour.
        const bool up = first > u'5' || (first == u'5' && (fraction.size() > 1 || value % 2 != 0));
        if (up)
            ++value;
    }
    // The sign goes on after rounding, so -3.5 and 3.5 become -4 and 4 alike.
    return negative ? -value : value;
}

namespace {

QString suffixOf(const QFileInfo& original) {
    return original.suffix().isEmpty() ? QStringLiteral("mdb") : original.suffix();
}

#ifdef VESK_HAVE_LIBMDB
// resumeInterrupted cuts the tag out of this name by length: the prefix and the four characters of
// ".tmp" must stay as it expects them.
QString scratchName(const QFileInfo& original, const QString& tag) {
    return original.fileName() + QStringLiteral(".converting-") + tag + QStringLiteral(".tmp");
}
#endif

// "a.mdb" with tag T1 becomes "a.mdb.access-original-T1.mdb". The conversion and the resume both
// build the name here, which is how the second finds what the first left.
QString backupName(const QFileInfo& original, const QString& tag) {
    return original.fileName() + QStringLiteral(".access-original-") + tag + u'.' +
           suffixOf(original);
}

} // namespace

// A scratch file whose tag leads to an Access file under the backup name shows that the original
// was moved away. The converted file then takes its place, or the original goes back when the
// converted one is not whole. A failed rename returns before the scratches are cleared, so a later
// call can try again.
Result<Resumed> resumeInterrupted(const QString& path) {
    using R = Result<Resumed>;
    const QFileInfo store(path);
    const QDir dir = store.absoluteDir();
    const QStringList scratches = scratchFiles(path, QStringLiteral("converting"));
    Resumed out;
    const QString head = store.fileName() + QStringLiteral(".converting-");
    for (const QString& scratch : scratches) {
        // After one swap path is occupied, so no further pair is tried.
        if (out.outcome != Resumed::Nothing)
            break;
        const QString name = QFileInfo(scratch).fileName();
        // For "a.mdb.converting-T1.tmp" the head has 17 of 23 characters; less the 4 of ".tmp", 2
        // are left for the tag.
        const QString tag = name.mid(head.size(), name.size() - head.size() - 4);
        const QString original = dir.filePath(backupName(store, tag));
        // Without such a backup there is no ground to touch path; the cleanup at the end removes
        // the scratch.
        if (!isAccessFile(original))
            continue;
        // The conversion committed, checked its file and renamed the original before the
        // kill: the converted file is whole unless SQLite left a rollback journal beside it.
        bool whole = !QFileInfo(scratch + QStringLiteral("-journal")).exists();
        if (whole) {
            Database check;
            whole = openStore(check, scratch).ok();
        }
        // QFile::rename does not overwrite, so an empty file at path would block the swap. One
        // with content stays, and the rename fails instead of losing it.
        if (isEmptyFile(path))
            QFile::remove(path);
        // SQLite ties a journal to its database by name alone: one left here would be taken for
        // that of the file moved in.
        removeEngineFiles(path);
        if (whole) {
            QFile f(scratch);
            if (!f.rename(path))
                return R::failed(Status::failure(Status::Cause::IoError,
                                                 QStringLiteral("rename: ") + f.errorString()));
            out.outcome = Resumed::Finished;
        } else {
            // The scratch that is not whole stays for now and goes with the cleanup below.
            QFile f(original);
            if (!f.rename(path))
                return R::failed(Status::failure(Status::Cause::IoError,
                                                 QStringLiteral("rename: ") + f.errorString()));
            out.outcome = Resumed::Restored;
        }
        out.originalPath = original;
    }
    // What is left can only be scratch of attempts that never got as far.
    for (const QString& scratch : scratchFiles(path, QStringLiteral("converting")))
        removeScratch(scratch);
    return {out, {}};
}

void setFailureAfterRowsForTesting(int rows) {
    s_failAfterRows = rows;
}

void setFailureAtSwapForTesting(bool fail) {
    s_failAtSwap = fail;
}

#ifndef VESK_HAVE_LIBMDB

Result<ImportSummary> convertInPlace(const QString& path,
                                     std::function<bool(int done, int total)> progress) {
    (void)progress;
    // Checked first, so that a file of another kind gets the same answer as in a build that can
    // convert.
    if (!isAccessFile(path))
        return Result<ImportSummary>::failed(
            refusal(QStringLiteral("Access 형식의 파일이 아닙니다.")));
    return Result<ImportSummary>::failed(
        Status::failure(Status::Cause::NotSupported,
                        QStringLiteral("이 빌드는 Access 파일을 변환할 수 없습니다.")));
}

#else

namespace {

// One text for every sign that libmdb could not read the source whole, from a failed open to a row
// count that falls short.
const QString kDamaged =
    QStringLiteral("Access 파일이 잘렸거나 손상되어 끝까지 읽을 수 없습니다. Access에서 "
                   "'데이터베이스 압축 및 복구'를 한 뒤 다시 시도하세요.");

struct HandleCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};
using HandlePtr = std::unique_ptr<MdbHandle, HandleCloser>;
using TablePtr = std::unique_ptr<MdbTableDef, TableFreer>;

// Sets an environment variable for the object's lifetime, then restores the earlier state, telling
// unset from empty. The environment belongs to the whole process, so the change shows outside the
// calling code meanwhile.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept: the name must outlive the object, as a literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Null when libmdb cannot open the file. MDB_NOFLAGS asks for no write access, so the source is
// only read.
HandlePtr openLegacy(const QString& path) {
    // Jet 3 keeps texts in the code page of the Windows that wrote them and does not record
    // it; the legacy program ran on Korean Windows. libmdb reads both settings when it opens.
    ScopedEnv jet3("MDB_JET3_CHARSET", "CP949");
    // Names and values are decoded with QString::fromUtf8 later on, which relies on this setting.
    ScopedEnv output("MDBICONV", "UTF-8");
#ifdef Q_OS_WIN
    // Our libmdb opens UTF-8 names through the wide-character calls: the ANSI code page may
    // not spell a Hangul folder.
    return HandlePtr(mdb_open(QDir::toNativeSeparators(path).toUtf8().constData(), MDB_NOFLAGS));
#else
    return HandlePtr(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
#endif
}

// Searches what mdb_read_catalog has loaded, so checkReadable must have run that first. The entry
// belongs to the handle and must not be freed here; null means no object of this name and type.
MdbCatalogEntry* catalogEntry(MdbHandle* mdb, const QString& name, int type) {
    for (guint i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // Access matches names without regard to case.
        if (e->object_type == type &&
            QString::fromUtf8(e->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

// Fetches every row without binding any column: whether the table can be read to its end.
bool readsToTheEnd(MdbTableDef* t) {
    mdb_rewind_table(t);
    unsigned int n = 0;
    while (mdb_fetch_row(t))
        ++n;
    // num_rows comes from the table's own definition, so a fetch that stops early shows as a
    // smaller n.
    return n == t->num_rows;
}

// libmdb reads a cut-off file without complaint, stopping early: a table it cannot find may
// be one it never reached. The system catalog, read to its end, tells the two apart.
Status checkReadable(MdbHandle* mdb, const QString& path) {
    const qint64 size = QFileInfo(path).size();
    const qint64 page = mdb->fmt->pg_size;
    // An Access file is a whole number of pages, so a remainder means it was cut inside one: with
    // pages of 4096 bytes, 10000 bytes leave 1808 over. A cut between two pages passes here and is
    // left to the reads below.
    if (size == 0 || page <= 0 || size % page != 0)
        return refusal(kDamaged);
    // Every kind of object is loaded, because openTable later looks for linked tables in this same
    // catalog.
    if (!mdb_read_catalog(mdb, MDB_ANY))
        return refusal(kDamaged);
    MdbCatalogEntry* entry = catalogEntry(mdb, QStringLiteral("MSysObjects"), MDB_TABLE);
    if (!entry)
        return refusal(kDamaged);
    TablePtr sys(mdb_read_table(entry));
    if (!sys || !mdb_read_columns(sys.get()) || !readsToTheEnd(sys.get()))
        return refusal(kDamaged);
    return {};
}

// Booleans and dates fall to the default, so such a column can serve neither as ID nor as
// quantity.
bool isNumericType(int type) {
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

bool isTextType(int type) {
    return type == MDB_TEXT || type == MDB_MEMO;
}

// One legacy table with the columns of ours bound in our order. Every value arrives as text.
struct LegacyTable {
    QString name;
    TablePtr def;
    // libmdb writes each fetched row through the addresses given when binding: neither these
    // buffers nor lengths may be resized after that.
    std::vector<std::vector<char>> buffers;
    std::vector<int> lengths;
    // In the order of our columns, not of the legacy table's.
    std::vector<int> types;

    int rows() const { return int(def->num_rows); }
    // libmdb gives a Null and the empty text alike: both have no bytes.
    bool isEmpty(int c) const { return lengths[size_t(c)] <= 0; }
    // Gives the value of the row fetched last; the next fetch overwrites the buffer.
    QString text(int c) const {
        return QString::fromUtf8(buffers[size_t(c)].data(), lengths[size_t(c)]);
    }
};

// Binds each wanted column by name, so the order of the legacy columns and any extra ones do not
// matter. Column 0 must be the ID, and quantityColumn is -1 for a table without one.
// convertInPlace opens both tables before it creates the store, so a missing or unfit column is
// refused before anything is written.
Status openTable(MdbHandle* mdb, const QString& name, const QStringList& columns,
                 int quantityColumn, LegacyTable& t) {
    t.name = name;
    MdbCatalogEntry* entry = catalogEntry(mdb, name, MDB_TABLE);
    if (!entry) {
        if (catalogEntry(mdb, name, MDB_LINKED_TABLE))
            return refusal(QStringLiteral("'%1' 표는 다른 Access 파일에 연결된 표라서 이 파일에는 "
                                          "데이터가 없습니다. 데이터가 든 파일을 변환하세요.")
                               .arg(name));
        return refusal(QStringLiteral("'%1' 표가 없습니다.").arg(name));
    }
    t.def.reset(mdb_read_table(entry));
    if (!t.def || !mdb_read_columns(t.def.get()))
        return refusal(kDamaged);

    // The handle's own limit applies when it has one; each buffer gets one byte beyond it.
    const size_t bindSize = mdb->bind_size > 0 ? mdb->bind_size : MDB_BIND_SIZE;
    t.buffers.assign(size_t(columns.size()), std::vector<char>(bindSize + 1));
    t.lengths.assign(size_t(columns.size()), 0);
    t.types.assign(size_t(columns.size()), 0);
    for (int k = 0; k < columns.size(); ++k) {
        int found = -1;
        for (guint c = 0; c < t.def->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, c));
            if (QString::fromUtf8(col->name).compare(columns[k], Qt::CaseInsensitive) == 0) {
                found = int(c);
                t.types[size_t(k)] = col->col_type;
                break;
            }
        }
        if (found < 0)
            return refusal(QStringLiteral("'%1' 표에 '%2' 열이 없습니다.").arg(name, columns[k]));
        const int type = t.types[size_t(k)];
        // A quantity may sit in a text column because readQuantity judges each value by itself.
        // The remaining columns are copied as text, which OLE, binary and complex values cannot
        // give.
        const bool fits = k == 0 ? isNumericType(type)
                          : k == quantityColumn
                              ? isNumericType(type) || isTextType(type)
                              : type != MDB_OLE && type != MDB_BINARY && type != MDB_COMPLEX;
        if (!fits)
            return refusal(QStringLiteral("'%1' 표의 '%2' 열은 옮길 수 없는 형식입니다.")
                               .arg(name, columns[k]));
        // libmdb counts columns from 1, so the one found at index 0 is bound as 1.
        if (mdb_bind_column(t.def.get(), found + 1, t.buffers[size_t(k)].data(),
                            &t.lengths[size_t(k)]) < 0)
            return refusal(kDamaged);
    }
    return {};
}

// One object copies both tables, so the row count, the progress and the injected failure run on
// from the first to the second. It opens no transaction of its own: the caller's must be running.
class Copier {
public:
    Copier(Database& db, std::function<bool(int, int)>& progress, int total)
        : m_db(db), m_progress(progress), m_total(total) {}

    int rounded() const { return m_rounded; }
    int written() const { return m_written; }

    // No callback means go on; a false answer cancels. It is asked before the first row, after
    // every 64th and after the last.
    Status tellProgress() {
        if (m_progress && !m_progress(m_written, m_total))
            return Status::failure(Status::Cause::Cancelled,
                                   QStringLiteral("변환을 취소했습니다."));
        return {};
    }

    // Checked before each insert and once more after the last, so a limit equal to the number of
    // rows still fails before the commit.
    Status injected() const {
        if (s_failAfterRows >= 0 && m_written >= s_failAfterRows)
            return Status::engine(SQLITE_IOERR_WRITE, QStringLiteral("injected write failure"));
        return {};
    }

    // Copies every row, keeping its ID. Column 0 is the ID; quantityColumn, when there is one,
    // holds a number or Null; every other column is text.
    Status copy(LegacyTable& t, const QStringList& columns, int quantityColumn) {
        // One placeholder for each column: three columns give "?" and twice ", ?". The names come
        // from this program's own lists, not from the Access file.
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                                .arg(t.name, columns.join(u", "),
                                     QStringLiteral(", ?").repeated(columns.size() - 1));
        Statement insert(m_db.handle(), sql.toUtf8().constData());
        if (!insert.prepareStatus())
            return insert.prepareStatus();

        int fetched = 0;
        mdb_rewind_table(t.def.get());
        while (mdb_fetch_row(t.def.get())) {
            ++fetched;
            const std::optional<qint64> id = readId(t);
            if (!id)
                return refusal(QStringLiteral("'%1' 표 %2번째 행의 ID '%3'은(는) 1 이상의 정수가 "
                                              "아니어서 옮길 수 없습니다.")
                                   .arg(t.name)
                                   .arg(fetched)
                                   .arg(t.text(0)));
            insert.bind(1, *id);
            // SQLite numbers parameters from 1 and the ID has taken the first, so column c goes to
            // c + 1.
            for (int c = 1; c < columns.size(); ++c) {
                if (c != quantityColumn) {
                    insert.bind(c + 1, t.text(c));
                    continue;
                }
                Result<std::optional<qint64>> q = readQuantity(t, c, *id);
                if (!q.ok())
                    return q.status;
                insert.bind(c + 1, q.value);
            }
            if (Status s = injected(); !s)
                return s;
            Status s = insert.run();
            insert.reset();
            // A repeated ID is a fault of the source, so it becomes a refusal that names the ID
            // instead of an engine error.
            if (s.engineCode() == SQLITE_CONSTRAINT_PRIMARYKEY)
                return refusal(QStringLiteral("'%1' 표에 ID가 %2인 행이 둘 이상 있습니다.")
                                   .arg(t.name)
                                   .arg(*id));
            if (!s)
                return s;
            ++m_written;
            if (m_written % 64 == 0)
                if (Status p = tellProgress(); !p)
                    return p;
        }
        // A fetch that breaks off looks just like the end of the table; only the recorded row
        // count tells them apart.
        if (fetched != t.rows())
            return refusal(kDamaged);
        return {};
    }

private:
    // IDs arrive as text too: "5.0" gives 5, but "5.5" is refused and not rounded, since a rounded
    // ID could collide with another row's.
    static std::optional<qint64> readId(const LegacyTable& t) {
        if (t.isEmpty(0))
            return std::nullopt;
        bool fraction = false;
        const std::optional<qint64> id = quantityFromText(t.text(0), &fraction);
        if (!id || fraction || *id < 1)
            return std::nullopt;
        return id;
    }

    // An empty value becomes Null, not 0. A fraction is rounded and counted for the summary, but a
    // value outside 32 bits is refused. "1,500" in a text column is refused as well: read as a
    // decimal it would turn into 2.
    Result<std::optional<qint64>> readQuantity(const LegacyTable& t, int c, qint64 id) {
        using R = Result<std::optional<qint64>>;
        if (t.isEmpty(c))
            return {std::nullopt, {}};
        const QString text = t.text(c);
        bool fraction = false;
        std::optional<qint64> q;
        // In a text column a comma is more likely a thousands separator than a decimal one.
        if (!isTextType(t.types[size_t(c)]) || !text.contains(u','))
            q = quantityFromText(text, &fraction);
        if (!q || *q < std::numeric_limits<qint32>::min() ||
            *q > std::numeric_limits<qint32>::max())
            return R::failed(refusal(QStringLiteral("'%1' 표 ID %2 행의 수량 '%3'은(는) 저장할 수 "
                                                    "있는 정수(-2147483648~2147483647)가 아닙니다.")
                                         .arg(t.name)
                                         .arg(id)
                                         .arg(text)));
        if (fraction)
            ++m_rounded;
        return {q, {}};
    }

    Database& m_db;
    // A reference: the caller's function must outlive the copier.
    std::function<bool(int, int)>& m_progress;
    int m_total;
    int m_written = 0;
    int m_rounded = 0;
};

// The new store while it is written: removed, with whatever SQLite left beside it, unless it
// was put in place.
struct ScratchFile {
    QString path;
    // Set only after the last rename; until then each early return takes the file away.
    bool kept = false;
    ~ScratchFile() {
        if (path.isEmpty() || kept)
            return;
        // The empty suffix is the store itself, the others the side files SQLite names after it.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
    }
};

// The scratch file and the kept original of one conversion carry the same tag, so that a
// start after a kill between the two renames can tell which converted file belongs to which
// original.
QString conversionTag(const QFileInfo& original) {
    const QDir dir = original.absoluteDir();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString tag = stamp;
    // A tag is taken only when both names are free; otherwise the stamp gets "-2", then "-3" and
    // so on. Testing the scratch name alone could hit the backup of an earlier conversion.
    for (int n = 2; QFileInfo::exists(dir.filePath(scratchName(original, tag))) ||
                    QFileInfo::exists(dir.filePath(backupName(original, tag)));
         ++n)
        tag = stamp + QStringLiteral("-%1").arg(n);
    return tag;
}

// A query that ends without a row and without an error is made a failure, so that it cannot pass
// for a count of 0.
Result<qint64> countRows(Database& db, const char* sql) {
    Statement st(db.handle(), sql);
    if (!st.next())
        return Result<qint64>::failed(st.status().ok()
                                          ? Status::engine(SQLITE_ERROR, QStringLiteral("no row"))
                                          : st.status());
    return {st.int64(0), {}};
}

// The reason is read from f, so it must be the very object whose rename failed.
Status fileFailure(const QString& korean, const QFile& f) {
    return Status::engine(SQLITE_IOERR,
                          korean + QStringLiteral(" (") + f.errorString() + QStringLiteral(")"));
}

} // namespace

// Up to the first rename the Access file is only read, so every earlier return leaves it in place
// and drops the scratch. Between the renames path names no file: a failure there puts the original
// back, and a kill there is left to resumeInterrupted.
Result<ImportSummary> convertInPlace(const QString& path,
                                     std::function<bool(int done, int total)> progress) {
    using R = Result<ImportSummary>;
    if (!isAccessFile(path))
        return R::failed(refusal(QStringLiteral("Access 형식의 파일이 아닙니다.")));
    const QFileInfo original(path);
    const int quantityColumn = int(kItemColumns.indexOf(QStringLiteral("수량")));
    ImportSummary summary;
    // Attempts killed before they renamed anything left only their scratch files.
    for (const QString& old : scratchFiles(path, QStringLiteral("converting")))
        removeScratch(old);
    const QString tag = conversionTag(original);
    ScratchFile scratch; // outlives the connection to it
    {
        // Declared before the tables read from it, so that they are freed first when the block
        // ends.
        HandlePtr mdb = openLegacy(path);
        if (!mdb)
            return R::failed(refusal(kDamaged));
        if (Status s = checkReadable(mdb.get(), path); !s)
            return R::failed(s);
        LegacyTable characters, items;
        if (Status s = openTable(mdb.get(), QStringLiteral("캐릭정보T"), kCharacterColumns, -1,
                                 characters);
            !s)
            return R::failed(s);
        if (Status s = openTable(mdb.get(), QStringLiteral("아이템T"), kItemColumns, quantityColumn,
                                 items);
            !s)
            return R::failed(s);

        Database db;
        const QString target = original.absoluteDir().filePath(scratchName(original, tag));
        if (Status s = createStore(db, target); !s)
            return R::failed(s);
        // Arms the destructor: from here on every return before the last rename deletes the new
        // file.
        scratch.path = target;
        Transaction tx(db);
        if (!tx.status())
            return R::failed(tx.status());
        Copier copier(db, progress, characters.rows() + items.rows());
        if (Status s = copier.tellProgress(); !s)
            return R::failed(s);
        if (Status s = copier.copy(characters, kCharacterColumns, -1); !s)
            return R::failed(s);
        summary.characters = copier.written();
        {
            // Counted and totalled once from the rows at the end, not row by row.
            CountsSuspended counts(db);
            if (!counts.status())
                return R::failed(counts.status());
            if (Status s = copier.copy(items, kItemColumns, quantityColumn); !s)
                return R::failed(s);
            // Has to come before the commit, so that the rows and what is counted from them are
            // committed together.
            if (Status s = counts.resume(); !s)
                return R::failed(s);
        }
        // The counter runs over both tables: after 3 characters and 10 holdings it stands at 13,
        // and 13 - 3 gives 10.
        summary.holdings = copier.written() - summary.characters;
        summary.roundedQuantities = copier.rounded();
        if (Status s = copier.injected(); !s)
            return R::failed(s);
        // The last chance to cancel; after the commit the callback is not asked again.
        if (Status s = copier.tellProgress(); !s)
            return R::failed(s);
        if (Status s = tx.commit(); !s)
            return R::failed(s);
        passStep("convert: committed");
    } // both files closed: neither may be open while it is renamed

    {
        // Reads the store back through a new connection while the Access file still has its own
        // name, and compares it with the rows that were inserted.
        Database check;
        if (Status s = openStore(check, scratch.path); !s)
            return R::failed(s);
        const Result<qint64> c = countRows(check, "SELECT count(*) FROM 캐릭정보T");
        const Result<qint64> i = countRows(check, "SELECT count(*) FROM 아이템T");
        if (!c.ok())
            return R::failed(c.status);
        if (!i.ok())
            return R::failed(i.status);
        if (c.value != summary.characters || i.value != summary.holdings)
            return R::failed(
                Status::engine(SQLITE_CORRUPT, QStringLiteral("the new store lost rows")));
    }

    const QString backup = original.absoluteDir().filePath(backupName(original, tag));
    // The name was free when the tag was chosen, but something may have taken it during the copy.
    if (QFileInfo::exists(backup))
        return R::failed(Status::failure(Status::Cause::IoError,
                                         QStringLiteral("the name for the original is taken")));
    QFile legacy(path);
    if (!legacy.rename(backup))
        return R::failed(
            fileFailure(QStringLiteral("Access 파일의 이름을 바꿀 수 없습니다."), legacy));
    passStep("convert: original renamed");
    // Must happen before the new store arrives: after that, files of these names would be its own.
    removeEngineFiles(path);
    QFile fresh(scratch.path);
    if (s_failAtSwap || !fresh.rename(path)) {
        // Built before the way back is tried, so the caller learns why the swap failed even when
        // the original is in place again.
        const Status s =
            s_failAtSwap
                ? Status::engine(SQLITE_IOERR, QStringLiteral("injected rename failure"))
                : fileFailure(QStringLiteral("새 데이터 파일을 제자리에 둘 수 없습니다."), fresh);
        // If this fails too, the Access file exists only under the backup name, so the message has
        // to give it.
        if (!QFile::rename(backup, path))
            return R::failed(Status::engine(
                SQLITE_IOERR,
                QStringLiteral("새 데이터 파일을 제자리에 둘 수 없었고, Access 파일을 "
                               "원래 이름으로 되돌리지도 못했습니다. Access 파일은 "
                               "%1 에 있습니다.")
                    .arg(QDir::toNativeSeparators(backup))));
        return R::failed(s);
    }
    // The file has left the scratch path, so the destructor has nothing more to remove.
    scratch.kept = true;
    passStep("convert: renamed");
    summary.originalPath = backup;
    return {summary, {}};
}

#endif

} // namespace store::legacy
