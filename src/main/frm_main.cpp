/*
 * Builds the main screen, connects its controls and holds the rules its handlers share. The
 * constructor only makes the widgets; load() must follow to size the grids and fill them from the
 * store, and showCentred() then puts the window on screen. An Action object brackets a user
 * action: its start settles typed text and picks up a changed file, and its end looks for new
 * commits. Store failures go through fail(), which shows one per action, or keeps the first for
 * the caller while load() runs. The character editor is a separate window, of which at most one is
 * open, and its signals bring the views here up to date.
 */
#include "main/frm_main.h"

#include "editor/frm_cname.h"
#include "state/failure_text.h"
#include "store/backup.h"
#include "store/integrity_check.h"
#include "toolkit/fonts.h"
#include "toolkit/grid.h"
#include "toolkit/layout_zoom.h"
#include "toolkit/message_box.h"
#include "toolkit/pick_guard.h"
#include "toolkit/pick_list.h"
#include "toolkit/search_completer.h"
#include "toolkit/text_input.h"
#include "toolkit/twips.h"
#include "toolkit/window_geometry.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>

using toolkit::twipsRect;

namespace {

// In twips, like the rectangles in buildLayout; toolkit::px turns them into pixels.
constexpr int kClientWidth = 19080;
constexpr int kClientHeight = 14670;
const QString kCaption = QStringLiteral("Vesk_Item 캐릭터 아이템 관리 v2.0");

// The parent owns the new widget, and the rectangle counts from the parent's corner: a control
// made in Frame1 is placed relative to that frame, one made in the client area relative to the
// whole layout.
template <class W> W* make(QWidget* parent, const char* name, QRect rect) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(rect);
    return w;
}

// The starting text also becomes the accessible name, which stays when the content changes. A
// locked box refuses typing, but setText still works on it.
QLineEdit* textBox(QWidget* parent, const char* name, QRect rect, const QString& text,
                   bool locked = false) {
    auto* t = make<QLineEdit>(parent, name, rect);
    toolkit::setUpTextField(t);
    t->setText(text);
    t->setReadOnly(locked);
    t->setAccessibleName(text);
    return t;
}

QComboBox* comboBox(QWidget* parent, const char* name, QRect rect, const QString& text) {
    auto* c = make<QComboBox>(parent, name, rect);
    toolkit::setUpPickList(c, text);
    c->setAccessibleName(text);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, QRect rect, const QString& caption) {
    auto* b = make<QPushButton>(parent, name, rect);
    b->setText(caption);
    b->setAccessibleName(caption);
    b->setAutoDefault(false);
    return b;
}

QGroupBox* frame(QWidget* parent, const char* name, QRect rect, const QString& caption) {
    auto* f = make<QGroupBox>(parent, name, rect);
    f->setTitle(caption);
    f->setAccessibleName(caption);
    return f;
}

QLabel* label(QWidget* parent, const char* name, QRect rect, const QString& caption) {
    auto* l = make<QLabel>(parent, name, rect);
    l->setText(caption);
    l->setAccessibleName(caption);
    return l;
}

// The size given here is only the first one: load() sets the column counts again, for example from
// 2 to 4 for FGItem.
toolkit::Grid* grid(QWidget* parent, const char* name, QRect rect, int rows, int cols,
                    const QString& accessibleName) {
    auto* g = make<toolkit::Grid>(parent, name, rect);
    g->setCols(cols);
    g->setRows(rows);
    g->setAccessibleName(accessibleName);
    return g;
}

} // namespace

// Actions nest when one handler runs another, and only the outermost does this work. With depths
// 0, 1, 2, 1, 0 the inner one leaves m_reported alone, so a failure already shown is not shown
// again. The depth is raised before the refresh below, so an Action opened during it counts as
// nested.
FrmMain::Action::Action(FrmMain& f) : m_f(f) {
    if (m_f.m_actionDepth++ == 0) {
        m_f.m_reported = false;
        // The syllable being composed belongs to the text the handler reads.
        toolkit::commitComposition();
        store::Database& db = m_f.m_inventory.database();
        // Taken before revalidate, which may open the file anew; a different ID afterwards is the
        // only sign of that used here.
        const quint64 connection = db.connectionId();
        // A failure here shows at the action's first write; its reads keep the old view.
        (void)db.revalidate();
        // Opened anew: another program wrote, or another store was copied over the file. The
        // action goes on from what the file holds now, never from rows it may lack.
        if (db.connectionId() != connection)
            m_f.refreshAfterFileChange();
    }
}

