#include "main/frm_main.h"

#include "toolkit/numbers.h"
#include "toolkit/pick_list.h"

#include <QComboBox>
#include <QLineEdit>

// The transfer of a quantity of the picked holding to another character.

namespace {
const QString kStalePick =
    QStringLiteral("선택한 아이템이 더 이상 없습니다. 아이템을 다시 선택하세요.");
const QString kNoQuantity =
    QStringLiteral("선택한 아이템에 수량이 없어 이동할 수 없습니다. 먼저 수량을 수정하세요.");
const QString kOutOfRange =
    QStringLiteral("이동하면 수량이 -2147483648 ~ 2147483647 범위를 벗어납니다. "
                   "아이템을 이동하지 않았습니다.");
const QString kCountMessage = QStringLiteral("이동할 수량이 올바르지 않습니다.(숫자만가능)");

QString oddSourceMessage(const QString& stored) {
    return QStringLiteral("선택한 아이템의 저장된 수량 '%1'은(는) 정수가 아니어서 이동할 수 "
                          "없습니다. 먼저 수량을 정수로 수정하세요.")
        .arg(stored);
}
QString oddTargetMessage(const QString& target, const QString& item, const QString& stored) {
    return QStringLiteral("%1의 %2에 저장된 수량 '%3'은(는) 정수가 아니어서 더할 수 없습니다. "
                          "아이템을 이동하지 않았습니다. 먼저 그 수량을 정수로 수정하세요.")
        .arg(target, item, stored);
}
} // namespace

void FrmMain::CmditemMove_Click() {
    Action action(*this);
    bool stale = false;
    // Refreshes, then drops the pick: a pick serves one transfer, whatever its outcome.
    const auto finish = [&] {
        // The two boxes are emptied. Their lists stay while the refresh gives them the lists
        // again, so that an unchanged list is no new one to them; one it could not give is
        // emptied after it.
        QComboBox* const boxes[] = {CmbItem, CmbmoveCname};
        for (QComboBox* box : boxes)
            toolkit::replaceEntries(box, toolkit::entries(box), QString());
        const Refreshed refreshed = stale ? refreshAfterStalePick() : refreshAfterItemChange();
        if (!refreshed.itemNames)
            toolkit::empty(CmbItem);
        if (!refreshed.characters)
            toolkit::empty(CmbmoveCname);
        // The refresh read the character's holdings already, and the pick box keeps its text
        // through it: only the focus is left of a pick.
        CmbItem->setFocus();
        m_state.SelItemID = 0;
    };

    if (m_state.SelItemID == 0) {
        info(QStringLiteral("이동할 아이템을 선택하세요"));
        return finish();
    }
    // The row as stored now: its owner is the source, its quantity the most that can move.
    auto picked = m_inventory.holding(m_state.SelItemID);
    if (!picked.ok()) {
        fail(QStringLiteral("아이템을 이동하지 못했습니다."), picked.status);
        return finish();
    }
    // Gone, or moved to another character or renamed by another program since the pick.
    if (!picked.value || picked.value->owner != m_state.SelItemOwner ||
        picked.value->item != m_state.SelItemName) {
        info(kStalePick);
        stale = true;
        return finish();
    }
    const store::Holding& row = *picked.value;
    if (!row.quantity) {
        info(row.oddQuantity() ? oddSourceMessage(row.storedQuantity) : kNoQuantity);
        return finish();
    }

    const QString target = CmbmoveCname->currentText();
    const auto quantity = toolkit::toQuantity(txtmoveCount->text());
    if (txtmoveItem->text() != m_state.SelItemName) {
        info(QStringLiteral("이동할 아이템명이 다릅니다."));
    } else if (target == CmbCName->currentText() || target == row.owner) {
        info(QStringLiteral("기존 캐릭터명과 이동 캐릭터명이 같습니다."));
        CmbmoveCname->setFocus();
    } else if (target == placeholder::CmbmoveCname || target.isEmpty()) {
        info(QStringLiteral("이동할 캐릭터 명이 올바르지 않습니다."));
        CmbmoveCname->setFocus();
    } else if (txtmoveItem->text() == placeholder::txtmoveItem) {
        info(QStringLiteral("이동할 아이템 명이 올바르지 않습니다."));
        txtmoveItem->setFocus();
    } else if (!quantity) {
        // A fraction or a number past the 32-bit range is refused as a non-number is.
        info(kCountMessage);
        txtmoveCount->setFocus();
    } else if (*quantity > *row.quantity) {
        info(QStringLiteral("이동할 수량이 기존에 가진 수량보다 많습니다. 기존수량 : ") +
             QString::number(*row.quantity));
        txtmoveCount->setFocus();
    } else {
        m_state.MoveMatchItem.clear();
        auto r = m_inventory.transfer({m_state.SelItemID, m_state.SelItemOwner, txtmoveItem->text(),
                                       target, *quantity, CmdmodItemBun->currentText()});
        m_state.MoveMatchItem = r.value.matchedItem;
        const store::Status::Cause code = r.status.cause();
        if (code == store::Status::Cause::OutOfRange) {
            info(kOutOfRange);
        } else if (code == store::Status::Cause::StalePick) {
            info(kStalePick);
            stale = true;
        } else if (code == store::Status::Cause::NoQuantity) {
            info(kNoQuantity);
        } else if (code == store::Status::Cause::OddQuantity) {
            info(oddSourceMessage(r.status.engineText()));
        } else if (code == store::Status::Cause::OddTargetQuantity) {
            info(oddTargetMessage(target, r.value.matchedItem, r.status.engineText()));
        } else if (!r.ok()) {
            fail(QStringLiteral("아이템을 이동하지 못했습니다."), r.status);
        }
    }
    finish();
}
