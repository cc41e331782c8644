#include "main/frm_main.h"

#include "main/grid_cells.h"
#include "toolkit/grid.h"
#include "toolkit/numbers.h"
#include "toolkit/pick_list.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

// The reading side of the window: the character view, the pick of a holding and the search.

namespace {
const QString kReadFailed = QStringLiteral("캐릭터 정보를 데이터 파일에서 읽지 못했습니다.");
const QString kSearchFailed = QStringLiteral("아이템 목록을 데이터 파일에서 읽지 못했습니다.");
} // namespace

bool FrmMain::ReqItem() {
    Action action(*this);
    const QString name = CmbCName->currentText();
    // Taken before the reads: a write that comes between is in the next take.
    const store::ChangeReport changes = m_inventory.database().feed().take(m_itemsSeen);
    const bool shown = std::exchange(m_itemsShown, false);
    auto details = m_inventory.characterDetails(name);
    if (!details.ok()) {
        fail(kReadFailed, details.status);
        return false;
    }
    // The same character's rows, with those changed since read again when the feed can tell
    // them.
    const std::vector<qint64>& edited = changes.holdings.rows;
    std::optional<store::TextTable> holdings;
    if (name == m_itemGridOwner && shown && !changes.holdings.whole &&
        edited.size() <= kRowsReread) {
        if (edited.empty()) {
            holdings = m_itemRows;
        } else {
            auto r = m_inventory.holdingsReread(name, m_itemRows, edited);
            if (!r.ok()) {
                fail(kReadFailed, r.status);
                return false;
            }
            holdings = std::move(r.value);
        }
    }
    if (!holdings) {
        auto read = m_inventory.holdingsListing(name);
        if (!read.ok()) {
            fail(kReadFailed, read.status);
            return false;
        }
        holdings = std::move(read.value);
    }
    // A name no character carries leaves the boxes as they were.
    if (details.value) {
        TxtCSite->setText(details.value->server);
        TxtCName->setText(details.value->account);
        TxtLocation->setText(details.value->location);
    }
    m_itemRows = *holdings;
    FGItem->fill(std::move(*holdings));
    m_itemGridOwner = name;
    m_itemsShown = true;
    return true;
}

void FrmMain::CmbCName_Click() {
    Action action(*this);
    ReqItem();
    CmbItem->setFocus();
}

void FrmMain::FGItem_Click(int row) {
    Action action(*this);
    if (CmbCName->currentText() == placeholder::CmbCName)
        return;
    const auto id = toolkit::toId(FGItem->textMatrix(row, 0));
    if (!id)
        return;
    const QString item = FGItem->textMatrix(row, 1);
    m_state.SelItemID = *id;
    m_state.SelItemName = item;
    m_state.SelItemOwner = m_itemGridOwner;
    m_state.SelItemCategory.clear();
    m_state.SelItemStoredCount.clear();
    txtmodItem->setText(item);
    txtmoveItem->setText(item);

    auto holding = m_inventory.holding(*id);
    if (!holding.ok()) {
        fail(kReadFailed, holding.status);
        return;
    }
    // A row deleted, or moved or renamed by another program, since the grid was filled leaves
    // the quantity and category fields as they were; a change of it is then refused as stale.
    if (!holding.value || holding.value->owner != m_itemGridOwner || holding.value->item != item)
        return;
    m_state.SelItemCount = holding.value->quantity;
    m_state.SelItemCategory = holding.value->category;
    // A fraction or a text that a store made elsewhere holds is shown as it is, not rounded.
    m_state.SelItemStoredCount = holding.value->storedQuantity;
    txtmodCount->setText(holding.value->storedQuantity);
    txtmoveCount->setText(holding.value->storedQuantity);
    CmdmodItemBun->setEditText(holding.value->category);
}

void FrmMain::FGCName_Click(int row) {
    Action action(*this);
    const auto id = toolkit::toId(FGCName->textMatrix(row, 0));
    if (!id)
        return;
    m_state.SelCnameID = *id;
    m_state.SelCname = FGCName->textMatrix(row, 2);
    CmbCName->setEditText(m_state.SelCname);
    CmbCName_Click();
}

void FrmMain::FGAllItem_Click(int row) {
    Action action(*this);
    CmbCName->setEditText(FGAllItem->textMatrix(row, 0));
    ReqItem();
    CmbItem->setFocus();
}

void FrmMain::FGDisItem_Click(int row) {
    Action action(*this);
    CmbCName->setEditText(FGDisItem->textMatrix(row, 1));
    ReqItem();
    CmbItem->setFocus();
}

void FrmMain::CmbAllItemBun_Click() {
    Action action(*this);
    const QString category = CmbAllItemBun->currentText();
    const bool all = category == QLatin1String("ALL");
    // From the listing's counts the category's names are places in the list of every name: the
    // boxes hold that list, and no text is copied for them.
    const std::optional<QList<int>> places =
        all ? std::nullopt : m_sharedItems.itemNamePlacesInCategory(category);
    const bool ofItemNames = all || places;
    auto names =
        ofItemNames ? m_sharedItems.itemNames() : m_inventory.itemNamesInCategory(category);
    if (!names.ok()) {
        toolkit::empty(CmbAllitem);
        fail(kSearchFailed, names.status);
        return;
    }
    if (places)
        toolkit::replaceEntries(CmbAllitem, names.value, *places);
    else
        toolkit::replaceEntries(CmbAllitem, names.value);
    // The entry box keeps what it lists and gains the names it lacks. It lists every item name
    // and the category a few of them: its list, in order as the refresh leaves it, is searched
    // rather than copied into a set on every pick; whether it is in order is known per list.
    QStringList items = toolkit::entries(CmbItem);
    // Still the very list of every name that the names were found in: none is lacking.
    if (ofItemNames && items.isSharedWith(names.value)) {
        toolkit::setEntries(CmbItem, items);
        return;
    }
    if (places)
        names.value = toolkit::entries(CmbAllitem);
    if (!items.isSharedWith(m_itemBoxSeen)) {
        m_itemBoxSeen = items;
        m_itemBoxSorted = std::is_sorted(items.cbegin(), items.cend());
    }
    QSet<QString> listed;
    if (!m_itemBoxSorted)
        listed = QSet<QString>(items.cbegin(), items.cend());
    const qsizetype before = items.size();
    QSet<QString> added;
    for (const QString& n : names.value) {
        const bool have = m_itemBoxSorted
                              ? std::binary_search(items.cbegin(), items.cbegin() + before, n) ||
                                    added.contains(n)
                              : listed.contains(n);
        if (!have) {
            (m_itemBoxSorted ? added : listed).insert(n);
            items << n;
        }
    }
    toolkit::setEntries(CmbItem, items);
}

void FrmMain::CmbAllitem_Click() {
    Action action(*this);
    auto holders = m_inventory.holdersTable(CmbAllitem->currentText());
    if (!holders.ok()) {
        fail(kSearchFailed, holders.status);
        return;
    }
    FGAllItem->fill(gridCells(std::move(holders.value)));
    m_holdersItem = CmbAllitem->currentText();
    m_holdersShown = true;
}