FrmMain::Action::~Action() {
    if (--m_f.m_actionDepth > 0)
        return;
    // fail() may have turned waiting off for the rest of the action. It comes back only when the
    // outermost action ends, so the next action waits for a lock again.
    m_f.m_inventory.database().setWaitWhenBusy(true);
    // The editor commits on its own and then has this window refresh: it is heard of here too.
    m_f.noticeCommits();
}

// The commit count starts at the store's current value, so changes made before this window existed
// do not count as new. The layout comes before the handlers, which connect to its widgets.
FrmMain::FrmMain(store::Inventory& inventory, Module1& state, QWidget* parent)
    : QMainWindow(parent), m_inventory(inventory), m_state(state),
      m_commitsSeen(inventory.database().commits()) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(kCaption);
    buildLayout();
    connectHandlers();
}

FrmMain::~FrmMain() {
    m_fileCheck.reset(); // stopped, not waited for
    // The database is only borrowed and can outlive the window. Clearing the listener first leaves
    // it nothing to call while the window is being taken apart.
    m_inventory.database().setCommitListener({});
    // The grid outlives the rows it reads.
    FGDisItem->setSource(nullptr);
    // The editor is not a child of this window, so Qt does not delete it along with the other
    // widgets. The pointer is null if the editor has already gone.
    if (m_editor)
        delete m_editor.data();
}

