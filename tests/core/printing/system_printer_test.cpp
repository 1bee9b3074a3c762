/*
 * Checks how ESC/POS bytes become drawing calls on a system printer's page. The tests build a
 * ticket, send it through printOnSystemPrinter to a recording surface, and compare the logged
 * calls with positions worked out from the page size, dpi and paper width. The geometry tests pin
 * the character, line and margin sizes on which those positions rest. The failure tests check both
 * the message shown to the user and the cleanup calls left in the log.
 */
#include "core/printing/esc_pos_builder.h"
#include "core/printing/kitchen_ticket.h"
#include "core/printing/mono_bitmap.h"
#include "core/printing/print_exception.h"
#include "core/printing/recording_ticket_surface.h"
#include "core/printing/system_printer.h"
#include "core/printing/ticket_geometry.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The outcome of one print: the calls logged up to the end or the failure, and the message if a
// PrintException was thrown.
struct Printed {
    QStringList calls;
    std::optional<QString> error;
};

// Prints through a recording surface made by the factory, as the transport's worker does.
Printed print(const QByteArray& bytes, int paperWidthMm, int pageWidth, int pageHeight, int dpi,
              const std::function<void(RecordingTicketSurface&)>& script = {}) {
    // Shared with the surface, which is handed over to the printing code, so the calls can still
    // be read once the surface is gone.
    auto log = std::make_shared<RecordingTicketSurface::Log>();
    TicketSurfaceFactory factory = [&](const QString& name) -> std::unique_ptr<TicketSurface> {
        if (name != "Caja") return nullptr;
        auto s = std::make_unique<RecordingTicketSurface>(pageWidth, pageHeight, dpi, log);
        // Runs before the surface is handed over, so failure flags are set before the first call.
        if (script) script(*s);
        return s;
    };
    Printed out;
    try {
        // Only PrintException is turned into a result; another exception type would escape and
        // fail the test.
        printOnSystemPrinter(factory, "Caja", "Factura 1", bytes, paperWidthMm);
    } catch (const PrintException& e) {
        out.error = e.message();
    }
    out.calls = log->calls;
    return out;
}

// Keeps text, black runs and page breaks, so layout tests do not depend on font, document or
// release calls.
QStringList drawing(const QStringList& calls) {
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith("text") || c.startsWith("black") || c.contains("Page")) out << c;
    return out;
}

}  // namespace

TEST(TicketGeometry, ReceiptPrinterAt203Dpi) {
    // The ticket is one dot narrower than the page, so a 576-dot logo has to shrink slightly.
    // Characters get whole dots: 575 / 48 columns is 11.98, cut to 11.
    const auto g = TicketGeometry::compute(576, 20000, 203, 80);
    EXPECT_EQ(g.width, 575);
    EXPECT_EQ(g.left, 0);
    EXPECT_EQ(g.charWidth, 11);
    EXPECT_EQ(g.lineHeight, 23);
    EXPECT_DOUBLE_EQ(g.imageScale, 575.0 / 576);

    // Here the width divides evenly: 384 / 32 columns = 12 dots a character, and a 384-dot logo
    // keeps its size.
    const auto narrow = TicketGeometry::compute(384, 20000, 203, 58);
    EXPECT_EQ(narrow.columns, 32);
    EXPECT_EQ(narrow.width, 384);
    EXPECT_EQ(narrow.charWidth, 12);
    EXPECT_EQ(narrow.lineHeight, 25);
    EXPECT_DOUBLE_EQ(narrow.imageScale, 1.0);
}

TEST(TicketGeometry, OfficePrinterCentresTheTicket) {
    const auto g = TicketGeometry::compute(4960, 7016, 600, 80);
    EXPECT_EQ(g.width, 1701);
    EXPECT_EQ(g.left, (4960 - 1701) / 2);
    EXPECT_EQ(g.charWidth, 35);
    EXPECT_EQ(g.lineHeight, 74);
    // Not much wider than the ticket: no margin.
    EXPECT_EQ(TicketGeometry::compute(2000, 7016, 600, 80).left, 0);
    // Spare width of 299 dots on the 2000-dot page gave no margin, but 511 here does: 511 / 2 =
    // 255. The switch to centring lies between these two page widths.
    EXPECT_EQ(TicketGeometry::compute(2212, 7016, 600, 80).left, (2212 - 1701) / 2);
}

