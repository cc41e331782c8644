#include "main/frm_main.h"

#include "main/restore_dialog.h"
#include "state/failure_text.h"
#include "store/background.h"
#include "store/backup.h"
#include "store/integrity_check.h"
#include "toolkit/busy.h"
#include "toolkit/message_box.h"
#include "toolkit/numbers.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

// Backups of the whole store: the day's first, one before each table reset and before each
// restore, and the restore itself.

namespace {

QString folderLine(const store::Database& db) {
    return QStringLiteral("\n백업 폴더: ") +
           QDir::toNativeSeparators(store::backupFolder(db.path()));
}

bool isBusy(const store::Status& s) {
    return s.cause() == store::Status::Cause::Busy;
}

// "캐릭터 1,234명, 아이템 5,678개", or nothing when the file cannot be read.
QString countsText(const store::BackupSummary& sum) {
    if (sum.characters < 0 || sum.holdings < 0)
        return {};
    return QStringLiteral("캐릭터 ") + toolkit::grouped(sum.characters) +
           QStringLiteral("명, 아이템 ") + toolkit::grouped(sum.holdings) + QStringLiteral("개");
}

} // namespace

void FrmMain::buildBackupMenu(QMenu* file) {
    // After the two resets, before whatever follows them.
    const QList<QAction*> present = file->actions();
    const qsizetype at = present.indexOf(mItemClear);
    QAction* before = at >= 0 && at + 1 < present.size() ? present[at + 1] : nullptr;
    auto* separator = new QAction(file);
    separator->setSeparator(true);
    mBackupNow = new QAction(QStringLiteral("지금 백업"), file);
    mBackupNow->setObjectName(QStringLiteral("mBackupNow"));
    mBackupRestore = new QAction(QStringLiteral("백업에서 복원…"), file);
    mBackupRestore->setObjectName(QStringLiteral("mBackupRestore"));
    mBackupFolder = new QAction(QStringLiteral("백업 폴더 열기"), file);
    mBackupFolder->setObjectName(QStringLiteral("mBackupFolder"));
    file->insertActions(before, {separator, mBackupNow, mBackupRestore, mBackupFolder});
    connect(mBackupNow, &QAction::triggered, this, &FrmMain::mBackupNow_Click);
    connect(mBackupRestore, &QAction::triggered, this, &FrmMain::mBackupRestore_Click);
    connect(mBackupFolder, &QAction::triggered, this, &FrmMain::mBackupFolder_Click);
}

void FrmMain::startDailyBackup() {
    store::Database& db = m_inventory.database();
    if (m_dailyBackup || !store::dailyBackupDue(db.path(), QDate::currentDate()))
        return;
    // Taken on a connection of its own, so that the window takes input meanwhile; a change
    // waits for it. Only of a file that passed its check.
    m_dailyBackup = std::make_unique<store::BackgroundBackup>(
        db, store::BackupReason::Daily,
        m_fileCheck ? std::optional(m_fileCheck->outcome()) : std::nullopt);
    store::whenFinished(m_dailyBackup->copy(), this, [this] { reportDailyBackup(); });
}

void FrmMain::reportDailyBackup() {
    if (!m_dailyBackup)
        return;
    // Not over a question that waits for its answer.
    if (m_actionDepth > 0) {
        QTimer::singleShot(200, this, [this] { reportDailyBackup(); });
        return;
    }
    settleDailyBackup();
}

void FrmMain::settleDailyBackup() {
    if (!m_dailyBackup)
        return;
    const std::unique_ptr<store::BackgroundBackup> job = std::move(m_dailyBackup);
    const store::Result<QString>& r = job->result();
    // Not taken of a file that failed its check: that failure is the one to tell.
    if (r.ok() || fileCheckFailed() || r.status.cause() == store::Status::Cause::Cancelled)
        return;
    Action action(*this);
    info(state::failureText(QStringLiteral("오늘의 자동 백업을 만들지 못했습니다.") +
                                folderLine(m_inventory.database()),
                            r.status));
}

void FrmMain::mBackupNow_Click() {
    Action action(*this);
    // One copy at a time: the day's first, if it is still being taken, comes first.
    settleDailyBackup();
    store::Database& db = m_inventory.database();
    const store::Result<QString> r =
        takeBackup(store::BackupReason::Manual, QStringLiteral("백업하는 중입니다…"));
    if (!r.ok()) {
        if (fileCheckFailed()) {
            settleFileCheck();
            return;
        }
        // Where the copy could not even be begun, the folder is what to mend, not the store.
        const QFileInfo folder(store::backupFolder(db.path()));
        if (!folder.isDir() || !folder.isWritable())
            info(QStringLiteral("백업을 만들지 못했습니다. 백업 폴더를 만들 수 없거나 그 폴더에 "
                                "쓸 수 없습니다.") +
                 folderLine(db) + QStringLiteral("\n\n저장된 데이터는 바뀌지 않았습니다."));
        else
            info(state::failureText(QStringLiteral("백업을 만들지 못했습니다.") + folderLine(db),
                                    r.status));
        return;
    }
    const QString counts = countsText(store::summarizeBackup(r.value));
    info(QStringLiteral("백업을 만들었습니다.\n\n파일: ") + QFileInfo(r.value).fileName() +
         folderLine(db) + (counts.isEmpty() ? QString() : QStringLiteral("\n") + counts));
}

