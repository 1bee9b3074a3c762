#include "ui/printing/qprinter_ticket_surface.h"

#include <QFontMetricsF>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

QPrinterTicketSurface::QPrinterTicketSurface(std::unique_ptr<QPrinter> printer) : _printer(std::move(printer)) {}

QPrinterTicketSurface::~QPrinterTicketSurface() {
    if (_painter.isActive()) {
        // Released without finishing: the document is dropped, not printed.
        _printer->abort();
        _painter.end();
    }
}

std::unique_ptr<TicketSurface> QPrinterTicketSurface::openInstalled(const QString& printerName) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) return nullptr;
    return std::make_unique<QPrinterTicketSurface>(std::make_unique<QPrinter>(info, QPrinter::HighResolution));
}

TicketSurfaceFactory QPrinterTicketSurface::installedPrinters() {
    return [](const QString& name) { return openInstalled(name); };
}

int QPrinterTicketSurface::pageWidth() { return _printer->width(); }
int QPrinterTicketSurface::pageHeight() { return _printer->height(); }
int QPrinterTicketSurface::dotsPerInchX() { return _printer->logicalDpiX(); }

bool QPrinterTicketSurface::startDocument(const QString& title) {
    _printer->setDocName(title);
    return _painter.begin(_printer.get());
}

bool QPrinterTicketSurface::startPage() {
    // The painter opens the first page itself.
    if (_pagesStarted++ == 0) return true;
    return _printer->newPage();
}

bool QPrinterTicketSurface::endPage() { return _printer->printerState() != QPrinter::Error; }

bool QPrinterTicketSurface::endDocument() {
    const bool ended = _painter.end();
    return ended && _printer->printerState() != QPrinter::Error;
}

void QPrinterTicketSurface::abortDocument() {
    _printer->abort();
    if (_painter.isActive()) _painter.end();
}

int QPrinterTicketSurface::createFont(const TicketFontSpec& spec) {
    QFont font(spec.face);
    font.setStyleHint(QFont::TypeWriter, QFont::PreferMatch);
    font.setFixedPitch(true);
    font.setWeight(spec.weight >= 700 ? QFont::Bold : QFont::Normal);
    // The height asked for is the character height; the ticket's line is 7/6 of it, as a
    // Consolas cell is. Faces with taller ascents and descents (whatever monospace face this
    // system has) are made smaller until their whole cell fits the line, so lines never overlap.
    const int characterHeight = std::max(1, std::abs(spec.height));
    const qreal cell = characterHeight * 7.0 / 6.0;
    int pixels = characterHeight;
    font.setPixelSize(pixels);
    for (int tries = 0; tries < 8 && pixels > 1; ++tries) {
        const QFontMetricsF m(font, _printer.get());
        const qreal tall = m.ascent() + m.descent();
        if (tall <= cell) break;
        pixels = std::max(1, std::min(pixels - 1, static_cast<int>(std::floor(pixels * cell / tall))));
        font.setPixelSize(pixels);
    }
    // Stretch the face so that one character is as wide as the grid asks for.
    const qreal natural = QFontMetricsF(font, _printer.get()).horizontalAdvance(QLatin1Char('0'));
    if (natural > 0 && spec.width > 0)
        font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * spec.width / natural)), 1, 4000));
    const int id = _nextFont++;
    _fonts.insert(id, font);
    return id;
}

void QPrinterTicketSurface::selectFont(int font) { _painter.setFont(_fonts.value(font)); }

void QPrinterTicketSurface::deleteFont(int font) { _fonts.remove(font); }

QSize QPrinterTicketSurface::textExtent(const QString& text) {
    const QFontMetrics metrics = _painter.fontMetrics();
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void QPrinterTicketSurface::drawText(int x, int top, const QString& text) {
    // The painter places text by its baseline; the ticket places the top of the character cell.
    _painter.drawText(QPoint(x, top + _painter.fontMetrics().ascent()), text);
}

void QPrinterTicketSurface::fillBlack(int x, int y, int width, int height) {
    _painter.fillRect(QRect(x, y, width, height), Qt::black);
}

}  // namespace qv
