/*
 * Fits a 32- or 48-column character grid to the printer page, from its pixel size, resolution and
 * paper width.
 */
#include "core/printing/ticket_geometry.h"

#include <algorithm>
#include <cmath>

namespace qv {

TicketGeometry TicketGeometry::compute(int pageWidth, int pageHeight, int dpiX, int paperWidthMm) {
    TicketGeometry g;
    g.pageWidth = pageWidth;
    g.pageHeight = pageHeight;
    const bool narrow = paperWidthMm < 80;
    g.columns = narrow ? 32 : 48;
    const double printableMm = narrow ? 48 : 72;
    g.width = std::min<long>(pageWidth, std::lround(printableMm * dpiX / 25.4));
    g.left = pageWidth > 1.3 * g.width ? (pageWidth - g.width) / 2 : 0;
    // At 203 dpi on 80 mm paper, 575 units over 48 columns give 11 per character and 23 per line.
    g.charWidth = std::max(1, g.width / g.columns);
    g.lineHeight = static_cast<int>(std::lround(g.charWidth * 2.1));
    g.imageScale = static_cast<double>(g.width) / (g.columns == 48 ? 576 : 384);
    return g;
}

}  // namespace qv
