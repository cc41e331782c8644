#include "toolkit/busy.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace toolkit {

namespace {
constexpr qint64 kShowAfterMs = 500;
// Between two parts of one wait there is only the code that joins them, no question.
constexpr qint64 kSameWaitMs = 50;
bool g_turning = false;
struct LastWait {
    QString text;
    qint64 length = 0;
    QElapsedTimer since; // its end
};
LastWait g_last;
} // namespace

bool eventLoopTurning() {
    return g_turning;
}

void turnEventLoop(QEventLoop::ProcessEventsFlags flags, const std::function<void()>& first) {
    if (g_turning)
        return;
    g_turning = true;
    if (first)
        first();
    QCoreApplication::processEvents(flags);
    g_turning = false;
}

Busy::Busy(QWidget* parent, QString text) : m_parent(parent), m_text(std::move(text)) {
    if (g_last.since.isValid() && g_last.text == m_text && g_last.since.elapsed() < kSameWaitMs)
        m_carried = g_last.length + g_last.since.elapsed();
    m_lastTurn = m_carried;
    m_clock.start();
}

Busy::~Busy() {
    g_last = {m_text, elapsed(), {}};
    g_last.since.start();
    delete m_dialog.data();
}

void Busy::tick() {
    const qint64 now = elapsed();
    if (now - m_lastTurn < kTurnEveryMs || eventLoopTurning())
        return;
    m_lastTurn = now;
    if (!m_dialog && now >= kShowAfterMs) {
        m_dialog = new QProgressDialog(m_text, QString(), 0, 0, m_parent);
        m_dialog->setObjectName(QStringLiteral("BusyDialog"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setCancelButton(nullptr);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    // Paint only: a click or a key now would start a second action inside this one.
    turnEventLoop(QEventLoop::ExcludeUserInputEvents, [this] {
        if (m_dialog)
            m_dialog->setValue(0);
    });
}

} // namespace toolkit
