/*
 * Runs the window that lists item totals above the holders of one chosen item. Store changes come
 * in through storeChanged(), which queues one refresh() on the event loop. refresh() tries three
 * ways in turn: patch the changed names, show the first rows while the m_fetch timer brings the
 * rest, or read everything. m_stale says the rows may be out of date, and m_watched that m_watch
 * can name what changed since they were read. Hiding the window drops both rows and watch, and
 * showing it again reads anew.
 */
#include "main/totals_window.h"

#include "main/totals_model.h"
#include "state/failure_text.h"
#include "store/item_totals.h"
#include "toolkit/grid_delegate.h"
#include "toolkit/message_box.h"
#include "toolkit/window_geometry.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kReadFailed = QStringLiteral("아이템 합계를 데이터 파일에서 읽지 못했습니다.");
const QString kSortColumnKey = QStringLiteral("FrmTotals/sortColumn");
const QString kSortOrderKey = QStringLiteral("FrmTotals/sortOrder");

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setToolTip(text);
    return item;
}

} // namespace

TotalsWindow::TotalsWindow(store::Inventory& inventory, QWidget* owner)
    : QWidget(owner, Qt::Window), m_inventory(inventory), m_model(new TotalsModel(this)),
      m_watch(std::make_unique<store::TotalsWatch>(inventory.database())) {
    setObjectName(QStringLiteral("FrmTotals"));
    setWindowTitle(QStringLiteral("아이템 합계"));
    resize(640, 720);
    toolkit::WindowGeometry::keep(this); // where the user last left it

    m_search = named(new QLineEdit(this), "TxtTotalsSearch");
    m_search->setPlaceholderText(QStringLiteral("아이템 검색 (예: 붉은, ㅂㅇ)"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(QStringLiteral("아이템 검색"));
    m_summary = named(new QLabel(this), "LblTotalsSummary");

    m_table = named(new QTableView(this), "TblTotals");
    m_table->setModel(m_model);
    // Cells drawn as the style draws them, each text shaped once and kept.
    m_table->setItemDelegate(new toolkit::GridDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Long item names differ mostly at their ends.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(TotalsModel::Item, 220);
    for (int c : {TotalsModel::Sum, TotalsModel::Holders, TotalsModel::Holdings})
        m_table->setColumnWidth(c, 90);
    m_table->setAccessibleName(QStringLiteral("아이템 합계 목록"));

    m_holdersCaption = named(new QLabel(QStringLiteral("보유 캐릭터"), this), "LblTotalsHolders");
    m_holders = named(new QTableWidget(0, 3, this), "TblTotalsHolders");
    m_holders->setHorizontalHeaderLabels({"캐릭명", "수량", "분류"});
    m_holders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_holders->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_holders->verticalHeader()->hide();
    m_holders->verticalHeader()->setDefaultSectionSize(20);
    m_holders->horizontalHeader()->setStretchLastSection(true);
    m_holders->setColumnWidth(0, 200);
    m_holders->setColumnWidth(1, 90);
    m_holders->setAccessibleName(QStringLiteral("보유 캐릭터 목록"));

    m_showInMain =
        named(new QPushButton(QStringLiteral("주 창에서 보기"), this), "CmdTotalsShowInMain");
    m_showInMain->setEnabled(false);
    m_showInMain->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_summary);
    layout->addWidget(m_table, 3);
    auto* below = new QHBoxLayout;
    below->addWidget(m_holdersCaption, 1);
    below->addWidget(m_showInMain);
    layout->addLayout(below);
    layout->addWidget(m_holders, 2);

    // Restored before sorting is enabled, because enabling it sorts at once by the indicator as it
    // stands, and before the connection below, so that restoring does not write the settings.
    restoreSort();
    m_table->setSortingEnabled(true);
    connect(m_table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [](int column, Qt::SortOrder order) {
                // Kept with the windows' places, in the program's own settings.
                if (QSettings* settings = toolkit::WindowGeometry::settings()) {
                    settings->setValue(kSortColumnKey, column);
                    settings->setValue(kSortOrderKey, int(order));
                }
            });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setSearch(text);
        showSummary();
    });
    // Enter and a double click both activate a row.
    connect(m_table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        // The row may be announced but not yet read, and totalAt() needs it in. A failed read
        // leaves the model empty, hence the check after it.
        m_model->fetchAll();
        if (index.row() < m_model->rowCount())
            choose(m_model->totalAt(index.row()).item);
    });
    // The rest of the rows a part at a time, the window repainting between two.
    m_fetch.setSingleShot(true);
    connect(&m_fetch, &QTimer::timeout, this, &TotalsWindow::fetchNext);
    connect(m_model, &TotalsModel::fetchFailed, this, [this](const store::Status& status) {
        m_fetch.stop();
        m_watched = false;
        m_stale = true;
        showSummary();
        toolkit::MessageBox::information(this, state::failureText(kReadFailed, status));
    });
    connect(m_showInMain, &QPushButton::clicked, this, [this] {
        if (!m_chosen.isEmpty())
            emit showInMain(m_chosen);
    });
}

