/*
 * Prints a ticket by turning its ESC/POS bytes back into rows and drawing them on a surface
 * obtained for the named printer. The document is started before any row is drawn and ended after
 * the last; a failure in between aborts it and reaches the caller. While drawing, a vertical
 * position moves down the page, and a row that no longer fits ends the page and begins another.
 * Sizes come from the geometry computed once from the surface and the paper width.
 */
#include "core/printing/system_printer.h"

#include "core/printing/esc_pos_parser.h"
#include "core/printing/print_exception.h"
#include "core/printing/ticket_geometry.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

int roundOf(double v) { return static_cast<int>(std::lround(v)); }

QString unfinishedMessage(const QString& printerName) {
    return QStringLiteral("No se pudo terminar la impresión en \"%1\".").arg(printerName);
}

// Draws one ticket on a surface that must outlive it. Rows share the position _y, which each
// drawing method uses only after ensureRoom, since that may start a page and set it back to zero.
class RowDrawer {
public:
    RowDrawer(TicketSurface& surface, int paperWidthMm, const QString& printerName)
        : _surface(surface),
          _g(TicketGeometry::compute(surface.pageWidth(), surface.pageHeight(), surface.dotsPerInchX(), paperWidthMm)),
          _printerName(printerName) {}

    // Runs during unwinding too, so when drawing throws, the fonts are deleted before the caller
    // aborts the document.
    ~RowDrawer() {
        for (int f : std::as_const(_fonts)) _surface.deleteFont(f);
    }

    void draw(const TicketRows& rows) {
        for (const TicketRow& row : rows) {
            if (const auto* text = std::get_if<TicketText>(&row)) drawText(*text);
            else if (const auto* feed = std::get_if<TicketFeed>(&row)) advance(qint64(_g.lineHeight) * feed->lines);
            else drawImage(std::get<TicketImage>(row));
        }
        // Pages are started by text and image rows only, so a ticket without them has no page to
        // end.
        if (_pageStarted && !_surface.endPage()) throw PrintException(unfinishedMessage(_printerName));
    }

private:
    // Blank space past the page's end starts the next row on a new page however much of it there
    // is, so the position stops at the end: a ticket of countless feeds cannot overflow it.
    void advance(qint64 by) { _y = static_cast<int>(std::clamp<qint64>(qint64(_y) + by, 0, std::max(_g.pageHeight, 0))); }

    // With left 10, width 500 and content 200, centred content starts at 160 and right-aligned
    // content at 310.
    int xFor(const QString& alignment, int contentWidth) const {
        if (alignment == QLatin1String("center")) return _g.left + (_g.width - contentWidth) / 2;
        if (alignment == QLatin1String("right")) return _g.width + _g.left - contentWidth;
        return _g.left;
    }

    void ensureRoom(int h) {
        if (!_pageStarted) {
            if (!_surface.startPage()) throw PrintException(unfinishedMessage(_printerName));
            _pageStarted = true;
            _y = 0;
        } else if (_y + h > _g.pageHeight) {
            if (!_surface.endPage() || !_surface.startPage()) throw PrintException(unfinishedMessage(_printerName));
            _y = 0;
        }
    }

    int font(bool bold, bool big) {
        // Bit 0 is bold and bit 1 is big, so at most four fonts are created per ticket, each on
        // first use.
        const int key = (bold ? 1 : 0) | (big ? 2 : 0);
        auto it = _fonts.constFind(key);
        if (it != _fonts.constEnd()) return *it;
        const int k = big ? 2 : 1;
        // A character width of 10 gives height -18 and width 10, or -36 and 20 for big text.
        const int f = _surface.createFont(TicketFontSpec{-roundOf(_g.charWidth * 1.8 * k), _g.charWidth * k,
                                                         bold ? 700 : 400, QStringLiteral("Consolas")});
        _fonts.insert(key, f);
        return f;
    }

