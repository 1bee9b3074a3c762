#pragma once

namespace qv {

// Where a ticket goes on a printer page, in device units: a grid of 32 or 48 characters across
// 48 or 72 mm, centred on pages much wider than the ticket.
struct TicketGeometry {
    int pageWidth = 0;
    int pageHeight = 0;
    int columns = 0;
    int width = 0;
    int left = 0;
    int charWidth = 0;
    int lineHeight = 0;
    double imageScale = 0;

    static TicketGeometry compute(int pageWidth, int pageHeight, int dpiX, int paperWidthMm);

    bool operator==(const TicketGeometry&) const = default;
};

}  // namespace qv
