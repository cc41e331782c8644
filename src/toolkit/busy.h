#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <functional>

class QWidget;

namespace toolkit {

// A turn of the event loop from inside long work, after `first` (a progress dialog's update,
// which may turn it itself), unless one is under way already: a paint that reads its rows from
// the store would otherwise turn the loop again from inside itself.
void turnEventLoop(QEventLoop::ProcessEventsFlags flags, const std::function<void()>& first = {});
// Whether such a turn is under way: what it runs must not turn the loop again.
bool eventLoopTurning();

// Well inside one frame: work that turns the loop this often lets the windows repaint as often
// as the screen does.
constexpr qint64 kTurnEveryMs = 8;

// A progress dialog for work that cannot tell how far it is: shown only once the work has
// taken half a second, kept up to date by tick(), gone with the object. From the start, a
// tick lets the windows repaint once a frame has gone by; the user cannot act meanwhile.
// One that follows at once another of the same text (a reset's backup, then the reset) is
// the same wait to the user: it carries on the other's clock.
class Busy {
public:
    Busy(QWidget* parent, QString text);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    void tick();
    bool shown() const { return m_dialog != nullptr; }

private:
    QWidget* m_parent;
    QString m_text;
    qint64 elapsed() const { return m_clock.elapsed() + m_carried; }
    QElapsedTimer m_clock;
    qint64 m_carried = 0; // ms of the wait before this one
    qint64 m_lastTurn = 0;
    QPointer<QProgressDialog> m_dialog;
};

} // namespace toolkit
