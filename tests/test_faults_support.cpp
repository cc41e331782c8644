/*
 * Builds the data files for the fault tests, damages them in chosen places and reads them back
 * without the program's store code. Running starts the program inside the test's process and finds
 * its controls. seedDeepIndexStore has to run before damageDeepIndex, which expects an index grown
 * beyond one page. Seeding failures end the run through qFatal, while damageDeepIndex and
 * setImmutable return false and leave the decision to the caller.
 */
#include "test_faults_support.h"

#include "editor/frm_cname.h"
#include "store/schema.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

Running::Running(const QString& path) {
    // The boxes member is already constructed here, so its script is in place for boxes shown
    // during the start.
    started = app::start(session, path) == app::Started;
    if (started) {
        session.window->activateWindow();
        if (!QTest::qWaitForWindowActive(session.window.get()))
            qWarning("window not active");
        // The day's backup is taken before any fault a test sets.
        session.window->settleDailyBackup();
    }
}

Running::~Running() {
    // The window goes first, so that none of its code runs on a closed database.
    session.window.reset();
    session.db.close();
}

// The main window is searched before the editor, so its control wins if both use the name. qFatal
// does not return, hence no value at the end.
QWidget* Running::find(const char* name) const {
    const QString n = QLatin1String(name);
    if (!session.window)
        qFatal("no main window to hold %s", name);
    if (auto* w = session.window->findChild<QWidget*>(n))
        return w;
    if (FrmCname* e = session.window->editor())
        if (auto* w = e->findChild<QWidget*>(n))
            return w;
    qFatal("no control named %s", name);
}

void seedStore(const QString& path, const QList<SeedCharacter>& characters,
               const QList<SeedItem>& items) {
    store::Database db;
    if (const store::Status s = store::createStore(db, path); !s)
        qFatal("cannot create %s: %s", qPrintable(path), qPrintable(s.engineText()));
    store::Inventory inv(db);
    for (const SeedCharacter& c : characters)
        if (!inv.insertCharacter({c.account, c.name, {}, {}, {}}).ok())
            qFatal("cannot seed a character");
    for (const SeedItem& i : items)
        if (!inv.insertItem(i.owner, i.item, i.quantity, i.category).ok())
            qFatal("cannot seed an item");
}

// Gives one line per row, characters first, such as I|7|'가나'|'활'|3|'무기'. quote() keeps NULL apart
// from an empty text and the number 3 apart from the text '3'.
QStringList snapshot(const QString& path) {
    sqlite3* db = nullptr;
    QStringList rows;
    // Without the CREATE flag, a missing file is reported and not made.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it must be closed
        // too.
        sqlite3_close(db);
        return {QStringLiteral("cannot open")};
    }
    for (const char* sql :
         {"SELECT 'C', quote(ID), quote(계정명), quote(캐릭명), quote(위치), quote(서버), "
          "quote(기타) FROM 캐릭정보T ORDER BY ID",
          "SELECT 'I', quote(ID), quote(캐릭명), quote(아이템), quote(수량), quote(분류) "
          "FROM 아이템T ORDER BY ID"}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            // An error becomes a row of its own, so a failed read cannot pass for an empty table.
            rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
            continue;
        }
        int rc;
        // rc outlives the loop to tell a finished read from one broken off by an error.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            rows << cells.join(u'|');
        }
        if (rc != SQLITE_DONE)
            rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // A missing file and an empty one give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void seedDeepIndexStore(const QString& path) {
    seedStore(path, {{"계정", "가나"}, {"계정", "다라"}},
              {{"가나", "검", 1, "무기"}, {"가나", "포션", 5, "소모"}});
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // n counts from 1 to 3000 and each number makes one holding, so 필러아이템7 has quantity 7. That
    // many entries overflow a single index page of the usual size.
    if (sqlite3_exec(db,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "3000) INSERT INTO 아이템T (캐릭명, 아이템, 수량, 분류) "
                     "SELECT '필러', '필러아이템' || i, i, '기타' FROM n",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot seed: %s", sqlite3_errmsg(db));
    sqlite3_close(db);
}

bool damageDeepIndex(const QString& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) "
                       "FROM sqlite_master WHERE name = '아이템T_캐릭명'",
                       -1, &st, nullptr);
    // Both stay 0 when the index is not found, and the root < 2 test below then returns false.
    qint64 root = 0, pageSize = 0;
    if (sqlite3_step(st) == SQLITE_ROW) {
        root = sqlite3_column_int64(st, 0);
        pageSize = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile f(path);
    if (root < 2 || !f.open(QIODevice::ReadWrite) || !f.seek((root - 1) * pageSize))
        return false;
    // Interior page headers are 12 bytes long; a leaf's has 8 and no child pointer.
    const QByteArray header = f.read(12);
    // An interior index page: its right-most child follows its first eight bytes.
    if (header.size() != 12 || header[0] != 0x02)
        return false;
    // Bytes 00 00 00 1f mean page 31, which starts at 30 * pageSize. Only one level is followed,
    // so this is a leaf as long as the index has just two.
    const qint64 leaf = qFromBigEndian<quint32>(header.constData() + 8);
    return f.seek((leaf - 1) * pageSize) && f.write(QByteArray(8, '\xff')) == 8;
}

#ifdef __linux__
bool setImmutable(const QString& path, bool on) {
    // Opening for reading works for folders too, and for a file already immutable, which would
    // refuse to be opened for writing.
    const int fd = open(path.toUtf8().constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only this bit (0x10) changes and the other flags are kept: 0x80000 becomes 0x80010 and
        // back.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // Fails without the privilege or where the file system lacks the flag; the caller sees
        // false.
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}
#endif
