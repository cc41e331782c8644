/*
 * Times one-row UPDATE commits on a small database of its own. The constructor creates the file
 * and its single row, each batch appends to one list of times, and the destructor closes the
 * database before removing the file. One success flag, once false, stops later sampling and voids
 * the median.
 */
#include "floor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace bench {

CommitFloor::CommitFloor(const QString& dir) : m_path(QDir(dir).filePath("floor.db")) {
    QFile::remove(m_path);
    m_ok = m_db.open(m_path, store::Database::OpenMode::CreateNew) &&
           m_db.exec("PRAGMA journal_mode=DELETE") && m_db.exec("PRAGMA synchronous=FULL") &&
           m_db.exec("CREATE TABLE floor (id INTEGER PRIMARY KEY, v INTEGER)") &&
           m_db.exec("INSERT INTO floor VALUES (1, 0)");
}

CommitFloor::~CommitFloor() {
    m_db.close();
    QFile::remove(m_path);
}

bool CommitFloor::sample(int runs) {
    for (int i = 0; i < runs && m_ok; ++i) {
        QElapsedTimer t;
        t.start();
        // Autocommit: the statement's own transaction, committed to the disk.
        m_ok = bool(m_db.exec("UPDATE floor SET v = v + 1 WHERE id = 1"));
        if (m_ok)
            m_ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return m_ok;
}

double CommitFloor::medianMs() const {
    if (!m_ok || m_ms.empty())
        return -1;
    std::vector<double> ms = m_ms;
    std::sort(ms.begin(), ms.end());
    const size_t n = ms.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    return n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
}

} // namespace bench
