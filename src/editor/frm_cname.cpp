/*
 * Shows a small window that adds a character or edits an existing one, with the mode and the
 * picked ID coming from the shared Module1 state. openEditor runs Load, which copies the mode and
 * ID into the window and fills the fields, and only then shows it. Saving passes through
 * confirmName, whose questions can stop the save or make the item holdings move to the new name,
 * before the inventory is written. The result goes out as signals, and leave then sets the shared
 * mode back to idle and closes the window.
 */
#include "editor/frm_cname.h"

#include "state/failure_text.h"
#include "toolkit/message_box.h"
#include "toolkit/numbers.h"
#include "toolkit/pick_list.h"
#include "toolkit/text_input.h"
#include "toolkit/twips.h"
#include "toolkit/window_geometry.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <limits>
#include <optional>

using toolkit::twipsRect;

namespace {

// Client size in twips, like the rectangles in buildLayout. The fields and the right button end at
// 960 + 2055 = 1800 + 1215 = 3015, which leaves 195 at the right edge; a control moved past 3210
// would be cut off, as the window cannot be resized.
constexpr int kClientWidth = 3210;
constexpr int kClientHeight = 3375;
const QString kCaption = QStringLiteral("캐릭정보 추가 및 수정");
const QString kFirstServer = QStringLiteral("넷마블");
const QString kLoadFailed = QStringLiteral("캐릭터 정보를 데이터 파일에서 읽지 못했습니다.");
const QString kGone =
    QStringLiteral("이 캐릭터는 데이터 파일에 더 이상 없습니다. 고친 내용은 저장하지 않았습니다.");
const QString kLeftHoldings =
    QStringLiteral("이 이름으로 된 보유 아이템 %1개가 이미 있습니다. 이 캐릭터의 것으로 합칠까요?");
const QString kSharedName = QStringLiteral("같은 캐릭명의 캐릭터가 이미 있습니다. 두 캐릭터가 "
                                           "아이템 목록을 함께 쓰게 됩니다. 저장할까요?");
const QString kSaveFailed = QStringLiteral("캐릭터 정보를 저장하지 못했습니다. 입력한 내용은 "
                                           "창에 그대로 남아 있습니다.");

// The parent owns the new widget, so callers keep plain pointers and never delete them.
template <class W> W* make(QWidget* parent, const char* name, QRect rect) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(rect);
    return w;
}

QLabel* label(QWidget* parent, const char* name, QRect rect, const QString& caption) {
    auto* l = make<QLabel>(parent, name, rect);
    l->setText(caption);
    l->setAccessibleName(caption);
    return l;
}

// The label must already have its caption, because the text is copied once here as the field's
// accessible name; a later change to the label would not reach it.
QLineEdit* textBox(QWidget* parent, const char* name, QRect rect, QLabel* beside) {
    auto* t = make<QLineEdit>(parent, name, rect);
    toolkit::setUpTextField(t);
    t->setAccessibleName(beside->text());
    beside->setBuddy(t);
    return t;
}

