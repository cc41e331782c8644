#include "main/frm_main.h"

#include "editor/frm_cname.h"
#include "main/history_window.h"
#include "main/step_text.h"
#include "state/failure_text.h"
#include "toolkit/busy.h"
#include "toolkit/freed_memory.h"
#include "toolkit/menu_keys.h"
#include "toolkit/message_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

// Undo and redo of stored changes: the 편집 menu, its shortcuts in every window of the
// program, the status bar, and the history window.

namespace {

// A step of many rows went through memory in many small pieces.
void afterStep(const store::Step& s) {
    using K = store::StepKind;
    const K k = s.label.kind;
    if (k == K::Import || k == K::ClearItems || k == K::ClearCharacters || k == K::Restore)
        toolkit::returnFreedMemory();
}

const QKeySequence kUndoKey(Qt::CTRL | Qt::Key_Z);
const QKeySequence kRedoKey(Qt::CTRL | Qt::Key_Y);
const QKeySequence kRedoKey2(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
const QString kUndo = QStringLiteral("실행 취소");
const QString kRedo = QStringLiteral("다시 실행");

bool isKey(const QKeyEvent* e, const QKeySequence& k) {
    return QKeySequence(e->keyCombination()) == k;
}

// A text box keeps its own typing undo: while the focused box has typing to take back, the
// undo and redo keys are its own; otherwise they reach the 편집 entries, which undo stored
// changes even while a box has the focus.
class TypingKeys : public QObject {
public:
    TypingKeys(QObject* parent, std::function<bool(const QWidget*)> ours)
        : QObject(parent), m_ours(std::move(ours)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // A combo box has the focus for its line edit and hands it the event itself.
        if (auto* combo = qobject_cast<QComboBox*>(watched))
            edit = combo->lineEdit();
        if (!edit || edit->isReadOnly() || !m_ours(edit->window()))
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        bool typing;
        if (isKey(key, kUndoKey))
            typing = edit->isUndoAvailable();
        else if (isKey(key, kRedoKey) || isKey(key, kRedoKey2))
            typing = edit->isRedoAvailable();
        else
            return false;
        if (typing)
            return false;
        event->ignore(); // not the box's: the shortcut goes ahead
        return true;
    }

private:
    std::function<bool(const QWidget*)> m_ours;
};

} // namespace

void FrmMain::buildEditMenu() {
    // The caption stays "편집"; Alt+E opens it as Alt+H opens "도움말".
    auto* edit = new QMenu(QStringLiteral("편집"), this);
    edit->setObjectName(QStringLiteral("mEdit"));
    // Right after "File", whichever menus are there already.
    const QList<QAction*> top = menuBar()->actions();
    const auto* file = menuBar()->findChild<QMenu*>(QStringLiteral("mFile"));
    const qsizetype at = file ? top.indexOf(file->menuAction()) : -1;
    if (at >= 0 && at + 1 < top.size())
        menuBar()->insertMenu(top[at + 1], edit);
    else
        menuBar()->addMenu(edit);
    toolkit::setMenuKey(this, edit, QKeySequence(Qt::ALT | Qt::Key_E));

    mUndo = edit->addAction(kUndo);
    mUndo->setObjectName(QStringLiteral("mUndo"));
    mUndo->setShortcut(kUndoKey);
    mRedo = edit->addAction(kRedo);
    mRedo->setObjectName(QStringLiteral("mRedo"));
    mRedo->setShortcuts({kRedoKey, kRedoKey2});
    edit->addSeparator();
    mHistory = edit->addAction(QStringLiteral("변경 기록…"));
    mHistory->setObjectName(QStringLiteral("mHistory"));
    mUndo->setEnabled(false);
    mRedo->setEnabled(false);
    connect(mUndo, &QAction::triggered, this, &FrmMain::undo);
    connect(mRedo, &QAction::triggered, this, &FrmMain::redo);
    connect(mHistory, &QAction::triggered, this, &FrmMain::showHistory);

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);

    m_typingKeys = new TypingKeys(this, [this](const QWidget* w) {
        return w == this || (m_editor && w == m_editor.data()) ||
               (m_historyWindow && w == m_historyWindow.data());
    });
    qApp->installEventFilter(m_typingKeys);