    void drawText(const TicketText& row) {
        const int h = _g.lineHeight * (row.big ? 2 : 1);
        ensureRoom(h);
        // An empty row draws nothing but still takes up its line height below.
        if (!row.text.isEmpty()) {
            _surface.selectFont(font(row.bold, row.big));
            const QSize extent = _surface.textExtent(row.text);
            const int x = xFor(row.alignment, extent.width());
            // Text wider than the paper would get a start left of the margin when centred or
            // right-aligned; it begins at the margin instead.
            _surface.drawText(std::max(_g.left, x), _y, row.text);
        }
        _y += h;
    }

    void drawImage(const TicketImage& image) {
        const double s = _g.imageScale;
        const int drawnWidth = roundOf(image.bytesPerRow * 8 * s);
        const int drawnHeight = roundOf(image.height * s);
        ensureRoom(drawnHeight);
        const int x0 = xFor(image.alignment, drawnWidth);
        const int dots = image.bytesPerRow * 8;
        // The bits must hold height times bytesPerRow bytes, as the loops read them without a
        // further check.
        const auto* bits = reinterpret_cast<const unsigned char*>(image.bits.constData());
        for (int j = 0; j < image.height; ++j) {
            // Both edges are rounded from the image's top rather than added up, so neighbouring
            // lines meet without gaps or overlap: at scale 1.5 the edges are 0, 2, 3 and 5.
            const int top = _y + roundOf(j * s);
            const int bottom = _y + roundOf((j + 1) * s);
            if (bottom <= top) continue;
            const unsigned char* row = bits + static_cast<qsizetype>(j) * image.bytesPerRow;
            // The leftmost dot is the highest bit of its byte: dot 10 is mask 0x20 in byte 1.
            auto set = [row](int i) { return (row[i / 8] & (0x80 >> (i % 8))) != 0; };
            int i = 0;
            while (i < dots) {
                if (!set(i)) {
                    ++i;
                    continue;
                }
                // Adjacent black dots are gathered into one rectangle, which takes far fewer
                // surface calls than one per dot.
                const int k = i;
                while (i < dots && set(i)) ++i;
                const int from = roundOf(k * s);
                // The minimum of one keeps a thin vertical stroke from vanishing when its edges
                // round to the same column.
                _surface.fillBlack(x0 + from, top, std::max(1, roundOf(i * s) - from), bottom - top);
            }
        }
        _y += drawnHeight;
    }

    TicketSurface& _surface;
    const TicketGeometry _g;
    const QString _printerName;
    QHash<int, int> _fonts;
    int _y = 0;
    bool _pageStarted = false;
};

}  // namespace

void drawTicketRows(TicketSurface& surface, const TicketRows& rows, int paperWidthMm, const QString& printerName) {
    RowDrawer(surface, paperWidthMm, printerName).draw(rows);
}

void printOnSystemPrinter(const TicketSurfaceFactory& surfaces, const QString& printerName, const QString& title,
                          const QByteArray& bytes, int paperWidthMm) {
    // Parsing comes first, so if it throws, no document has been started that would need aborting.
    const TicketRows rows = parseEscPos(bytes);
    // An empty factory is treated like an unknown printer.
    std::unique_ptr<TicketSurface> surface = surfaces ? surfaces(printerName) : nullptr;
    if (!surface) {
        throw PrintException(QStringLiteral("No se encontró la impresora \"%1\" en esta computadora. Revisa el nombre "
                                            "en el panel (Local > Impresoras).")
                                 .arg(printerName));
    }
    if (!surface->startDocument(title)) {
        throw PrintException(
            QStringLiteral("Windows no aceptó el trabajo en \"%1\" (¿se canceló?).").arg(printerName));
    }
    // Anything thrown while drawing, not just PrintException, aborts the document and is passed on
    // unchanged.
    try {
        drawTicketRows(*surface, rows, paperWidthMm, printerName);
    } catch (...) {
        surface->abortDocument();
        throw;
    }
    if (!surface->endDocument()) throw PrintException(unfinishedMessage(printerName));
}

}  // namespace qv
