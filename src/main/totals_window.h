#pragma once

#include "store/item_totals.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace store {
class TotalsWatch;
}

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class TotalsModel;

// "아이템 합계": every item name with its total over all holdings, searched as typed, and the
// holders of the item chosen. Told of a change, it reads again the totals of the names the
// change touched, or all of them when it cannot tell which.
class TotalsWindow : public QWidget {
    Q_OBJECT
public:
    explicit TotalsWindow(store::Inventory& inventory, QWidget* owner);
    ~TotalsWindow() override;

    // Reads the totals again, keeping the search, the sort and the item chosen. A failure is
    // shown; the rows shown stay as they were.
    bool refresh();
    // The item whose holders are listed; empty when none is.
    const QString& chosenItem() const { return m_chosen; }
    TotalsModel* model() const { return m_model; }
    // How many rows are read before the window first shows (by default those the screen can
    // show), and how many at a time after it.
    void setReading(int firstRows, int partRows) {
        m_firstRows = firstRows;
        m_partRows = partRows;
    }

public slots:
    // The store changed: read it again once the action that changed it is over.
    void storeChanged();

signals:
    void showInMain(const QString& item);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void choose(const QString& item);
    bool listHolders();
    void showSummary();
    void restoreSort();
    // Reads the totals of the names changed since the last reading, when the watch can tell.
    bool refreshChanged();
    // Shows the first rows and the count and sums of all, then reads the rest while the
    // window repaints; false when the store cannot tell them apart from the rest.
    bool readFirstRows();
    void fetchNext();

    store::Inventory& m_inventory;
    TotalsModel* m_model;
    QLineEdit* m_search;
    QLabel* m_summary;
    QTableView* m_table;
    QLabel* m_holdersCaption;
    QTableWidget* m_holders;
    QPushButton* m_showInMain;
    QString m_chosen;
    std::unique_ptr<store::TotalsWatch> m_watch;
    bool m_watched = false; // the rows are those of the store but for what the watch tells
    bool m_stale = true;
    bool m_refreshQueued = false;
    int m_firstRows = 0;
    // About a millisecond at 50,000 names: the window repaints between two.
    int m_partRows = 2048;
    QTimer m_fetch;
};
