#pragma once

#include <array>
#include <cstdint>

namespace qv::material {

using Argb = std::uint32_t;
using Vec3 = std::array<double, 3>;

// sRGB, XYZ and L* conversions of the Material colour system (D65, sRGB primaries).
class ColorMath {
public:
    static Argb argbFromRgb(int red, int green, int blue);
    static Argb argbFromLinrgb(const Vec3& linrgb);
    static int red(Argb argb) { return (argb >> 16) & 0xff; }
    static int green(Argb argb) { return (argb >> 8) & 0xff; }
    static int blue(Argb argb) { return argb & 0xff; }
    static Argb argbFromXyz(double x, double y, double z);
    static Vec3 xyzFromArgb(Argb argb);
    static Argb argbFromLstar(double lstar);
    static double lstarFromArgb(Argb argb);
    static double yFromLstar(double lstar);
    static double lstarFromY(double y);
    // 0..255 channel to linear 0..100, and back (rounded and clamped).
    static double linearized(int component);
    static int delinearized(double component);
    static Vec3 matrixMultiply(const Vec3& row, const std::array<Vec3, 3>& matrix);
    static double sanitizeDegrees(double degrees);
    static double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }
    static double clamp(double min, double max, double x) { return x < min ? min : x > max ? max : x; }
    static double lerp(double start, double stop, double amount) { return (1.0 - amount) * start + amount * stop; }
    // Rounds halves up, as the reference implementation does.
    static double roundHalfUp(double x);

private:
    static double labF(double t);
    static double labInvf(double ft);
};

}  // namespace qv::material
