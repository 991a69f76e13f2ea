#pragma once

#include <QSize>

namespace quorvantine::app {

// The main window's one fixed size for a screen: the full 1440 x 1080 design size on large
// screens, otherwise 70 % of the largest 4:3 rectangle that fits the screen.
QSize recommendedWindowSize(int width, int height);

// The same rule for a screen given in logical pixels: decided on physical pixels (so a
// high-density screen gets the design size in physical pixels) and answered in logical ones.
QSize recommendedLogicalWindowSize(int width, int height, double devicePixelRatio);

} // namespace quorvantine::app