store::Result<QString> FrmMain::takeBackup(store::BackupReason reason, const QString& busyText) {
    store::Database& db = m_inventory.database();
    store::Result<QString> r;
    if (store::Status s = db.waitForHeldWrites(); !s)
        r.status = s;
    else if (store::Status s = db.checkFileInPlace(); !s)
        r.status = s;
    if (r.status) {
        // The copy of the whole file is taken on a connection of its own: the window repaints
        // meanwhile, and nothing writes to the file before it is done.
        toolkit::Busy indicator(this, busyText);
        store::BackgroundBackup copy(db, reason);
        store::waitInEventLoop(copy.copy(), [&indicator] { indicator.tick(); });
        r = copy.result();
    }
    return r;
}

bool FrmMain::backUpBeforeReset(const QString& busyText) {
    store::Database& db = m_inventory.database();
    const store::Result<QString> r = takeBackup(store::BackupReason::BeforeReset, busyText);
    if (r.ok())
        return true;
    if (fileCheckFailed()) {
        settleFileCheck();
        return false;
    }
    // The lock will still be there for the reset: it should fail at once, not wait again.
    if (isBusy(r.status))
        db.setWaitWhenBusy(false);
    return toolkit::MessageBox::question(
        this,
        state::failureText(QStringLiteral("초기화하기 전에 백업을 만들지 못했습니다.") +
                               folderLine(db),
                           r.status) +
            QStringLiteral("\n\n백업 없이 초기화하시겠습니까?"),
        toolkit::MessageBox::No);
}

void FrmMain::mBackupRestore_Click() {
    auto* dialog = new RestoreDialog(m_inventory.database().path(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &RestoreDialog::chosen, this, &FrmMain::restoreBackup);
    dialog->open();
}

void FrmMain::restoreBackup(const QString& path, const QDateTime& taken) {
    const QString when = taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    bool restored = false;
    {
        Action action(*this);
        m_moving = true; // says itself what it did
        restored = restoreNow(path, when);
    }
    m_moving = false;
    if (restored)
        statusBar()->showMessage(QStringLiteral("복원함: ") + when + QStringLiteral(" 백업"));
}

bool FrmMain::restoreNow(const QString& path, const QString& when) {
    settleDailyBackup();
    if (const store::Status s = store::checkBackup(path); !s) {
        info(state::storeFileText(QStringLiteral("데이터 파일을 사용할 수 없습니다."), path, s) +
             QStringLiteral("\n\n이 백업으로는 복원할 수 없습니다. 저장된 데이터는 바뀌지 "
                            "않았습니다."));
        return false;
    }
    const QString counts = countsText(store::summarizeBackup(path));
    if (!ask(when + QStringLiteral("에 만든 백업으로 복원하시겠습니까?") +
             (counts.isEmpty() ? QString() : QStringLiteral("\n이 백업: ") + counts) +
             QStringLiteral("\n\n지금의 데이터는 복원하기 전에 따로 백업해 둡니다.")))
        return false;
    const auto r = store::restoreBackup(m_inventory.database(), path);
    if (!r.ok()) {
        fail(QStringLiteral("백업에서 복원하지 못했습니다."), r.status);
        return false;
    }
    // The undo history is the backup's now.
    m_history.open();
    if (const QString why = historyProblem(); !why.isEmpty())
        info(why);
    // Every row may be another now: no pick survives, every view reads afresh.
    m_state.SelItemID = 0;
    const QStringList namesBefore = m_allNames;
    ReqCname();
    forgetGoneCharacter(namesBefore);
    DisItem();
    Allitem();
    ItemBun();
    if (CmbCName->currentText() != placeholder::CmbCName)
        ReqItem();
    return true;
}

void FrmMain::mBackupFolder_Click() {
    const QString folder = store::backupFolder(m_inventory.database().path());
    if (!QDir().mkpath(folder) || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        info(QStringLiteral("백업 폴더를 열지 못했습니다.\n\n폴더: ") +
             QDir::toNativeSeparators(folder));
}
