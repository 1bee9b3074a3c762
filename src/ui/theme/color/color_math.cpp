/*
 * Converts between packed sRGB, linear light, XYZ and L*, with linear channels, Y and L* on a 0 to
 * 100 scale. Colours coming in are linearized per channel and multiplied into XYZ, whose Y alone
 * decides L*. Colours going out end in delinearized, which clamps, so values outside sRGB still
 * give valid channels. Alpha is ignored on input and set to FF on output.
 */
#include "ui/theme/color/color_math.h"

#include <cmath>

namespace qv::material {

namespace {
// The middle row sums to 1, so white has Y = 100 and L* = 100.
constexpr std::array<Vec3, 3> kSrgbToXyz{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};
constexpr std::array<Vec3, 3> kXyzToSrgb{{
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
}};
}  // namespace

double ColorMath::roundHalfUp(double x) { return std::floor(x + 0.5); }

Argb ColorMath::argbFromRgb(int red, int green, int blue) {
    // The mask wraps instead of clamping: 256 would become 0, so channels must already be 0 to
    // 255.
    return 0xff000000u | (Argb(red & 255) << 16) | (Argb(green & 255) << 8) | Argb(blue & 255);
}

Argb ColorMath::argbFromLinrgb(const Vec3& linrgb) {
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Argb ColorMath::argbFromXyz(double x, double y, double z) {
    const auto& m = kXyzToSrgb;
    const double r = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    const double g = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    const double b = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    return argbFromRgb(delinearized(r), delinearized(g), delinearized(b));
}

Vec3 ColorMath::xyzFromArgb(Argb argb) {
    return matrixMultiply({linearized(red(argb)), linearized(green(argb)), linearized(blue(argb))}, kSrgbToXyz);
}

Argb ColorMath::argbFromLstar(double lstar) {
    // In a grey each linear channel equals Y, so one conversion serves all three: L* 50 gives Y
    // 18.4 and channel 119.
    const int c = delinearized(yFromLstar(lstar));
    return argbFromRgb(c, c, c);
}

double ColorMath::lstarFromArgb(Argb argb) { return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0; }

double ColorMath::yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double ColorMath::lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double ColorMath::linearized(int component) {
    const double n = component / 255.0;
    // This limit is 0.0031308 * 12.92, the point where delinearized switches too, so both
    // directions change formula together: channel 10 is linear, 11 uses the power.
    if (n <= 0.040449936) return n / 12.92 * 100.0;
    return std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
}

int ColorMath::delinearized(double component) {
    const double n = component / 100.0;
    const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
    const double v = roundHalfUp(d * 255.0);
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

Vec3 ColorMath::matrixMultiply(const Vec3& row, const std::array<Vec3, 3>& m) {
    // Despite its name, the vector is multiplied as a column: each result is one matrix row times
    // the vector, so a transposed matrix would give wrong colours.
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

double ColorMath::sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the sign, so -30 needs the extra turn to become 330.
    if (degrees < 0) degrees += 360.0;
    return degrees;
}

double ColorMath::labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // Both branches give 24/116 at e, so the curve has no jump; t = 0 gives 16/116, hence L* 0.
    return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double ColorMath::labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    // The input is already a root, so its cube is what must be compared with e.
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

}  // namespace qv::material
