/*
 * Builds invoice tickets from hand-made records and checks the printed result, mostly by reading
 * the bytes back as rows of text. Small helpers supply the branch, invoice, items, payments and
 * number range, which the tests pass to buildInvoiceTicket, some of them with changes. rowsOf then
 * turns the bytes into marked strings, and cols lays out the two-column rows to compare them with.
 * The first test compares a full ticket row by row; the other two leave data out and check which
 * rows disappear or change.
 */
#include "core/printing/esc_pos_parser.h"
#include "core/printing/invoice_ticket.h"

#include "bytes.h"
#include "row_printer.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Fixed so that the expected rows can spell it out: it prints as 05/03/2024 14:07. Invoices and
// payments share it.
const QDateTime kIssued(QDate(2024, 3, 5), QTime(14, 7));

BranchInfo branch() {
    BranchInfo b;
    b.name = "Casa Lenca Centro";
    b.legalName = "Comidas Lencas S.A.";
    b.rtn = "08019000123456";
    b.address = "Calle Real 12";
    b.phone = "2222-3333";
    return b;
}

// The amounts agree with each other: 15% of 20000 is 3000, and together they make the total of
// 23000 cents, printed as L 230.00. The items and payments in the first two tests add up to the
// same 23000.
db::Invoice invoice(std::optional<QString> number) {
    db::Invoice i{};
    i.id = "inv1";
    i.orderId = "ord1";
    i.sessionId = "s1";
    i.number = number;
    // The CAI goes with the number: an invoice with neither prints as TICKET DE VENTA instead of
    // FACTURA.
    if (number) i.cai = "ABC-DEF";
    i.customerName = "Consumidor final";
    i.exemptCents = 0;
    i.taxable15Cents = 20000;
    i.taxable18Cents = 0;
    i.tax15Cents = 3000;
    i.tax18Cents = 0;
    i.totalCents = 23000;
    i.status = "emitida";
    i.issuedAt = kIssued;
    return i;
}

// The name doubles as the id, so items on one ticket need different names to have different ids.
// The total is for the whole line, not for one unit: 2 x Baleada with 10000 prints L 100.00.
db::OrderItem item(double qty, const QString& name, qint64 total, qint64 discount = 0) {
    db::OrderItem l{};
    l.id = name;
    l.orderId = "ord1";
    l.productName = name;
    l.quantity = qty;
    l.totalCents = total;
    l.discountCents = discount;
    return l;
}

// An amount received of nullopt means none was recorded, which is not the same as 0. In the first
// test 50000 received for 20000 leaves 30000 of change, and the reference 4411 is printed in
// brackets after the method name.
db::Payment payment(const QString& method, qint64 amount, std::optional<qint64> received = std::nullopt,
                    qint64 change = 0, std::optional<QString> reference = std::nullopt) {
    db::Payment p{};
    p.id = method;
    p.methodName = method;
    p.amountCents = amount;
    p.receivedCents = received;
    p.changeCents = change;
    p.reference = reference;
    p.paidAt = kIssued;
    return p;
}

// The bounds are plain numbers that the ticket prints after the prefix, padded to eight digits:
// 5000 becomes 000-001-01-00005000. The deadline is printed day first, as 31/01/2025.
InvoiceRangeInfo range() {
    return InvoiceRangeInfo::fromJson(Json{{"id", 1},           {"cai", "ABC-DEF"},     {"prefix", "000-001-01-"},
                                           {"range_start", 1}, {"range_end", 5000}, {"next_number", 8},
                                           {"deadline", "2025-01-31"}});
}

