#include "main/frm_main.h"

#include "main/grid_cells.h"
#include "main/history_window.h"
#include "main/totals_window.h"
#include "toolkit/grid.h"
#include "toolkit/pick_list.h"

#include <QComboBox>
#include <QScopedValueRollback>

#include <climits>
#include <optional>
#include <utility>

// The refresh procedures. A list is replaced, never appended to, so that no entry shows twice;
// the text shown in a combo box survives the refill.

namespace {
const QString kReadFailed = QStringLiteral("목록을 데이터 파일에서 읽지 못했습니다.");
} // namespace

// As replaceEntries. The listing's list, edited after a box took it, is another list of the
// same names, which the box keeps: the box and its names are known to be the same from the last
// call, without comparing 5,000 names on every change.
void FrmMain::giveNames(QComboBox* box, const QStringList& names, const QString& text,
                        GivenNames& last) {
    const QStringList held = toolkit::entries(box);
    const bool same = names.isSharedWith(last.given) && held.isSharedWith(last.held);
    toolkit::replaceEntries(box, same ? held : names, text);
    last = {names, toolkit::entries(box)};
}

bool FrmMain::ReqCname() {
    Action action(*this);
    // Taken before the reads: a write that comes between is in the next take.
    const store::ChangeReport changes = m_inventory.database().feed().take(m_charactersSeen);
    const bool shown = std::exchange(m_charactersShown, false);
    if (shown && !changes.characters.changed) {
        // No row of the table changed since it was read: the same lists and grid, refilled
        // as a read would refill them.
        toolkit::setEntries(CmbCName, m_pickerNames);
        toolkit::setEntries(CmbmoveCname, m_allNames);
        FGCName->refill();
        m_charactersShown = true;
        return true;
    }
    // The rows changed since, when the feed can tell them.
    const std::vector<qint64>& edited = changes.characters.rows;
    bool taken = false;
    if (shown && !changes.characters.whole && edited.size() <= kRowsReread) {
        auto r = m_characters.reread(edited);
        if (!r.ok()) {
            fail(kReadFailed, r.status);
            return false;
        }
        taken = r.value;
    }
    if (!taken) {
        if (store::Status s = m_characters.read(); !s) {
            fail(kReadFailed, s);
            return false;
        }
    }
    toolkit::setEntries(CmbCName, m_characters.picker());
    toolkit::setEntries(CmbmoveCname, m_characters.all());
    FGCName->fill(m_characters.rows());
    // The boxes' own lists share these; other handlers empty the boxes.
    m_pickerNames = m_characters.picker();
    m_allNames = m_characters.all();
    m_charactersShown = true;
    return true;
}

bool FrmMain::DisItem() {
    Action action(*this);
    bool changed = true;
    store::SharedListing::Edit edit;
    if (store::Status s = m_sharedItems.sync(&changed, &edit); !s) {
        fail(kReadFailed, s);
        return false;
    }
    // The grid reads the rows it shows, and only those, as it paints them. It is told which
    // rows the sync changed, and shown anew when any row may be another now.
    m_sharedRows.refresh(changed, edit);
    if (edit.whole || FGDisItem->source() != &m_sharedRows || edit.top > INT_MAX ||
        edit.removed > INT_MAX - edit.top || edit.inserted > INT_MAX - edit.top)
        FGDisItem->setSource(&m_sharedRows);
    else
        FGDisItem->sourceEdited(int(edit.top), int(edit.removed), int(edit.inserted));
    return true;
}

void FrmMain::sharedRowsFailed(const store::Status& status) {
    Action action(*this);
    fail(kReadFailed, status);
}

bool FrmMain::Allitem() {
    Action action(*this);
    auto names = m_sharedItems.itemNames();
    if (!names.ok()) {
        toolkit::empty(CmbAllitem);
        fail(kReadFailed, names.status);
        return false;
    }
    // The search box starts empty, as after a pick the list no longer holds.
    giveNames(CmbAllitem, names.value, QString(), m_allitemGiven);
    giveNames(CmbItem, names.value, CmbItem->currentText(), m_itemGiven);
    return true;
}

bool FrmMain::ItemBun() {
    return fillCategories(true);
}

bool FrmMain::ItemBunEmptied() {
    return fillCategories(false);
}

bool FrmMain::fillCategories(bool keepTexts) {
    Action action(*this);
    QComboBox* const boxes[] = {CmbFGitemBun, CmdmodItemBun, CmbAllItemBun};
    // The listing tells them without a read when it has heard of the last change.
    std::optional<QStringList> counted = m_sharedItems.categories();
    auto categories =
        counted ? store::Result<QStringList>{std::move(*counted), {}} : m_inventory.categories();
    if (!categories.ok()) {
        if (!keepTexts)
            for (QComboBox* box : boxes)
                toolkit::empty(box);
        fail(kReadFailed, categories.status);
        return false;
    }
    const QStringList lists[] = {categories.value, categories.value,
                                 QStringList{QStringLiteral("ALL")} + categories.value};
    // A list the box already holds is left as it is.
    for (int i = 0; i < 3; ++i)
        toolkit::replaceEntries(boxes[i], lists[i],
                                keepTexts ? boxes[i]->currentText() : QString());
    return true;
}

void FrmMain::refreshAfterFileChange() {
    const QScopedValueRollback quiet(m_quietFailures, true);
    const QStringList namesBefore = m_allNames;
    const QString target = CmbmoveCname->currentText();
    ReqCname();
    forgetGoneCharacter(namesBefore);
    if (namesBefore.contains(target) && !m_allNames.contains(target))
        CmbmoveCname->setEditText(placeholder::CmbmoveCname);
    DisItem();
    Allitem();
    ItemBun();
    ReqItem();
    if (m_holdersShown) {
        auto holders = m_inventory.holdersTable(m_holdersItem);
        if (holders.ok())
            FGAllItem->fill(gridCells(std::move(holders.value)));
        else
            fail(kReadFailed, holders.status);
    }
    // The undo history is the file's as it is now: another store's, when one was copied over.
    m_history.open();
    updateUndoEntries();
    // Told directly: storeChanged is for the changes made here.
    if (m_totals)
        m_totals->storeChanged();
    if (m_historyWindow)
        m_historyWindow->reload();
}
