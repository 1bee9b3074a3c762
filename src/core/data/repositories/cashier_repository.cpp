/*
 * Runs the till: charging lines, voiding invoices, opening and closing cash sessions, and watching
 * the lists around them. Each change is one transaction that checks first, then writes its rows
 * and queues an outbox operation. Session and charge sums are kept in CheckedCents and passed
 * through fitting, so an overflow throws and takes the whole transaction back. charge and
 * voidInvoice meet in _refreshOrder, which derives the order's state from which lines are linked
 * to an invoice. Closing, the summary and the checks after a charge or movement share
 * addUpSession.
 */
#include "core/data/repositories/cashier_repository.h"

#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/domain/checked_cents.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/plain_lempiras.h"
#include "core/domain/status_words.h"
#include "core/domain/typed_amount.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <memory>

namespace qv {

using namespace qv::db;

namespace {

// One message for every way a line can fail linesToCharge: unknown id, another order's line,
// unsent, void or already invoiced.
const QString linesTaken = QStringLiteral("Alguno de los renglones ya fue cobrado o no se ha enviado a cocina.");
const QString noPayments = QStringLiteral("Agrega al menos una forma de pago.");
const QString negativePayment = QStringLiteral("Los montos de los pagos no pueden ser negativos.");
const QString negativeTip = QStringLiteral("La propina no puede ser negativa.");
const QString unknownMethod = QStringLiteral("Forma de pago desconocida.");
const QString receivedShort = QStringLiteral("Lo recibido en efectivo no alcanza para ese pago.");
const QString rangeUsedUp =
    QStringLiteral("Se agotó el rango de facturación de esta caja. Hay que registrar uno nuevo en el panel.");
const QString rangeExpired =
    QStringLiteral("El rango de facturación de esta caja está vencido. Hay que registrar uno nuevo en el panel.");
const QString voidReasonShort = QStringLiteral("Escribe el motivo de la anulación.");
const QString invoiceAlreadyVoid = QStringLiteral("Esa factura ya estaba anulada.");
const QString sessionAlreadyOpen = QStringLiteral("Ya hay una caja abierta en esta terminal.");
const QString sessionClosed = QStringLiteral("Esa caja ya está cerrada.");
const QString negativeFloat = QStringLiteral("El fondo inicial no puede ser negativo.");
const QString movementNotPositive = QStringLiteral("El monto debe ser mayor que cero.");
const QString movementNoReason = QStringLiteral("Indica el motivo del movimiento.");
const QString movementBadType = QStringLiteral("El tipo de movimiento debe ser entrada o salida.");
const QString negativeCount = QStringLiteral("Las cantidades del conteo no pueden ser negativas.");

// Ceiling of the tip an order can accumulate, 2147483648 cents; _refreshOrder cuts a larger sum
// down to it.
constexpr qint64 maxTipCents = qint64(1) << 31;

// A typed amount above the bound is refused before anything is kept.
void checkTyped(qint64 cents) {
    if (cents > maxTypedCents) throw CashierException(typedAmountTooLargeMessage());
}

// A sum that did not fit refuses the whole operation before anything is kept.
qint64 fitting(const CheckedCents& c) {
    // The sum itself remembers an overflow and is tested here once, at the end, so the loops that
    // add need no checks of their own.
    if (!c.ok()) throw CashierException(centsTooLargeMessage());
    return *c.get();
}

// Sent, not void and not yet invoiced.
Expr chargeable(const OrderItemsTable& t) {
    // The watched lists use this same condition as linesToCharge, so what the screen offers and
    // what a charge accepts follow one rule.
    return t.invoiceId.isNull() && t.status.isNotIn(QStringList{lineStatus::pendiente, lineStatus::anulado});
}

Json nullableText(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }

// Takes the next number of the invoice range inside the charge's transaction and stores the
// advanced range with it, so a charge that fails later gives the number back.
std::pair<std::optional<QString>, std::optional<QString>> takeInvoiceNumber(Tx& tx, const QDateTime& now) {
    const auto text = SettingsStore::read(tx, QString::fromLatin1(keys::invoiceRange));
    // With no range stored the charge still goes through, and its invoice has neither number nor
    // CAI.
    if (!text) return {std::nullopt, std::nullopt};
    const InvoiceRangeInfo range = InvoiceRangeInfo::fromJson(parseJson(*text));
    const qint64 n = range.nextNumber;
    // The last number of the range is usable: with nextNumber and rangeEnd both 500, this charge
    // takes 500 and stores 501, and the next one is refused here.
    if (n > range.rangeEnd) throw CashierException(rangeUsedUp);
    // The deadline day itself may still be used; the deadline is a local date.
    if (now.toLocalTime().date() > range.deadline.toLocalTime().date()) throw CashierException(rangeExpired);
    SettingsStore::write(tx, QString::fromLatin1(keys::invoiceRange), dumpJson(range.toJson(n + 1)));
    return {range.format(n), range.cai};
}

// The first match wins: the partner's name, then the table's, then the channel. A table id with no
// stored table falls through to the channel.
QString unpaidLabel(const Order& o, const QHash<qint64, QString>& tableNames) {
    if (o.partnerName) return *o.partnerName;
    if (o.tableId && tableNames.contains(*o.tableId)) return tableNames.value(*o.tableId);
    if (o.channel == orderChannel::llevar) return QStringLiteral("Para llevar");
    if (o.channel == orderChannel::domicilio) return QStringLiteral("A domicilio");
    return QStringLiteral("Pedido");
}

QList<UnpaidOrder> buildUnpaid(Tx& tx, const QList<OrderItem>& lines) {
    // The lines passed in are the chargeable ones, so this is what remains to be paid: an order
    // with lines of 12000 and 8000 whose 12000 is invoiced shows 8000.
    QHash<QString, qint64> due;
    for (const auto& l : lines) due[l.orderId] += l.totalCents;
    const auto& o = tx.db().orders();
    // Orders already paid or void are dropped even if a chargeable line still points at them; the
    // rest come oldest first.
    const auto orders = tx.get(select(o).where(o.id.isIn(due.keys()) &&
                                               o.status.isNotIn(QStringList{orderStatus::pagado, orderStatus::anulado}))
                                   .orderBy({o.openedAt.asc()}));
    QHash<qint64, QString> tableNames;
    for (const auto& t : tx.get(select(tx.db().diningTables()))) tableNames.insert(t.id, t.name);
    QList<UnpaidOrder> out;
    out.reserve(orders.size());
    for (const auto& order : orders) out.push_back({order, unpaidLabel(order, tableNames), due.value(order.id)});
    return out;
}

// Results of the watched lines wait here and are turned into lists one at a time, in order.
struct UnpaidPipe {
    const AppDatabase* db = nullptr;
    Sink<QList<UnpaidOrder>> sink;
    std::deque<QList<OrderItem>> pending;
    // True while a drain loop is running. A result arriving then is just queued, because a second
    // loop could deliver lists out of order.
    bool busy = false;
    // Cleared by the subscription's cancel; the drain loop then stops without delivering.
    bool alive = true;
};

// Holds the pipe by shared pointer, so it stays alive while the detached loop waits for the
// database even if the subscriber has gone. A QCoro task starts running when called, so busy is
// set before the caller can handle another result.
QCoro::Task<void> drainUnpaid(std::shared_ptr<UnpaidPipe> pipe) {
    pipe->busy = true;
    while (pipe->alive && !pipe->pending.empty()) {
        const QList<OrderItem> lines = std::move(pipe->pending.front());
        pipe->pending.pop_front();
        // No chargeable lines means no unpaid orders, so the answer needs no transaction.
        if (lines.isEmpty()) {
            pipe->sink.data({});
            continue;
        }
        std::exception_ptr failure;
        QList<UnpaidOrder> result;
        try {
            auto task = pipe->db->transaction([lines](Tx& tx) { return buildUnpaid(tx, lines); });
            result = co_await std::move(task);
        } catch (...) {
            // Kept and delivered after the handler, so a failed read and a good one pass the same
            // test of alive. The loop then goes on to the next result.
            failure = std::current_exception();
        }
        // The subscriber may have cancelled during the wait.
        if (!pipe->alive) break;
        if (failure) pipe->sink.error(failure);
        else pipe->sink.data(result);
    }
    pipe->busy = false;
}

}  // namespace

// The database is kept as a pointer, so it must outlive the repository and the streams started
// from it.
CashierRepository::CashierRepository(const AppDatabase& db, SettingsStore settings, Clock clock, IdGenerator ids)
    : _db(&db), _settings(std::move(settings)), _clock(std::move(clock)), _outbox(std::move(ids)) {}

// Nothing when no branch is stored yet; a stored text that does not parse throws instead of
// counting as absent.
QCoro::Task<std::optional<BranchInfo>> CashierRepository::branch() const {
    const auto text = co_await _settings.read(QString::fromLatin1(keys::branch));
    if (!text) co_return std::nullopt;
    co_return BranchInfo::fromJson(parseJson(*text));
}

// Shows the range as stored and takes no number; takeInvoiceNumber is what advances it.
QCoro::Task<std::optional<InvoiceRangeInfo>> CashierRepository::invoiceRange() const {
    const auto text = co_await _settings.read(QString::fromLatin1(keys::invoiceRange));
    if (!text) co_return std::nullopt;
    co_return InvoiceRangeInfo::fromJson(parseJson(*text));
}

// ---------------------------------------------------------------------------------------------
// Charging

namespace {

// linesToCharge compares this list's length with the number of rows found, and a repeated id finds
// one row, so a, a, b has to count as two.
QStringList withoutRepeats(const QStringList& ids) {
    QStringList out;
    for (const auto& id : ids)
        if (!out.contains(id)) out.push_back(id);
    return out;
}

// Every id must name a chargeable line of this order; a repeated id counts once.
QList<OrderItem> linesToCharge(Tx& tx, const QString& orderId, const QStringList& distinctIds) {
    const auto& it = tx.db().orderItems();
    const auto lines =
        distinctIds.isEmpty()
            ? QList<OrderItem>()
            : tx.get(select(it).where(it.orderId.equals(orderId) && it.id.isIn(distinctIds) && chargeable(it)));
    // All or nothing: a single id that fails the condition refuses the charge, so a line taken by
    // another charge in the meantime is not dropped silently.
    if (lines.isEmpty() || lines.size() != distinctIds.size()) throw CashierException(linesTaken);
    return lines;
}

// At least one payment, none below zero, and together exactly the lines' due; the tip is on top
// of both. Gives the due.
qint64 checkAmounts(const QList<OrderItem>& lines, const QList<PaymentInput>& payments, qint64 tipCents) {
    if (payments.isEmpty()) throw CashierException(noPayments);
    // Signs are checked before sizes, and both before adding, so the sums below start from amounts
    // within bounds.
    for (const auto& p : payments)
        if (p.amountCents < 0) throw CashierException(negativePayment);
    if (tipCents < 0) throw CashierException(negativeTip);
    checkTyped(tipCents);
    for (const auto& p : payments) {
        checkTyped(p.amountCents);
        if (p.receivedCents) checkTyped(*p.receivedCents);
    }

    // The due covers just the chosen lines. With 11500 due, payments of 6000 and 4000 are refused
    // as 1500 short, and one of 12000 as 500 over.
    CheckedCents dueSum, paidSum;
    for (const auto& l : lines) dueSum += l.totalCents;
    for (const auto& p : payments) paidSum += p.amountCents;
    const qint64 due = fitting(dueSum);
    const qint64 paid = fitting(paidSum);
    if (paid < due) throw CashierException(QStringLiteral("Faltan L %1 por cubrir.").arg(plainLempiras(due - paid)));
    if (paid > due)
        throw CashierException(QStringLiteral("Los pagos exceden la factura por L %1.").arg(plainLempiras(paid - due)));
    return due;
}

// Each payment's method, in the order entered. The first payment carries the tip, so the cash
// handed over must cover its amount and the tip, and its change leaves the tip in the drawer.
QHash<qint64, PaymentMethod> checkMethods(Tx& tx, const QList<PaymentInput>& payments, qint64 tipCents) {
    // Read inside the transaction and returned to charge, so insertPayments works with the same
    // methods that were checked here.
    QHash<qint64, PaymentMethod> methods;
    for (const auto& m : tx.get(select(tx.db().paymentMethods()))) methods.insert(m.id, m);
    for (int i = 0; i < payments.size(); ++i) {
        const auto& p = payments[i];
        const auto m = methods.constFind(p.methodId);
        if (m == methods.constEnd()) throw CashierException(unknownMethod);
        // The index tells the checkout which payment to return to; the first failing payment in
        // the order entered is the one reported.
        if (m->requiresReference && p.reference.trimmed().isEmpty())
            throw CashierException(QStringLiteral("El pago con %1 necesita número de referencia.").arg(m->name),
                                   RefusedPayment{i, RefusedPayment::Reference});
        // With 10000 on the first payment and a tip of 1000, 10500 received is refused and 11000
        // accepted; on a second payment of 10000, 10000 is enough. A payment with no received
        // amount is not compared.
        const qint64 owed = fitting(CheckedCents(p.amountCents) + (i == 0 ? tipCents : 0));
        if (p.receivedCents && *p.receivedCents < owed)
            throw CashierException(receivedShort, RefusedPayment{i, RefusedPayment::Received});
    }
    return methods;
}

// The invoice's amounts split by exact tax rate; a rate other than 0, 15 and 18 is in none.
void splitByRate(InvoicesCompanion& invoice, const QList<OrderItem>& lines) {
    CheckedCents exempt, taxable15, taxable18, tax15, tax18;
    for (const auto& l : lines) {
        // Line totals include tax, so the net is total minus tax: 11500 with 1500 tax at 15
        // percent adds 10000 to the taxable amount and 1500 to the tax.
        const CheckedCents net = CheckedCents(l.totalCents) - l.taxCents;
        // Comparing doubles for equality works here because 0, 15 and 18 are whole numbers, which
        // a double holds exactly.
        if (l.taxRatePercent == 0.0) {
            exempt += net;
        } else if (l.taxRatePercent == 15.0) {
            taxable15 += net;
            tax15 += l.taxCents;
        } else if (l.taxRatePercent == 18.0) {
            taxable18 += net;
            tax18 += l.taxCents;
        }
    }
    // A sum that does not fit throws here, before charge inserts the invoice row.
    invoice.exemptCents = fitting(exempt);
    invoice.taxable15Cents = fitting(taxable15);
    invoice.taxable18Cents = fitting(taxable18);
    invoice.tax15Cents = fitting(tax15);
    invoice.tax18Cents = fitting(tax18);
}

// Everything the caller asked for, copied into the transaction lambda as one value. The customer
// fields are trimmed when it is built, so later code can test them for emptiness directly.
struct ChargeRequest {
    QString orderId;
    QStringList itemIds;
    QList<PaymentInput> payments;
    QString sessionId;
    qint64 tipCents = 0;
    QString customerName;  // trimmed
    QString customerRtn;   // trimmed
};

// One payment row per payment, the tip on the first; gives the payload's list of payments and
// the change handed back in all.
std::pair<Json, qint64> insertPayments(Tx& tx, const Outbox& outbox, const ChargeRequest& r, const QString& invoiceId,
                                       const QHash<qint64, PaymentMethod>& methods, const QDateTime& now) {
    Json paymentsJson = Json::array();
    CheckedCents changeSum;
    for (int i = 0; i < r.payments.size(); ++i) {
        const auto& p = r.payments[i];
        // The lookup cannot miss, since checkMethods refused unknown ids earlier in this
        // transaction.
        const PaymentMethod& m = methods[p.methodId];
        // Must pick the same payment as checkMethods does, or a payment could carry a tip its
        // received amount was not checked against.
        const qint64 tip = i == 0 ? r.tipCents : 0;
        // Received already covers amount and tip, so this difference fits.
        const qint64 change = p.receivedCents ? *p.receivedCents - p.amountCents - tip : 0;
        // 15000 received for 10000 plus a tip of 1000 gives 4000 back; a payment with no received
        // amount has no change.
        changeSum += change;
        // The same id goes into the row and the payload, which ties the payment sent to the one
        // stored.
        const QString paymentId = outbox.ids()();
        // Name and type are copied from the method, and addUpSession reads these copies, so
        // renaming a method later does not move old payments to another heading.
        auto row = PaymentsCompanion::insert({.id = paymentId,
                                              .orderId = r.orderId,
                                              .invoiceId = invoiceId,
                                              .sessionId = r.sessionId,
                                              .methodId = m.id,
                                              .methodName = m.name,
                                              .methodType = m.type,
                                              .amountCents = p.amountCents,
                                              .paidAt = now});
        row.tipCents = tip;
        row.receivedCents = p.receivedCents;
        row.changeCents = change;
        row.reference = std::optional<QString>(p.reference.trimmed());
        tx.insert(tx.db().payments(), row);

        Json pj = Json::object();
        pj["id"] = toStd(paymentId);
        pj["payment_method_id"] = p.methodId;
        pj["amount_cents"] = p.amountCents;
        pj["tip_cents"] = tip;
        pj["received_cents"] = p.receivedCents ? Json(*p.receivedCents) : Json(nullptr);
        pj["change_cents"] = change;
        pj["reference"] = toStd(p.reference.trimmed());
        paymentsJson.push_back(std::move(pj));
    }
    return {std::move(paymentsJson), fitting(changeSum)};
}

Json paymentRegisterPayload(const ChargeRequest& r, const QString& invoiceId, const std::optional<QString>& number,
                            Json payments, const QDateTime& now) {
    Json ids = Json::array();
    for (const auto& id : r.itemIds) ids.push_back(toStd(id));
    Json invoice = Json::object();
    invoice["id"] = toStd(invoiceId);
    invoice["number"] = nullableText(number);
    // Customer fields go out as entered, empty if nothing was typed; the "Consumidor final"
    // default is put on the local invoice row and not sent.
    invoice["customer_name"] = toStd(r.customerName);
    invoice["customer_rtn"] = toStd(r.customerRtn);
    invoice["issued_at"] = toStd(payloadTime(now));
    Json payload = Json::object();
    payload["cash_session_id"] = toStd(r.sessionId);
    payload["item_ids"] = std::move(ids);
    payload["invoice"] = std::move(invoice);
    payload["payments"] = std::move(payments);
    return payload;
}

}  // namespace

QCoro::Task<ChargeResult> CashierRepository::charge(QString orderId, QStringList itemIds, QList<PaymentInput> payments,
                                                    QString sessionId, qint64 tipCents, QString customerName,
                                                    QString customerRtn, std::optional<QString> ticketBy) const {
    // One clock reading serves the range's deadline, the invoice, its payments, the payload and
    // the ticket.
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    const ChargeRequest r{std::move(orderId), std::move(itemIds), std::move(payments), std::move(sessionId),
                          tipCents,           customerName.trimmed(), customerRtn.trimmed()};
    auto task = _db->transaction([=](Tx& tx) -> ChargeResult {
        const auto& d = tx.db();
        const QStringList distinctIds = withoutRepeats(r.itemIds);
        const auto lines = linesToCharge(tx, r.orderId, distinctIds);
        const qint64 due = checkAmounts(lines, r.payments, r.tipCents);
        const auto methods = checkMethods(tx, r.payments, r.tipCents);
        // The range refusals come last among the checks.
        const auto [number, cai] = takeInvoiceNumber(tx, now);

        // Made before the rows that refer to it: the payments and the linked lines both carry this
        // id.
        const QString invoiceId = outbox.ids()();
        auto invoice = InvoicesCompanion::insert(
            {.id = invoiceId,
             .orderId = r.orderId,
             .sessionId = r.sessionId,
             .customerName = r.customerName.isEmpty() ? QStringLiteral("Consumidor final") : r.customerName,
             .totalCents = due,
             .issuedAt = now});
        invoice.number = number;
        invoice.cai = cai;
        invoice.customerRtn = r.customerRtn.isEmpty() ? std::optional<QString>() : std::optional<QString>(r.customerRtn);
        splitByRate(invoice, lines);
        tx.insert(d.invoices(), invoice);
        auto [paymentsJson, changeCents] = insertPayments(tx, outbox, r, invoiceId, methods, now);

        // Link the lines and settle the order.
        const auto& it = d.orderItems();
        // Uses the ids linesToCharge has just verified; from here on these lines no longer count
        // as chargeable.
        tx.update(it, it.orderId.equals(r.orderId) && it.id.isIn(distinctIds),
                  OrderItemsCompanion{.invoiceId = std::optional<QString>(invoiceId)});
        // Must follow the link above: whether the order is fully paid is read from the lines'
        // invoice ids.
        const bool fullyPaid = _refreshOrder(tx, r.orderId, r.tipCents, now);
        // Runs after the payments are inserted, so the sums include this charge and an overflow
        // refuses it.
        checkSessionSums(tx, r.sessionId);

        // The operation, last.
        outbox.enqueue(tx, opType::paymentRegister, r.orderId,
                       paymentRegisterPayload(r, invoiceId, number, std::move(paymentsJson), now), now);
        std::optional<qint64> ticketJobId;
        // The ticket job is made in this transaction, so a charge that fails leaves no ticket
        // behind.
        if (ticketBy)
            ticketJobId = TicketRequest::invoice(invoiceId, *ticketBy)
                              .standIn(tx, r.orderId, TicketRequest::invoiceTitle(number), now);

        // The stored rows.
        const auto& inv = d.invoices();
        const auto& pay = d.payments();
        ChargeResult result;
        result.invoice = tx.getSingle(select(inv).where(inv.id.equals(invoiceId)));
        result.payments = tx.get(select(pay).where(pay.invoiceId.equals(invoiceId)));
        // These were read before the link, so their invoiceId is still empty here although the
        // stored rows now have it.
        result.items = lines;
        result.changeCents = changeCents;
        result.tipCents = r.tipCents;
        result.fullyPaid = fullyPaid;
        result.ticketJobId = ticketJobId;
        return result;
    });
    co_return co_await std::move(task);
}

// Rebuilds the order after its lines were linked to an invoice or released from one. The tip
// change is passed in because no line holds it: positive from charge, negative from voidInvoice.
// Returns whether every line that is not void is invoiced.
bool CashierRepository::_refreshOrder(Tx& tx, const QString& orderId, qint64 tipDeltaCents, const QDateTime& now) {
    const auto& o = tx.db().orders();
    const auto& it = tx.db().orderItems();
    const Order order = tx.getSingle(select(o).where(o.id.equals(orderId)));
    const auto lines = tx.get(select(it).where(it.orderId.equals(orderId) && it.status.notEquals(lineStatus::anulado)));

    // The tip is held between zero and maxTipCents instead of being refused: 500 with a change of
    // -800 gives 0. If the addition itself overflows, the sign of the change picks the limit.
    const CheckedCents tipSum = CheckedCents(order.tipCents) + tipDeltaCents;
    const qint64 tip = tipSum.ok() ? std::clamp(*tipSum.get(), qint64(0), maxTipCents)
                                   : (tipDeltaCents > 0 ? maxTipCents : qint64(0));
    CheckedCents totalSum = tip;
    // An order with no lines left, or just void ones, does not count as fully paid.
    bool fully = !lines.isEmpty();
    for (const auto& l : lines) {
        totalSum += l.totalCents;
        if (!l.invoiceId) fully = false;
    }
    // Covers the invoiced lines as well as the open ones, plus the tip, so this is not what
    // remains to be paid.
    const qint64 total = fitting(totalSum);

    OrdersCompanion change{.tipCents = tip, .totalCents = total};
    if (fully) {
        change.status = orderStatus::pagado;
        // A closing time already there is kept, so refreshing a paid order does not move it.
        change.closedAt = std::optional<QDateTime>(order.closedAt ? *order.closedAt : now);
    } else {
        // After a void, a paid order goes back to entregado, while any other status stays as it
        // is; the closing time is cleared in both cases.
        if (order.status == orderStatus::pagado) change.status = orderStatus::entregado;
        change.closedAt = std::optional<QDateTime>();
    }
    tx.update(o, o.id.equals(orderId), change);

    if (fully) {
        const auto& t = tx.db().diningTables();
        // Matched by the order the table points to, so a table since given to another order is
        // left alone.
        tx.update(t, t.currentOrderId.equals(orderId),
                  DiningTablesCompanion{.status = tableStatus::libre, .currentOrderId = std::optional<QString>()});
    }
    return fully;
}

// ---------------------------------------------------------------------------------------------
// Voiding

QCoro::Task<void> CashierRepository::voidInvoice(QString invoiceId, QString reason, QString sessionId) const {
    // Trimmed before its length is tested, so three spaces do not pass as a reason; "abc" is the
    // shortest kind that does.
    const QString why = reason.trimmed();
    if (why.size() < 3) throw CashierException(voidReasonShort);
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& d = tx.db();
        const auto& inv = d.invoices();
        const auto& pay = d.payments();
        const auto& it = d.orderItems();
        const Invoice invoice = tx.getSingle(select(inv).where(inv.id.equals(invoiceId)));
        // Also keeps the tips below from being taken off twice: a second void of the same invoice
        // stops here.
        if (invoice.status != invoiceStatus::emitida) throw CashierException(invoiceAlreadyVoid);

        // Adds up the tips of this invoice's payments alone, so tips paid with other invoices of
        // the order stay on it.
        qint64 tips = 0;
        for (const auto& p : tx.get(select(pay).where(pay.invoiceId.equals(invoiceId)))) tips += p.tipCents;

        tx.update(inv, inv.id.equals(invoiceId), InvoicesCompanion{.status = invoiceStatus::anulada});
        // addUpSession reads approved payments, so refunded ones drop out of the session they were
        // taken in. The rows keep that session; the sessionId passed in goes only into the
        // payload.
        tx.update(pay, pay.invoiceId.equals(invoiceId), PaymentsCompanion{.status = paymentStatus::reembolsado});
        // Makes the lines chargeable again. It must come before _refreshOrder, which would
        // otherwise still find them invoiced and keep the order paid.
        tx.update(it, it.invoiceId.equals(invoiceId), OrderItemsCompanion{.invoiceId = std::optional<QString>()});
        _refreshOrder(tx, invoice.orderId, -tips, now);

        Json payload = Json::object();
        payload["invoice_id"] = toStd(invoiceId);
        payload["cash_session_id"] = toStd(sessionId);
        payload["reason"] = toStd(why);
        outbox.enqueue(tx, opType::invoiceVoid, invoice.orderId, payload, now);
    });
    co_await std::move(task);
}