TotalsWindow::~TotalsWindow() = default;

void TotalsWindow::restoreSort() {
    QSettings* settings = toolkit::WindowGeometry::settings();
    // A missing or unreadable value reads as 0, the Item column, and a number out of range falls
    // back to it too. For the order, anything but the descending value sorts ascending.
    int column = settings ? settings->value(kSortColumnKey, 0).toInt() : 0;
    if (column < 0 || column >= TotalsModel::ColumnCount)
        column = TotalsModel::Item;
    const auto order = settings && settings->value(kSortOrderKey).toInt() == Qt::DescendingOrder
                           ? Qt::DescendingOrder
                           : Qt::AscendingOrder;
    m_table->horizontalHeader()->setSortIndicator(column, order);
}

void TotalsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

// Closed, it holds no rows and watches no change: opening it again reads them.
void TotalsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) // minimized: it comes back as it was
        return;
    // The timer stops first, since the rows it would go on reading are dropped below together with
    // the model's part reader.
    m_fetch.stop();
    m_watch = std::make_unique<store::TotalsWatch>(m_inventory.database());
    m_watched = false;
    m_stale = true;
    m_model->setTotals({});
}

bool TotalsWindow::readFirstRows() {
    // Sorted by name with nothing searched or chosen, the first rows are the first names.
    const int column = m_table->horizontalHeader()->sortIndicatorSection();
    // Other columns and a search need all rows at once, and a chosen item has to be found among
    // them, so these cases go to the full reading.
    if (column != TotalsModel::Item || !m_search->text().isEmpty() || !m_chosen.isEmpty())
        return false;
    // A failure here or at the first page returns false without a message; refresh() then reads
    // everything and reports what goes wrong there.
    const auto all = store::keptGrandTotal(m_inventory);
    if (!all.ok() || !all.value || !all.value->inKeyOrder)
        return false;
    int rows = m_firstRows;
    // Without a set number, enough rows to fill the screen's height: 1080 pixels at 20 a row give
    // 54, and 2 more make 56.
    if (rows <= 0) {
        const QScreen* s = screen();
        rows = (s ? s->availableGeometry().height() : 1080) /
                   m_table->verticalHeader()->defaultSectionSize() +
               2;
    }
    if (all.value->names <= rows)
        return false;
    const Qt::SortOrder order = m_table->horizontalHeader()->sortIndicatorOrder();
    auto first = store::keptPage(m_inventory, std::nullopt, rows, order == Qt::DescendingOrder);
    if (!first.ok())
        return false;
    // Only the first page follows the direction of the sort. The later parts are read without it,
    // starting over from the first name, and the model sorts the whole once it is complete.
    m_model->setFirstRows(
        std::move(first.value), *all.value, order,
        [this](const std::optional<QString>& after, int part) {
            return store::keptPage(m_inventory, after, part);
        },
        m_partRows);
    // A zero timer fires once pending events are handled, so the first rows can be drawn before
    // the next read.
    m_fetch.start(0);
    return true;
}

void TotalsWindow::fetchNext() {
    if (!m_model->canFetchMore({}))
        return;
    // Not while a long action's step holds the store on another thread: a frame later.
    if (m_inventory.database().busyElsewhere()) {
        m_fetch.start(16);
        return;
    }
    m_model->fetchMore({});
    if (m_model->canFetchMore({}))
        m_fetch.start(0);
    else
        showSummary();
}

// May be called for each change: m_stale is set even while hidden, for showEvent() to act on, and
// m_refreshQueued folds many calls into one refresh.
void TotalsWindow::storeChanged() {
    m_stale = true;
    if (!isVisible() || m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        // Not while a long action's step holds the store on another thread: asked again a
        // frame later.
        if (m_inventory.database().busyElsewhere()) {
            // The flag stays up during the wait so that changes in between queue nothing more, and
            // comes down just before storeChanged(), which would otherwise return early.
            m_refreshQueued = true;
            QTimer::singleShot(16, this, [this] {
                m_refreshQueued = false;
                storeChanged();
            });
            return;
        }
        // Asked again, as the window may have been hidden or refreshed since the call was queued.
        if (m_stale && isVisible())
            refresh();
    });
}

