/*
 * Lists the backups of one store and hands the picked one on. The constructor reads and summarizes
 * the backups once, so the list stays as it was when the dialog was built. Each row carries its
 * backup's path and time, which choose() takes from the selection and emits through chosen() after
 * closing; restoring is left to whoever is connected.
 */
#include "main/restore_dialog.h"

#include "store/backup.h"
#include "toolkit/numbers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// In the order of the header labels and of each row's texts; a change here must be made in both.
enum Column { When, Why, Characters, Holdings };
constexpr int kPathRole = Qt::UserRole;
constexpr int kTakenRole = Qt::UserRole + 1;

// A reason outside the four cases gives an empty cell.
QString why(store::BackupReason r) {
    switch (r) {
    case store::BackupReason::Daily:
        return QStringLiteral("하루 첫 실행");
    case store::BackupReason::BeforeReset:
        return QStringLiteral("초기화 전");
    case store::BackupReason::BeforeRestore:
        return QStringLiteral("복원 전");
    case store::BackupReason::Manual:
        return QStringLiteral("지금 백업");
    }
    return {};
}

// A negative count stands for a backup that could not be read: -1 shows the text, while 0 is shown
// as a number.
QString count(qint64 n) {
    return n < 0 ? QStringLiteral("읽을 수 없음") : toolkit::grouped(n);
}

} // namespace

RestoreDialog::RestoreDialog(const QString& storePath, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DlgRestore"));
    setWindowTitle(QStringLiteral("백업에서 복원"));

    auto* note = new QLabel(
        QStringLiteral("복원할 백업을 고르세요. 복원하기 전에 지금의 데이터를 먼저 백업합니다."),
        this);
    note->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("LstBackups"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels({QStringLiteral("날짜와 시각"), QStringLiteral("만든 때"),
                             QStringLiteral("캐릭터 수"), QStringLiteral("아이템 수")});
    for (const store::BackupFile& b : store::listBackups(storePath)) {
        const store::BackupSummary sum = store::summarizeBackup(b.path);
        // Given the list as parent, the item is appended to it and owned by it.
        auto* item = new QTreeWidgetItem(
            m_list, {b.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), why(b.reason),
                     count(sum.characters), count(sum.holdings)});
        // Kept as data beside the shown text, so that choose() need not parse the date back from a
        // cell.
        item->setData(When, kPathRole, b.path);
        item->setData(When, kTakenRole, b.taken);
        item->setTextAlignment(Characters, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(Holdings, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto* empty = new QLabel(QStringLiteral("백업이 아직 없습니다."), this);
    empty->setObjectName(QStringLiteral("LblNoBackups"));
    empty->setVisible(m_list->topLevelItemCount() == 0);

    m_restore = new QPushButton(QStringLiteral("복원"), this);
    m_restore->setObjectName(QStringLiteral("CmdRestore"));
    // Nothing is selected yet; the selection handler below enables it.
    m_restore->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("CmdRestoreClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_list);
    layout->addWidget(empty);
    layout->addLayout(buttons);
    resize(560, 420);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_restore->setEnabled(!m_list->selectedItems().isEmpty()); });
    // The signal's item and column are dropped: choose() goes by the selection, as it does for the
    // button.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &RestoreDialog::choose);
    connect(m_restore, &QPushButton::clicked, this, &RestoreDialog::choose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void RestoreDialog::choose() {
    const QList<QTreeWidgetItem*> picked = m_list->selectedItems();
    if (picked.isEmpty())
        return;
    // Both are copied out of the item before the dialog closes, so the signal does not depend on
    // the list.
    const QString path = picked.front()->data(When, kPathRole).toString();
    const QDateTime taken = picked.front()->data(When, kTakenRole).toDateTime();
    // Closed first: the restore asks its question over the main window.
    accept();
    emit chosen(path, taken);
}