QPushButton* button(QWidget* parent, const char* name, QRect rect, const QString& caption) {
    auto* b = make<QPushButton>(parent, name, rect);
    b->setText(caption);
    b->setAccessibleName(caption);
    // Enter in a field must not save, nor Esc cancel.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

// The window has no Qt parent, so the owner does not delete it. It deletes itself on close and
// therefore has to be created with new.
FrmCname::FrmCname(store::Inventory& inventory, Module1& state, QWidget* owner)
    : QWidget(nullptr), m_inventory(inventory), m_state(state), m_owner(owner) {
    setObjectName(QStringLiteral("FrmCname"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    setFixedSize(toolkit::px(kClientWidth), toolkit::px(kClientHeight));
    buildLayout();
    connect(CmdCnameSave, &QPushButton::clicked, this, &FrmCname::CmdCnameSave_Click);
    connect(CmdClose, &QPushButton::clicked, this, &FrmCname::CmdClose_Click);
}

void FrmCname::buildLayout() {
    Label2 = label(this, "Label2", twipsRect(120, 330, 615, 255), QStringLiteral("계정명"));
    txtCnameCName = textBox(this, "txtCnameCName", twipsRect(960, 240, 2055, 375), Label2);
    Label3 = label(this, "Label3", twipsRect(120, 795, 735, 255), QStringLiteral("캐릭명"));
    txtCnameName = textBox(this, "txtCnameName", twipsRect(960, 720, 2055, 375), Label3);
    Label4 = label(this, "Label4", twipsRect(120, 1275, 615, 255), QStringLiteral("위치"));
    txtCnameLoc = textBox(this, "txtCnameLoc", twipsRect(960, 1200, 2055, 375), Label4);
    Label5 = label(this, "Label5", twipsRect(120, 1800, 615, 255), QStringLiteral("서버"));
    txtCnameServer = make<QComboBox>(this, "txtCnameServer", twipsRect(960, 1740, 2055, 300));
    toolkit::setUpPickList(txtCnameServer, kFirstServer);
    txtCnameServer->setAccessibleName(Label5->text());
    Label5->setBuddy(txtCnameServer);
    Label6 = label(this, "Label6", twipsRect(120, 2250, 615, 255), QStringLiteral("기타"));
    txtCnameEtc = textBox(this, "txtCnameEtc", twipsRect(960, 2160, 2055, 375), Label6);
    CmdCnameSave = button(this, "CmdCnameSave", twipsRect(120, 2760, 1455, 495),
                          QStringLiteral("저장 후 닫기"));
    CmdClose =
        button(this, "CmdClose", twipsRect(1800, 2760, 1215, 495), QStringLiteral("취소 후 닫기"));

    // The server field comes last, after the buttons, not where it stands on screen.
    const QList<QWidget*> tabOrder = {txtCnameCName, txtCnameName, txtCnameLoc,   txtCnameEtc,
                                      CmdCnameSave,  CmdClose,     txtCnameServer};
    // Each call puts the second widget right after the first, so the pairs must be linked in list
    // order for the whole chain to hold.
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

// Has to succeed before a save, since it sets the m_mode and m_id that saving relies on. On a
// failed read it returns early with m_mode untouched.
store::Status FrmCname::Load() {
    Module1& state = m_state;
    store::Inventory& inventory = m_inventory;
    const int mode = state.CnameMode;
    if (mode == Module1::Add) {
        auto max = inventory.maxCharacterId();
        if (!max.ok())
            return max.status;
        // Adding one to the largest 64-bit value would overflow, so that case is reported as a
        // failure instead.
        if (max.value && *max.value == std::numeric_limits<qint64>::max())
            return store::Status::failure(store::Status::Cause::OutOfRange,
                                          QStringLiteral("max(ID)"));
        // One past the highest ID: 41 gives 42, and a store with no characters gives 0. The number
        // goes only into the shared state; insertCharacter is not handed it.
        state.SelCnameID = max.value ? *max.value + 1 : 0;
    } else if (mode == Module1::Modify) {
        auto row = inventory.character(state.SelCnameID);
        if (!row.ok())
            return row.status;
        // A row that is gone leaves the initial texts; a Save then changes nothing.
        if (row.value) {
            txtCnameCName->setText(row.value->account);
            txtCnameName->setText(row.value->name);
            txtCnameLoc->setText(row.value->location);
            txtCnameServer->setEditText(row.value->server);
            txtCnameEtc->setText(row.value->note);
        }
        m_id = state.SelCnameID;
    }
    m_mode = mode;
    toolkit::appendEntries(txtCnameServer, {kFirstServer, QStringLiteral("다음")});
    return {};
}

void FrmCname::openEditor() {
    if (const store::Status s = Load(); !s) {
        toolkit::MessageBox::information(m_owner, state::failureText(kLoadFailed, s));
        // The window was never shown, so no close will trigger its deletion and it has to be
        // requested here.
        deleteLater();
        return;
    }
    const QScreen* screen =
        m_owner && m_owner->screen() ? m_owner->screen() : QGuiApplication::primaryScreen();
    // Centred on the owner's screen, or the primary one, only when keep returns false. The
    // available geometry leaves out taskbars and docks.
    if (!toolkit::WindowGeometry::keep(this) && screen) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    activateWindow();
    txtCnameCName->setFocus();
}

void FrmCname::CmdCnameSave_Click() {
    // Comes before the fields are read: the values copied next are the ones checked and stored,
    // and text committed later would be missed.
    toolkit::commitComposition();
    const store::CharacterFields fields{txtCnameCName->text(), txtCnameName->text(),
                                        txtCnameLoc->text(), txtCnameServer->currentText(),
                                        txtCnameEtc->text()};
    store::Inventory& inventory = m_inventory;
    // Holdings stay under the old name unless confirmName changes this to Follow.
    auto holdings = store::Inventory::Holdings::Stay;
    QString renamedFrom;
    if (!confirmName(fields.name, holdings, renamedFrom))
        return;
    store::Status s;
    if (m_mode == Module1::Add)
        s = inventory.insertCharacter(fields).status;
    else if (m_mode == Module1::Modify)
        s = inventory.updateCharacter(m_id, fields, holdings);
    // With the row gone a retry cannot succeed, so the window closes and reports a cancel. Other
    // failures below keep it open with the input intact.
    if (s.cause() == store::Status::Cause::StalePick) {
        toolkit::MessageBox::information(this, kGone);
        emit cancelled();
        leave();
        return;
    }
    if (!s) {
        toolkit::MessageBox::information(this, state::failureText(kSaveFailed, s));
        return;
    }
    // Sent only after the update succeeded, and before saved, so listeners learn of the move
    // first.
    if (holdings == store::Inventory::Holdings::Follow)
        emit holdingsMoved(renamedFrom, fields.name);
    emit saved();
    leave();
}

// Holdings go by name: a name another character carries shares that character's holdings, and
// a rename leaves the holdings under the old name unless they go along. Names that rows already
// carry are not questioned again.
bool FrmCname::confirmName(const QString& name, store::Inventory::Holdings& holdings,
                           QString& from) {
    // Returns false so that a failed lookup also stops the save; nothing is written on an
    // unanswered check.
    const auto failed = [this](const store::Status& s) {
        toolkit::MessageBox::information(this, state::failureText(kSaveFailed, s));
        return false;
    };
    // Stays empty when adding. When editing it holds the character's own ID, so that the name
    // lookups look for other characters only.
    std::optional<qint64> self;
    QString oldName;
    if (m_mode == Module1::Modify) {
        auto row = m_inventory.character(m_id);
        if (!row.ok())
            return failed(row.status);
        // A vanished row is let through here because the update itself reports it as a stale pick.
        // An unchanged name needs no questions, even if it is shared.
        if (!row.value || row.value->name == name)
            return true;
        self = m_id;
        oldName = row.value->name;
        from = oldName;
    } else if (m_mode != Module1::Add) {
        return true;
    }

    auto taken = m_inventory.characterNamed(name, self);
    if (!taken.ok())
        return failed(taken.status);
    // Declining returns to the open window with nothing written.
    if (taken.value && !toolkit::MessageBox::question(this, kSharedName, toolkit::MessageBox::No))
        return false;
    if (!self)
        return true;
    if (!taken.value) {
        // Holdings left under a name no character carries become this character's.
        auto left = m_inventory.holdingCount(name);
        if (!left.ok())
            return failed(left.status);
        if (left.value > 0 &&
            !toolkit::MessageBox::question(this, kLeftHoldings.arg(toolkit::grouped(left.value)),
                                           toolkit::MessageBox::No))
            return false;
    }

    // Renaming A to B with 3 items under A and no other character called A or B, and nothing under
    // B, reaches the last question with a count of 3. With no items under A there is nothing to
    // move.
    auto held = m_inventory.holdingCount(oldName);
    if (!held.ok())
        return failed(held.status);
    if (held.value == 0)
        return true;
    auto shared = m_inventory.characterNamed(oldName, self);
    if (!shared.ok())
        return failed(shared.status);
    // Another character still uses the old name, so moving the holdings would take them away from
    // it.
    if (shared.value)
        return true;
    // Unlike the earlier questions, a no here does not stop the save: the rename goes ahead and
    // the items stay under the old name.
    if (toolkit::MessageBox::question(
            this, QStringLiteral("보유 아이템 %1개도 새 캐릭명으로 옮길까요?").arg(held.value)))
        holdings = store::Inventory::Holdings::Follow;
    return true;
}

void FrmCname::CmdClose_Click() {
    emit cancelled();
    leave();
}

// Callers emit their signals first, while the shared mode still has its value. Closing then
// schedules the window's deletion.
void FrmCname::leave() {
    m_state.CnameMode = Module1::Idle;
    close();
}
