#pragma once

#include <QList>
#include <QRect>

class QSettings;
class QWidget;

namespace toolkit {

// Where each window was and how large, kept from one run to the next under the window's
// objectName. Nothing is kept until settings are installed: the program installs its own at
// start, so that windows made elsewhere (tests, tools) neither read nor write the user's.
class WindowGeometry {
public:
    // Not owned; nullptr stops keeping.
    static void setSettings(QSettings* settings);
    static QSettings* settings();

    // Restores the window's saved geometry, if any, fitted to the screens there are now, and
    // saves it each time the window is hidden or closed. Call before the first show; true
    // when a saved geometry was applied (otherwise the caller places the window itself).
    static bool keep(QWidget* window);

    static void save(const QWidget* window);
    static bool restore(QWidget* window);

    // The wanted rectangle moved, and shrunk where it is larger, just enough to lie wholly on
    // one of the screens' available areas: the one it overlaps most, else the first one.
    static QRect clamped(const QRect& wanted, const QList<QRect>& screens);
};

} // namespace toolkit
