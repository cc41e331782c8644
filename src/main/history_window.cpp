/*
 * Builds the window that lists the history's steps and asks, by a signal, for an undo through the
 * selected one. reload() reads the steps and rebuilds the rows, keeping each step's id and undone
 * flag as item data. The button and stepAt() then work from that data without going back to the
 * history. The constructor leaves the list empty, so reload() has to be called before there is
 * anything to choose.
 */
#include "main/history_window.h"

#include "main/step_text.h"
#include "toolkit/window_geometry.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Column 0 holds the step's id under this role, column 2 whether the step is undone.
constexpr int kStepRole = Qt::UserRole;
}

HistoryWindow::HistoryWindow(store::History& history, QWidget* parent)
    : QWidget(parent, Qt::Window), m_history(history) {
    setObjectName(QStringLiteral("FrmHistory"));
    setWindowTitle(QStringLiteral("변경 기록"));
    // Closing deletes the window, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);
    toolkit::WindowGeometry::keep(this); // where the user last left it

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("HistoryNote"));
    m_note->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("HistoryList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels(
        {QStringLiteral("시간"), QStringLiteral("변경"), QStringLiteral("상태")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);
    m_undoHere = new QPushButton(QStringLiteral("여기까지 되돌리기"), this);
    m_undoHere->setObjectName(QStringLiteral("CmdUndoHere"));
    m_undoHere->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("CmdHistoryClose"));
    close->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_undoHere);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_note);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &HistoryWindow::updateButton);
    connect(m_undoHere, &QPushButton::clicked, this, [this] {
        // Only the id is sent; the rows stay as they are until reload() is called.
        if (const QTreeWidgetItem* item = m_list->currentItem())
            emit undoThroughRequested(item->data(0, kStepRole).toLongLong());
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

void HistoryWindow::reload() {
    // Remembered by id, since clear() deletes the items themselves; 0 stands for no current row.
    const qint64 current =
        m_list->currentItem() ? m_list->currentItem()->data(0, kStepRole).toLongLong() : 0;
    m_list->clear();
    auto steps = m_history.steps();
    if (!m_history.available())
        m_note->setText(QStringLiteral("이 데이터 파일에서는 변경 기록을 쓸 수 없습니다."));
    else if (!steps.ok())
        m_note->setText(QStringLiteral("변경 기록을 읽지 못했습니다."));
    else
        m_note->setText(QStringLiteral("최근 변경이 위에 있습니다. 단계를 고르고 '여기까지 "
                                       "되돌리기'를 누르면 그 단계와 그 뒤의 변경을 모두 "
                                       "되돌립니다."));
    QList<QTreeWidgetItem*> rows;
    for (const store::Step& s : steps.value) {
        const QString when = QDateTime::fromMSecsSinceEpoch(s.at).toLocalTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        auto* item = new QTreeWidgetItem(
            {when, steptext::full(s.label), s.undone ? QStringLiteral("취소됨") : QString()});
        item->setData(0, kStepRole, s.id);
        item->setData(2, kStepRole, s.undone);
        // Greyed by colour alone: the row can still be selected, and updateButton() is what keeps
        // it from being used.
        if (s.undone)
            for (int c = 0; c < 3; ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        rows << item;
    }
    m_list->addTopLevelItems(rows);
    // Done once the rows are in the tree, as an item outside it cannot become current. A step no
    // longer listed is not selected again.
    for (QTreeWidgetItem* item : rows)
        if (item->data(0, kStepRole).toLongLong() == current)
            m_list->setCurrentItem(item);
    // Called directly as well, so the button is right even when no change of the current item was
    // signalled.
    updateButton();
}

qint64 HistoryWindow::stepAt(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    // topLevelItem() gives null for a row outside the list, negative ones included.
    return item ? item->data(0, kStepRole).toLongLong() : 0;
}

void HistoryWindow::updateButton() {
    const QTreeWidgetItem* item = m_list->currentItem();
    m_undoHere->setEnabled(item && !item->data(2, kStepRole).toBool());
}
