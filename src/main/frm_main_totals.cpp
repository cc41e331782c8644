/*
 * Adds the "보기" menu and opens from it the one totals window. The two windows talk through
 * signals: storeChanged tells the totals window of changes, and its showInMain comes back as an
 * item name, which is then searched for here through the filter and search boxes.
 */
#include "main/frm_main.h"

#include "main/totals_window.h"
#include "toolkit/menu_keys.h"

#include <QAction>
#include <QComboBox>
#include <QMenuBar>

// The "보기" menu and the totals window it opens.

namespace {
const QString kHelpMenu = QStringLiteral("도움말");
}

void FrmMain::buildViewMenu() {
    auto* mView = new QMenu(QStringLiteral("보기"), this);
    mView->setObjectName(QStringLiteral("mView"));
    // After "File" and "편집", before "도움말", whichever of them is there already.
    QAction* before = nullptr;
    // The help menu is known by its caption, so kHelpMenu must equal the one buildDesktopMenus
    // sets. Without a match, before stays null and insertMenu appends.
    for (QAction* a : menuBar()->actions())
        if (a->text() == kHelpMenu)
            before = a;
    menuBar()->insertMenu(before, mView);
    toolkit::setMenuKey(this, mView, QKeySequence(Qt::ALT | Qt::Key_V));
    mItemTotals = mView->addAction(QStringLiteral("아이템 합계…"));
    mItemTotals->setObjectName(QStringLiteral("mItemTotals"));
    mItemTotals->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(mItemTotals, &QAction::triggered, this, &FrmMain::showTotals);
}

void FrmMain::showTotals() {
    if (!m_totals) {
        m_totals = new TotalsWindow(m_inventory, this);
        // Connected only on creation; doing so at each opening would deliver every signal twice
        // after the second.
        connect(this, &FrmMain::storeChanged, m_totals, &TotalsWindow::storeChanged);
        connect(m_totals, &TotalsWindow::showInMain, this, &FrmMain::showItemInMain);
    }
    m_totals->show();
    m_totals->raise();
    m_totals->activateWindow();
}

TotalsWindow* FrmMain::totalsWindow() const {
    return m_totals.data();
}

void FrmMain::showItemInMain(const QString& item) {
    Action action(*this);
    const auto listed = [&] {
        return CmbAllitem->findText(item, Qt::MatchExactly | Qt::MatchCaseSensitive);
    };
    // An item outside the category chosen: the filter goes to "ALL" first, as a user would.
    if (listed() < 0) {
        const int all = CmbAllItemBun->findText(QStringLiteral("ALL"), Qt::MatchExactly);
        if (all >= 0) {
            CmbAllItemBun->setCurrentIndex(all);
            // setCurrentIndex does not emit activated as a user's choice does, so the handler is
            // called directly. The list is then searched again.
            CmbAllItemBun_Click();
        }
    }
    if (const int i = listed(); i >= 0)
        CmbAllitem->setCurrentIndex(i);
    // An item still not listed is searched for by its text.
    CmbAllitem->setEditText(item);
    CmbAllitem_Click();
    raise();
    activateWindow();
}
