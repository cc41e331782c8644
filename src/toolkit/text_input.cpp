/*
 * Finishes pending input method text on demand. One event filter, shared by the widgets registered
 * through setUpTextField() or watchComposition(), records each widget's latest preedit text as its
 * input method events pass. commitComposition() lets the platform commit first and then sends what
 * is still recorded to its widget.
 */
#include "toolkit/text_input.h"

#include <QGuiApplication>
#include <QHash>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>

#include <limits>
#include <utility>

namespace toolkit {

namespace {

// Keeps the composition each watched widget was last told of: the platform may be gone or
// may not finish it when asked.
class CompositionWatch : public QObject {
public:
    // Allocated once and never deleted, so it outlives the widgets it filters, even at program
    // end.
    static CompositionWatch& instance() {
        static auto* watch = new CompositionWatch;
        return *watch;
    }

    void watch(QWidget* w) { w->installEventFilter(this); }

    void commitPending() {
        // Taken first: committing sends events that this watch sees again.
        const auto pending = std::exchange(m_pending, {});
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            QWidget* w = it.value().widget;
            // The QPointer is null once its widget has been destroyed, so such an entry is
            // skipped.
            if (!w || it.value().text.isEmpty())
                continue;
            QInputMethodEvent commit;
            commit.setCommitString(it.value().text);
            QCoreApplication::sendEvent(w, &commit);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::InputMethod) {
            const auto* im = static_cast<QInputMethodEvent*>(event);
            // An empty preedit means that the composition ended, by commit or by cancel.
            if (im->preeditString().isEmpty())
                m_pending.remove(watched);
            else
                m_pending.insert(watched, {qobject_cast<QWidget*>(watched), im->preeditString()});
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Pending {
        QPointer<QWidget> widget;
        QString text;
    };
    QHash<QObject*, Pending> m_pending;
};

} // namespace

void setUpTextField(QLineEdit* edit) {
    edit->setMaxLength(std::numeric_limits<int>::max());
    watchComposition(edit);
}

void watchComposition(QWidget* widget) {
    CompositionWatch::instance().watch(widget);
}

void commitComposition() {
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->commit();
    // Must come second: a commit the platform delivers passes the filter and drops its entry, so
    // the text is not entered twice.
    CompositionWatch::instance().commitPending();
}

} // namespace toolkit
