#include "core/data/repositories/cashier_repository.h"

#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/domain/checked_cents.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/plain_lempiras.h"
#include "core/domain/status_words.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <memory>

namespace qv {

using namespace qv::db;

namespace {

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

constexpr qint64 maxTipCents = qint64(1) << 31;

// A sum that did not fit refuses the whole operation before anything is kept.
qint64 fitting(const CheckedCents& c) {
    if (!c.ok()) throw CashierException(centsTooLargeMessage());
    return *c.get();
}

// Sent, not void and not yet invoiced.
Expr chargeable(const OrderItemsTable& t) {
    return t.invoiceId.isNull() && t.status.isNotIn(QStringList{lineStatus::pendiente, lineStatus::anulado});
}

Json nullableText(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }

// Takes the next number of the invoice range inside the charge's transaction and stores the
// advanced range with it, so a charge that fails later gives the number back.
std::pair<std::optional<QString>, std::optional<QString>> takeInvoiceNumber(Tx& tx, const QDateTime& now) {
    const auto text = SettingsStore::read(tx, QString::fromLatin1(keys::invoiceRange));
    if (!text) return {std::nullopt, std::nullopt};
    const InvoiceRangeInfo range = InvoiceRangeInfo::fromJson(parseJson(*text));
    const qint64 n = range.nextNumber;
    if (n > range.rangeEnd) throw CashierException(rangeUsedUp);
    // The deadline day itself may still be used; the deadline is a local date.
    if (now.toLocalTime().date() > range.deadline.toLocalTime().date()) throw CashierException(rangeExpired);
    SettingsStore::write(tx, QString::fromLatin1(keys::invoiceRange), dumpJson(range.toJson(n + 1)));
    return {range.format(n), range.cai};
}

QString unpaidLabel(const Order& o, const QHash<qint64, QString>& tableNames) {
    if (o.partnerName) return *o.partnerName;
    if (o.tableId && tableNames.contains(*o.tableId)) return tableNames.value(*o.tableId);
    if (o.channel == orderChannel::llevar) return QStringLiteral("Para llevar");
    if (o.channel == orderChannel::domicilio) return QStringLiteral("A domicilio");
    return QStringLiteral("Pedido");
}

QList<UnpaidOrder> buildUnpaid(Tx& tx, const QList<OrderItem>& lines) {
    QHash<QString, qint64> due;
    for (const auto& l : lines) due[l.orderId] += l.totalCents;
    const auto& o = tx.db().orders();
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
    bool busy = false;
    bool alive = true;
};

QCoro::Task<void> drainUnpaid(std::shared_ptr<UnpaidPipe> pipe) {
    pipe->busy = true;
    while (pipe->alive && !pipe->pending.empty()) {
        const QList<OrderItem> lines = std::move(pipe->pending.front());
        pipe->pending.pop_front();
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
            failure = std::current_exception();
        }
        if (!pipe->alive) break;
        if (failure) pipe->sink.error(failure);
        else pipe->sink.data(result);
    }
    pipe->busy = false;
}

}  // namespace

CashierRepository::CashierRepository(const AppDatabase& db, SettingsStore settings, Clock clock, IdGenerator ids)
    : _db(&db), _settings(std::move(settings)), _clock(std::move(clock)), _outbox(std::move(ids)) {}

QCoro::Task<std::optional<BranchInfo>> CashierRepository::branch() const {
    const auto text = co_await _settings.read(QString::fromLatin1(keys::branch));
    if (!text) co_return std::nullopt;
    co_return BranchInfo::fromJson(parseJson(*text));
}

QCoro::Task<std::optional<InvoiceRangeInfo>> CashierRepository::invoiceRange() const {
    const auto text = co_await _settings.read(QString::fromLatin1(keys::invoiceRange));
    if (!text) co_return std::nullopt;
    co_return InvoiceRangeInfo::fromJson(parseJson(*text));
}

// ---------------------------------------------------------------------------------------------
// Charging

