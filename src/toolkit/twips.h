#pragma once

#include <QRect>

namespace toolkit {

// Layouts are written in twips; at 100 % scale 15 twips make one pixel. Qt scales the pixels
// for high-resolution screens itself.
constexpr int kTwipsPerPixel = 15;

constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace toolkit