    // A commit made outside one of this window's actions (the editor's save) is noticed
    // once the event loop turns.
    m_inventory.database().setCommitListener([this] {
        if (m_noticePending || m_actionDepth > 0)
            return;
        m_noticePending = true;
        QTimer::singleShot(0, this, [this] {
            m_noticePending = false;
            if (m_actionDepth == 0)
                noticeCommits();
        });
    });
}

void FrmMain::attachUndoShortcuts(QWidget* window) {
    window->addAction(mUndo);
    window->addAction(mRedo);
}

QString FrmMain::historyProblem() const {
    using A = store::History::Availability;
    const QString off = QStringLiteral("\n\n데이터는 그대로 쓸 수 있고, 실행 취소와 다시 실행만 "
                                       "꺼집니다.");
    switch (m_history.availability()) {
    case A::On:
        return {};
    case A::Newer:
        return QStringLiteral("데이터 파일의 변경 기록이 이 프로그램보다 새 버전에서 "
                              "만들어졌습니다. 변경 기록은 건드리지 않습니다.") +
               off;
    case A::Damaged:
        return QStringLiteral("데이터 파일의 변경 기록이 손상되어 읽을 수 없습니다. 변경 "
                              "기록은 건드리지 않습니다.") +
               off;
    case A::NoKey:
        return QStringLiteral("데이터 파일의 표에 기본 키(ID)가 없어 변경을 기록할 수 "
                              "없습니다.") +
               off;
    case A::NotSupported:
        return QStringLiteral("이 프로그램의 SQLite에는 변경 기록 기능이 없습니다.") + off;
    }
    return {};
}

HistoryWindow* FrmMain::historyWindow() const {
    return m_historyWindow.data();
}

void FrmMain::noticeCommits() {
    const quint64 commits = m_inventory.database().commits();
    if (commits == m_commitsSeen)
        return;
    m_commitsSeen = commits;
    // A change that changed no row made no step: the newest step is then an older one.
    const StepKey before = m_newestStep;
    std::optional<store::Step> newest;
    updateUndoEntries(&newest);
    if (!m_moving && m_newestStep != before && m_newestStep.first != 0 && newest)
        statusBar()->showMessage(QStringLiteral("저장됨: ") + steptext::full(newest->label) +
                                 QStringLiteral("  (") + kUndo + QStringLiteral(": Ctrl+Z)"));
    freshTypingHistory();
    emit storeChanged();
}

void FrmMain::updateUndoEntries(std::optional<store::Step>* undo) {
    auto next = m_history.next();
    // A store that cannot be read now keeps the entries as they were.
    if (!next.ok())
        return;
    const std::optional<store::Step>& u = next.value.undo;
    const std::optional<store::Step>& r = next.value.redo;
    if (undo)
        *undo = u;
    m_newestStep = u ? StepKey{u->id, u->at} : StepKey{};
    mUndo->setEnabled(bool(u));
    mRedo->setEnabled(bool(r));
    mUndo->setText(u ? kUndo + QStringLiteral(": ") + steptext::brief(u->label) : kUndo);
    mRedo->setText(r ? kRedo + QStringLiteral(": ") + steptext::brief(r->label) : kRedo);
}

void FrmMain::freshTypingHistory() {
    QList<QLineEdit*> edits = findChildren<QLineEdit*>();
    if (m_editor)
        edits += m_editor->findChildren<QLineEdit*>();
    for (QLineEdit* e : edits) {
        if (!e->isUndoAvailable() && !e->isRedoAvailable())
            continue;
        // Setting the text is what clears a box's typing history.
        const int cursor = e->cursorPosition();
        const QSignalBlocker quiet(e);
        e->setText(e->text());
        e->setCursorPosition(cursor);
    }
}

void FrmMain::refreshAfterUndo() {
    // Every list that any kind of change refreshes; the texts in the boxes stay.
    const QStringList namesBefore = m_allNames;
    ReqCname();
    forgetGoneCharacter(namesBefore);
    DisItem();
    Allitem();
    ItemBun();
    ReqItem();
    // The picked row may be gone or changed.
    m_state.SelItemID = 0;
}

void FrmMain::busy(const QString& text, const std::function<void()>& work) {
    toolkit::Busy indicator(this, text);
    store::Database::Progress progress(m_inventory.database(), [&] { indicator.tick(); });
    work();
}

