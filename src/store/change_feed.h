#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <utility>
#include <vector>

struct sqlite3_context;
struct sqlite3_value;

namespace store {

class Database;

// A value of a column as stored: its storage class (a StorageClass number) and its bytes.
struct StoredValue {
    int type = 0;
    QByteArray bytes;
};

// What the commits since a reader's last look did to 캐릭정보T and 아이템T.
struct ChangeReport {
    struct Table {
        bool changed = false;
        // Any row may differ: another program committed, the file was opened anew, a bulk
        // change went past the triggers, or more rows changed than are kept.
        bool whole = false;
        std::vector<qint64> rows; // the IDs changed, ascending, once each; none when whole
    };
    Table characters, holdings;
    // 분류 and 아이템 of every holding changed, as it was and as it is, when holdings is not
    // whole; a row changed twice is here twice.
    std::vector<std::pair<StoredValue, StoredValue>> holdingKeys;
};

// Every committed change to the two tables, for each reader once. Temporary triggers of the
// connection report the rows this program writes, with 분류 and 아이템 as they were and as
// they are; PRAGMA data_version tells another program's commit, after which every row may
// differ. A transaction rolled back reports nothing.
class ChangeFeed {
public:
    explicit ChangeFeed(Database& db) : m_db(db) {}
    ChangeFeed(const ChangeFeed&) = delete;
    ChangeFeed& operator=(const ChangeFeed&) = delete;

    // Where one reader is. A new one has seen nothing: its first take is whole.
    struct Reader {
        bool started = false;
        quint64 seen = 0;
    };
    enum Table { Characters = 0, Holdings = 1 };

    // What was committed since the reader's last take; it has seen it all afterwards.
    ChangeReport take(Reader& reader);
    // Whether anything was committed to `table` since the reader's last take.
    bool changedSince(const Reader& reader, Table table);
    // Whether the triggers report the rows now.
    bool watching() const { return m_watching; }
    // Rows of the two tables inserted, updated or deleted through this connection so far,
    // the triggers' own work left out.
    qint64 rowsWritten() const;

    // For Database: a new connection, on which anything may have changed.
    void attach();
    // Anything may have changed in both tables, or in one.
    void everything();
    void wholeTable(Table table);
    // Takes the triggers off `table` for a change of many of its rows, which then goes as
    // one whole change; the next take puts them back.
    void pause(Table table);
    // The transaction's changes as one commit.
    void publish();
    // Before a transaction: the triggers back on, where they were off.
    void ready();

private:
    struct Entry {
        quint64 serial = 0;
        quint8 table = 0;
        bool whole = false;
        qint64 id = 0;
        StoredValue category, item;
    };
    static void onRow(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void onRollback(void* self);
    void add(Entry e);
    void look();
    bool triggersIntact();
    void watch();

    Database& m_db;
    std::vector<Entry> m_entries; // by serial; those above m_serial are not yet committed
    quint64 m_serial = 1;
    quint64 m_dropped = 0; // entries up to this serial are gone: a reader behind is whole
    bool m_pendingWhole[2] = {false, false};
    size_t m_pendingRows[2] = {0, 0};
    bool m_watching = false;
    bool m_paused[2] = {false, false};
    qint64 m_tempSchema = -1; // PRAGMA temp.schema_version once the triggers were made
    qint64 m_failedAtSchema = -1;
    qint64 m_dataVersion = -1;
    qint64 m_written = 0;
    // Rows changed while the triggers were off, as the connection's total count tells them.
    qint64 m_pausedAtTotal = 0, m_pausedAtWritten = 0, m_writtenWhilePaused = 0;
};

} // namespace store
