/*
 * Prints tickets to PDF files through QPrinterTicketSurface and reads them back with the
 * command-line tools pdftotext, pdfinfo and pdftoppm, which have to be on the path. Some tests
 * hold a surface directly and measure its page and fonts. The others send ticket bytes through
 * printOnSystemPrinter or IoTransport, which get their surface from a factory that answers to the
 * printer name "PDF". Positions are counted in printer dots going in and in points or pixels
 * coming out, so the checks convert by 72 / dpi.
 */
#include "core/printing/esc_pos_builder.h"
#include "core/printing/io_transport.h"
#include "core/printing/kitchen_ticket.h"
#include "core/printing/mono_bitmap.h"
#include "core/printing/print_exception.h"
#include "core/printing/system_printer.h"
#include "core/printing/ticket_geometry.h"
#include "ui/printing/qprinter_ticket_surface.h"

#include <QFile>
#include <QFontDatabase>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/await.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Full-page mode makes sizes and origin refer to the whole sheet instead of the area inside the
// margins; without it the page sizes and text positions expected below would shift by the margins.
std::unique_ptr<QPrinter> pdfPrinter(const QString& path, const QPageSize& page, int dpi) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setResolution(dpi);
    printer->setPageSize(page);
    printer->setFullPage(true);
    return printer;
}

// The lambda copies path, page and dpi, so it may be called after this function has returned, as
// the transport does. A name other than "PDF" gives nullptr, and each matching call makes a new
// printer that writes to the same path.
TicketSurfaceFactory pdfFactory(const QString& path, const QPageSize& page, int dpi) {
    return [=](const QString& name) -> std::unique_ptr<TicketSurface> {
        if (name != "PDF") return nullptr;
        return std::make_unique<QPrinterTicketSurface>(pdfPrinter(path, page, dpi));
    };
}

// Gives back what the program wrote to standard output, read as UTF-8 so that "Café" and "·"
// compare correctly. A program that cannot start or runs past 20 seconds fails the test here, but
// the caller still goes on with whatever output there was.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(20000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One item carries an addition, a note and a seat, the other has none of them, so both layouts are
// printed. The fixed date and time keep the printed 09:05 the same on each run.
QByteArray kitchenTicket() {
    return buildKitchenTicket("Mesa 4",
                              {{2, "Baleada", {"Con aguacate"}, QString("sin cebolla"), 3},
                               {1, "Café", {}, std::nullopt, std::nullopt}},
                              "A-17", 80, QDateTime(QDate(2024, 3, 5), QTime(9, 5)), "Parrilla", "Ana");
}

}  // namespace

TEST(QPrinterTicketSurface, ReportsThePrinterGeometry) {
    QTemporaryDir dir;
    QPrinterTicketSurface surface(pdfPrinter(dir.filePath("a4.pdf"), QPageSize(QPageSize::A4), 600));
    // A4 is 210 × 297 mm: 210 / 25.4 × 600 = 4960.6 and 297 / 25.4 × 600 = 7015.7 dots. The
    // tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(surface.pageWidth(), 4960, 2);
    EXPECT_NEAR(surface.pageHeight(), 7016, 2);
    EXPECT_EQ(surface.dotsPerInchX(), 600);
    // On 80 mm paper the ticket is 72 mm wide: 72 / 25.4 × 600 = 1700.8, rounded to 1701 dots. The
    // left margin is half of what remains, in whole dots: (4960 - 1701) / 2 = 1629.
    const auto g = TicketGeometry::compute(surface.pageWidth(), surface.pageHeight(), surface.dotsPerInchX(), 80);
    EXPECT_EQ(g.width, 1701);
    EXPECT_EQ(g.left, (surface.pageWidth() - 1701) / 2);
}

// A row of 48 characters has to come out near 48 cells wide whatever face stands in for the one
// asked: 48 × 35 = 1680 dots, give or take 84. The spec's height is negative and is negated for
// the comparison, so -63 allows 32 to 94 dots.
TEST(QPrinterTicketSurface, FontsFillTheCharacterGrid) {
    QTemporaryDir dir;
    QPrinterTicketSurface surface(pdfPrinter(dir.filePath("f.pdf"), QPageSize(QPageSize::A4), 600));
    ASSERT_TRUE(surface.startDocument("fonts"));
    ASSERT_TRUE(surface.startPage());
    for (const TicketFontSpec& spec :
         {TicketFontSpec{-63, 35, 400, "Consolas"}, TicketFontSpec{-126, 70, 700, "Consolas"}}) {
        surface.selectFont(surface.createFont(spec));
        const QSize extent = surface.textExtent(QString(48, 'x'));
        EXPECT_NEAR(extent.width(), 48 * spec.width, 48 * spec.width / 20) << spec.width;
        EXPECT_NEAR(extent.height(), -spec.height, -spec.height / 2) << spec.height;
    }
    EXPECT_TRUE(surface.endDocument());
}