void FrmMain::buildLayout() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // It only holds the controls; Tab goes from one control to the next.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("client"));
    // The fixed size keeps the controls at their places: a window smaller than the layout gets
    // scroll bars instead of squeezing them. The scroll area takes ownership of the widget on the
    // next line.
    w->setFixedSize(toolkit::px(kClientWidth), toolkit::px(kClientHeight));
    scroll->setWidget(w);
    setCentralWidget(scroll);

    // Frames first, so that the controls that lie over them without belonging to them are
    // drawn above them and take the clicks there.
    Frame1 = frame(w, "Frame1", twipsRect(3600, 120, 3495, 3375), "아이템 수량 수정 및 이동");
    Frame2 = frame(w, "Frame2", twipsRect(3600, 3720, 3560, 10575), "보유 아이템 검색");
    Frame3 = frame(w, "Frame3", twipsRect(7200, 120, 5355, 14175), "중복아이템 전체목록");
    Frame4 = frame(w, "Frame4", twipsRect(12600, 120, 6375, 14175), "계정 관리");

    CmbCName = comboBox(w, "CmbCName", twipsRect(120, 120, 2775, 300), placeholder::CmbCName);
    TxtCName = textBox(w, "TxtCName", twipsRect(120, 600, 2055, 270), placeholder::TxtCName, true);
    TxtCSite = textBox(w, "TxtCSite", twipsRect(2280, 600, 615, 270), placeholder::TxtCSite, true);
    TxtLocation =
        textBox(w, "TxtLocation", twipsRect(120, 960, 2055, 270), placeholder::TxtLocation, true);
    CmbItem = comboBox(w, "CmbItem", twipsRect(1440, 1320, 2055, 300), placeholder::CmbItem);
    FGItem = grid(w, "FGItem", twipsRect(120, 1800, 3375, 12495), 2, 2, "캐릭터 보유 아이템 목록");
    CmdInsert = button(w, "CmdInsert", twipsRect(2920, 480, 615, 735), "입력");
    FGCName = grid(w, "FGCName", twipsRect(12720, 840, 6135, 13335), 2, 6, "전체 캐릭터 목록");
    CmdCnameInsert = button(w, "CmdCnameInsert", twipsRect(14400, 360, 1300, 375), "계정추가");
    CmdCnameDel = button(w, "CmdCnameDel", twipsRect(17520, 360, 1300, 375), "계정삭제");
    FGAllItem =
        grid(w, "FGAllItem", twipsRect(3675, 4320, 3420, 9855), 2, 2, "아이템 보유 캐릭터 목록");
    CmbAllitem =
        comboBox(w, "CmbAllitem", twipsRect(5040, 3960, 2055, 300), placeholder::CmbAllitem);
    FGDisItem =
        grid(w, "FGDisItem", twipsRect(7245, 360, 5250, 13815), 20, 2, "중복아이템 전체목록");
    Label4 = label(Frame1, "Label4", twipsRect(120, 405, 855, 255), "현재 수량");
    txtmodCount =
        textBox(Frame1, "txtmodCount", twipsRect(1200, 360, 975, 270), placeholder::Count);
    txtmodItem =
        textBox(Frame1, "txtmodItem", twipsRect(120, 1080, 2055, 270), placeholder::txtmodItem);
    CmditemMod = button(Frame1, "CmditemMod", twipsRect(2400, 480, 975, 375), "수정");
    CmditemDel = button(Frame1, "CmditemDel", twipsRect(2400, 960, 975, 375), "삭제");
    CmbmoveCname = comboBox(Frame1, "CmbmoveCname", twipsRect(120, 2160, 2055, 300),
                            placeholder::CmbmoveCname);
    txtmoveItem =
        textBox(Frame1, "txtmoveItem", twipsRect(120, 2520, 2055, 270), placeholder::txtmoveItem);
    txtmoveCount =
        textBox(Frame1, "txtmoveCount", twipsRect(120, 2880, 1215, 375), placeholder::txtmoveCount);
    txtmoveCount->setFont(toolkit::gulim(9.75));
    CmditemMove = button(Frame1, "CmditemMove", twipsRect(2400, 2400, 975, 375), "이동");
    Label1 = label(Frame4, "Label1", twipsRect(240, 480, 1575, 255), "전체 캐릭터 목록");
    CmbAllItemBun =
        comboBox(Frame2, "CmbAllItemBun", twipsRect(120, 240, 1335, 300), placeholder::Category);
    CmbFGitemBun =
        comboBox(w, "CmbFGitemBun", twipsRect(120, 1320, 1335, 300), placeholder::Category);
    CmdmodItemBun =
        comboBox(Frame1, "CmdmodItemBun", twipsRect(120, 720, 1335, 300), placeholder::Category);
    CmdCnameMod = button(Frame4, "CmdCnameMod", twipsRect(3360, 240, 1300, 375), "계정수정");
    txtinsertCount =
        textBox(w, "txtinsertCount", twipsRect(2280, 960, 615, 270), placeholder::Count);

    // These six belong to the client area, though they lie within the frames. FGCName, for one,
    // spans 12720 to 18855 across, inside Frame4's 12600 to 18975. Raising them keeps them on top
    // whatever the order of creation above.
    for (QWidget* over : std::initializer_list<QWidget*>{FGDisItem, FGAllItem, CmbAllitem,
                                                         CmdCnameInsert, CmdCnameDel, FGCName})
        over->raise();

    const QList<QWidget*> tabOrder = {
        CmbCName,    TxtCName,      TxtCSite,       TxtLocation,   CmbItem,      FGItem,
        CmdInsert,   FGCName,       CmdCnameInsert, CmdCnameDel,   FGAllItem,    CmbAllitem,
        FGDisItem,   txtmodCount,   txtmodItem,     CmditemMod,    CmditemDel,   CmbmoveCname,
        txtmoveItem, txtmoveCount,  CmditemMove,    CmbAllItemBun, CmbFGitemBun, CmdmodItemBun,
        CmdCnameMod, txtinsertCount};
    // Each call puts the second widget right after the first, so the pairs must run from front to
    // back to form one chain. Both must already be in the same window, which is why this comes
    // after setCentralWidget.
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    QMenu* mFile = menuBar()->addMenu(QStringLiteral("File"));
    mFile->setObjectName(QStringLiteral("mFile"));
    mCnameClear = mFile->addAction(QStringLiteral("계정초기화"));
    mCnameClear->setObjectName(QStringLiteral("mCnameClear"));
    mItemClear = mFile->addAction(QStringLiteral("아이템초기화"));
    mItemClear->setObjectName(QStringLiteral("mItemClear"));
    buildCsvMenu(mFile);
    buildViewMenu();
    buildEditMenu();
    buildDesktopMenus();
    buildBackupMenu(mFile);
    buildZoom();
}

