#pragma once

#include "store/database.h"

#include <QDateTime>
#include <QFuture>

#include <optional>
#include <vector>

namespace store {

// Copies of the whole store in a folder `backups` beside it, one file each, named by the store,
// the local date and time and why it was taken: Vesk_ACCESS_2026-12-22_09-15-02_daily.mdb.
// Only files named so are listed or ever deleted; the newest kBackupsKept stay.
inline constexpr int kBackupsKept = 20;

enum class BackupReason { Daily, BeforeReset, BeforeRestore, Manual };

struct BackupFile {
    QString path;
    QDateTime taken;
    BackupReason reason = BackupReason::Daily;
};

QString backupFolder(const QString& storePath);

// The backups of the store at storePath, newest first.
std::vector<BackupFile> listBackups(const QString& storePath);

// Whether today's first start still has to take its backup.
bool dailyBackupDue(const QString& storePath, const QDate& today);

// Copies the store that db has open, through that connection, into a new backup, then deletes
// all but the newest kBackupsKept. Fails as a change would when the file is no longer ours to
// read (deleted or replaced) or another program holds it; nothing is left of a failed copy.
Result<QString> makeBackup(Database& db, BackupReason reason);

// The same, through a connection of its own to the file at storePath: for another thread.
Result<QString> makeBackupOf(const QString& storePath, BackupReason reason);

// A backup taken on a worker thread while the program goes on. Until it is done, every write
// through db waits for it: the copy holds the store as it was before the first change.
class BackgroundBackup {
public:
    // With `after`, the copy waits for it and is not taken when it yields a failure: a file not
    // known to be whole is not worth keeping.
    BackgroundBackup(Database& db, BackupReason reason,
                     std::optional<QFuture<Status>> after = std::nullopt);
    ~BackgroundBackup(); // waits for the copy
    BackgroundBackup(const BackgroundBackup&) = delete;
    BackgroundBackup& operator=(const BackgroundBackup&) = delete;

    bool finished() const;
    // Finished once the copy is, for a window to wait for or to hear of.
    const QFuture<Result<QString>>& copy() const { return m_copy; }
    // Waits for the copy; its file, or why there is none.
    const Result<QString>& result();

private:
    QFuture<Result<QString>> m_copy;
    std::optional<Result<QString>> m_result;
};

// What a backup holds, for choosing one. Counts are -1 when the file cannot be read.
struct BackupSummary {
    qint64 characters = -1;
    qint64 holdings = -1;
};
BackupSummary summarizeBackup(const QString& path);

// Start-up's checks of a store, on a backup: fails with the status start-up would meet.
// The file is only read.
Status checkBackup(const QString& path);

// Replaces everything that db holds with the backup at path, in one transaction: all of it
// or, on a failure, nothing. Checks the backup first, then backs db up; returns that backup.
Result<QString> restoreBackup(Database& db, const QString& path);

} // namespace store