// Whatever monospace face the system gives, a line's whole cell (ascent and descent) fits the
// ticket's line height, so lines never overlap; characters still fill the grid across.
TEST(QPrinterTicketSurface, EveryInstalledMonospaceFaceFitsTheLine) {
    QTemporaryDir dir;
    QPrinterTicketSurface surface(pdfPrinter(dir.filePath("m.pdf"), QPageSize(QPageSize::A4), 600));
    ASSERT_TRUE(surface.startDocument("faces"));
    ASSERT_TRUE(surface.startPage());
    QStringList faces{"Consolas"};  // not installed here: the system's own choice stands in
    // Proportional families are left out, since the grid needs characters of equal width. With no
    // fixed-pitch family installed the loop below still runs once, for the name already in the
    // list.
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family)) faces << family;
    for (const QString& face : faces) {
        // 600 dpi on 80 mm paper: characters 35 dots wide, lines 74 dots high; big rows twice that.
        for (const auto& [spec, line] : {std::pair{TicketFontSpec{-63, 35, 400, face}, 74},
                                         std::pair{TicketFontSpec{-126, 70, 700, face}, 148}}) {
            SCOPED_TRACE(face.toStdString() + " " + std::to_string(spec.width));
            surface.selectFont(surface.createFont(spec));
            const QSize extent = surface.textExtent(QString(48, 'x'));
            EXPECT_LE(extent.height(), line);
            // In whole dots the lower bound is 55 for the 74-dot line and 111 for the 148-dot one.
            EXPECT_GE(extent.height(), line * 3 / 4);  // shrunk to fit, not to nothing
            EXPECT_NEAR(extent.width(), 48 * spec.width, 48 * spec.width / 20);
        }
    }
    EXPECT_TRUE(surface.endDocument());
}

TEST(QPrinterTicketSurface, PrintsATicketThatReadsBackAsText) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("ticket.pdf");
    printOnSystemPrinter(pdfFactory(pdf, QPageSize(QPageSize::A4), 600), "PDF", "Mesa 4 · Parrilla", kitchenTicket(),
                         80);
    ASSERT_TRUE(QFile::exists(pdf));

    // The layout option pads lines with spaces to keep their place on the page, and a form feed
    // ends each page. simplified() strips both, so what is left to compare is the text and its
    // order.
    const QStringList lines = run("pdftotext", {"-layout", pdf, "-"}).split('\n', Qt::SkipEmptyParts);
    QStringList words;
    for (const QString& l : lines)
        if (!l.simplified().isEmpty()) words << l.simplified();
    // The station is printed in capitals and first; the seat, addition and note follow their own
    // item. The second item has none, so the closing rule of 48 dashes comes right after it.
    const QStringList expected{"PARRILLA", "Mesa 4", "Pedido A-17 09:05", "Atiende: Ana", QString(48, '-'),
                               "2 x Baleada", "Asiento 3", "+ Con aguacate", "** sin cebolla **", "1 x Café",
                               QString(48, '-')};
    EXPECT_EQ(words, expected);
    // The document name handed to printOnSystemPrinter becomes the PDF's title. The spaces are the
    // padding pdfinfo puts after its labels.
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains("Title:           Mesa 4 · Parrilla"));
}

