#pragma once

#include "store/shared_listing.h"
#include "toolkit/grid.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

// FGDisItem's cells: the shared-items listing read a page at a time, with a few pages kept, so
// that the listing is never held whole and a repaint reads only the rows it shows.
class SharedItemsModel : public toolkit::GridSource {
public:
    // A read failure met while painting is reported through `failed`, later, from the event
    // loop of `context`: a dialog inside a paint would paint again. A paint while the store
    // is busy on another thread shows the rows it has not read empty, and `repaint` is called
    // once the store can be read again.
    SharedItemsModel(store::SharedListing& listing, QObject* context,
                     std::function<void(const store::Status&)> failed,
                     std::function<void()> repaint = {});

    // After a sync of the listing: its row count taken again and every page that `edit` may
    // have changed dropped; the widest quantities too when the listing says they may have.
    void refresh(bool changed, const store::SharedListing::Edit& edit = {});

    int rows() const override { return m_rows; }
    QString text(int row, int col) const override;
    QList<QByteArray> widestTexts(int col, int limit) const override;

private:
    struct Page {
        qint64 first = 0;
        store::TextTable rows;
        quint64 used = 0;
    };
    const Page& page(qint64 first) const;
    void report(const store::Status& s) const;
    void heldOff() const;

    store::SharedListing& m_listing;
    QPointer<QObject> m_context;
    std::function<void(const store::Status&)> m_failed;
    std::function<void()> m_repaint;
    mutable bool m_repaintQueued = false;
    Page m_blank;
    int m_rows = 0;
    // Read as the grid asks for them; the least recently used goes first.
    mutable std::vector<Page> m_pages;
    mutable quint64 m_clock = 0;
    mutable std::optional<QList<QByteArray>> m_widest;
    mutable int m_widestLimit = 0;
    mutable quint64 m_widestEpoch = 0; // the listing's, when m_widest was read
    mutable bool m_reported = false;   // since the last refresh
};
