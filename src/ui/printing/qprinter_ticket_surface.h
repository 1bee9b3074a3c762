#pragma once

#include "core/printing/ticket_surface.h"

#include <QFont>
#include <QHash>
#include <QPainter>

#include <memory>

class QPrinter;

namespace qv {

// Draws a ticket with QPainter on a QPrinter: an installed printer (the Windows spooler or CUPS)
// or a PDF file. Device units are the printer's dots.
class QPrinterTicketSurface : public TicketSurface {
public:
    explicit QPrinterTicketSurface(std::unique_ptr<QPrinter> printer);
    ~QPrinterTicketSurface() override;

    // The installed printer of that name at its own resolution; nothing when there is none.
    static std::unique_ptr<TicketSurface> openInstalled(const QString& printerName);
    // Opens installed printers by name, for the print transport.
    static TicketSurfaceFactory installedPrinters();

    int pageWidth() override;
    int pageHeight() override;
    int dotsPerInchX() override;
    bool startDocument(const QString& title) override;
    bool startPage() override;
    bool endPage() override;
    bool endDocument() override;
    void abortDocument() override;
    int createFont(const TicketFontSpec& spec) override;
    void selectFont(int font) override;
    void deleteFont(int font) override;
    QSize textExtent(const QString& text) override;
    void drawText(int x, int top, const QString& text) override;
    void fillBlack(int x, int y, int width, int height) override;

private:
    std::unique_ptr<QPrinter> _printer;
    QPainter _painter;
    QHash<int, QFont> _fonts;
    int _nextFont = 1;
    int _pagesStarted = 0;
};

}  // namespace qv