QCoro::Task<ChargeResult> CashierRepository::charge(QString orderId, QStringList itemIds, QList<PaymentInput> payments,
                                                    QString sessionId, qint64 tipCents, QString customerName,
                                                    QString customerRtn, std::optional<QString> ticketBy) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) -> ChargeResult {
        const auto& d = tx.db();
        const auto& it = d.orderItems();

        // Every id must name a chargeable line of this order; a repeated id counts once.
        QStringList distinctIds;
        for (const auto& id : itemIds)
            if (!distinctIds.contains(id)) distinctIds.push_back(id);
        const auto lines =
            distinctIds.isEmpty()
                ? QList<OrderItem>()
                : tx.get(select(it).where(it.orderId.equals(orderId) && it.id.isIn(distinctIds) && chargeable(it)));
        if (lines.isEmpty() || lines.size() != distinctIds.size()) throw CashierException(linesTaken);

        // At least one payment, and neither a payment nor the tip below zero.
        if (payments.isEmpty()) throw CashierException(noPayments);
        for (const auto& p : payments)
            if (p.amountCents < 0) throw CashierException(negativePayment);
        if (tipCents < 0) throw CashierException(negativeTip);

        // The payments cover the lines exactly; the tip is on top of both.
        CheckedCents dueSum, paidSum;
        for (const auto& l : lines) dueSum += l.totalCents;
        for (const auto& p : payments) paidSum += p.amountCents;
        const qint64 due = fitting(dueSum);
        const qint64 paid = fitting(paidSum);
        if (paid < due) throw CashierException(QStringLiteral("Faltan L %1 por cubrir.").arg(plainLempiras(due - paid)));
        if (paid > due)
            throw CashierException(QStringLiteral("Los pagos exceden la factura por L %1.").arg(plainLempiras(paid - due)));

        // Each payment in the order entered. The first carries the tip, so the cash handed over
        // must cover its amount and the tip, and its change leaves the tip in the drawer.
        QHash<qint64, PaymentMethod> methods;
        for (const auto& m : tx.get(select(d.paymentMethods()))) methods.insert(m.id, m);
        for (int i = 0; i < payments.size(); ++i) {
            const auto& p = payments[i];
            const auto m = methods.constFind(p.methodId);
            if (m == methods.constEnd()) throw CashierException(unknownMethod);
            if (m->requiresReference && p.reference.trimmed().isEmpty())
                throw CashierException(QStringLiteral("El pago con %1 necesita número de referencia.").arg(m->name));
            const qint64 owed = fitting(CheckedCents(p.amountCents) + (i == 0 ? tipCents : 0));
            if (p.receivedCents && *p.receivedCents < owed) throw CashierException(receivedShort);
        }

        // The invoice number; the range refusals come last among the checks.
        const auto [number, cai] = takeInvoiceNumber(tx, now);

        // The invoice, with its amounts split by exact tax rate.
        const QString invoiceId = outbox.ids()();
        const QString nameTrimmed = customerName.trimmed();
        const QString rtnTrimmed = customerRtn.trimmed();
        CheckedCents exemptSum, taxable15Sum, taxable18Sum, tax15Sum, tax18Sum;
        for (const auto& l : lines) {
            const CheckedCents net = CheckedCents(l.totalCents) - l.taxCents;
            if (l.taxRatePercent == 0.0) {
                exemptSum += net;
            } else if (l.taxRatePercent == 15.0) {
                taxable15Sum += net;
                tax15Sum += l.taxCents;
            } else if (l.taxRatePercent == 18.0) {
                taxable18Sum += net;
                tax18Sum += l.taxCents;
            }
        }
        const qint64 exempt = fitting(exemptSum), taxable15 = fitting(taxable15Sum),
                     taxable18 = fitting(taxable18Sum), tax15 = fitting(tax15Sum), tax18 = fitting(tax18Sum);
        auto invoice = InvoicesCompanion::insert({.id = invoiceId,
                                                  .orderId = orderId,
                                                  .sessionId = sessionId,
                                                  .customerName = nameTrimmed.isEmpty()
                                                                      ? QStringLiteral("Consumidor final")
                                                                      : nameTrimmed,
                                                  .totalCents = due,
                                                  .issuedAt = now});
        invoice.number = number;
        invoice.cai = cai;
        invoice.customerRtn = rtnTrimmed.isEmpty() ? std::optional<QString>() : std::optional<QString>(rtnTrimmed);
        invoice.exemptCents = exempt;
        invoice.taxable15Cents = taxable15;
        invoice.taxable18Cents = taxable18;
        invoice.tax15Cents = tax15;
        invoice.tax18Cents = tax18;
        tx.insert(d.invoices(), invoice);

        // One payment row per payment.
        Json paymentsJson = Json::array();
        CheckedCents changeSum;
        for (int i = 0; i < payments.size(); ++i) {
            const auto& p = payments[i];
            const PaymentMethod& m = methods[p.methodId];
            const qint64 tip = i == 0 ? tipCents : 0;
            // Received already covers amount and tip, so this difference fits.
            const qint64 change = p.receivedCents ? *p.receivedCents - p.amountCents - tip : 0;
            changeSum += change;
            const QString paymentId = outbox.ids()();
            auto row = PaymentsCompanion::insert({.id = paymentId,
                                                  .orderId = orderId,
                                                  .invoiceId = invoiceId,
                                                  .sessionId = sessionId,
                                                  .methodId = m.id,
                                                  .methodName = m.name,
                                                  .methodType = m.type,
                                                  .amountCents = p.amountCents,
                                                  .paidAt = now});
            row.tipCents = tip;
            row.receivedCents = p.receivedCents;
            row.changeCents = change;
            row.reference = std::optional<QString>(p.reference.trimmed());
            tx.insert(d.payments(), row);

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

        // Link the lines and settle the order.
        tx.update(it, it.orderId.equals(orderId) && it.id.isIn(distinctIds),
                  OrderItemsCompanion{.invoiceId = std::optional<QString>(invoiceId)});
        const bool fullyPaid = _refreshOrder(tx, orderId, tipCents, now);
        // The shift's totals must still add up with this charge in them.
        summaryIn(tx, sessionId);

        // The operation, last.
        Json ids = Json::array();
        for (const auto& id : itemIds) ids.push_back(toStd(id));
        Json invoiceJson = Json::object();
        invoiceJson["id"] = toStd(invoiceId);
        invoiceJson["number"] = nullableText(number);
        invoiceJson["customer_name"] = toStd(nameTrimmed);
        invoiceJson["customer_rtn"] = toStd(rtnTrimmed);
        invoiceJson["issued_at"] = toStd(payloadTime(now));
        Json payload = Json::object();
        payload["cash_session_id"] = toStd(sessionId);
        payload["item_ids"] = std::move(ids);
        payload["invoice"] = std::move(invoiceJson);
        payload["payments"] = std::move(paymentsJson);
        outbox.enqueue(tx, opType::paymentRegister, orderId, payload, now);
        std::optional<qint64> ticketJobId;
        if (ticketBy)
            ticketJobId =
                TicketRequest::invoice(invoiceId, *ticketBy).standIn(tx, orderId, TicketRequest::invoiceTitle(number), now);

        // The stored rows.
        const auto& inv = d.invoices();
        const auto& pay = d.payments();
        ChargeResult result;
        result.invoice = tx.getSingle(select(inv).where(inv.id.equals(invoiceId)));
        result.payments = tx.get(select(pay).where(pay.invoiceId.equals(invoiceId)));
        result.items = lines;
        result.changeCents = fitting(changeSum);
        result.tipCents = tipCents;
        result.fullyPaid = fullyPaid;
        result.ticketJobId = ticketJobId;
        return result;
    });
    co_return co_await std::move(task);
}