// ---------------------------------------------------------------------------------------------
// Cash sessions

QCoro::Task<QString> CashierRepository::openSession(qint64 openingCents) const {
    // Zero is a valid float; just a negative one is refused.
    if (openingCents < 0) throw CashierException(negativeFloat);
    checkTyped(openingCents);
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& s = tx.db().cashSessions();
        // Counted in the transaction that inserts, so a second session is refused even if the
        // screen has not yet shown the first.
        if (tx.count(s, s.status.equals(cashSessionStatus::abierta)) > 0) throw CashierException(sessionAlreadyOpen);
        const QString id = outbox.ids()();
        tx.insert(s, CashSessionsCompanion::insert({.id = id, .openingCents = openingCents, .openedAt = now}));
        Json payload = Json::object();
        payload["opening_cents"] = openingCents;
        payload["opened_at"] = toStd(payloadTime(now));
        // The session's id names this operation, as it does later for movements and the close.
        outbox.enqueue(tx, opType::cashOpen, id, payload, now);
        return id;
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> CashierRepository::addMovement(QString sessionId, qint64 amountCents, QString reason,
                                                 QString type) const {
    // The amount is positive in both directions; the type decides whether addUpSession adds it to
    // the drawer or takes it out.
    if (amountCents < 1) throw CashierException(movementNotPositive);
    checkTyped(amountCents);
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw CashierException(movementNoReason);
    // An unknown type has to stop here: addUpSession skips types it does not know, so the money
    // would be missing from the totals.
    if (type != cashMovementType::entrada && type != cashMovementType::salida)
        throw CashierException(movementBadType);
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& s = tx.db().cashSessions();
        const CashSession session = tx.getSingle(select(s).where(s.id.equals(sessionId)));
        // A closed session has its expected cash stored already, and a later movement would
        // contradict it.
        if (session.status != cashSessionStatus::abierta) throw CashierException(sessionClosed);
        const QString id = outbox.ids()();
        // Inserted before the sums are taken, so summaryIn includes this movement and an overflow
        // rolls it back.
        tx.insert(tx.db().cashMovements(), CashMovementsCompanion::insert({.id = id,
                                                                           .sessionId = sessionId,
                                                                           .type = type,
                                                                           .amountCents = amountCents,
                                                                           .reason = why,
                                                                           .createdAt = now}));
        summaryIn(tx, sessionId);  // the drawer's totals must still add up
        Json payload = Json::object();
        payload["id"] = toStd(id);
        payload["type"] = toStd(type);
        payload["amount_cents"] = amountCents;
        payload["reason"] = toStd(why);
        outbox.enqueue(tx, opType::cashMovement, sessionId, payload, now);
    });
    co_await std::move(task);
}

