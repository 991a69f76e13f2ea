/*
 * Computes the main window's fixed starting size from a screen size. Screens at least 1800 x 1350
 * get the 1440 x 1080 design size; smaller ones get 70 % of the largest 4:3 rectangle that fits.
 * The logical-pixel variant scales to physical pixels, applies the same rule there, then scales
 * back.
 */
#include "WindowSizing.h"

#include <algorithm>
#include <cmath>

namespace quorvantine::app {

namespace {

constexpr int kDesignWidth = 1440;
constexpr int kDesignHeight = 1080;
constexpr int kLargeScreenWidth = 1800;
constexpr int kLargeScreenHeight = 1350;
constexpr double kScale = 0.7;

// Nearest integer with halves away from zero, never below 1.
int roundedAtLeastOne(double value)
{
    return std::max(1, static_cast<int>(std::lround(value)));
}

} // namespace

QSize recommendedWindowSize(int width, int height)
{
    if (width >= kLargeScreenWidth && height >= kLargeScreenHeight) {
        return {kDesignWidth, kDesignHeight};
    }
    const double w = std::max(width, 1);
    const double h = std::max(height, 1);
    // The tighter axis sets the scale. For 1280 x 800, min(0.741, 0.889) x 0.7 = 0.519, giving 747
    // x 560.
    const double scale = kScale * std::min(h / kDesignHeight, w / kDesignWidth);
    return {roundedAtLeastOne(kDesignWidth * scale), roundedAtLeastOne(kDesignHeight * scale)};
}

QSize recommendedLogicalWindowSize(int width, int height, double devicePixelRatio)
{
    // `> 1.0` is false for NaN, so a missing ratio counts as 1 too.
    const double ratio = devicePixelRatio > 1.0 ? devicePixelRatio : 1.0;
    // For example, 1440 x 900 at ratio 2 is 2880 x 1800 physical, which counts as large: 1440 x
    // 1080 physical, answered as 720 x 540.
    const QSize physical = recommendedWindowSize(static_cast<int>(std::lround(std::max(width, 1) * ratio)),
                                                 static_cast<int>(std::lround(std::max(height, 1) * ratio)));
    return {roundedAtLeastOne(physical.width() / ratio), roundedAtLeastOne(physical.height() / ratio)};
}

} // namespace quorvantine::app
