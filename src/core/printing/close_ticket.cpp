/*
 * Lays out the cash-close report in one pass from top to bottom: heading, invoice and tax totals,
 * takings per payment method, the cash count, and a line to sign. The amounts come ready from the
 * close result and its summary; nothing is added up here. Bold and alignment are printer state
 * that lasts until changed, so each block switches back what it switched on before the next
 * begins.
 */
#include "core/printing/close_ticket.h"

#include "core/printing/esc_pos_builder.h"
#include "core/printing/receipt_format.h"

namespace qv {

using receipt::money;

QByteArray buildCloseTicket(const std::optional<BranchInfo>& branch, const ReceiptBrand& brand, const QString& cashier,
                            const QDateTime& closedAt, int paperWidthMm, const CloseResult& result,
                            const QString& terminal) {
    const SessionSummary& s = result.summary;
    EscPosBuilder b(paperWidthMm);
    b.align(QStringLiteral("center"));
    if (brand.logo) b.image(*brand.logo);
    b.bold(true);
    // The legal name wins over the plain name; without a branch a generic heading keeps this line
    // from being empty.
    b.line(branch ? branch->legalName.value_or(branch->name) : QStringLiteral("Cierre de caja"));
    b.line(QStringLiteral("CIERRE DE CAJA")).bold(false).align(QStringLiteral("left"));
    b.line(QStringLiteral("Terminal: ") + terminal);
    b.line(QStringLiteral("Cajero: ") + cashier);
    b.line(QStringLiteral("Fecha: ") + receipt::date(closedAt));
    b.rule();

    b.columnsLine(QStringLiteral("Facturas emitidas"), QString::number(s.issuedCount));
    // A session without invoices has no first number, and the range is left out. With a first
    // number but no last one, the second row prints with nothing after its label.
    if (s.firstNumber) {
        b.line(QStringLiteral("  de ") + *s.firstNumber);
        b.line(QStringLiteral("  a  ") + s.lastNumber.value_or(QString()));
    }
    b.columnsLine(QStringLiteral("Facturas anuladas"), QString::number(s.voidedCount));
    b.columnsLine(QStringLiteral("ISV 15%"), money(s.tax15Cents));
    b.columnsLine(QStringLiteral("ISV 18%"), money(s.tax18Cents));
    b.columnsLine(QStringLiteral("Total de ventas"), money(s.invoicedCents));
    b.columnsLine(QStringLiteral("Propinas"), money(s.tipsCents));

    b.rule();
    // One row per method, in the order the summary holds them; no methods leaves two rules in a
    // row.
    for (const auto& [method, cents] : s.byMethod) b.columnsLine(method, money(cents));

    b.rule();
    b.columnsLine(QStringLiteral("Fondo inicial"), money(s.openingCents));
    b.columnsLine(QStringLiteral("Ventas en efectivo"), money(s.cashSalesCents));
    b.columnsLine(QStringLiteral("Propinas en efectivo"), money(s.cashTipsCents));
    b.columnsLine(QStringLiteral("Entradas"), money(s.cashInCents));
    b.columnsLine(QStringLiteral("Salidas"), money(s.cashOutCents));
    b.columnsLine(QStringLiteral("Efectivo esperado"), money(s.expectedCashCents()));
    b.columnsLine(QStringLiteral("Efectivo contado"), money(result.countedCents));
    // Bold ends here so that the signature line below prints in normal weight.
    b.bold(true).columnsLine(QStringLiteral("Diferencia"), money(result.differenceCents())).bold(false);

    b.feed(2).line(QStringLiteral("Firma del cajero: ____________________")).feed(3).cut();
    return b.build();
}

}  // namespace qv
