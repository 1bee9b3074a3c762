/*
 * Builds whole cash-close tickets and reads them back through the ESC/POS parser, so the
 * expectations look like printed lines instead of command bytes. rowsOf() flattens the parsed rows
 * to strings, and cols() lays out the label-and-amount lines they are compared with. One test
 * covers a full report on 58 mm paper, the other an 80 mm one with most of the data absent.
 */
#include "core/printing/close_ticket.h"
#include "core/printing/esc_pos_parser.h"

#include "bytes.h"
#include "row_printer.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Marks are added in a fixed order, so a centred bold row reads "[c][b]text". Right alignment has
// no mark and looks like left, and an image shows only that it is there, not its size or bits.
QStringList rowsOf(const QByteArray& bytes) {
    QStringList out;
    for (const TicketRow& row : parseEscPos(bytes)) {
        if (const auto* t = std::get_if<TicketText>(&row)) {
            QString prefix;
            if (t->alignment == "center") prefix += "[c]";
            if (t->bold) prefix += "[b]";
            if (t->big) prefix += "[B]";
            out << prefix + t->text;
        } else if (const auto* f = std::get_if<TicketFeed>(&row)) {
            out << QString("<feed %1>").arg(f->lines);
        } else {
            out << "<image>";
        }
    }
    return out;
}

QString cols(const QString& left, const QString& right, int width = 32) {
    // "ISV 15%" and "L 43.04" take 7 characters each, so 18 spaces fill a 32-column line. At least
    // one space stays between texts that are too long.
    return left + QString(std::max<qsizetype>(1, width - left.size() - right.size()), ' ') + right;
}

// The cents are chosen to add up: the methods give 10000 + 23000 = 33000 invoiced, and the drawer
// 50000 + 23000 + 2000 + 5000 - 3000 = 77000 expected. Against 76500 counted, the difference is
// -500, printed as "-L 5.00". Change one figure and the expected rows must follow.
SessionSummary summary() {
    SessionSummary s;
    s.openingCents = 50000;
    s.byMethod = {{"Tarjeta", 10000}, {"Efectivo", 23000}};  // first-seen order, not sorted
    s.cashSalesCents = 23000;
    s.cashTipsCents = 2000;
    s.cashInCents = 5000;
    s.cashOutCents = 3000;
    s.tipsCents = 2000;
    s.invoicedCents = 33000;
    s.tax15Cents = 4304;
    s.tax18Cents = 0;
    s.issuedCount = 2;
    s.voidedCount = 1;
    s.firstNumber = "000-001-01-00000007";
    s.lastNumber = "000-001-01-00000009";
    return s;
}

}  // namespace

TEST(CloseTicket, FullReportWithMethodsInFirstSeenOrder) {
    BranchInfo b;
    // The two names differ so that the header row shows which one is printed: the legal name.
    b.name = "Casa";
    b.legalName = "Comidas S.A.";
    ReceiptBrand brand;
    // The full list of rows is compared, so this text would fail the test if it reached the
    // ticket.
    brand.message = "no se imprime";
    brand.logo = MonoBitmap(8, 1, QByteArray(1, '\xff'));
    const QByteArray bytes = buildCloseTicket(b, brand, "María", QDateTime(QDate(2024, 3, 5), QTime(22, 1)), 58,
                                              CloseResult{summary(), 76500}, "T-02");
    const QString rule(32, '-');
    EXPECT_EQ(rowsOf(bytes), (QStringList{
                                 "<image>",
                                 "[c][b]Comidas S.A.",
                                 "[c][b]CIERRE DE CAJA",
                                 "Terminal: T-02",
                                 "Cajero: María",
                                 "Fecha: 05/03/2024 22:01",
                                 rule,
                                 cols("Facturas emitidas", "2"),
                                 "  de 000-001-01-00000007",
                                 "  a  000-001-01-00000009",
                                 cols("Facturas anuladas", "1"),
                                 cols("ISV 15%", "L 43.04"),
                                 cols("ISV 18%", "L 0.00"),
                                 cols("Total de ventas", "L 330.00"),
                                 cols("Propinas", "L 20.00"),
                                 rule,
                                 cols("Tarjeta", "L 100.00"),
                                 cols("Efectivo", "L 230.00"),
                                 rule,
                                 cols("Fondo inicial", "L 500.00"),
                                 cols("Ventas en efectivo", "L 230.00"),
                                 cols("Propinas en efectivo", "L 20.00"),
                                 cols("Entradas", "L 50.00"),
                                 cols("Salidas", "L 30.00"),
                                 cols("Efectivo esperado", "L 770.00"),
                                 cols("Efectivo contado", "L 765.00"),
                                 "[b]" + cols("Diferencia", "-L 5.00"),
                                 "<feed 2>",
                                 "Firma del cajero: ____________________",
                                 "<feed 3>",
                             }));
    // The last bytes are a feed of three lines and the cut. The cut gives no parsed row, so only
    // the raw bytes can show it.
    EXPECT_TRUE(bytes.endsWith(qv::test::bytesOf({27, 100, 3, 29, 86, 66, 0})));
}

TEST(CloseTicket, WithoutBranchInvoicesPaymentsOrTerminal) {
    SessionSummary s;
    s.openingCents = 10000;
    const QStringList rows = rowsOf(buildCloseTicket(std::nullopt, ReceiptBrand{}, "Luis",
                                                     QDateTime(QDate(2024, 1, 2), QTime(8, 0)), 80,
                                                     CloseResult{s, 10000}, ""));
    const QString rule(48, '-');
    // Without a branch a default title heads the ticket, and an empty terminal still keeps its
    // label.
    EXPECT_EQ(rows.mid(0, 7), (QStringList{"[c][b]Cierre de caja", "[c][b]CIERRE DE CAJA", "Terminal: ", "Cajero: Luis",
                                           "Fecha: 02/01/2024 08:00", rule, cols("Facturas emitidas", "0", 48)}));
    // The voided count comes right after the issued count at index 6, so no number range is
    // printed when there are no invoices.
    EXPECT_EQ(rows.at(7), cols("Facturas anuladas", "0", 48));
    // The first rule is at index 5, so searching from 7 finds the next one.
    const qsizetype second = rows.indexOf(rule, 6 + 1);
    EXPECT_EQ(rows.at(second + 1), rule);  // no methods between the two rules
    EXPECT_TRUE(rows.contains("[b]" + cols("Diferencia", "L 0.00", 48)));
}
