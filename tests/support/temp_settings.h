#pragma once

#include "toolkit/window_geometry.h"

#include <QSettings>
#include <QTemporaryDir>

// The program's settings in a file of the test's own, installed for as long as it lives, so
// that no test reads or writes the user's settings.
class TempSettings {
public:
    TempSettings() : m_settings(m_dir.filePath("settings.ini"), QSettings::IniFormat) {
        toolkit::WindowGeometry::setSettings(&m_settings);
    }
    ~TempSettings() { toolkit::WindowGeometry::setSettings(nullptr); }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;
    QSettings& settings() { return m_settings; }

private:
    QTemporaryDir m_dir;
    QSettings m_settings;
};
