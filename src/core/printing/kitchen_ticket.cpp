/*
 * Lays out one kitchen ticket as printer bytes: a centred heading, the order number with its time,
 * the waiter, then each line with its seat, modifiers and note, ending in a feed and a cut.
 * Everything goes through one EscPosBuilder in print order, and a mode switched on stays on until
 * it is switched off.
 */
#include "core/printing/kitchen_ticket.h"

#include "core/printing/esc_pos_builder.h"
#include "core/printing/receipt_format.h"

namespace qv {

QByteArray buildKitchenTicket(const QString& destination, const QList<TicketLine>& lines, const QString& number,
                              int paperWidthMm, const QDateTime& sentAt, const QString& station,
                              const QString& waiter) {
    EscPosBuilder b(paperWidthMm);
    b.align(QStringLiteral("center")).bold(true).line(station.toUpper());
    b.big(true).line(destination).big(false).bold(false).align(QStringLiteral("left"));
    const QTime time = sentAt.time();
    b.columnsLine(QStringLiteral("Pedido ") + number,
                  receipt::two(time.hour()) + QLatin1Char(':') + receipt::two(time.minute()));
    b.line(QStringLiteral("Atiende: ") + waiter);
    b.rule();
    for (const TicketLine& l : lines) {
        b.add({27, 69, 1, 29, 33, 17});
        b.line(receipt::quantity(l.quantity) + QStringLiteral(" x ") + l.name);
        // The same two commands with 0 end the emphasis, so the seat and modifiers below print
        // plain.
        b.add({29, 33, 0, 27, 69, 0});
        if (l.seat) b.line(QStringLiteral("   Asiento ") + QString::number(*l.seat));
        for (const QString& m : l.modifiers) b.line(QStringLiteral("   + ") + m);
        const QString note = l.notes.value_or(QString()).trimmed();
        // A note of spaces alone trims to empty and prints no line.
        if (!note.isEmpty()) {
            b.add({27, 69, 1});
            b.line(QStringLiteral("   ** ") + note + QStringLiteral(" **"));
            b.add({27, 69, 0});
        }
    }
    b.rule().feed(3).cut();
    return b.build();
}

}  // namespace qv
