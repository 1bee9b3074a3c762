#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace qv {

// A font as the ticket drawing asks for it: a negative height is the character height, width the
// average character width, both in device units; weight 400 normal, 700 bold.
struct TicketFontSpec {
    int height = 0;
    int width = 0;
    int weight = 400;
    QString face;

    bool operator==(const TicketFontSpec&) const = default;
};

// The few drawing calls a ticket needs from a printer installed in the operating system. All
// measures are device units (printer dots). Destroying the surface releases the device.
class TicketSurface {
public:
    virtual ~TicketSurface() = default;

    virtual int pageWidth() = 0;
    virtual int pageHeight() = 0;
    virtual int dotsPerInchX() = 0;

    // False when the printer refuses the document.
    virtual bool startDocument(const QString& title) = 0;
    // False when the page cannot be started or ended.
    virtual bool startPage() = 0;
    virtual bool endPage() = 0;
    // False when the document could not be finished.
    virtual bool endDocument() = 0;
    virtual void abortDocument() = 0;

    virtual int createFont(const TicketFontSpec& spec) = 0;
    virtual void selectFont(int font) = 0;
    virtual void deleteFont(int font) = 0;
    // Size of the text in the selected font.
    virtual QSize textExtent(const QString& text) = 0;
    // Draws the text with the top of its cell at `top`.
    virtual void drawText(int x, int top, const QString& text) = 0;
    virtual void fillBlack(int x, int y, int width, int height) = 0;
};

// Opens the installed printer of that name; nothing when the system has no such printer.
using TicketSurfaceFactory = std::function<std::unique_ptr<TicketSurface>(const QString& printerName)>;

}  // namespace qv
