#include "main/frm_main.h"

#include "main/csv_import_dialog.h"
#include "toolkit/busy.h"
#include "toolkit/freed_memory.h"
#include "toolkit/pick_list.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStandardPaths>

#include <functional>
#include <optional>

// CSV export and import from the File menu.

namespace {

const QString kQuit = QStringLiteral("끝내기");
constexpr int kExportDialogAfterMs = 500;
const QString kFilter = QStringLiteral("CSV 파일 (*.csv);;모든 파일 (*)");

struct KindName {
    store::CsvKind kind;
    const char* name;
};
constexpr KindName kKinds[] = {{store::CsvKind::Characters, "캐릭터"},
                               {store::CsvKind::Holdings, "보유 아이템"},
                               {store::CsvKind::Totals, "아이템 합계"}};

QString documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Turns the event loop once a frame has gone by, so that the window repaints while a long
// file action runs, and tells whether to go on: the dialog, modal to every window (the
// character editor has no parent and would reach the store mid-action), takes its 취소
// meanwhile. Before the dialog shows, the window would take input that belongs to no
// action, so there is none then.
class Turns {
public:
    Turns(QProgressDialog& dialog, const store::Database& db) : m_dialog(dialog), m_db(db) {
        m_since.start();
    }
    bool operator()() {
        // While a step of the store runs on another thread this one only waits: a turn at each
        // look leaves nothing unpainted when the step ends and the work here goes on.
        if (m_db.busyElsewhere() || m_since.elapsed() >= toolkit::kTurnEveryMs)
            turnNow();
        return m_past || !m_dialog.wasCanceled();
    }
    // However soon after the last: between the reads of the closing refresh, so that what one
    // changed is painted before the next begins.
    void turnNow() {
        if (toolkit::eventLoopTurning())
            return;
        m_since.restart();
        toolkit::turnEventLoop(m_dialog.isVisible() ? QEventLoop::AllEvents
                                                    : QEventLoop::ExcludeUserInputEvents,
                               [this] {
                                   if (m_value >= 0)
                                       m_dialog.setValue(int(m_value));
                               });
    }
    void setValue(qint64 value) { m_value = value; }
    // Past the point where the action can stop: a 취소 now would not be heeded, so it is gone.
    void pastReturn() {
        if (!m_past)
            m_dialog.setCancelButton(nullptr);
        m_past = true;
    }
    // Asked before the dialog closes: closing it counts as a 취소 of its own.
    bool cancelled() const { return !m_past && m_dialog.wasCanceled(); }

private:
    QProgressDialog& m_dialog;
    const store::Database& m_db;
    QElapsedTimer m_since;
    qint64 m_value = -1;
    bool m_past = false;
};

} // namespace

void FrmMain::buildCsvMenu(QMenu* file) {
    // After the entries of the other File commands, before the closing "끝내기" and its
    // separator if they are there already.
    QAction* before = nullptr;
    const QList<QAction*> actions = file->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (actions[i]->text() == kQuit)
            before = i > 0 && actions[i - 1]->isSeparator() ? actions[i - 1] : actions[i];
    file->insertSeparator(before);
    mExport = new QAction(QStringLiteral("내보내기…"), file);
    mExport->setObjectName(QStringLiteral("mExport"));
    mImport = new QAction(QStringLiteral("가져오기…"), file);
    mImport->setObjectName(QStringLiteral("mImport"));
    file->insertAction(before, mExport);
    file->insertAction(before, mImport);
    connect(mExport, &QAction::triggered, this, &FrmMain::mExport_Click);
    connect(mImport, &QAction::triggered, this, &FrmMain::mImport_Click);
}

void FrmMain::mExport_Click() {
    QStringList names;
    for (const KindName& k : kKinds)
        names << QString::fromUtf8(k.name);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(
        this, QStringLiteral("내보내기"), QStringLiteral("내보낼 내용:"), names, 1, false, &ok);
    if (!ok)
        return;
    const store::CsvKind kind = kKinds[names.indexOf(chosen)].kind;
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("내보내기"), QDir(documents()).filePath(chosen + ".csv"), kFilter);
    if (!path.isEmpty())
        exportCsv(kind, path);
}

void FrmMain::mImport_Click() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("가져오기: 캐릭터 파일, 보유 아이템 파일 또는 둘 다"), documents(),
        kFilter);
    if (!paths.isEmpty())
        importCsv(paths);
}

bool FrmMain::exportCsv(store::CsvKind kind, const QString& path) {
    Action action(*this);
    // A whole table went through memory in many small pieces.
    const auto giveBack = qScopeGuard(toolkit::returnFreedMemory);
    QProgressDialog progress(QStringLiteral("내보내는 중…"), QStringLiteral("취소"), 0, 0, this);
    progress.setObjectName(QStringLiteral("DlgExportProgress"));
    progress.setWindowTitle(QStringLiteral("내보내기"));
    progress.setWindowModality(Qt::ApplicationModal);
    // Shown only for a long export: most are over before a dialog could be read.
    progress.setMinimumDuration(kExportDialogAfterMs);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    Turns turn(progress, m_inventory.database());
    std::optional<store::Database::Progress> ticks;
    ticks.emplace(m_inventory.database(), std::function<bool()>(std::ref(turn)));
    const store::ExportOutcome out = store::exportCsv(m_inventory, kind, path, [&](bool placing) {
        if (placing)
            turn.pastReturn();
        return turn();
    });
    ticks.reset(); // not heard from while a message waits for its answer
    const bool cancelled = turn.cancelled();
    progress.close();
    if (out.status.cause() == store::Status::Cause::Cancelled || (!out.status && cancelled)) {
        info(QStringLiteral("내보내기를 취소했습니다. 파일은 만들지 않았습니다. 이미 있던 파일은 "
                            "그대로입니다."));
        return false;
    }
    if (!out.status) {
        fail(QStringLiteral("내보낼 내용을 데이터 파일에서 읽지 못했습니다. 파일은 만들지 "
                            "않았습니다."),
             out.status);
        return false;
    }
    if (!out.fileError.isEmpty()) {
        info(QStringLiteral("파일에 쓰지 못했습니다: %1\n(%2)\n\n파일은 만들어지지 않았습니다. "
                            "이미 있던 파일은 그대로입니다. 다른 폴더를 고르세요.")
                 .arg(QDir::toNativeSeparators(path), out.fileError));
        return false;
    }
    info(QStringLiteral("%1줄을 내보냈습니다.\n%2")
             .arg(CsvImportDialog::number(out.rows), QDir::toNativeSeparators(path)));
    return true;
}