TEST(SystemPrinter, DrawsRowsOnAReceiptPrinter) {
    // Plain rows are 23 dots high, so the rows start at 0, 23, 69, 92 (the empty one), 115 and,
    // after the feed of 46 dots, 184. A font is created when its style first appears and reused
    // afterwards.
    EscPosBuilder b(80);
    b.align("center").bold(true).line("CASA").big(true).line("Mesa 1").big(false).bold(false);
    b.align("right").line("derecha").align("left").line("").line("fin").feed(2).line("x");
    const Printed p = print(b.build(), 80, 576, 20000, 203);
    ASSERT_FALSE(p.error);
    const QStringList expected{
        "startDocument Factura 1",
        "startPage",
        "createFont -20 11 700 Consolas = 1",
        "selectFont 1",
        "text 265 0 CASA",  // (575 - 44) / 2
        "createFont -40 22 700 Consolas = 2",
        "selectFont 2",
        "text 221 23 Mesa 1",  // (575 - 132) / 2; big row takes 46
        "createFont -20 11 400 Consolas = 3",
        "selectFont 3",
        "text 498 69 derecha",  // 575 - 77
        // an empty row takes its height and draws nothing
        "selectFont 3",
        "text 0 115 fin",
        "selectFont 3",
        "text 0 184 x",  // after a feed of two lines
        "endPage",
        "deleteFont 1",
        "deleteFont 2",
        "deleteFont 3",
        "endDocument",
        "release",
    };
    // This does not stop the test on a mismatch, so the loop below is bounded by the shorter list.
    EXPECT_EQ(p.calls.size(), expected.size());
    // Fonts are deleted in the cache's order; compare them as a set.
    for (int i = 0; i < std::min(p.calls.size(), expected.size()); ++i) {
        if (expected[i].startsWith("deleteFont")) EXPECT_TRUE(p.calls[i].startsWith("deleteFont"));
        else EXPECT_EQ(p.calls[i], expected[i]) << i;
    }
    EXPECT_EQ(p.calls.filter("deleteFont").size(), 3);
}

TEST(SystemPrinter, WideCentredTextStartsAtTheLeftMargin) {
    EscPosBuilder b(80);
    // At 35 dots a character the text needs 2100 dots, more than the ticket's 1701. Plain centring
    // would shift it 199 dots left of the margin; it must start at the margin instead.
    b.align("center").line(QString(60, 'w'));
    const Printed p = print(b.build(), 80, 4960, 7016, 600);
    EXPECT_TRUE(p.calls.contains(QString("text %1 0 %2").arg((4960 - 1701) / 2).arg(QString(60, 'w'))));
}

TEST(SystemPrinter, LogosFillTheTicketWidth) {
    // 384 dots on 58 mm paper at 203 dpi: one run per row across the whole ticket.
    EscPosBuilder narrow(58);
    // 48 bytes are 384 dots, and with all bits set each row is a single run at scale 1.
    narrow.image(MonoBitmap(384, 2, QByteArray(48 * 2, '\xff')));
    EXPECT_EQ(drawing(print(narrow.build(), 58, 384, 20000, 203).calls),
              (QStringList{"startPage", "black 0 0 384 1", "black 0 1 384 1", "endPage"}));

    // 576 dots on 80 mm paper: scaled to the 575-dot ticket.
    EscPosBuilder wide(80);
    wide.image(MonoBitmap(576, 1, QByteArray(72, '\xff')));
    EXPECT_EQ(drawing(print(wide.build(), 80, 576, 20000, 203).calls),
              (QStringList{"startPage", "black 0 0 575 1", "endPage"}));

    // Runs of set bits, centred, on an office page at 600 dpi (scale 1701 / 576).
    EscPosBuilder office(80);
    // The bits are 00001111 10000001, which makes two runs: dots 4 to 8 and dot 15.
    office.align("center").image(MonoBitmap(16, 1, QByteArray("\x0f\x81", 2)));
    const int left = (4960 - 1701) / 2;
    const double s = 1701.0 / 576;
    // The scale is about 2.953, so 16 dots become 47 and x0 = 1629 + 827 = 2456. Each run's edges
    // are rounded separately and the width is their difference: the first goes from 12 to 27, 15
    // wide, and the second from 44 to 47, 3 wide.
    const int x0 = left + (1701 - static_cast<int>(std::lround(16 * s))) / 2;
    const QStringList calls = drawing(print(office.build(), 80, 4960, 7016, 600).calls);
    EXPECT_EQ(calls, (QStringList{"startPage",
                                  QString("black %1 0 %2 3").arg(x0 + std::lround(4 * s)).arg(std::lround(9 * s) - std::lround(4 * s)),
                                  QString("black %1 0 %2 3").arg(x0 + std::lround(15 * s)).arg(std::lround(16 * s) - std::lround(15 * s)),
                                  "endPage"}));
}