TEST(QPrinterTicketSurface, TextIsPlacedByTheTopOfItsCell) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("top.pdf");
    EscPosBuilder b(80);
    b.line("ARRIBA");
    printOnSystemPrinter(pdfFactory(pdf, QPageSize(QPageSize::A4), 600), "PDF", "t", b.build(), 80);
    // Word boxes in points (1/72 inch); the first line's cell starts at the top of the page.
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    // The groups are xMin, yMin, xMax and yMax in that order. The minus sign is accepted because
    // yMin may fall slightly above the page's edge.
    const QRegularExpression word(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">ARRIBA<)re");
    const auto m = word.match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    const double yMin = m.captured(2).toDouble();
    const double yMax = m.captured(4).toDouble();
    // Text placed by its baseline instead would stand mostly above the page edge, with yMin well
    // under -1.
    EXPECT_GT(yMin, -1.0);  // the font's own box may reach a hair above its ascent
    EXPECT_LT(yMin, 4.0);
    // 74 × 72 / 600 = 8.88 points, the lowest the word's box may reach.
    const double lineHeightPt = 74 * 72.0 / 600;  // 74 dots at 600 dpi
    EXPECT_LE(yMax, lineHeightPt);
    // Left margin of the centred 72 mm ticket on A4 paper: (4960 - 1701) / 2 dots.
    EXPECT_NEAR(m.captured(1).toDouble(), 1629 * 72.0 / 600, 3.0);
}

TEST(QPrinterTicketSurface, LongTicketsContinueOnANewPageAndLogosAreDrawn) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    EscPosBuilder b(80);
    // One bit a dot: 576 / 8 = 72 bytes a row, times 40 rows. All bits set makes the whole picture
    // black.
    b.image(MonoBitmap(576, 40, QByteArray(72 * 40, '\xff')));
    // 40 lines of 23 dots are 920, and with about 40 for the logo 960: more than one page of 799
    // dots, less than two.
    for (int i = 0; i < 40; ++i) b.line(QString("linea %1").arg(i));
    // A page 80 mm wide and 100 mm high at 203 dpi: 799 dots, 23 per line.
    printOnSystemPrinter(pdfFactory(pdf, QPageSize(QSizeF(80, 100), QPageSize::Millimeter), 203), "PDF", "t",
                         b.build(), 80);
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+2")));
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("linea 0"));
    EXPECT_TRUE(text.contains("linea 39"));

    // The logo: the top rows of the first page are black across the ticket.
    run("pdftoppm", {"-gray", "-r", "72", "-f", "1", "-l", "1", pdf, dir.filePath("page")});
    // pdftoppm adds the page number to the prefix it was given, with as many digits as the page
    // count has: "page-1" for this two-page file.
    QFile page(dir.filePath("page-1.pgm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray pgm = page.readAll();
    // Binary PGM: three header lines, then one byte per pixel.
    qsizetype at = 0;
    // Afterwards `at` is the offset of the first pixel byte. The second header line holds width
    // and height, and the width is needed to step from row to row.
    for (int i = 0; i < 3; ++i) at = pgm.indexOf('\n', at) + 1;
    const QList<QByteArray> header = pgm.left(at).split('\n');
    const int width = header[1].split(' ')[0].toInt();
    // Without the cast, bright pixels above 127 would read as negative where char is signed.
    const auto pixel = [&](int x, int y) { return static_cast<unsigned char>(pgm.at(at + y * width + x)); };
    // At 72 dpi the 40 logo rows shrink to about 14 pixels, so row 3 lies inside the logo. Row 60
    // is among the text lines, but these are short and start at the left, so the middle of the
    // page is white there.
    EXPECT_LT(pixel(width / 2, 3), 60);
    EXPECT_GT(pixel(width / 2, 60), 200);
}

TEST(QPrinterTicketSurface, UnknownPrintersAndRefusedDocuments) {
    EXPECT_EQ(QPrinterTicketSurface::installedPrinters()("No existe esta impresora 42"), nullptr);

    // A PDF that cannot be written: the document is refused.
    std::optional<QString> error;
    // `error` stays empty if nothing is thrown, so the comparison after the catch also fails when
    // the document is accepted.
    try {
        printOnSystemPrinter(pdfFactory("/nonexistent-folder/x.pdf", QPageSize(QPageSize::A4), 300), "PDF", "t",
                             kitchenTicket(), 80);
    } catch (const PrintException& e) {
        error = e.message();
    }
    EXPECT_EQ(error, "Windows no aceptó el trabajo en \"PDF\" (¿se canceló?).");
}

// The PDF is opened only after await() has returned, as the printing is done by the transport and
// not by this call.
TEST(QPrinterTicketSurface, TheTransportPrintsOnItsWorkerThread) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("worker.pdf");
    IoTransport transport(pdfFactory(pdf, QPageSize(QPageSize::A4), 300));
    test::await(transport.send(PrintTarget{"windows", "PDF", 9100, 80, "Cocina"}, kitchenTicket()));
    EXPECT_TRUE(run("pdftotext", {"-layout", pdf, "-"}).contains("2 x Baleada"));
}
