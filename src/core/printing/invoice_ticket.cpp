/*
 * Lays out a customer's receipt in one pass: branch heading, document type and customer, item
 * lines, tax breakdown and total, payments, tip and footer. Whether the invoice has a number
 * decides between the fiscal and the plain wording, in the heading and again in the footer. Tax
 * amounts and the total are printed as the invoice holds them; only the discounts are added up
 * here. Style changes last until reversed, so each emphasised line switches its style off again.
 */
#include "core/printing/invoice_ticket.h"

#include "core/printing/esc_pos_builder.h"
#include "core/printing/receipt_format.h"

namespace qv {

using receipt::money;

QByteArray buildInvoiceTicket(const BranchInfo& branch, const ReceiptBrand& brand, const QString& cashier,
                              const db::Invoice& invoice, const QList<db::OrderItem>& lines, int paperWidthMm,
                              const QList<db::Payment>& payments, const std::optional<InvoiceRangeInfo>& range,
                              qint64 tipCents) {
    EscPosBuilder b(paperWidthMm);
    b.align(QStringLiteral("center"));
    if (brand.logo) b.image(*brand.logo);
    b.bold(true).line(branch.legalName.value_or(branch.name)).bold(false);
    // The plain name gets its own line only when a different legal name stands above it; otherwise
    // the same name would print twice.
    if (branch.legalName && *branch.legalName != branch.name) b.line(branch.name);
    if (branch.rtn) b.line(QStringLiteral("RTN: ") + *branch.rtn);
    if (branch.address) b.line(*branch.address);
    if (branch.phone) b.line(QStringLiteral("Tel. ") + *branch.phone);
    b.rule();

    // Both branches below end by switching to left alignment, which the customer block and item
    // rows rely on after the centered heading.
    const bool fiscal = invoice.number.has_value();
    if (!fiscal) {
        b.bold(true).line(QStringLiteral("TICKET DE VENTA")).bold(false);
        b.line(QStringLiteral("Sin valor fiscal")).align(QStringLiteral("left"));
    } else {
        b.bold(true).line(QStringLiteral("FACTURA")).line(*invoice.number).bold(false).align(QStringLiteral("left"));
        // A numbered invoice always gets this row, with nothing after the label when the code is
        // absent; the range and deadline rows appear only if a range was passed in.
        b.line(QStringLiteral("CAI: ") + invoice.cai.value_or(QString()));
        if (range) {
            b.line(QStringLiteral("Rango: ") + range->format(range->rangeStart));
            b.line(QStringLiteral("    a  ") + range->format(range->rangeEnd));
            const QDate d = range->deadline.date();
            b.line(QStringLiteral("Fecha límite de emisión: ") + receipt::two(d.day()) + QLatin1Char('/') +
                   receipt::two(d.month()) + QLatin1Char('/') + QString::number(d.year()));
        }
    }
    b.line(QStringLiteral("Fecha: ") + receipt::date(invoice.issuedAt));
    b.line(QStringLiteral("Cliente: ") + invoice.customerName);
    // A customer without a tax number is printed as a final consumer, so the row is never missing.
    b.line(QStringLiteral("RTN: ") + invoice.customerRtn.value_or(QStringLiteral("Consumidor final")));
    b.line(QStringLiteral("Cajero: ") + cashier);
    b.rule();

    // Summed while the item rows print: line discounts of 500 and 250 cents give one row for 750
    // cents further down, and a sum of zero gives no row.
    qint64 discounts = 0;
    for (const db::OrderItem& l : lines) {
        b.columnsLine(receipt::quantity(l.quantity) + QStringLiteral(" x ") + l.productName, money(l.totalCents));
        discounts += l.discountCents;
    }
    b.rule();
    b.columnsLine(QStringLiteral("Importe exento"), money(invoice.exemptCents));
    b.columnsLine(QStringLiteral("Importe gravado 15%"), money(invoice.taxable15Cents));
    b.columnsLine(QStringLiteral("Importe gravado 18%"), money(invoice.taxable18Cents));
    b.columnsLine(QStringLiteral("ISV 15%"), money(invoice.tax15Cents));
    b.columnsLine(QStringLiteral("ISV 18%"), money(invoice.tax18Cents));
    if (discounts > 0) b.columnsLine(QStringLiteral("Descuentos y rebajas"), money(discounts));
    // Big characters take two columns each, so the total is a plain line and not a two-column row.
    // Size and weight go back to normal before the amount in words, which needs the full width.
    b.bold(true).big(true).line(QStringLiteral("TOTAL ") + money(invoice.totalCents)).big(false).bold(false);
    b.line(amountInWords(invoice.totalCents));
    b.rule();

    for (const db::Payment& p : payments) {
        QString label = p.methodName;
        // An empty reference is treated like a missing one, which avoids printing "()" after the
        // method.
        if (p.reference && !p.reference->isEmpty()) label += QStringLiteral(" (") + *p.reference + QLatin1Char(')');
        b.columnsLine(label, money(p.amountCents));
        // Shown only when money was handed back: 50000 cents received with 7000 in change prints
        // both rows, while an exact payment prints neither.
        if (p.receivedCents && p.changeCents > 0) {
            b.columnsLine(QStringLiteral("  Recibido"), money(*p.receivedCents));
            b.columnsLine(QStringLiteral("  Cambio"), money(p.changeCents));
        }
    }
    // The tip has its own row after the payments and is not added to the total above.
    if (tipCents > 0) b.columnsLine(QStringLiteral("Propina (no forma parte de la factura)"), money(tipCents));
    b.rule().align(QStringLiteral("center"));
    b.line(fiscal ? QStringLiteral("Original: Cliente") : QStringLiteral("Gracias por su visita"));
    b.line(QStringLiteral("La factura es beneficio de todos. Exíjala."));
    // The optional message is set off by a blank line and inherits the footer's centered
    // alignment.
    if (brand.message) b.feed(1).line(*brand.message);
    b.feed(3).cut();
    return b.build();
}

}  // namespace qv