bool FrmMain::importCsv(const QStringList& paths) {
    Action action(*this);
    store::Result<store::ImportPlan> plan;
    {
        toolkit::Busy checking(this, QStringLiteral("가져올 파일을 확인하는 중…"));
        plan = store::checkImport(m_inventory, paths, CsvImportDialog::kFirstRows,
                                  [&] { checking.tick(); });
    }
    if (!plan.ok()) {
        fail(QStringLiteral("가져올 파일을 확인하지 못했습니다."), plan.status);
        return false;
    }
    CsvImportDialog preview(plan.value, this);
    if (preview.exec() != QDialog::Accepted || !plan.value.ready(preview.alreadyStored()))
        return false;
    return runImport(plan.value, preview.alreadyStored());
}

bool FrmMain::runImport(const store::ImportRows& rows) {
    return runImportWith(qint64(rows.characters.size() + rows.holdings.size()),
                         [&](const auto& progress, store::ImportCounts& counts) {
                             counts.characters = qint64(rows.characters.size());
                             counts.holdings = qint64(rows.holdings.size());
                             return m_inventory.importRows(rows, progress);
                         });
}

bool FrmMain::runImport(const store::ImportPlan& checked, store::AlreadyStored stored) {
    return runImportWith(
        checked.rowsToAdd(stored), [&](const auto& progress, store::ImportCounts& counts) {
            return store::importFiles(m_inventory, checked, stored, progress, &counts);
        });
}

bool FrmMain::cancelledImport() {
    info(QStringLiteral("가져오기를 취소했습니다. 아무것도 저장하지 않았습니다."));
    return false;
}

bool FrmMain::runImportWith(qint64 total, const ImportWrite& write) {
    Action action(*this);
    // Every row went through memory in small pieces, and the window was filled anew.
    const auto giveBack = qScopeGuard(toolkit::returnFreedMemory);
    QProgressDialog progress(QStringLiteral("가져오는 중…"), QStringLiteral("취소"), 0, int(total),
                             this);
    progress.setObjectName(QStringLiteral("DlgImportProgress"));
    progress.setWindowTitle(QStringLiteral("가져오기"));
    progress.setWindowModality(Qt::ApplicationModal);
    // A large import shows its progress, and so its 취소, at once; a small one is over before
    // a dialog could be read.
    progress.setMinimumDuration(total >= 5000 ? 0 : 1000);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The window repaints once a frame has gone by, between rows and from inside SQLite's
    // long statements (the indexes built again, the undo step, the commit) alike; the dialog,
    // modal to the window, takes its 취소 meanwhile. Once the rows are stored nothing is left
    // to stop, and the refresh of the window that follows still turns the loop.
    Turns turn(progress, m_inventory.database());
    std::optional<store::Database::Progress> ticks;
    // The commit cannot stop once it has begun: its 취소 would not be heeded.
    ticks.emplace(m_inventory.database(), std::function<bool()>(std::ref(turn)), [&turn] {
        turn.pastReturn();
        (void)turn();
    });
    store::ImportCounts counts;
    const store::Status s = write(
        [&](qint64 done, qint64) {
            turn.setValue(done);
            return turn();
        },
        counts);
    if (!s) {
        // Not heard from while a message waits for its answer.
        ticks.reset();
        const bool cancelled = turn.cancelled();
        progress.close();
        if (cancelled)
            return cancelledImport();
    }
    if (s.cause() == store::Status::Cause::Cancelled)
        return cancelledImport();
    if (s.cause() == store::Status::Cause::Refused) {
        info(QStringLiteral("확인한 뒤에 가져올 파일이 바뀌었습니다. 아무것도 저장하지 "
                            "않았습니다.\n다시 가져오기를 하면 바뀐 파일을 다시 확인합니다."));
        return false;
    }
    if (!s) {
        fail(QStringLiteral("가져오지 못했습니다. 아무것도 저장하지 않았습니다."), s);
        return false;
    }
    turn.pastReturn();
    // At a million holdings each list read takes milliseconds: the window repaints between.
    refreshAfterItemChange([&turn] { turn.turnNow(); });
    ticks.reset();
    progress.close();
    QString done = QStringLiteral("캐릭터 %1명, 보유 아이템 %2건을 가져왔습니다.")
                       .arg(CsvImportDialog::number(counts.characters),
                            CsvImportDialog::number(counts.holdings));
    if (counts.skippedCharacters > 0 || counts.skippedHoldings > 0)
        done += QStringLiteral("\n데이터 파일에 이미 있던 캐릭터 %1명, 보유 아이템 %2건은 "
                               "건너뛰었습니다.")
                    .arg(CsvImportDialog::number(counts.skippedCharacters),
                         CsvImportDialog::number(counts.skippedHoldings));
    info(done);
    return true;
}
