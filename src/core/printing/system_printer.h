#pragma once

#include "core/printing/ticket_row.h"
#include "core/printing/ticket_surface.h"

#include <QByteArray>
#include <QString>

namespace qv {

// Prints one ticket on a printer installed in the operating system: the ESC/POS bytes are read
// back into rows and drawn, as many pages as they need. Blocking; runs on a worker thread.
// Throws PrintException when the printer is unknown, refuses the document or cannot finish it.
void printOnSystemPrinter(const TicketSurfaceFactory& surfaces, const QString& printerName, const QString& title,
                          const QByteArray& bytes, int paperWidthMm);

// Draws the rows on a surface whose document is started. Throws PrintException when a page
// cannot be started or ended.
void drawTicketRows(TicketSurface& surface, const TicketRows& rows, int paperWidthMm, const QString& printerName);

}  // namespace qv