QCoro::Task<CloseResult> CashierRepository::closeSession(QString sessionId, Counts counts,
                                                         std::optional<CloseReportBy> reportBy) const {
    for (const auto& [denomination, quantity] : counts)
    {
        if (denomination < 0 || quantity < 0) throw CashierException(negativeCount);
        // Each entry is money counted by hand: bills of one kind, or the loose coins.
        qint64 cents = 0;
        // An overflowing product is replaced by one cent above the limit, so checkTyped refuses it
        // with the same message as any other amount that is too large.
        if (__builtin_mul_overflow(denomination, quantity, &cents)) cents = maxTypedCents + 1;
        checkTyped(cents);
    }
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& s = tx.db().cashSessions();
        const CashSession session = tx.getSingle(select(s).where(s.id.equals(sessionId)));
        if (session.status != cashSessionStatus::abierta) throw CashierException(sessionClosed);

        CloseResult result;
        // Taken in the transaction that closes the session, so the stored expected cash matches
        // the payments and movements at that moment.
        result.summary = summaryIn(tx, sessionId);
        Json countsJson = Json::array();
        CheckedCents counted;
        for (const auto& [denomination, quantity] : counts) {
            // Three bills of 50000 and four of 10000 count as 190000. Denominations with no pieces
            // add nothing and stay out of the payload.
            counted += CheckedCents(denomination) * quantity;
            if (quantity > 0)
                countsJson.push_back(Json{{"denomination_cents", denomination}, {"quantity", quantity}});
        }
        result.countedCents = fitting(counted);
        // The result is dropped: the call is there to refuse a close whose difference between
        // counted and expected would not fit.
        fitting(CheckedCents(result.countedCents) - result.summary.expectedCashCents());
        // The server wants at least one entry, even for an empty drawer.
        if (countsJson.empty()) countsJson.push_back(Json{{"denomination_cents", 100}, {"quantity", 0}});

        // Expected and counted are stored side by side; a difference between them does not stop
        // the close.
        tx.update(s, s.id.equals(sessionId),
                  CashSessionsCompanion{.status = cashSessionStatus::cerrada,
                                        .expectedCents = std::optional<qint64>(result.summary.expectedCashCents()),
                                        .countedCents = std::optional<qint64>(result.countedCents),
                                        .closedAt = std::optional<QDateTime>(now)});
        Json payload = Json::object();
        payload["closed_at"] = toStd(payloadTime(now));
        payload["counts"] = std::move(countsJson);
        outbox.enqueue(tx, opType::cashClose, sessionId, payload, now);
        // Comes after the sums because the report is built from result, whose summary and count
        // are complete by now.
        if (reportBy)
            result.reportJobId = TicketRequest::closeReport(result, now, *reportBy)
                                     .standIn(tx, sessionId, QStringLiteral("Cierre de caja"), now);
        return result;
    });
    co_return co_await std::move(task);
}

