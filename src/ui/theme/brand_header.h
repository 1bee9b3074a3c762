#pragma once

#include <QColor>
#include <QLinearGradient>

namespace qv {

// Theme extension for screens with a coloured header: a gradient from the top-left to the
// bottom-right corner of whatever it fills.
struct BrandHeader {
    QLinearGradient gradient;

    // A darker, the given and a lighter, slightly turned colour at 0.0, 0.55 and 1.0.
    static BrandHeader from(const QColor& color);
    // 6E1024, 9F1D35, C2452D: the header when there is no brand colour.
    static BrandHeader standard();
};

}  // namespace qv