// Text rows of a ticket as "text" with markers: [b] bold, [B] big, [c]/[r] alignment.
QStringList rowsOf(const QByteArray& bytes) {
    QStringList out;
    for (const TicketRow& row : parseEscPos(bytes)) {
        if (const auto* t = std::get_if<TicketText>(&row)) {
            // Left alignment gets no marker. The order is fixed as alignment, bold, big, so
            // expected strings must follow it, as in [b][B]TOTAL.
            QString prefix;
            if (t->alignment == "center") prefix += "[c]";
            if (t->alignment == "right") prefix += "[r]";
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

// Fills the gap so that the right text ends at the last column: "2 x Baleada" (11) and "L 100.00"
// (8) leave 29 spaces of 48. Texts too long for the width still get one space between them.
QString cols(const QString& left, const QString& right, int width = 48) {
    return left + QString(std::max<qsizetype>(1, width - left.size() - right.size()), ' ') + right;
}

}  // namespace

TEST(InvoiceTicket, FiscalInvoiceWithRangeDiscountsChangeAndTip) {
    ReceiptBrand brand;
    // Sixteen dots make two bytes per row, so two rows need four bytes. The raw check at the end
    // finds the same sizes in the image header as 2, 0, 2, 0, low byte first.
    brand.logo = MonoBitmap(16, 2, QByteArray(4, '\xff'));
    brand.message = "¡Vuelva pronto!";
    // The discounts of 500 and 1000 appear only as their sum, L 15.00; the item rows keep their
    // full totals. The last argument is the tip of 2500, which has its own row and stays out of
    // TOTAL.
    const QByteArray bytes = buildInvoiceTicket(
        branch(), brand, "María", invoice("000-001-01-00000007"),
        {item(2, "Baleada", 10000, 500), item(1.5, "Horchata", 13000, 1000)}, 80,
        {payment("Efectivo", 20000, 50000, 30000), payment("Tarjeta", 3000, std::nullopt, 0, QString("4411"))}, range(),
        2500);

    const QString rule(48, '-');
    EXPECT_EQ(rowsOf(bytes), (QStringList{
                                 "<image>",
                                 "[c][b]Comidas Lencas S.A.",
                                 "[c]Casa Lenca Centro",
                                 "[c]RTN: 08019000123456",
                                 "[c]Calle Real 12",
                                 "[c]Tel. 2222-3333",
                                 "[c]" + rule,
                                 "[c][b]FACTURA",
                                 "[c][b]000-001-01-00000007",
                                 "CAI: ABC-DEF",
                                 "Rango: 000-001-01-00000001",
                                 "    a  000-001-01-00005000",
                                 "Fecha límite de emisión: 31/01/2025",
                                 "Fecha: 05/03/2024 14:07",
                                 "Cliente: Consumidor final",
                                 "RTN: Consumidor final",
                                 "Cajero: María",
                                 rule,
                                 cols("2 x Baleada", "L 100.00"),
                                 cols("1.5 x Horchata", "L 130.00"),
                                 rule,
                                 cols("Importe exento", "L 0.00"),
                                 cols("Importe gravado 15%", "L 200.00"),
                                 cols("Importe gravado 18%", "L 0.00"),
                                 cols("ISV 15%", "L 30.00"),
                                 cols("ISV 18%", "L 0.00"),
                                 cols("Descuentos y rebajas", "L 15.00"),
                                 "[b][B]TOTAL L 230.00",
                                 "DOSCIENTOS TREINTA LEMPIRAS CON 00/100",
                                 rule,
                                 cols("Efectivo", "L 200.00"),
                                 cols("  Recibido", "L 500.00"),
                                 cols("  Cambio", "L 300.00"),
                                 cols("Tarjeta (4411)", "L 30.00"),
                                 cols("Propina (no forma parte de la factura)", "L 25.00"),
                                 rule,
                                 "[c]Original: Cliente",
                                 "[c]La factura es beneficio de todos. Exíjala.",
                                 "<feed 1>",
                                 "[c]¡Vuelva pronto!",
                                 "<feed 3>",
                             }));
    // The rows show no trace of the cut, so the ending is checked in the raw bytes: ESC d feeds
    // three lines, then GS V cuts the paper.
    EXPECT_TRUE(bytes.endsWith(qv::test::bytesOf({27, 100, 3, 29, 86, 66, 0})));
    // The logo follows the initialisation and centring.
    EXPECT_EQ(bytes.mid(5, 11), qv::test::bytesOf({27, 97, 1, 29, 118, 48, 0, 2, 0, 2, 0}));
}

// Without an invoice number the ticket has no fiscal rows, even though a range is passed in.
TEST(InvoiceTicket, SaleTicketWithoutRangeOn58mm) {
    BranchInfo b;
    b.name = "Casa";
    b.legalName = "Casa";  // same as the name: printed once
    db::Invoice inv = invoice(std::nullopt);
    inv.customerName = "Ana";
    inv.customerRtn = "0801199900011";
    // Cash that matches the amount exactly prints neither Recibido nor Cambio. A payment of 0
    // still gets its row, and an empty reference adds no brackets.
    const QByteArray bytes = buildInvoiceTicket(b, ReceiptBrand{}, "Luis", inv, {item(1, "Sopa", 23000)}, 58,
                                                {payment("Efectivo", 23000, 23000, 0), payment("Tarjeta", 0, {}, 0, QString(""))},
                                                range(), 0);
    const QStringList rows = rowsOf(bytes);
    const QString rule(32, '-');
    EXPECT_EQ(rows.mid(0, 10), (QStringList{"[c][b]Casa", "[c]" + rule, "[c][b]TICKET DE VENTA", "[c]Sin valor fiscal",
                                            "Fecha: 05/03/2024 14:07", "Cliente: Ana", "RTN: 0801199900011",
                                            "Cajero: Luis", rule, cols("1 x Sopa", "L 230.00", 32)}));
    for (const QString& r : rows) {
        EXPECT_FALSE(r.contains("CAI") || r.contains("Rango") || r.contains("Descuentos") || r.contains("Propina") ||
                     r.contains("Recibido") || r.contains("Cambio") || r.contains("("))
            << r.toStdString();
    }
    EXPECT_TRUE(rows.contains(cols("Efectivo", "L 230.00", 32)));
    EXPECT_TRUE(rows.contains(cols("Tarjeta", "L 0.00", 32)));
    // With a default brand the legend is followed directly by the final feed; the first ticket has
    // a one-line feed and the brand's message between them.
    EXPECT_EQ(rows.mid(rows.size() - 3),
              (QStringList{"[c]Gracias por su visita", "[c]La factura es beneficio de todos. Exíjala.", "<feed 3>"}));
}

// The CAI comes from the invoice itself, so it is printed even when no range is known, while the
// range and deadline rows are left out. A branch without a legal name is headed by its plain name,
// and its missing details leave no blank rows.
TEST(InvoiceTicket, FiscalInvoiceWithoutKnownRangeAndBranchWithoutDetails) {
    BranchInfo b;
    b.name = "Casa";
    const QStringList rows =
        rowsOf(buildInvoiceTicket(b, ReceiptBrand{}, "Luis", invoice("F-1"), {}, 80, {}, std::nullopt, 0));
    EXPECT_EQ(rows.mid(0, 7), (QStringList{"[c][b]Casa", "[c]" + QString(48, '-'), "[c][b]FACTURA", "[c][b]F-1",
                                           "CAI: ABC-DEF", "Fecha: 05/03/2024 14:07", "Cliente: Consumidor final"}));
}