QCoro::Task<SessionSummary> CashierRepository::summary(QString sessionId) const {
    // One transaction for all the reads, so payments, invoices and movements come from the same
    // state of the database.
    auto task = _db->transaction([sessionId](Tx& tx) { return summaryIn(tx, sessionId); });
    co_return co_await std::move(task);
}

// For callers that need the session row to exist; checkSessionSums is the variant that manages
// without it.
SessionSummary CashierRepository::summaryIn(Tx& tx, const QString& sessionId) {
    const auto& s = tx.db().cashSessions();
    const CashSession session = tx.getSingle(select(s).where(s.id.equals(sessionId)));
    return addUpSession(tx, sessionId, session.openingCents);
}

// Adds up for the sake of the refusals inside addUpSession and drops the result.
void CashierRepository::checkSessionSums(Tx& tx, const QString& sessionId) {
    // A session row this file does not hold (removed, or a copy restored from before it) has no
    // float to add; the payments, invoices and movements under its id are still added up.
    const auto& s = tx.db().cashSessions();
    const auto session = tx.getSingleOrNull(select(s).where(s.id.equals(sessionId)));
    addUpSession(tx, sessionId, session ? session->openingCents : 0);
}

SessionSummary CashierRepository::addUpSession(Tx& tx, const QString& sessionId, qint64 openingCents) {
    const auto& d = tx.db();
    const auto& pay = d.payments();
    const auto& inv = d.invoices();
    const auto& mv = d.cashMovements();
    // Read in stored order: the per-method totals keep the order in which methods first appear.
    const auto payments =
        tx.get(select(pay).where(pay.sessionId.equals(sessionId) && pay.status.equals(paymentStatus::aprobado)));
    // Ordered by number so that the first and last issued numbers can be read from the ends of the
    // list.
    const auto invoices = tx.get(select(inv).where(inv.sessionId.equals(sessionId)).orderBy({inv.number.asc()}));
    const auto movements = tx.get(select(mv).where(mv.sessionId.equals(sessionId)));

    SessionSummary sum;
    sum.openingCents = openingCents;
    // A list and not a hash, because it has to keep the order in which methods first appear.
    QList<std::pair<QString, CheckedCents>> byMethod;
    CheckedCents cashSales, cashTips, tips, cashIn, cashOut, invoiced, tax15, tax18;
    for (const auto& p : payments) {
        // Grouped by the name stored with each payment. The amounts leave out tips, which are
        // summed apart.
        auto slot = std::find_if(byMethod.begin(), byMethod.end(), [&](const auto& e) { return e.first == p.methodName; });
        if (slot == byMethod.end()) byMethod.push_back({p.methodName, p.amountCents});
        else slot->second += p.amountCents;
        // Cash sales and cash tips are also kept on their own because the expected cash is made
        // from them; the tips sum below covers all methods.
        if (p.methodType == paymentMethodType::efectivo) {
            cashSales += p.amountCents;
            cashTips += p.tipCents;
        }
        tips += p.tipCents;
    }
    for (const auto& m : movements) {
        if (m.type == cashMovementType::entrada) cashIn += m.amountCents;
        else if (m.type == cashMovementType::salida) cashOut += m.amountCents;
    }
    // Void invoices stay out of the invoiced amounts and the first and last numbers, but are
    // counted below.
    QList<Invoice> issued;
    for (const auto& i : invoices)
        if (i.status == invoiceStatus::emitida) issued.push_back(i);
    for (const auto& i : issued) {
        invoiced += i.totalCents;
        tax15 += i.tax15Cents;
        tax18 += i.tax18Cents;
    }
    // All sums are tested here, before any caller sees them. The expected cash follows from them:
    // opening 100000, sales 50000, tips 2000, 10000 in and 30000 out make 132000.
    for (const auto& [name, cents] : byMethod) sum.byMethod.push_back({name, fitting(cents)});
    sum.cashSalesCents = fitting(cashSales);
    sum.cashTipsCents = fitting(cashTips);
    sum.tipsCents = fitting(tips);
    sum.cashInCents = fitting(cashIn);
    sum.cashOutCents = fitting(cashOut);
    sum.invoicedCents = fitting(invoiced);
    sum.tax15Cents = fitting(tax15);
    sum.tax18Cents = fitting(tax18);
    // The expected cash is added up by the close screens; it must fit as well.
    fitting(CheckedCents(sum.openingCents) + sum.cashSalesCents + sum.cashTipsCents + sum.cashInCents -
            sum.cashOutCents);
    sum.issuedCount = issued.size();
    // Every invoice that is not issued counts as void, so the two counts add up to all invoices of
    // the session.
    sum.voidedCount = invoices.size() - issued.size();
    if (!issued.isEmpty()) {
        sum.firstNumber = issued.first().number;
        sum.lastNumber = issued.last().number;
    }
    return sum;
}

