/*
 * Stores window rectangles and the maximized state in the installed QSettings and applies them
 * again, fitted to the present screens. keep() hangs an event filter on the window, which calls
 * save() on hide and close, and then calls restore(), which passes the stored rectangle through
 * clamped(). Without settings or an objectName, both save() and restore() do nothing.
 */
#include "toolkit/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace toolkit {

namespace {

QSettings* s_settings = nullptr;

// A window named "main" gets "windows/main/rect" for its rectangle; two windows of one objectName
// would share the entry.
QString key(const QWidget* window, const char* what) {
    return QStringLiteral("windows/") + window->objectName() + QLatin1Char('/') +
           QLatin1String(what);
}

QList<QRect> availableScreens() {
    QList<QRect> areas;
    // The primary screen first: a window off every screen goes there.
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            areas << s->availableGeometry();
    return areas;
}

// Saves on every hide, so that closing by any route (close box, a button, the program's end)
// keeps the last place.
class Keeper : public QObject {
public:
    using QObject::QObject;

protected:
    // The cast relies on keep() installing the filter on widgets only. Returning false lets the
    // window handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
            WindowGeometry::save(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void WindowGeometry::setSettings(QSettings* settings) {
    s_settings = settings;
}

QSettings* WindowGeometry::settings() {
    return s_settings;
}

bool WindowGeometry::keep(QWidget* window) {
    const QString name = QStringLiteral("vesk_geometryKeeper");
    // The named child marks a window already watched, so a second keep() restores again but adds
    // no second filter.
    if (!window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        auto* keeper = new Keeper(window);
        keeper->setObjectName(name);
        window->installEventFilter(keeper);
    }
    return restore(window);
}

void WindowGeometry::save(const QWidget* window) {
    if (!s_settings || window->objectName().isEmpty() || !window->isWindow())
        return;
    const bool maximized = window->isMaximized();
    // The place counts the frame, as move() does; the size is the inner one, as resize().
    const QRect normal =
        maximized ? window->normalGeometry() : QRect(window->pos(), window->size());
    if (!normal.isValid())
        return;
    s_settings->setValue(key(window, "rect"), normal);
    s_settings->setValue(key(window, "maximized"), maximized);
}

bool WindowGeometry::restore(QWidget* window) {
    if (!s_settings || window->objectName().isEmpty())
        return false;
    QRect saved = s_settings->value(key(window, "rect")).toRect();
    if (!saved.isValid())
        return false;
    // A window of fixed size keeps its size; only its place is restored.
    if (window->minimumSize() == window->maximumSize())
        saved.setSize(window->size());
    const QRect r = clamped(saved, availableScreens());
    window->resize(r.size());
    window->move(r.topLeft());
    // Set after the resize and move, so that leaving the maximized state has the normal rectangle
    // to return to.
    if (s_settings->value(key(window, "maximized")).toBool())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}

QRect WindowGeometry::clamped(const QRect& wanted, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return wanted;
    QRect target = screens.first();
    qint64 best = 0;
    for (const QRect& s : screens) {
        const QRect overlap = s.intersected(wanted);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        // Strictly greater: on equal overlap the earlier screen stays, and with no overlap the
        // first one does.
        if (area > best) {
            best = area;
            target = s;
        }
    }
    QRect r(wanted.topLeft(), wanted.size().boundedTo(target.size()));
    if (best == 0)
        r.moveCenter(target.center());
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a window 800
    // wide may start at 1120 at most. The size was bounded above, so the upper limit never falls
    // below the lower.
    r.moveLeft(qBound(target.left(), r.left(), target.right() - r.width() + 1));
    r.moveTop(qBound(target.top(), r.top(), target.bottom() - r.height() + 1));
    return r;
}

} // namespace toolkit