bool CashierRepository::_refreshOrder(Tx& tx, const QString& orderId, qint64 tipDeltaCents, const QDateTime& now) {
    const auto& o = tx.db().orders();
    const auto& it = tx.db().orderItems();
    const Order order = tx.getSingle(select(o).where(o.id.equals(orderId)));
    const auto lines = tx.get(select(it).where(it.orderId.equals(orderId) && it.status.notEquals(lineStatus::anulado)));

    const CheckedCents tipSum = CheckedCents(order.tipCents) + tipDeltaCents;
    const qint64 tip = tipSum.ok() ? std::clamp(*tipSum.get(), qint64(0), maxTipCents)
                                   : (tipDeltaCents > 0 ? maxTipCents : qint64(0));
    CheckedCents totalSum = tip;
    bool fully = !lines.isEmpty();
    for (const auto& l : lines) {
        totalSum += l.totalCents;
        if (!l.invoiceId) fully = false;
    }
    const qint64 total = fitting(totalSum);

    OrdersCompanion change{.tipCents = tip, .totalCents = total};
    if (fully) {
        change.status = orderStatus::pagado;
        change.closedAt = std::optional<QDateTime>(order.closedAt ? *order.closedAt : now);
    } else {
        if (order.status == orderStatus::pagado) change.status = orderStatus::entregado;
        change.closedAt = std::optional<QDateTime>();
    }
    tx.update(o, o.id.equals(orderId), change);

    if (fully) {
        const auto& t = tx.db().diningTables();
        tx.update(t, t.currentOrderId.equals(orderId),
                  DiningTablesCompanion{.status = tableStatus::libre, .currentOrderId = std::optional<QString>()});
    }
    return fully;
}