void FrmMain::stepFailed(bool undoing, const store::Status& s) {
    const QString what = undoing ? kUndo : kRedo;
    if (s.cause() == store::Status::Cause::Conflict) {
        info(what +
             QStringLiteral("할 수 없습니다. 이 변경 뒤에 같은 자료가 다른 곳(다른 프로그램이나 "
                            "창)에서 바뀌었습니다. 새 변경을 덮어쓰지 않도록 아무것도 "
                            "바꾸지 않았습니다.\n\n저장된 데이터는 바뀌지 않았습니다."));
    } else if (s.cause() == store::Status::Cause::OtherProgram) {
        const std::optional<store::Step>& step = m_history.otherProgramsStep();
        const QString name =
            step ? QStringLiteral("(%1)").arg(steptext::full(step->label)) : QString();
        info(what + QStringLiteral("할 수 없습니다. 이 변경") + name +
             QStringLiteral("은 이 데이터 파일을 함께 열고 있는 다른 프로그램에서 한 것입니다. "
                            "그 프로그램에서 ") +
             what +
             QStringLiteral("하거나 그 프로그램을 닫은 뒤 다시 하세요.\n\n저장된 "
                            "데이터는 바뀌지 않았습니다."));
    } else if (s.cause() == store::Status::Cause::HistoryDamaged) {
        info(what + QStringLiteral("할 수 없습니다. 변경 기록의 이 단계가 손상되어 읽을 수 "
                                   "없습니다.\n\n저장된 데이터는 바뀌지 않았습니다."));
    } else if (s.cause() == store::Status::Cause::HistoryOff) {
        info(historyProblem());
    } else {
        fail(what + QStringLiteral("하지 못했습니다."), s);
    }
}

void FrmMain::undo() {
    std::optional<store::Step> done;
    {
        Action action(*this);
        m_moving = true;
        store::Result<std::optional<store::Step>> r;
        // The refresh is part of the wait: the dialog shows whichever part runs long.
        busy(QStringLiteral("실행 취소하는 중…"), [&] {
            r = m_history.undo();
            if (r.ok() && (done = r.value))
                refreshAfterUndo();
        });
        if (!r.ok())
            stepFailed(true, r.status);
    }
    m_moving = false;
    if (done)
        afterStep(*done);
    if (done)
        statusBar()->showMessage(QStringLiteral("되돌림: ") + steptext::full(done->label) +
                                 QStringLiteral("  (") + kRedo + QStringLiteral(": Ctrl+Y)"));
}

void FrmMain::redo() {
    std::optional<store::Step> done;
    {
        Action action(*this);
        m_moving = true;
        store::Result<std::optional<store::Step>> r;
        // The refresh is part of the wait: the dialog shows whichever part runs long.
        busy(QStringLiteral("다시 실행하는 중…"), [&] {
            r = m_history.redo();
            if (r.ok() && (done = r.value))
                refreshAfterUndo();
        });
        if (!r.ok())
            stepFailed(false, r.status);
    }
    m_moving = false;
    if (done)
        afterStep(*done);
    if (done)
        statusBar()->showMessage(QStringLiteral("다시 실행함: ") + steptext::full(done->label) +
                                 QStringLiteral("  (") + kUndo + QStringLiteral(": Ctrl+Z)"));
}

void FrmMain::undoThrough(qint64 stepId) {
    std::vector<store::Step> done;
    {
        Action action(*this);
        m_moving = true;
        store::Result<std::vector<store::Step>> r;
        busy(QStringLiteral("실행 취소하는 중…"), [&] {
            r = m_history.undoThrough(stepId);
            if (r.ok() && !(done = r.value).empty())
                refreshAfterUndo();
        });
        if (!r.ok())
            stepFailed(true, r.status);
    }
    m_moving = false;
    for (const store::Step& s : done)
        afterStep(s);
    if (done.size() == 1)
        statusBar()->showMessage(QStringLiteral("되돌림: ") + steptext::full(done[0].label));
    else if (!done.empty())
        statusBar()->showMessage(QStringLiteral("되돌림: %1개 단계, ").arg(done.size()) +
                                 steptext::full(done.back().label) + QStringLiteral("까지"));
}

void FrmMain::showHistory() {
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_history, this);
        attachUndoShortcuts(m_historyWindow);
        connect(this, &FrmMain::storeChanged, m_historyWindow, &HistoryWindow::reload);
        connect(m_historyWindow, &HistoryWindow::undoThroughRequested, this, &FrmMain::undoThrough);
    }
    m_historyWindow->reload();
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}
