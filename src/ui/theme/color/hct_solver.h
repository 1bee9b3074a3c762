#pragma once

#include "ui/theme/color/color_math.h"

namespace qv::material {

// Finds the sRGB colour of a given HCT hue, chroma and tone (the closest in gamut when the
// chroma cannot be reached at that tone).
class HctSolver {
public:
    static Argb solveToArgb(double hueDegrees, double chroma, double lstar);

private:
    static double sanitizeRadians(double angle);
    static double trueDelinearized(double component);
    static double chromaticAdaptation(double component);
    static double hueOf(const Vec3& linrgb);
    static bool areInCyclicOrder(double a, double b, double c);
    static Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis);
    static bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }
    static Vec3 nthVertex(double y, int n);
    static void bisectToSegment(double y, double targetHue, Vec3& left, Vec3& right);
    static Vec3 bisectToLimit(double y, double targetHue);
    static double inverseChromaticAdaptation(double adapted);
    static Argb findResultByJ(double hueRadians, double chroma, double y);
};

}  // namespace qv::material
