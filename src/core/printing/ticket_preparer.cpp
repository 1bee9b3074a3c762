/*
 * Turns owed ticket requests from the print queue into laid-out tickets and hands them to the
 * print service with the owed job's id. Single prints, an order's kitchen tickets and the retry
 * pass all go through `prepare()`, which reads the order lines itself or gets the bytes from
 * `receipt()`. When a stage fails, the text of that stage is stored on the job by `keepReason()`
 * and the ticket stays owed. The preparer can be destroyed while a coroutine is suspended, so
 * `alive` is checked after an await before members are used again.
 */
#include "core/printing/ticket_preparer.h"

#include "core/async/failure_message.h"
#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/domain/branch_info.h"
#include "core/domain/invoice_range_info.h"
#include "core/printing/close_ticket.h"
#include "core/printing/invoice_ticket.h"
#include "core/printing/receipt_brand.h"

#include <QDebug>

#include <utility>

namespace qv {

// `layOutOwed()` compares this text with the reason stored on the job, so both must be built here.
// "no se pudo armar la factura" becomes "No se pudo preparar el ticket porque no se pudo armar la
// factura."
QString TicketPreparer::notPreparedText(const QString& reason) {
    return QStringLiteral("No se pudo preparar el ticket porque ") + reason + QLatin1Char('.');
}

// The database and the print service are held by reference and must outlive the preparer.
TicketPreparer::TicketPreparer(const db::AppDatabase& db, db::SettingsStore settings, PrintService& print)
    : _db(db), _settings(std::move(settings)), _print(print) {}

// Separates four cases: the job is gone, its request is unreadable, it is still owed, or it
// already holds a finished ticket. The first two return a reason without `stillOwed`, and the job
// is left untouched.
QCoro::Task<TicketOutcome> TicketPreparer::print(qint64 owedJobId) const {
    const Lifetime::Alive alive = _life.alive();
    TicketOutcome outcome;
    const db::PrintJobsTable& jobs = _db.printJobs();
    const std::optional<db::PrintJob> job =
        co_await _db.getSingleOrNull(db::select(jobs).where(jobs.id.equals(owedJobId)));
    if (!alive) co_return outcome;
    if (!job) {
        outcome.notPrepared = QStringLiteral("se quitó de la cola de impresión antes de prepararlo");
        co_return outcome;
    }
    std::optional<OwedTicket> owed;
    try {
        // Throws on a damaged request, but returns nothing for a job that is no longer pending or
        // whose bytes are not a request.
        owed = OwedTicket::of(*job);
    } catch (...) {
        outcome.detail = std::current_exception();
        outcome.notPrepared = QStringLiteral("su registro en la cola de impresión está dañado");
        co_return outcome;
    }
    if (owed) co_return co_await prepare(std::move(*owed));
    // Another run prepared it meanwhile: it is tried as it is.
    try {
        outcome.printed = co_await _print.printQueued(owedJobId);
    } catch (...) {
        // `notPrepared` stays empty here: the ticket exists and is queued, and what failed was
        // sending it.
        outcome.detail = std::current_exception();
    }
    co_return outcome;
}

// Merges the results of the order's sends into one outcome: the first reason and the first failure
// are kept, while unprinted tickets add up, so sends with 1 and 2 unprinted give 3. `printed` is
// not set for kitchen tickets.
QCoro::Task<TicketOutcome> TicketPreparer::printKitchenTickets(QString orderId) const {
    const Lifetime::Alive alive = _life.alive();
    TicketOutcome outcome;
    // Another run may have prepared them meanwhile; it then sends them and tells nobody here.
    for (OwedTicket& o : co_await OwedTicket::read(_db, orderId)) {
        if (!alive) co_return outcome;
        // An order's reference can also be on jobs of another kind, which are left to their own
        // run.
        if (o.request.kind != TicketRequest::Kind::kitchen) continue;
        const TicketOutcome one = co_await prepare(std::move(o));
        if (!outcome.notPrepared) outcome.notPrepared = one.notPrepared;
        outcome.stillOwed = outcome.stillOwed || one.stillOwed;
        if (!outcome.detail) outcome.detail = one.detail;
        outcome.unprinted += one.unprinted;
    }
    co_return outcome;
}

QCoro::Task<int> TicketPreparer::prepareOwed() const {
    const Lifetime::Alive alive = _life.alive();
    const int left = co_await layOutOwed();
    if (!alive) co_return left;
    // Runs after the whole layout pass, so a slow printer cannot delay the preparing of other
    // tickets.
    co_await _print.flush();
    co_return left;
}

QCoro::Task<int> TicketPreparer::layOutOwed() const {
    const Lifetime::Alive alive = _life.alive();
    int left = 0;
    // None waits for a printer: one that hangs would hold every owed ticket behind it.
    for (OwedTicket& o : co_await OwedTicket::read(_db, std::nullopt)) {
        if (!alive) co_return left;
        // Copied now because `o` is moved into `prepare()` below, and the log line needs these
        // values afterwards.
        const qint64 id = o.jobId;
        const QString title = o.title;
        const std::optional<QString> keptReason = o.reason;
        const TicketOutcome one = co_await prepare(std::move(o), Printing::onNextPass);
        if (!one.notPrepared) continue;
        ++left;
        // Told once per reason, not on every retry.
        if (keptReason != notPreparedText(*one.notPrepared))
            qWarning().noquote() << "ticket of print job" << id << "(" << title << ") not prepared:"
                                 << (one.detail ? QString::fromStdString(failureDetail(one.detail)) : *one.notPrepared);
    }
    co_return left;
}

// Same two steps as `prepareOwed()`, but the result is the one from `flush()`, not the count of
// tickets that stay owed.
QCoro::Task<int> TicketPreparer::retry() const {
    const Lifetime::Alive alive = _life.alive();
    co_await layOutOwed();
    if (!alive) co_return 0;
    co_return co_await _print.flush();
}

// Takes the owed ticket by value so that it lives in the coroutine frame across the awaits.
// Failures do not leave as exceptions: they come back in `detail`, with `notPrepared` added when
// the ticket is still owed.
QCoro::Task<TicketOutcome> TicketPreparer::prepare(OwedTicket owed, Printing printing) const {
    const Lifetime::Alive alive = _life.alive();
    const qint64 owedJobId = owed.jobId;
    TicketOutcome outcome;
    // What is being done, said as the reason when it fails.
    QString step;
    try {
        if (owed.request.kind == TicketRequest::Kind::kitchen) {
            step = QStringLiteral("no se pudieron leer los platillos enviados");
            const db::OrderItemsTable& items = _db.orderItems();
            // Sorted by creation time, then by id, so that lines created at the same moment keep
            // one order on every attempt.
            const QList<db::OrderItem> lines = co_await _db.get(db::select(items)
                                                                    .where(items.id.isIn(owed.request.lineIds))
                                                                    .orderBy({items.createdAt.asc(), items.id.asc()}));
            if (!alive) co_return outcome;
            // Thrown to reach the handler below, so a send whose lines are gone stays owed with a
            // reason and is not passed on as an empty ticket.
            if (lines.isEmpty()) throw std::runtime_error("the sent lines are gone");
            step = QStringLiteral("no se pudieron armar las comandas");
            if (printing == Printing::now)
                outcome.unprinted =
                    co_await _print.printKitchenTickets(lines, owed.reference, owed.request.staffName, owedJobId);
            else
                co_await _print.queueKitchenTickets(lines, owed.reference, owed.request.staffName, owedJobId);
        } else {
            // `receipt()` rewrites `step` as it advances, so after a throw it names the stage that
            // failed.
            const QByteArray bytes = co_await receipt(owed.request, step);
            if (!alive) co_return outcome;
            step = QStringLiteral("no se pudo guardar en la cola de impresión");
            if (printing == Printing::now)
                outcome.printed = co_await _print.printReceipt(bytes, owed.reference, owed.title, owedJobId);
            else
                co_await _print.queueReceipt(bytes, owed.reference, owed.title, owedJobId);
        }
    } catch (...) {
        // C++ allows no `co_await` inside a handler, so the exception is stored and the reason is
        // written after the block.
        outcome.detail = std::current_exception();
    }
    // Gone meanwhile (the program ends): the ticket stays owed as it was, for the next start.
    if (!alive || !outcome.detail) co_return outcome;
    // A failure after the ticket took the owed ticket's place (while printing) leaves it queued.
    bool owes = true;
    // If the reason cannot be stored either, `owes` stays true and the caller still hears that the
    // ticket was not prepared.
    try {
        owes = co_await keepReason(owedJobId, notPreparedText(step));
    } catch (...) {
    }
    // Returns with `detail` set and `notPrepared` empty, which tells the caller that this is not a
    // failure of preparation.
    if (!owes) co_return outcome;
    outcome.notPrepared = step;
    outcome.stillOwed = true;
    co_return outcome;
}

// Both references point into the frame of `prepare()`, which stays suspended until this ends.
// `step` is set before the work it describes; setting it later would blame the previous stage.
QCoro::Task<QByteArray> TicketPreparer::receipt(const TicketRequest& request, QString& step) const {
    const Lifetime::Alive alive = _life.alive();
    step = QStringLiteral("los datos de la sucursal guardados no se pueden leer");
    std::optional<BranchInfo> branch;
    if (const auto text = co_await _settings.read(QString::fromLatin1(keys::branch)))
        branch = BranchInfo::fromJson(parseJson(*text));
    if (!alive) co_return {};
    step = QStringLiteral("no se pudo leer la impresora de facturas");
    // Read before the brand, because the brand is loaded for this paper width and the layout uses
    // the same one.
    const int width = co_await _print.receiptPaperWidth();
    if (!alive) co_return {};
    step = QStringLiteral("el logo o el mensaje del recibo guardados no se pueden leer");
    const ReceiptBrand brand = co_await ReceiptBrand::load(_settings, width);
    if (!alive) co_return {};

    // A close report carries its figures in the request, so it is done before the invoice range,
    // invoice and payments are read.
    if (request.kind == TicketRequest::Kind::closeReport) {
        step = QStringLiteral("no se pudo armar el reporte de cierre");
        co_return buildCloseTicket(branch, brand, request.staffName, request.closedAt, width, request.close,
                                   request.terminalCode);
    }

    step = QStringLiteral("el rango de facturación guardado no se puede leer");
    // Stays empty when no range is stored, and is passed on like that; a stored range that cannot
    // be parsed fails the ticket instead.
    std::optional<InvoiceRangeInfo> range;
    if (const auto text = co_await _settings.read(QString::fromLatin1(keys::invoiceRange)))
        range = InvoiceRangeInfo::fromJson(parseJson(*text));
    if (!alive) co_return {};
    step = QStringLiteral("la factura ya no está en esta terminal");
    const db::InvoicesTable& inv = _db.invoices();
    const db::Invoice invoice = co_await _db.getSingle(db::select(inv).where(inv.id.equals(request.invoiceId)));
    if (!alive) co_return {};
    const db::PaymentsTable& pay = _db.payments();
    const QList<db::Payment> payments = co_await _db.get(db::select(pay).where(pay.invoiceId.equals(invoice.id)));
    if (!alive) co_return {};
    const db::OrderItemsTable& items = _db.orderItems();
    const QList<db::OrderItem> lines = co_await _db.get(
        db::select(items).where(items.invoiceId.equals(invoice.id)).orderBy({items.createdAt.asc(), items.id.asc()}));
    // The first payment carries the whole tip of the charge.
    qint64 tip = 0;
    // Adding up gives the tip wherever it was recorded: payments with tips of 300 and 0 cents give
    // 300.
    for (const db::Payment& p : payments) tip += p.tipCents;
    step = QStringLiteral("no se pudo armar la factura");
    // Without branch details the ticket still goes out under the system's name.
    const BranchInfo header = branch.value_or(BranchInfo{.name = QStringLiteral("Quenvira"), .suggestedTipPercent = 10});
    co_return buildInvoiceTicket(header, brand, request.staffName, invoice, lines, width, payments, range, tip);
}

// The check and the write share one transaction, so a ticket that has meanwhile taken the job's
// place does not get a stale reason. False means that nothing was written.
QCoro::Task<bool> TicketPreparer::keepReason(qint64 owedJobId, QString reason) const {
    co_return co_await _db.transaction([owedJobId, reason](db::Tx& tx) {
        if (!OwedTicket::stillOwed(tx, owedJobId)) return false;
        const db::PrintJobsTable& t = tx.db().printJobs();
        tx.update(t, t.id.equals(owedJobId), db::PrintJobsCompanion{.lastError = std::optional<QString>(reason)});
        return true;
    });
}

}  // namespace qv
