/*
 * Turns the drawing calls of a ticket into lines of text in a shared log. Document and page calls
 * are logged before their scripted result is returned, so a refused call shows up too. Size
 * queries and text measuring leave no line. Created fonts are kept by number until deleted,
 * because measuring needs the selected one's width and height.
 */
#include "core/printing/recording_ticket_surface.h"

#include <cstdlib>
#include <utility>

namespace qv {

RecordingTicketSurface::RecordingTicketSurface(int pageWidth, int pageHeight, int dpiX, std::shared_ptr<Log> log)
    : _pageWidth(pageWidth), _pageHeight(pageHeight), _dpiX(dpiX), _log(std::move(log)) {}

// The log is shared, so whoever holds it can still read it, this last line included, once the
// surface is gone.
RecordingTicketSurface::~RecordingTicketSurface() { _log->calls << QStringLiteral("release"); }

int RecordingTicketSurface::pageWidth() { return _pageWidth; }
int RecordingTicketSurface::pageHeight() { return _pageHeight; }
int RecordingTicketSurface::dotsPerInchX() { return _dpiX; }

bool RecordingTicketSurface::startDocument(const QString& title) {
    _log->calls << QStringLiteral("startDocument %1").arg(title);
    return !refuseDocument;
}

bool RecordingTicketSurface::startPage() {
    _log->calls << QStringLiteral("startPage");
    // Failed calls count too: with 2, the second call fails and the third succeeds. The count is 1
    // at the first call, so 0 never matches.
    return ++_startPages != failStartPageNumber;
}

bool RecordingTicketSurface::endPage() {
    _log->calls << QStringLiteral("endPage");
    return true;
}

bool RecordingTicketSurface::endDocument() {
    _log->calls << QStringLiteral("endDocument");
    return !failEndDocument;
}

void RecordingTicketSurface::abortDocument() { _log->calls << QStringLiteral("abortDocument"); }

int RecordingTicketSurface::createFont(const TicketFontSpec& spec) {
    const int id = _nextFont++;
    _fonts.insert(id, spec);
    _log->calls << QStringLiteral("createFont %1 %2 %3 %4 = %5")
                       .arg(spec.height)
                       .arg(spec.width)
                       .arg(spec.weight)
                       .arg(spec.face)
                       .arg(id);
    return id;
}

void RecordingTicketSurface::selectFont(int font) {
    _selected = font;
    _log->calls << QStringLiteral("selectFont %1").arg(font);
}

void RecordingTicketSurface::deleteFont(int font) {
    _fonts.remove(font);
    _log->calls << QStringLiteral("deleteFont %1").arg(font);
}

QSize RecordingTicketSurface::textExtent(const QString& text) {
    // With no font selected, or the selected one deleted, this is a default-constructed spec.
    const TicketFontSpec f = _fonts.value(_selected);
    // Heights may be negative, so the sign is dropped: width 12 and height -22 measure five
    // characters as 60 by 22.
    return QSize(f.width * static_cast<int>(text.size()), std::abs(f.height));
}

void RecordingTicketSurface::drawText(int x, int top, const QString& text) {
    _log->calls << QStringLiteral("text %1 %2 %3").arg(x).arg(top).arg(text);
}

void RecordingTicketSurface::fillBlack(int x, int y, int width, int height) {
    _log->calls << QStringLiteral("black %1 %2 %3 %4").arg(x).arg(y).arg(width).arg(height);
}

}  // namespace qv