// Needs the widgets of buildLayout. Picks in the combo boxes are taken from their PickGuard rather
// than from the signals of QComboBox.
void FrmMain::connectHandlers() {
    using toolkit::PickGuard;
    connect(toolkit::picks(CmbCName), &PickGuard::picked, this, &FrmMain::CmbCName_Click);
    connect(toolkit::picks(CmbAllItemBun), &PickGuard::picked, this, &FrmMain::CmbAllItemBun_Click);
    connect(toolkit::picks(CmbAllitem), &PickGuard::picked, this, &FrmMain::CmbAllitem_Click);
    // A completion taken is a pick from the list.
    m_itemSearch = new toolkit::SearchCompleter(CmbAllitem);
    m_itemSearch->setObjectName(QStringLiteral("CmbAllitemSearch"));
    connect(m_itemSearch, &toolkit::SearchCompleter::picked, this, [this] { CmbAllitem_Click(); });
    connect(FGCName, &toolkit::Grid::rowClicked, this, &FrmMain::FGCName_Click);
    connect(FGItem, &toolkit::Grid::rowClicked, this, &FrmMain::FGItem_Click);
    connect(FGAllItem, &toolkit::Grid::rowClicked, this, &FrmMain::FGAllItem_Click);
    connect(FGDisItem, &toolkit::Grid::rowClicked, this, &FrmMain::FGDisItem_Click);
    connect(CmdInsert, &QPushButton::clicked, this, &FrmMain::CmdInsert_Click);
    connect(CmditemMod, &QPushButton::clicked, this, &FrmMain::CmditemMod_Click);
    connect(CmditemDel, &QPushButton::clicked, this, &FrmMain::CmditemDel_Click);
    connect(CmditemMove, &QPushButton::clicked, this, &FrmMain::CmditemMove_Click);
    connect(CmdCnameInsert, &QPushButton::clicked, this, &FrmMain::CmdCnameInsert_Click);
    connect(CmdCnameMod, &QPushButton::clicked, this, &FrmMain::CmdCnameMod_Click);
    connect(CmdCnameDel, &QPushButton::clicked, this, &FrmMain::CmdCnameDel_Click);
    connect(mCnameClear, &QAction::triggered, this, &FrmMain::mCnameClear_Click);
    connect(mItemClear, &QAction::triggered, this, &FrmMain::mItemClear_Click);
    // The key reaches the line edit inside the combo box first.
    CmbItem->installEventFilter(this);
    CmbItem->lineEdit()->installEventFilter(this);
}

// Runs once before the window is shown. While m_loading is set, fail() records instead of showing,
// so the caller gets the first failure as the result and can decide not to show the window.
store::Status FrmMain::load() {
    Action action(*this);
    m_loading = true;
    m_loadFailure = {};
    m_commitsSeen = m_inventory.database().commits();

    FGItem->setCols(4);
    // A width of 0 hides the column while its cells stay in the grid. Column 0 of FGCName is
    // hidden in the same way.
    FGItem->setColWidth(0, 0);
    FGItem->setColWidth(1, 2200);
    FGItem->setColWidth(2, 400);
    FGCName->setCols(6);
    // The first entry spells out std::pair so that the type of the list can be deduced; the others
    // follow it.
    for (auto [col, width] :
         {std::pair{0, 0}, {1, 1800}, {2, 1800}, {3, 1400}, {4, 300}, {5, 1600}})
        FGCName->setColWidth(col, width);
    FGDisItem->setCols(4);
    FGDisItem->setColWidth(0, 2200);
    FGDisItem->setColWidth(1, 1800);
    FGDisItem->setColWidth(2, 400);
    FGAllItem->setCols(3);
    FGAllItem->setColWidth(0, 2200);
    FGAllItem->setColWidth(1, 400);
    setUpColumns();

    // The history is opened before the undo entries are brought up to date, since they reflect
    // what it holds.
    m_history.open();
    updateUndoEntries();
    // The chain stops at the first refresh that returns false, so the later ones are not tried on
    // a store that just failed. The result can be dropped because fail() has kept the reason in
    // m_loadFailure.
    ReqCname() && DisItem() && Allitem() && ItemBun();
    // Set after the refreshes, so that nothing is selected when the window first shows.
    m_state.SelItemID = 0;
    m_state.SelCnameID = 0;
    m_loading = false;
    return m_loadFailure;
}