// ---------------------------------------------------------------------------------------------
// Voiding

QCoro::Task<void> CashierRepository::voidInvoice(QString invoiceId, QString reason, QString sessionId) const {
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
        if (invoice.status != invoiceStatus::emitida) throw CashierException(invoiceAlreadyVoid);

        qint64 tips = 0;
        for (const auto& p : tx.get(select(pay).where(pay.invoiceId.equals(invoiceId)))) tips += p.tipCents;

        tx.update(inv, inv.id.equals(invoiceId), InvoicesCompanion{.status = invoiceStatus::anulada});
        tx.update(pay, pay.invoiceId.equals(invoiceId), PaymentsCompanion{.status = paymentStatus::reembolsado});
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
    if (openingCents < 0) throw CashierException(negativeFloat);
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& s = tx.db().cashSessions();
        if (tx.count(s, s.status.equals(cashSessionStatus::abierta)) > 0) throw CashierException(sessionAlreadyOpen);
        const QString id = outbox.ids()();
        tx.insert(s, CashSessionsCompanion::insert({.id = id, .openingCents = openingCents, .openedAt = now}));
        Json payload = Json::object();
        payload["opening_cents"] = openingCents;
        payload["opened_at"] = toStd(payloadTime(now));
        outbox.enqueue(tx, opType::cashOpen, id, payload, now);
        return id;
    });
    co_return co_await std::move(task);
}

QCoro::Task<void> CashierRepository::addMovement(QString sessionId, qint64 amountCents, QString reason,
                                                 QString type) const {
    if (amountCents < 1) throw CashierException(movementNotPositive);
    const QString why = reason.trimmed();
    if (why.isEmpty()) throw CashierException(movementNoReason);
    if (type != cashMovementType::entrada && type != cashMovementType::salida)
        throw CashierException(movementBadType);
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& s = tx.db().cashSessions();
        const CashSession session = tx.getSingle(select(s).where(s.id.equals(sessionId)));
        if (session.status != cashSessionStatus::abierta) throw CashierException(sessionClosed);
        const QString id = outbox.ids()();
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
        if (denomination < 0 || quantity < 0) throw CashierException(negativeCount);
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    auto task = _db->transaction([=](Tx& tx) {
        const auto& s = tx.db().cashSessions();
        const CashSession session = tx.getSingle(select(s).where(s.id.equals(sessionId)));
        if (session.status != cashSessionStatus::abierta) throw CashierException(sessionClosed);

        CloseResult result;
        result.summary = summaryIn(tx, sessionId);
        Json countsJson = Json::array();
        CheckedCents counted;
        for (const auto& [denomination, quantity] : counts) {
            counted += CheckedCents(denomination) * quantity;
            if (quantity > 0)
                countsJson.push_back(Json{{"denomination_cents", denomination}, {"quantity", quantity}});
        }
        result.countedCents = fitting(counted);
        fitting(CheckedCents(result.countedCents) - result.summary.expectedCashCents());
        // The server wants at least one entry, even for an empty drawer.
        if (countsJson.empty()) countsJson.push_back(Json{{"denomination_cents", 100}, {"quantity", 0}});

        tx.update(s, s.id.equals(sessionId),
                  CashSessionsCompanion{.status = cashSessionStatus::cerrada,
                                        .expectedCents = std::optional<qint64>(result.summary.expectedCashCents()),
                                        .countedCents = std::optional<qint64>(result.countedCents),
                                        .closedAt = std::optional<QDateTime>(now)});
        Json payload = Json::object();
        payload["closed_at"] = toStd(payloadTime(now));
        payload["counts"] = std::move(countsJson);
        outbox.enqueue(tx, opType::cashClose, sessionId, payload, now);
        if (reportBy)
            result.reportJobId = TicketRequest::closeReport(result, now, *reportBy)
                                     .standIn(tx, sessionId, QStringLiteral("Cierre de caja"), now);
        return result;
    });
    co_return co_await std::move(task);
}

