#pragma once

#include <QFont>

namespace toolkit {

// "굴림" where the system has it, a Korean font otherwise, so that Hangul never shows as boxes.
QFont gulim(double points);

// Adds the Korean fallbacks to the application's default font.
void installKoreanFallback();

} // namespace toolkit
