#include "floor.h"

#include "store/database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <vector>

namespace bench {

double commitFloor(const QString& dir, int runs) {
    const QString path = QDir(dir).filePath(QStringLiteral("floor.db"));
    QFile::remove(path);
    std::vector<double> ms;
    {
        store::Database db;
        if (!db.open(path, store::Database::OpenMode::CreateNew) ||
            !db.exec("PRAGMA journal_mode=DELETE") || !db.exec("PRAGMA synchronous=FULL") ||
            !db.exec("CREATE TABLE floor (id INTEGER PRIMARY KEY, v INTEGER)") ||
            !db.exec("INSERT INTO floor VALUES (1, 0)"))
            return -1;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            // Autocommit: the statement's own transaction, committed to the disk.
            if (!db.exec("UPDATE floor SET v = v + 1 WHERE id = 1"))
                return -1;
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    QFile::remove(path);
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

} // namespace bench
