#pragma once

namespace qv::material {

// Contrast ratios between tones (WCAG ratios over L*-derived luminance).
class Contrast {
public:
    static double ratioOfTones(double toneA, double toneB);
    static double ratioOfYs(double y1, double y2);
    // The tone lighter / darker than `tone` with at least `ratio`; -1 when there is none.
    static double lighter(double tone, double ratio);
    static double darker(double tone, double ratio);
    // As above, with 100 / 0 in place of none.
    static double lighterUnsafe(double tone, double ratio);
    static double darkerUnsafe(double tone, double ratio);
};

}  // namespace qv::material