void FrmMain::showCentred() {
    // Where the user left it, if the screens still allow.
    if (toolkit::WindowGeometry::keep(this)) {
        show();
        CmbCName->setFocus();
        return;
    }
    // Without a screen a plain area of 1920 by 1080 stands in, so the sums below still work.
    const QScreen* screen = this->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QSize client = m_zoom->areaSize(m_zoom->percent());
    // The window is not laid out yet, so the heights of the menu bar and the status bar are taken
    // from their size hints and added to the client area at its present zoom.
    QSize want(client.width(),
               client.height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // Larger than a small screen: the client area scrolls instead of leaving it.
    want = want.boundedTo(avail.size() - QSize(16, 48));
    // Width and height were bounded separately: on an area of 1920 by 1080 the limits are 1904 and
    // 1032, so a layout that is only too tall keeps its full width.
    resize(want);
    QRect frame(QPoint(), want);
    frame.moveCenter(avail.center());
    move(frame.topLeft());
    show();
    CmbCName->setFocus();
}

// The lock test comes before the early returns, so a failure that is only recorded or kept quiet
// also stops further waiting.
void FrmMain::fail(const QString& what, const store::Status& status) {
    // The lock will not be gone for the rest of this action: its other statements fail at once.
    if (status.cause() == store::Status::Cause::Busy)
        m_inventory.database().setWaitWhenBusy(false);
    if (m_loading) {
        // Only the first failure is kept, as later ones may just follow from it.
        if (m_loadFailure.ok())
            m_loadFailure = status;
        return;
    }
    if (m_reported || m_quietFailures)
        return;
    // Set before any message appears, because a message box runs its own event loop and another
    // failure may arrive while it is open.
    m_reported = true;
    // Refused because the file is damaged: that is what the user must hear.
    if (fileCheckFailed()) {
        // This takes the place of the usual failure text, and with m_reported set the rest of the
        // action stays silent.
        settleFileCheck();
        return;
    }
    toolkit::MessageBox::information(this, state::failureText(what, status));
}

void FrmMain::info(const QString& text) {
    toolkit::MessageBox::information(this, text);
}

bool FrmMain::ask(const QString& text) {
    return toolkit::MessageBox::question(this, text);
}

// Closing is never refused. An open editor goes as if by its own close box, so what was typed
// there is not stored.
void FrmMain::closeEvent(QCloseEvent* event) {
    // The editor has no owner; it must not keep the program running on its own.
    if (m_editor)
        m_editor->close();
    event->accept();
}

// Returning true ends the key's journey. The filter sits on both the combo box and its line edit,
// so an Enter passed on from the inner one could otherwise run the entry a second time.
bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == CmbItem || watched == CmbItem->lineEdit()) &&
        event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (CmbItem_KeyDown(key->key(), key->modifiers()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Takes both Enter keys, the main one and that of the keypad. The result says only that the key
// was used, not that the entry was stored.
bool FrmMain::CmbItem_KeyDown(int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    CmdInsert_Click();
    return true;
}

// An editor that is already open is brought to the front and keeps the mode and row it was loaded
// with; a new request takes effect only once it has closed.
void FrmMain::showEditor() {
    if (m_editor) {
        m_editor->show();
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    // The window passed here is for messages and placing only, so the destructor has to delete the
    // editor itself. Everything is connected before openEditor, which may end with the editor gone
    // when the store cannot be read; m_editor is not used after that call.
    m_editor = new FrmCname(m_inventory, m_state, this);
    connect(m_editor, &FrmCname::holdingsMoved, this, &FrmMain::holdingsRenamed);
    connect(m_editor, &FrmCname::saved, this, &FrmMain::ReqCname);
    connect(m_editor, &FrmCname::cancelled, this, &FrmMain::ReqCname);
    attachUndoShortcuts(m_editor);
    m_editor->openEditor();
}

// The list of shared items names holders, so it is read again in any case. The character view
// follows only if the picker shows exactly the old name: after a rename of A to B, a picker on A
// moves to B, while one on C stays as it is.
void FrmMain::holdingsRenamed(const QString& from, const QString& to) {
    DisItem();
    if (CmbCName->currentText() != from)
        return;
    // The new name goes in before ReqItem, so that the picker and the holdings read next belong to
    // the same character.
    CmbCName->setEditText(to);
    ReqItem();
}

// Null when no editor is open, also after one has closed and been deleted, so callers must test
// it.
FrmCname* FrmMain::editor() const {
    return m_editor.data();
}