TEST(SystemPrinter, RowsThatFillAPageContinueOnTheNext) {
    // Page of 100 dots, line height 23: four lines fit (92), the fifth opens page two.
    EscPosBuilder b(80);
    for (int i = 1; i <= 5; ++i) b.line(QString::number(i));
    b.feed(10);  // a feed alone at the bottom opens no page
    EXPECT_EQ(drawing(print(b.build(), 80, 576, 100, 203).calls),
              (QStringList{"startPage", "text 0 0 1", "text 0 23 2", "text 0 46 3", "text 0 69 4", "endPage",
                           "startPage", "text 0 0 5", "endPage"}));
}

// Half a million feeds of 255 lines reach past the largest position a page can hold; the rows
// after them still start a new page at its top.
TEST(SystemPrinter, CountlessFeedsEndThePageInsteadOfOverflowing) {
    EscPosBuilder b(80);
    b.line("a");
    // At 23 dots a line this adds up to 2,932,500,000 dots, beyond the 2,147,483,647 a 32-bit int
    // can hold.
    for (int i = 0; i < 500000; ++i) b.feed(255);
    b.line("b");
    EXPECT_EQ(drawing(print(b.build(), 80, 576, 100, 203).calls),
              (QStringList{"startPage", "text 0 0 a", "endPage", "startPage", "text 0 0 b", "endPage"}));
}

TEST(SystemPrinter, ATicketWithoutRowsStartsNoPage) {
    // The document is still opened and closed, so a ticket without rows counts as printed, not as
    // an error.
    const Printed p = print(EscPosBuilder(80).build(), 80, 576, 20000, 203);
    ASSERT_FALSE(p.error);
    EXPECT_EQ(p.calls, (QStringList{"startDocument Factura 1", "endDocument", "release"}));
}

TEST(SystemPrinter, Failures) {
    // Shared by the failure cases below. It has to be taller than the 60-dot page used there,
    // which holds only two plain rows, or no second page would be started.
    const QByteArray ticket = buildKitchenTicket("Mesa 1", {{1.0, "Sopa", {}, {}, {}}}, "1", 80, QDateTime::currentDateTime(),
                                                 "Cocina", "Ana");
    {
        std::optional<QString> error;
        try {
            // A factory that returns null means that no printer has this name.
            printOnSystemPrinter([](const QString&) { return nullptr; }, "Cocina 2", "t", ticket, 80);
        } catch (const PrintException& e) {
            error = e.message();
        }
        EXPECT_EQ(error, "No se encontró la impresora \"Cocina 2\" en esta computadora. Revisa el nombre en el "
                         "panel (Local > Impresoras).");
    }
    {
        const Printed p = print(ticket, 80, 576, 20000, 203, [](auto& s) { s.refuseDocument = true; });
        EXPECT_EQ(p.error, "Windows no aceptó el trabajo en \"Caja\" (¿se canceló?).");
        // A refused document was never opened, so it is neither ended nor aborted, but the surface
        // is still released.
        EXPECT_EQ(p.calls, (QStringList{"startDocument Factura 1", "release"}));
    }
    {
        // The second page cannot be started: the document is dropped, not reported printed.
        const Printed p = print(ticket, 80, 576, 60, 203, [](auto& s) { s.failStartPageNumber = 2; });
        EXPECT_EQ(p.error, "No se pudo terminar la impresión en \"Caja\".");
        EXPECT_EQ(p.calls.mid(p.calls.size() - 2), (QStringList{"abortDocument", "release"}));
        // Fonts created before the failure must be deleted on this path too.
        EXPECT_EQ(p.calls.filter("createFont").size(), p.calls.filter("deleteFont").size());
        EXPECT_FALSE(p.calls.contains("endDocument"));
    }
    {
        // All pages are drawn here and only the closing call fails, which must still be reported
        // as an unfinished print.
        const Printed p = print(ticket, 80, 576, 20000, 203, [](auto& s) { s.failEndDocument = true; });
        EXPECT_EQ(p.error, "No se pudo terminar la impresión en \"Caja\".");
        EXPECT_EQ(p.calls.last(), "release");
    }
}
