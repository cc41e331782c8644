// Arbitrary bytes as the data file, opened the way the program starts: refused with a clear
// message or shown in the main window, never a crash, and the file left as it was: a store the
// program started on may only gain the holdings' count table, once. An Access file's
// conversion is declined (the script answers No), so its bytes stay too.
#include "app/startup.h"
#include "state/failure_text.h"
#include "store/database.h"
#include "store/schema_upgrade.h"
#include "toolkit/message_box.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString& scratchPath() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("Vesk_ACCESS.mdb"));
    return path;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the bytes are a store that already has the count table; anything unreadable counts
// as having it, so that its file must stay as it was.
bool hasCounts(const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("original.mdb"));
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    store::Database db;
    if (!db.open(path, store::Database::OpenMode::ReadOnly))
        return true;
    store::Query q = db.query("SELECT count(*) FROM sqlite_master WHERE name = ?");
    q->bind(1, QString::fromUtf8(store::kCountTable));
    return !q->next() || q->int64(0) > 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: destroying it at exit, after Qt's own statics, strands the font cache
    // that the shown windows filled, and the leak check at exit reports it.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& path = scratchPath();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }

    // The catch-all cause tells the user nothing about the file.
    static const QString vague =
        state::failureCause(store::Status::failure(store::Status::Cause::Other, {}));
    toolkit::MessageBox::Script boxes;
    int rc;
    {
        app::Session session;
        rc = app::start(session, path);
    }
    for (const QString& text : boxes.texts())
        if (text.contains(vague)) {
            std::fprintf(stderr, "refusal without a clear reason (exit %d): %s\n", rc,
                         text.toUtf8().constData());
            std::abort();
        }
    if (readAll(path) != bytes && !(rc == app::Started && !hasCounts(bytes))) {
        std::fprintf(stderr, "opening changed the file (exit %d)\n", rc);
        std::abort();
    }
    return 0;
}
