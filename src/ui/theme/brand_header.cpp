/*
 * Builds three-stop header gradients, either from fixed colours or from one given colour. The
 * given colour is split into hue, saturation and lightness, and the outer stops are shifted copies
 * of it. The middle stop keeps it unchanged.
 */
#include "ui/theme/brand_header.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
QLinearGradient cornerGradient(const QColor& first, const QColor& middle, const QColor& last) {
    QLinearGradient g(0, 0, 1, 1);
    // Coordinates are fractions of the filled object's box, so 0,0 to 1,1 spans its corners at
    // whatever size.
    g.setCoordinateMode(QGradient::ObjectMode);
    g.setColorAt(0.0, first);
    g.setColorAt(0.55, middle);
    g.setColorAt(1.0, last);
    return g;
}

QColor fromHsl(double hue, double saturation, double lightness) {
    return QColor::fromHslF(static_cast<float>(hue / 360.0), static_cast<float>(saturation),
                            static_cast<float>(lightness));
}
}  // namespace

BrandHeader BrandHeader::from(const QColor& color) {
    const QColor c = color.toRgb();
    // HSL from the 8-bit channels, as the usual formulas give it (Qt's own HSL is rounded).
    const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
    const double maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    const double delta = maxC - minC;
    const double lightness = (maxC + minC) / 2;
    double hue = 0;
    if (delta != 0) {
        if (maxC == r) {
            hue = 60 * std::fmod((g - b) / delta, 6);
        } else if (maxC == g) {
            hue = 60 * ((b - r) / delta + 2);
        } else {
            hue = 60 * ((r - g) / delta + 4);
        }
        // fmod keeps the sign, so a red with more blue than green comes out negative: -30 becomes
        // 330.
        if (hue < 0) hue += 360;
    }
    // Black and white would divide by zero here.
    const double saturation = lightness == 1.0 || lightness == 0.0 ? 0.0 : delta / (1 - std::abs(2 * lightness - 1));
    // The clamp keeps the outer stops off pure black and white: white gives 0.86 and 0.92, black
    // 0.08 for both.
    const double firstL = std::clamp(lightness - 0.14, 0.08, 0.92);
    const double lastL = std::clamp(lightness + 0.06, 0.08, 0.92);
    const double lastHue = std::fmod(hue + 12, 360);
    return {cornerGradient(fromHsl(hue, saturation, firstL), c, fromHsl(lastHue, saturation, lastL))};
}

BrandHeader BrandHeader::standard() {
    return {cornerGradient(QColor(0x6E, 0x10, 0x24), QColor(0x9F, 0x1D, 0x35), QColor(0xC2, 0x45, 0x2D))};
}

}  // namespace qv
