/*
 * Adds, changes and deletes one holding in answer to the form's buttons. Each handler runs a chain
 * of checks in which the first that fails shows its message, and the store is called only once the
 * chain is passed. Changing and deleting work on the pick held in m_state, ask the user first, and
 * clear SelItemID at the end whatever the outcome. The two refresh methods then bring the lists in
 * line with the store, and the transfer handler uses them too.
 */
#include "main/frm_main.h"

#include "main/grid_cells.h"

#include "toolkit/grid.h"
#include "toolkit/numbers.h"
#include "toolkit/pick_list.h"

#include <QComboBox>
#include <QLineEdit>

// Entry, modification and deletion of one holding.

namespace {
const QString kStalePick =
    QStringLiteral("선택한 아이템이 더 이상 없습니다. 아이템을 다시 선택하세요.");
const QString kCountMessage = QStringLiteral("수정할 수량을 입력하세요.(숫자만가능)");
const QString kCategoryMessage = QStringLiteral("아이템의 분류를 적으세요");

// Still the placeholder, or no name at all: after a transfer the boxes are empty, and a holding
// without an item name or a category is one that no list can show or find.
bool unnamed(const QString& text, const QString& placeholderText) {
    // Spaces alone count as no name, but the trimming is for this test only: " a" passes and goes
    // to the store with its space.
    return text == placeholderText || text.trimmed().isEmpty();
}

QString oddCountMessage(const QString& stored) {
    return QStringLiteral("선택한 아이템의 저장된 수량 '%1'은(는) 정수가 아니어서 그대로 둘 수 "
                          "없습니다. 새 수량을 정수로 입력하세요.")
        .arg(stored);
}
} // namespace

// Rebuilds the row from what was remembered at the pick, without a read, so it can differ from
// what is stored now. Clearing a pick resets only SelItemID and the other fields keep old values:
// use the result only while that id is not 0.
store::Holding FrmMain::pickedHolding() const {
    store::Holding h;
    h.id = m_state.SelItemID;
    h.owner = m_state.SelItemOwner;
    h.item = m_state.SelItemName;
    h.quantity = m_state.SelItemCount;
    h.category = m_state.SelItemCategory;
    h.storedQuantity = m_state.SelItemStoredCount;
    return h;
}

void FrmMain::CmdInsert_Click() {
    Action action(*this);
    bool keepTyped = false; // a failed change keeps what the user typed
    const auto quantity = toolkit::toQuantity(txtinsertCount->text());
    if (CmbCName->currentText() == placeholder::CmbCName) {
        info(QStringLiteral("신규아이템을 입력할 캐릭명을 선택하세요"));
        CmbCName->setFocus();
    } else if (unnamed(CmbFGitemBun->currentText(), placeholder::Category)) {
        info(kCategoryMessage);
        CmbFGitemBun->setFocus();
    } else if (unnamed(CmbItem->currentText(), placeholder::CmbItem)) {
        info(QStringLiteral("신규 입력할 아이템을 적으세요"));
        CmbItem->setFocus();
    } else if (txtinsertCount->text() == placeholder::Count || !quantity) {
        // A fraction or a number past the 32-bit range is refused as a non-number is.
        info(kCountMessage);
        txtinsertCount->setFocus();
    } else {
        // The quantity is dereferenced only here, after the branch above has turned away an empty
        // one.
        auto r = m_inventory.insertItem(CmbCName->currentText(), CmbItem->currentText(), *quantity,
                                        CmbFGitemBun->currentText());
        if (r.ok())
            CmbCName_Click();
        else
            fail(QStringLiteral("아이템을 입력하지 못했습니다."), r.status);
        keepTyped = !r.ok();
    }

    // Copied first because ItemBunEmptied clears the category box's text. A refused check also
    // resets both boxes, since keepTyped is set only when the store call fails.
    const QString category = CmbFGitemBun->currentText();
    const QString count = txtinsertCount->text();
    DisItem();
    Allitem();
    ItemBunEmptied();
    CmbFGitemBun->setEditText(keepTyped ? category : placeholder::Category);
    txtinsertCount->setText(keepTyped ? count : placeholder::Count);
}