// ---------------------------------------------------------------------------------------------
// Watched queries

Stream<QList<UnpaidOrder>> CashierRepository::watchUnpaidOrders() const {
    // The pointer is copied so that the stream refers to the database and not to this repository.
    const AppDatabase* db = _db;
    const auto& it = db->orderItems();
    // Only the lines are watched; buildUnpaid reads the orders and table names anew for each
    // result that has lines.
    const auto lines = db->watch(select(it).where(chargeable(it)));
    return Stream<QList<UnpaidOrder>>([db, lines](Sink<QList<UnpaidOrder>> sink) {
        // Each subscriber gets a pipe of its own, so one that is slow or cancels does not hold up
        // the others.
        auto pipe = std::make_shared<UnpaidPipe>();
        pipe->db = db;
        pipe->sink = std::move(sink);
        // Shared so the cancel lambda below can hold the inner subscription after this function
        // returns.
        auto inner = std::make_shared<Subscription>(lines.start(Sink<QList<OrderItem>>{
            [pipe](const QList<OrderItem>& v) {
                // Queued before busy is tested, so a running loop finds the result in its next
                // round. The drain is detached because this callback cannot await it.
                pipe->pending.push_back(v);
                if (!pipe->busy) detach(drainUnpaid(pipe));
            },
            [pipe](std::exception_ptr e) { pipe->sink.error(std::move(e)); }}));
        return Subscription([pipe, inner] {
            // Both steps are needed: clearing alive stops a drain that is waiting on the database,
            // and cancelling the inner subscription stops new results from being queued.
            pipe->alive = false;
            inner->cancel();
        });
    });
}