QCoro::Task<SessionSummary> CashierRepository::summary(QString sessionId) const {
    auto task = _db->transaction([sessionId](Tx& tx) { return summaryIn(tx, sessionId); });
    co_return co_await std::move(task);
}

SessionSummary CashierRepository::summaryIn(Tx& tx, const QString& sessionId) {
    const auto& d = tx.db();
    const auto& s = d.cashSessions();
    const auto& pay = d.payments();
    const auto& inv = d.invoices();
    const auto& mv = d.cashMovements();
    const CashSession session = tx.getSingle(select(s).where(s.id.equals(sessionId)));
    // Read in stored order: the per-method totals keep the order in which methods first appear.
    const auto payments =
        tx.get(select(pay).where(pay.sessionId.equals(sessionId) && pay.status.equals(paymentStatus::aprobado)));
    const auto invoices = tx.get(select(inv).where(inv.sessionId.equals(sessionId)).orderBy({inv.number.asc()}));
    const auto movements = tx.get(select(mv).where(mv.sessionId.equals(sessionId)));

    SessionSummary sum;
    sum.openingCents = session.openingCents;
    QList<std::pair<QString, CheckedCents>> byMethod;
    CheckedCents cashSales, cashTips, tips, cashIn, cashOut, invoiced, tax15, tax18;
    for (const auto& p : payments) {
        auto slot = std::find_if(byMethod.begin(), byMethod.end(), [&](const auto& e) { return e.first == p.methodName; });
        if (slot == byMethod.end()) byMethod.push_back({p.methodName, p.amountCents});
        else slot->second += p.amountCents;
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
    QList<Invoice> issued;
    for (const auto& i : invoices)
        if (i.status == invoiceStatus::emitida) issued.push_back(i);
    for (const auto& i : issued) {
        invoiced += i.totalCents;
        tax15 += i.tax15Cents;
        tax18 += i.tax18Cents;
    }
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
    const AppDatabase* db = _db;
    const auto& it = db->orderItems();
    const auto lines = db->watch(select(it).where(chargeable(it)));
    return Stream<QList<UnpaidOrder>>([db, lines](Sink<QList<UnpaidOrder>> sink) {
        auto pipe = std::make_shared<UnpaidPipe>();
        pipe->db = db;
        pipe->sink = std::move(sink);
        auto inner = std::make_shared<Subscription>(lines.start(Sink<QList<OrderItem>>{
            [pipe](const QList<OrderItem>& v) {
                pipe->pending.push_back(v);
                if (!pipe->busy) detach(drainUnpaid(pipe));
            },
            [pipe](std::exception_ptr e) { pipe->sink.error(std::move(e)); }}));
        return Subscription([pipe, inner] {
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
    return _db->watch(select(it).where(it.orderId.equals(orderId) && chargeable(it)).orderBy({it.createdAt.asc()}));
}

Stream<std::optional<CashSession>> CashierRepository::watchOpenSession() const {
    const auto& s = _db->cashSessions();
    return _db->watchSingleOrNull(
        select(s).where(s.status.equals(cashSessionStatus::abierta)).orderBy({s.openedAt.desc()}).limit(1));
}

Stream<QList<Invoice>> CashierRepository::watchSessionInvoices(const QString& sessionId) const {
    const auto& inv = _db->invoices();
    return _db->watch(select(inv).where(inv.sessionId.equals(sessionId)).orderBy({inv.issuedAt.desc()}));
}

}  // namespace qv
