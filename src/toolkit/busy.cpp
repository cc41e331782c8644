#include "toolkit/busy.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace toolkit {

namespace {
constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kPaintEveryMs = 50;
} // namespace

Busy::Busy(QWidget* parent, QString text) : m_parent(parent), m_text(std::move(text)) {
    m_clock.start();
}

Busy::~Busy() {
    delete m_dialog.data();
}

void Busy::tick() {
    const qint64 now = m_clock.elapsed();
    if (now < kShowAfterMs || now - m_lastPaint < kPaintEveryMs)
        return;
    m_lastPaint = now;
    if (!m_dialog) {
        m_dialog = new QProgressDialog(m_text, QString(), 0, 0, m_parent);
        m_dialog->setObjectName(QStringLiteral("BusyDialog"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setCancelButton(nullptr);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    m_dialog->setValue(0);
    // Paint only: a click or a key now would start a second action inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace toolkit
