/*
 * Handles adding, modifying and deleting a character, and emptying the character or item table.
 * Each command opens an Action for its whole run and returns early when a pick is missing, the
 * user declines or the store fails. Deletion and both resets ask first, then write through
 * m_inventory and reread the views only after success. The resets also go through a backup step
 * between the question and the write.
 */
#include "main/frm_main.h"

#include "toolkit/freed_memory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>

// The account commands and the two table resets.

namespace {
const QString kPickFirst = QStringLiteral(
    "선택한 계정이 목록과 맞지 않습니다.\n삭제할 계정을 '전체 캐릭터 목록'에서 먼저 클릭하세요.");
} // namespace

void FrmMain::CmdCnameInsert_Click() {
    Action action(*this);
    m_state.CnameMode = Module1::Add;
    showEditor();
}

void FrmMain::CmdCnameMod_Click() {
    Action action(*this);
    // An id of 0 means that nothing is picked.
    if (m_state.SelCnameID == 0) {
        info(QStringLiteral("수정할 계정을 선택하세요"));
        return;
    }
    m_state.CnameMode = Module1::Modify;
    showEditor();
}

void FrmMain::CmdCnameDel_Click() {
    Action action(*this);
    if (m_state.SelCnameID == 0) {
        info(QStringLiteral("삭제할 계정을 선택하세요."));
        return;
    }
    const QString name = m_state.SelCname;
    // The editor's add mode moves SelCnameID off the row that SelCname names: the question
    // must never name one character while another one goes.
    auto row = m_inventory.character(m_state.SelCnameID);
    // A failed read is reported as a store error, while a missing row or another name below only
    // asks for a new pick.
    if (!row.ok()) {
        fail(QStringLiteral("캐릭터 정보를 데이터 파일에서 읽지 못했습니다."), row.status);
        return;
    }
    if (!row.value || row.value->name != name) {
        info(kPickFirst);
        return;
    }
    if (!ask(QStringLiteral("캐릭명 : ") + name + QStringLiteral("을 삭제 하시겠습니까?") +
             QStringLiteral("\n\r") +
             QStringLiteral("(캐릭명이 가진 아이템도 함께 삭제됩니다,초기화 후 복구는 불가능)")))
        return;

    // Read while the rows still exist; if this fails, the command ends with nothing deleted.
    auto holdings = m_inventory.holdingsTable(name);
    if (!holdings.ok()) {
        fail(QStringLiteral("캐릭터의 아이템을 데이터 파일에서 읽지 못했습니다."), holdings.status);
        return;
    }
    const qint64 id = m_state.SelCnameID;
    const store::Status s = m_inventory.deleteCharacter(id, name);
    // The question above waits for an answer, so the pick is judged again by the delete itself,
    // and a stale one gets the same message as a mismatch found earlier.
    if (s.cause() == store::Status::Cause::StalePick) {
        info(kPickFirst);
        return;
    }
    if (!s) {
        fail(QStringLiteral("계정을 삭제하지 못했습니다."), s);
        return;
    }
    if (holdings.value.rows() > 0)
        ReqCname();
    ReqCname();
}

// Call this after ReqCname has renewed m_allNames, with a copy taken before it: given two equal
// lists it does nothing. With A and B before and only B after, a shown A is reset, while typed
// text that was in neither list stays.
void FrmMain::forgetGoneCharacter(const QStringList& namesBefore) {
    const QString shown = CmbCName->currentText();
    if (!namesBefore.contains(shown) || m_allNames.contains(shown))
        return;
    CmbCName->setEditText(placeholder::CmbCName);
    TxtCName->setText(placeholder::TxtCName);
    TxtCSite->setText(placeholder::TxtCSite);
    TxtLocation->setText(placeholder::TxtLocation);
    ReqItem();
}

void FrmMain::mCnameClear_Click() {
    Action action(*this);
    if (!ask(QStringLiteral("계정DB를 초기화 하시겠습니까? (초기화 후 복구는 불가능)")))
        return;
    const QString resetting = QStringLiteral("계정DB를 초기화하는 중…");
    // True also when the backup failed and the user chose to go on without one.
    if (!backUpBeforeReset(resetting))
        return;
    store::Status s;
    // The table's rows went through memory in many small pieces.
    const auto giveBack = qScopeGuard(toolkit::returnFreedMemory);
    busy(resetting, [&] { s = m_inventory.clearCharacters(); });
    if (!s) {
        fail(QStringLiteral("계정DB를 초기화하지 못했습니다."), s);
        return;
    }
    ReqCname();
    DisItem();
    Allitem();
    ItemBun();
}

void FrmMain::mItemClear_Click() {
    Action action(*this);
    if (!ask(QStringLiteral("아이템DB를 초기화 하시겠습니까? (초기화 후 복구는 불가능)")))
        return;
    const QString resetting = QStringLiteral("아이템DB를 초기화하는 중…");
    if (!backUpBeforeReset(resetting))
        return;
    store::Status s;
    // Runs on leaving the function, so after the refreshes below or after the failure message.
    const auto giveBack = qScopeGuard(toolkit::returnFreedMemory);
    busy(resetting, [&] { s = m_inventory.clearItems(); });
    if (!s) {
        fail(QStringLiteral("아이템DB를 초기화하지 못했습니다."), s);
        return;
    }
    ReqCname();
    DisItem();
    Allitem();
    ItemBun();
}