bool TotalsWindow::refreshChanged() {
    if (!m_watched)
        return false;
    // Cleared up front so that each early return leaves the watch marked unusable and refresh()
    // restarts it; only a complete patch sets it again.
    m_watched = false;
    const std::optional<QStringList> names = m_watch->take();
    if (!names)
        return false;
    const store::Result<bool> kept = store::keepsTotals(m_inventory.database());
    if (!kept.ok() || !kept.value)
        return false;
    // updateTotals() may stop after changing some rows; returning false then sends refresh() on to
    // a new reading.
    auto totals = store::keptTotalsOf(m_inventory, *names);
    if (!totals.ok() || !m_model->updateTotals(totals.value))
        return false;
    m_watched = true;
    return true;
}

bool TotalsWindow::refresh() {
    if (refreshChanged()) {
        m_stale = false;
        showSummary();
        if (!m_chosen.isEmpty())
            listHolders();
        return true;
    }
    // Changes from here on are heard of; those before are in the reading.
    m_watched = m_watch->restart();
    if (readFirstRows()) {
        m_stale = false;
        showSummary();
        return true;
    }
    // A timer left from an earlier partial reading must not run on, as setTotals() replaces those
    // rows.
    m_fetch.stop();
    auto totals = store::itemTotals(m_inventory);
    if (!totals.ok()) {
        // The rows on screen stay, and m_stale is not cleared, so the next change or showing tries
        // again.
        m_watched = false;
        toolkit::MessageBox::information(this, state::failureText(kReadFailed, totals.status));
        return false;
    }
    // Patching reads the changed names from the totals the store keeps, so without those the watch
    // is of no use.
    m_watched = m_watched && store::keepsTotals(m_inventory.database()).value;
    m_stale = false;
    m_model->setTotals(std::move(totals.value));
    showSummary();
    if (!m_chosen.isEmpty())
        listHolders();
    return true;
}

void TotalsWindow::showSummary() {
    const qint64 sum = m_model->shownSum();
    const int unknown = m_model->shownUnknown();
    // Unlike in sumText(), a total with all quantities unknown still shows its number, as 0 +?.
    QString total = TotalsModel::numberText(sum);
    if (unknown > 0)
        total += QStringLiteral(" +?");
    m_summary->setText(QStringLiteral("아이템 %1개 · 합계 %2")
                           .arg(TotalsModel::numberText(m_model->rowCount()), total));
    m_summary->setToolTip(unknown > 0 ? TotalsModel::unknownTip(unknown) : QString());
    // The chosen item stays selected when it is still shown.
    if (!m_chosen.isEmpty()) {
        // A model reset clears the view's selection, so it is set again by name. Selecting does
        // not activate the row, so the holders are not read again.
        const int row = m_model->rowOf(m_chosen);
        if (row >= 0)
            m_table->selectRow(row);
    }
}

void TotalsWindow::choose(const QString& item) {
    m_chosen = item;
    m_showInMain->setEnabled(true);
    listHolders();
}

bool TotalsWindow::listHolders() {
    auto holders = store::holdersByQuantity(m_inventory, m_chosen);
    if (!holders.ok()) {
        toolkit::MessageBox::information(this, state::failureText(kReadFailed, holders.status));
        return false;
    }
    const store::Table& t = holders.value;
    m_holdersCaption->setText(QStringLiteral("보유 캐릭터: %1").arg(m_chosen));
    // The row count goes first, as setItem() needs an existing row; the table owns its cells and
    // deletes those replaced.
    m_holders->setRowCount(t.rows());
    for (int r = 0; r < t.rows(); ++r) {
        m_holders->setItem(r, 0, cell(t.at(r, 0)));
        // toLongLong() leaves `whole` false for an empty or non-numeric text, so such a quantity
        // reads ? instead of 0.
        bool whole = false;
        const qint64 n = t.at(r, 1).toLongLong(&whole);
        QTableWidgetItem* quantity =
            cell(whole ? TotalsModel::numberText(n) : QStringLiteral("?"), Qt::AlignRight);
        if (!whole)
            quantity->setToolTip(QStringLiteral("수량을 모릅니다."));
        m_holders->setItem(r, 1, quantity);
        m_holders->setItem(r, 2, cell(t.at(r, 2)));
    }
    return true;
}