// Runs the caller's step in each of the four gaps, not after the last refresh; an empty function
// is skipped. The result tells whether the item names and the characters could be read, so that a
// caller can empty a box left with an old list.
FrmMain::Refreshed FrmMain::refreshAfterItemChange(const std::function<void()>& between) {
    const auto next = [&] {
        if (between)
            between();
    };
    Refreshed r;
    // The listing first: synced, it tells the categories without a read.
    DisItem();
    next();
    r.itemNames = Allitem();
    next();
    ItemBunEmptied();
    next();
    ReqItem();
    next();
    r.characters = ReqCname();
    return r;
}

// A stale pick means the rows changed behind the lists, so the holders grid, if shown, is read
// again as well. If that read fails, the grid keeps its rows and the returned result is
// unaffected.
FrmMain::Refreshed FrmMain::refreshAfterStalePick() {
    const Refreshed r = refreshAfterItemChange();
    if (!m_holdersShown)
        return r;
    auto holders = m_inventory.holdersTable(m_holdersItem);
    if (holders.ok())
        FGAllItem->fill(gridCells(std::move(holders.value)));
    else
        fail(QStringLiteral("아이템 목록을 데이터 파일에서 읽지 못했습니다."), holders.status);
    return r;
}

void FrmMain::CmditemMod_Click() {
    Action action(*this);
    const auto quantity = toolkit::toQuantity(txtmodCount->text());
    // Copied before the question is asked, so the update names the row as it was picked when the
    // button was pressed.
    const store::Holding picked = pickedHolding();
    if (m_state.SelItemID == 0) {
        info(QStringLiteral("수정할 아이템을 선택하세요"));
    } else if (picked.oddQuantity() && txtmodCount->text() == picked.storedQuantity) {
        // Storing it as counted would round or drop what is stored.
        info(oddCountMessage(picked.storedQuantity));
        // Tested before the general count check, which would also refuse this text but could not
        // say why. With '2.5' stored and left in the box the user sees that value in the message;
        // typing 3 passes both checks.
        txtmodCount->setFocus();
    } else if (txtmodCount->text() == placeholder::Count || !quantity) {
        info(kCountMessage);
        txtmodCount->setFocus();
    } else if (unnamed(CmdmodItemBun->currentText(), placeholder::Category)) {
        info(kCategoryMessage);
        CmdmodItemBun->setFocus();
    } else if (unnamed(txtmodItem->text(), placeholder::txtmodItem)) {
        info(QStringLiteral("아이템명을 적으세요"));
        txtmodItem->setFocus();
    } else if (ask(CmbCName->currentText() + QStringLiteral("의 ") + txtmodItem->text() +
                   QStringLiteral("이 ") + txtmodCount->text() + QStringLiteral("개의 ") +
                   CmdmodItemBun->currentText() + QStringLiteral("(으)로 수정됩니다."))) {
        const store::Status s = m_inventory.updateItem(picked, txtmodItem->text(), *quantity,
                                                       CmdmodItemBun->currentText());
        // Tested ahead of the general failure so that a stale pick gets its own message and a
        // refresh. After any other failure the lists stay as they are.
        if (s.cause() == store::Status::Cause::StalePick) {
            info(kStalePick);
            refreshAfterStalePick();
        } else if (!s) {
            fail(QStringLiteral("아이템을 수정하지 못했습니다."), s);
        } else {
            refreshAfterItemChange();
        }
    }
    // Reached after a refused check or a "no" as well, so another try needs a new pick.
    m_state.SelItemID = 0;
}

void FrmMain::CmditemDel_Click() {
    Action action(*this);
    if (m_state.SelItemID == 0) {
        info(QStringLiteral("삭제할 아이템을 선택하세요"));
    } else if (ask(CmbCName->currentText() + QStringLiteral("의 ") + txtmodItem->text() +
                   QStringLiteral("이 삭제됩니다."))) {
        // The row to delete comes from the pick; the box texts above only word the question.
        const store::Status s = m_inventory.deleteItem(pickedHolding());
        if (s.cause() == store::Status::Cause::StalePick) {
            info(kStalePick);
            refreshAfterStalePick();
        } else if (!s) {
            fail(QStringLiteral("아이템을 삭제하지 못했습니다."), s);
        } else {
            refreshAfterItemChange();
        }
    }
    m_state.SelItemID = 0;
}
