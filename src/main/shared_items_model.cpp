#include "main/shared_items_model.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {
// About three screens of rows: a scroll by a page reads once, a repaint not at all.
constexpr int kPageRows = 200;
constexpr size_t kKeptPages = 6;
constexpr int kQuantity = 2;
// About a frame: how soon a paint held off asks again.
constexpr int kHeldOffMs = 16;
} // namespace

SharedItemsModel::SharedItemsModel(store::SharedListing& listing, QObject* context,
                                   std::function<void(const store::Status&)> failed,
                                   std::function<void()> repaint)
    : m_listing(listing), m_context(context), m_failed(std::move(failed)),
      m_repaint(std::move(repaint)) {}

void SharedItemsModel::refresh(bool changed, const store::SharedListing::Edit& edit) {
    // A grid counts its rows in an int.
    m_rows = int(std::min<qint64>(m_listing.rowCount(), INT_MAX));
    // Full pages above the edit are as they were; one that came short (the last, or one that
    // could not be read) is read again.
    const bool edited = edit.whole || edit.removed > 0 || edit.inserted > 0;
    std::erase_if(m_pages, [&](const Page& p) {
        return edit.whole || p.rows.rows() < kPageRows ||
               (edited && p.first + kPageRows > edit.top);
    });
    if (changed && m_widestEpoch != m_listing.widestEpoch())
        m_widest.reset();
    m_reported = false;
}

const SharedItemsModel::Page& SharedItemsModel::page(qint64 first) const {
    for (Page& p : m_pages)
        if (p.first == first) {
            p.used = ++m_clock;
            return p;
        }
    if (m_listing.busyElsewhere()) {
        heldOff();
        return m_blank;
    }
    if (m_pages.size() >= kKeptPages)
        m_pages.erase(
            std::min_element(m_pages.begin(), m_pages.end(),
                             [](const Page& a, const Page& b) { return a.used < b.used; }));
    auto r = m_listing.rows(first, kPageRows);
    // A page that cannot be read shows empty until the next refresh, without asking again on
    // every paint.
    if (!r.ok())
        report(r.status);
    m_pages.push_back({first, r.ok() ? std::move(r.value) : store::TextTable(), ++m_clock});
    return m_pages.back();
}

QString SharedItemsModel::text(int row, int col) const {
    if (row < 0 || row >= m_rows)
        return QString();
    const Page& p = page(qint64(row) / kPageRows * kPageRows);
    const int at = int(row - p.first);
    if (at >= p.rows.rows() || col < 0 || col >= p.rows.cols())
        return QString();
    return p.rows.text(at, col);
}

QList<QByteArray> SharedItemsModel::widestTexts(int col, int limit) const {
    if (col != kQuantity)
        return {};
    if ((!m_widest || m_widestLimit != limit) && m_listing.busyElsewhere()) {
        heldOff();
        return m_widest.value_or(QList<QByteArray>());
    }
    if (!m_widest || m_widestLimit != limit) {
        auto r = m_listing.widestQuantities(limit);
        if (!r.ok()) {
            report(r.status);
            return {};
        }
        QList<QByteArray> texts;
        for (auto& [type, bytes] : r.value)
            texts << bytes;
        m_widest = std::move(texts);
        m_widestLimit = limit;
        m_widestEpoch = m_listing.widestEpoch();
    }
    return *m_widest;
}

void SharedItemsModel::report(const store::Status& s) const {
    if (m_reported || !m_context || !m_failed)
        return;
    m_reported = true;
    QMetaObject::invokeMethod(
        m_context, [failed = m_failed, s] { failed(s); }, Qt::QueuedConnection);
}

void SharedItemsModel::heldOff() const {
    if (m_repaintQueued || !m_context)
        return;
    m_repaintQueued = true;
    QTimer::singleShot(kHeldOffMs, m_context.data(), [this] {
        m_repaintQueued = false;
        if (m_listing.busyElsewhere())
            heldOff();
        else if (m_repaint)
            m_repaint();
    });
}
