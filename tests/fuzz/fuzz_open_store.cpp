// Arbitrary bytes as the data file: opening it must refuse or succeed, never crash, and leave
// the file as it was. What opens is then read as the main window's Load reads it.
#include "store/inventory.h"
#include "store/schema.h"
#include "toolkit/failure_text.h"

#include <QDir>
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

void readLikeLoad(store::Inventory& inv) {
    (void)inv.characterTable();
    (void)inv.pickerNames();
    (void)inv.allNames();
    (void)inv.sharedItemsTable();
    (void)inv.itemNames();
    (void)inv.categories();
    auto names = inv.allNames();
    if (!names.value.isEmpty()) {
        (void)inv.characterDetails(names.value.front());
        (void)inv.holdingsTable(names.value.front());
    }
    (void)inv.holding(1);
    (void)inv.maxCharacterId();
}

} // namespace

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

    store::Database db;
    const store::Status s = store::openStore(db, path);
    if (s) {
        store::Inventory inv(db);
        readLikeLoad(inv);
    } else if (toolkit::failureCause(s) == toolkit::failureCause(store::Status::failure(-1, {}))) {
        // The catch-all text tells the user nothing about the file.
        std::fprintf(stderr, "refusal without a clear reason: code %d, %s\n", s.code(),
                     s.engineText().toUtf8().constData());
        std::abort();
    }
    db.close();
    if (readAll(path) != bytes) {
        std::fprintf(stderr, "opening changed the file (%s)\n", s ? "opened" : "refused");
        std::abort();
    }
    return 0;
}