Stream<QList<PaymentMethod>> CashierRepository::watchMethods() const {
    const auto& m = _db->paymentMethods();
    return _db->watch(select(m).orderBy({m.id.asc()}));
}

Stream<QList<OrderItem>> CashierRepository::watchChargeableItems(const QString& orderId) const {
    const auto& it = _db->orderItems();
    // A line leaves this list once a charge links it and comes back when that invoice is voided.
    return _db->watch(select(it).where(it.orderId.equals(orderId) && chargeable(it)).orderBy({it.createdAt.asc()}));
}

// Takes the newest open session; limit(1) keeps the single-row watch valid even if the table holds
// more than one.
Stream<std::optional<CashSession>> CashierRepository::watchOpenSession() const {
    const auto& s = _db->cashSessions();
    return _db->watchSingleOrNull(
        select(s).where(s.status.equals(cashSessionStatus::abierta)).orderBy({s.openedAt.desc()}).limit(1));
}

Stream<QList<Invoice>> CashierRepository::watchSessionInvoices(const QString& sessionId) const {
    const auto& inv = _db->invoices();
    // Void invoices are included, newest first, unlike the issued amounts in addUpSession.
    return _db->watch(select(inv).where(inv.sessionId.equals(sessionId)).orderBy({inv.issuedAt.desc()}));
}

}  // namespace qv
