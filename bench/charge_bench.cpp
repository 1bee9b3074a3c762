// The cashier's main road: charge an order of 12 lines with 3 payments (cash with change, card,
// transfer) on a fiscal invoice range, build the invoice ticket and queue it. Measured through the
// checkout's logic (CheckoutModel, CheckoutCharge over CashierRepository and the ticket preparer) and, as a
// baseline, through the same statements on raw sqlite3 against a copy of the same file, with the
// same ticket built. There is no receipt printer, so the ticket waits in the queue; the queue is
// emptied between charges outside the measure. Every repetition charges orders of a file of its
// own, built before it. Prints the ratio at the end. The file lives on disk unless QV_BENCH_DIR
// says otherwise.

#include "core/data/local/app_database.h"
#include "core/data/local/demo_data.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/data/repositories/order_repository.h"
#include "core/domain/invoice_range_info.h"
#include "core/domain/payload_time.h"
#include "core/domain/ulid.h"
#include "core/printing/invoice_ticket.h"
#include "core/printing/io_transport.h"
#include "core/printing/print_service.h"
#include "core/printing/receipt_brand.h"
#include "features/cashier/cashier_providers.h"
#include "features/cashier/checkout_charge.h"
#include "features/cashier/checkout_model.h"

#include "support/recorder.h"

#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

using namespace qv;
using namespace qv::db;

namespace {

// Each benchmark function calls buildFile, which replaces the shared `files` with a fresh folder,
// fills a database through the repositories, closes it and copies it. BM_CheckoutCharge then
// reopens the repository's file and BM_RawSqlite the copy, and each iteration takes the next id
// from `orderIds`. The checkout side goes from model to typed payments to charge action; rawCharge
// does its reads, one transaction, the ticket and the queued job by hand. A change to the
// statements of one side has to be matched in the other, or the ratio main prints stops comparing
// equal work.
constexpr int kOrders = 120;
constexpr int kLines = 12;

using benchkit::Raw;
using benchkit::RatioReporter;

// Owned by the global `files`. The ids are gathered while the file is built and hold for the copy
// too, since the copy carries the same rows.
struct Files {
    QTemporaryDir dir{benchkit::benchDirTemplate("qv-charge")};
    QString repoDocs() const { return dir.path() + "/repo"; }
    QString rawFile() const { return dir.path() + "/raw/quenvira.sqlite"; }
    QString sessionId;
    QStringList orderIds;
};

// The repetition's file; a charged order cannot be charged again.
std::unique_ptr<Files> files;

// The demonstration restaurant with an open till, a fiscal range and orders ready to charge;
// copied for the raw baseline.
void buildFile() {
    files = std::make_unique<Files>();
    {
        AppDatabase db({files->repoDocs(), files->dir.path() + "/tmp"});
        SettingsStore settings(db);
        benchkit::await(DemoData(db, settings).ensureLoaded());
        benchkit::await(settings.write(
            "invoice_range", R"({"id":7,"cai":"35A1B2-C3D4E5-F6A7B8-C9D0E1-F2A3B4-C5","prefix":"000-001-01-",)"
                             R"("range_start":1,"range_end":99999,"next_number":1,"deadline":"2099-12-31"})"));
        const CashierRepository cashier(db, settings);
        files->sessionId = benchkit::await(cashier.openSession(100000));
        const OrderRepository orders(db);
        for (int o = 0; o < kOrders; ++o) {
            const QString id = benchkit::await(orders.open({.channel = "llevar", .terminalCode = "T01"}));
            // Order 0 gets products 1 to 10, then 1 and 2 again; order 9 starts at product 10 and
            // wraps to 1. Quantities alternate between 1 and 2.
            for (int l = 0; l < kLines; ++l)
                benchkit::await(orders.addItem(id, {.productId = 1 + (o + l) % 10, .quantity = 1.0 + l % 2}));
            benchkit::await(orders.sendToKitchen(id));
            files->orderIds << id;
        }
        // Closed before the copy, because a SQLite file copied under an open connection can miss
        // changes still held in its journal or WAL.
        db.close();
    }
    QDir().mkpath(QFileInfo(files->rawFile()).absolutePath());
    if (!QFile::copy(files->repoDocs() + "/quenvira.sqlite", files->rawFile()))
        throw std::runtime_error("cannot copy the file");
}

qint64 parseCentsOrZero(const QString& text) { return parseCents(text).value_or(0); }

// The three payments the checkout would send: equal parts, the first in cash with L 100 over.
void typePayments(CheckoutModel& m) {
    m.splitEqually(3);
    PaymentLineDraft* cash = m.line(m.lines()[0].key);
    cash->methodId = 1;
    // The received text is in whole lempiras: an amount of 345.67 is 34567 cents, plus 10000 gives
    // 44567, and the integer division leaves 445. The dropped cents never reach 100, so the cash
    // still covers its part.
    cash->received = QString::number((parseCentsOrZero(cash->amount) + 10000) / 100);
    m.line(m.lines()[1].key)->methodId = 2;
    m.line(m.lines()[1].key)->reference = "AUT-5521";
    m.line(m.lines()[2].key)->methodId = 3;
    m.line(m.lines()[2].key)->reference = "TRF-88";
}

// Opening the database, wiring the services and reading the payment methods happen before the
// loop, so only the work per order is timed: reading the lines, filling the model and running the
// charge.
void BM_CheckoutCharge(benchmark::State& state) {
    buildFile();
    AppDatabase db({files->repoDocs(), files->dir.path() + "/tmp"});
    SettingsStore settings(db);
    const CashierRepository cashier(db, settings);
    PrintService print(db, createPlatformTransport({}));
    const TicketPreparer tickets(db, settings, print);
    // SkipWithError marks the run as failed but does not leave the loop, and the callback cannot
    // break out of it, so this flag carries the failure back to the check after the charge.
    bool stepFailed = false;
    const CheckoutCharge action(cashier, tickets, {}, [&](std::exception_ptr) {
        state.SkipWithError("a step after the charge failed");
        stepFailed = true;
    });
    const QList<PaymentMethod> methods = test::firstValue(cashier.watchMethods());
    int n = 0;
    // A refused charge ends the benchmark with its reason instead of leaving it waiting.
    try {
        for (auto _ : state) {
            // Fixed at 100 iterations, a repetition leaves 20 of the 120 orders unused. Raising
            // the iterations above kOrders ends up here instead of reading past the list.
            if (n >= files->orderIds.size()) {
                state.SkipWithError("out of orders");
                break;
            }
            const QString orderId = files->orderIds[n++];
            CheckoutModel m;
            m.setMethods(methods);
            // The lines the screen's watched query holds, read once as it reads them.
            const auto& it = db.orderItems();
            m.setItems(benchkit::await(db.get(select(it)
                                                  .where(it.orderId.equals(orderId) && it.invoiceId.isNull() &&
                                                         it.status.notEquals("pendiente") && it.status.notEquals("anulado"))
                                                  .orderBy({it.createdAt.asc()}))));
            m.syncLines();
            typePayments(m);
            // chargeInput returns a variant; if it holds anything but a CheckoutChargeInput,
            // std::get throws and the catch below ends the benchmark with that error.
            const auto input = std::get<CheckoutChargeInput>(m.chargeInput());
            const ChargeOutcome out = benchkit::await(action.run({.orderId = orderId,
                                                                 .sessionId = files->sessionId,
                                                                 .itemIds = input.itemIds,
                                                                 .payments = input.payments,
                                                                 .tipCents = input.tipCents,
                                                                 .cashierName = "Ana"}));
            if (stepFailed) break;
            if (!out.result.fullyPaid || out.result.payments.size() != 3) {
                state.SkipWithError("charge incomplete");
                break;
            }
            // No receipt printer here: empty the queue outside the measure, as printing would.
            state.PauseTiming();
            benchkit::await(db.deleteWhere(db.printJobs()));
            state.ResumeTiming();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    db.close();
}

// ---- the baseline: the same statements on raw sqlite3 ----

struct RawLine {
    // rawCharge fills this by position, not by name: the rate is column 6 of its SELECT but goes
    // last here, so a new field must be matched in that push_back. Amounts are whole cents.
    QString id, name;
    double quantity;
    qint64 unit, modifiers, discount, tax, total;
    double rate;
};

void rawCharge(Raw& raw, const QString& orderId, const QList<PaymentMethod>& methods, const ReceiptBrand& brand) {
    const QDateTime nowTime = QDateTime::currentDateTime();
    const qint64 now = nowTime.toSecsSinceEpoch();
    // The lines the checkout shows.
    QList<RawLine> lines;
    auto s = raw.stmt("SELECT id, product_name, quantity, unit_price_cents, modifiers_cents, discount_cents, "
                      "tax_rate_percent, tax_cents, total_cents FROM order_items WHERE order_id = ? AND "
                      "invoice_id IS NULL AND status NOT IN ('pendiente', 'anulado') ORDER BY created_at");
    Raw::text(s, 1, orderId);
    while (sqlite3_step(s) == SQLITE_ROW)
        lines.push_back({Raw::col(s, 0), Raw::col(s, 1), sqlite3_column_double(s, 2), sqlite3_column_int64(s, 3),
                         sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 7),
                         sqlite3_column_int64(s, 8), sqlite3_column_double(s, 6)});
    qint64 due = 0;
    for (const RawLine& l : lines) due += l.total;
    // The leftover cents go to the first parts, so the three always add up to `due`: 100001 gives
    // part 33333 and extra 2, hence 33334, 33334 and 33333.
    const qint64 part = due / 3, extra = due % 3;
    const qint64 amounts[3] = {part + (extra > 0), part + (extra > 1), part};

    // From here to COMMIT the writes share one transaction, so they cost one commit to disk rather
    // than one for each statement, and they take effect together.
    raw.exec("BEGIN");
    // Read in full and dropped: these SELECTs are here for their cost, and the values used come
    // from `lines` and `methods`. The same goes for the later `SELECT *` reads.
    s = raw.stmt("SELECT * FROM order_items WHERE order_id = ? AND invoice_id IS NULL AND status NOT IN ('pendiente', 'anulado')");
    Raw::text(s, 1, orderId);
    raw.step(s);
    s = raw.stmt("SELECT * FROM payment_methods");
    raw.step(s);
    s = raw.stmt("SELECT value FROM sync_state WHERE key = 'invoice_range'");
    if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("no range");
    const InvoiceRangeInfo range = InvoiceRangeInfo::fromJson(parseJson(Raw::col(s, 0)));
    // The number is taken and the counter moved on in the same transaction as the invoice: the
    // first charge formats 1 and stores 2. `range` itself keeps the old next number, and the
    // ticket gets it like that.
    const QString number = range.format(range.nextNumber);
    s = raw.stmt("UPDATE sync_state SET value = ? WHERE key = 'invoice_range'");
    Raw::text(s, 1, dumpJson(range.toJson(range.nextNumber + 1)));
    raw.step(s);
    qint64 taxable = 0, tax = 0;
    for (const RawLine& l : lines) {
        // Line totals include their tax: a total of 11500 with 1500 of tax adds 10000 to the base.
        // Base and tax therefore add up to `due`, and all of it goes to the 15 columns.
        taxable += l.total - l.tax;
        tax += l.tax;
    }
    const QString invoiceId = Ulid::generate();
    // Bind positions count just the question marks, not the columns: with the customer name, the
    // RTN and the zeros written in, 6 is the 15 base, 7 its tax and 8 the total.
    s = raw.stmt("INSERT INTO invoices (id, order_id, session_id, number, cai, customer_name, customer_rtn, exempt_cents, "
                 "taxable15_cents, taxable18_cents, tax15_cents, tax18_cents, total_cents, issued_at) "
                 "VALUES (?, ?, ?, ?, ?, 'Consumidor final', NULL, 0, ?, 0, ?, 0, ?, ?)");
    Raw::text(s, 1, invoiceId);
    Raw::text(s, 2, orderId);
    Raw::text(s, 3, files->sessionId);
    Raw::text(s, 4, number);
    Raw::text(s, 5, range.cai);
    sqlite3_bind_int64(s, 6, taxable);
    sqlite3_bind_int64(s, 7, tax);
    sqlite3_bind_int64(s, 8, due);
    sqlite3_bind_int64(s, 9, now);
    raw.step(s);
    Json paymentsJson = Json::array();
    QList<Payment> payments;
    // Each pass records one payment in three places under one id: the table row, the Payment for
    // the ticket and the entry in the outbox payload.
    for (int i = 0; i < 3; ++i) {
        const PaymentMethod& m = methods[i];
        const QString id = Ulid::generate();
        const std::optional<qint64> received = i == 0 ? std::optional<qint64>(amounts[0] + 10000) : std::nullopt;
        s = raw.stmt("INSERT INTO payments (id, order_id, invoice_id, session_id, method_id, method_name, method_type, "
                     "amount_cents, tip_cents, received_cents, change_cents, reference, paid_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)");
        Raw::text(s, 1, id);
        Raw::text(s, 2, orderId);
        Raw::text(s, 3, invoiceId);
        Raw::text(s, 4, files->sessionId);
        sqlite3_bind_int64(s, 5, m.id);
        Raw::text(s, 6, m.name);
        Raw::text(s, 7, m.type);
        sqlite3_bind_int64(s, 8, amounts[i]);
        // stmt cleared the old bindings, so for card and transfer position 9 stays unbound and
        // SQLite stores NULL; without that clearing the cash of an earlier pass would remain.
        if (received) sqlite3_bind_int64(s, 9, *received);
        sqlite3_bind_int64(s, 10, received ? *received - amounts[i] : 0);
        Raw::text(s, 11, i == 0 ? QString() : QString("REF-%1").arg(i));
        sqlite3_bind_int64(s, 12, now);
        raw.step(s);
        Payment p{};
        p.id = id;
        p.methodName = m.name;
        p.methodType = m.type;
        p.amountCents = amounts[i];
        p.receivedCents = received;
        p.changeCents = received ? *received - amounts[i] : 0;
        payments << p;
        Json pj = Json::object();
        pj["id"] = toStd(id);
        pj["payment_method_id"] = m.id;
        pj["amount_cents"] = amounts[i];
        paymentsJson.push_back(pj);
    }
    // Setting invoice_id takes the line out of the `invoice_id IS NULL` reads, which is what keeps
    // it from being charged twice.
    for (const RawLine& l : lines) {
        s = raw.stmt("UPDATE order_items SET invoice_id = ? WHERE order_id = ? AND id = ?");
        Raw::text(s, 1, invoiceId);
        Raw::text(s, 2, orderId);
        Raw::text(s, 3, l.id);
        raw.step(s);
    }
    s = raw.stmt("SELECT * FROM orders WHERE id = ?");
    Raw::text(s, 1, orderId);
    raw.step(s);
    s = raw.stmt("SELECT * FROM order_items WHERE order_id = ? AND status <> 'anulado'");
    Raw::text(s, 1, orderId);
    raw.step(s);
    s = raw.stmt("UPDATE orders SET tip_cents = 0, total_cents = ?, status = 'pagado', closed_at = ? WHERE id = ?");
    sqlite3_bind_int64(s, 1, due);
    sqlite3_bind_int64(s, 2, now);
    Raw::text(s, 3, orderId);
    raw.step(s);
    s = raw.stmt("UPDATE dining_tables SET status = 'libre', current_order_id = NULL WHERE current_order_id = ?");
    Raw::text(s, 1, orderId);
    raw.step(s);
    Json payload = Json::object();
    payload["cash_session_id"] = toStd(files->sessionId);
    payload["payments"] = paymentsJson;
    s = raw.stmt("INSERT INTO outbox_ops (op_id, type, aggregate_id, payload, created_at) VALUES (?, 'payment.register', ?, ?, ?)");
    Raw::text(s, 1, Ulid::generate());
    Raw::text(s, 2, orderId);
    Raw::text(s, 3, dumpJson(payload));
    sqlite3_bind_int64(s, 4, now);
    raw.step(s);
    s = raw.stmt("SELECT * FROM invoices WHERE id = ?");
    Raw::text(s, 1, invoiceId);
    raw.step(s);
    s = raw.stmt("SELECT * FROM payments WHERE invoice_id = ?");
    Raw::text(s, 1, invoiceId);
    raw.step(s);
    raw.exec("COMMIT");

    // The ticket, built the same way, and its print job (no receipt printer: it waits).
    Invoice invoice{};
    // The ticket is built from values already in memory, not from the rows read back; fields not
    // set here stay as `{}` leaves them.
    invoice.id = invoiceId;
    invoice.number = number;
    invoice.cai = range.cai;
    invoice.customerName = "Consumidor final";
    invoice.taxable15Cents = taxable;
    invoice.tax15Cents = tax;
    invoice.totalCents = due;
    invoice.issuedAt = nowTime;
    QList<OrderItem> items;
    for (const RawLine& l : lines) {
        OrderItem i{};
        i.id = l.id;
        i.productName = l.name;
        i.quantity = l.quantity;
        i.unitPriceCents = l.unit;
        i.totalCents = l.total;
        i.taxCents = l.tax;
        i.taxRatePercent = l.rate;
        items << i;
    }
    s = raw.stmt("SELECT value FROM sync_state WHERE key = 'branch'");
    std::optional<BranchInfo> branch;
    if (sqlite3_step(s) == SQLITE_ROW) branch = BranchInfo::fromJson(parseJson(Raw::col(s, 0)));
    const QByteArray ticket = buildInvoiceTicket(*branch, brand, "Ana", invoice, items, 80, payments, range, 0);
    s = raw.stmt("SELECT * FROM printers WHERE purpose IN ('factura', 'ambos') ORDER BY id LIMIT 1");
    raw.step(s);
    s = raw.stmt("INSERT INTO print_jobs (order_id, title, bytes, last_error, created_at) VALUES (?, ?, ?, ?, ?)");
    Raw::text(s, 1, orderId);
    Raw::text(s, 2, "Factura " + number);
    sqlite3_bind_blob(s, 3, ticket.constData(), int(ticket.size()), SQLITE_TRANSIENT);
    Raw::text(s, 4, "No hay impresora de facturas configurada.");
    sqlite3_bind_int64(s, 5, now);
    raw.step(s);
    // Emptying the queue between iterations keeps this read short; otherwise every charge would
    // also read the tickets queued before it.
    s = raw.stmt("SELECT * FROM print_jobs WHERE status = 'pendiente' ORDER BY id");
    raw.step(s);
}

void BM_RawSqlite(benchmark::State& state) {
    buildFile();
    Raw raw(files->rawFile());
    QList<PaymentMethod> methods;
    {
        // Ordered by id because rawCharge picks methods by position: 0 pays in cash, 1 and 2 with
        // a reference.
        auto s = raw.stmt("SELECT id, name, type FROM payment_methods ORDER BY id");
        while (sqlite3_step(s) == SQLITE_ROW) {
            PaymentMethod m{};
            m.id = sqlite3_column_int64(s, 0);
            m.name = Raw::col(s, 1);
            m.type = Raw::col(s, 2);
            methods << m;
        }
    }
    const ReceiptBrand brand{.paperWidthMm = 80};
    int n = 0;
    for (auto _ : state) {
        if (n >= files->orderIds.size()) {
            state.SkipWithError("out of orders");
            break;
        }
        rawCharge(raw, files->orderIds[n++], methods, brand);
        state.PauseTiming();
        raw.exec("DELETE FROM print_jobs");
        state.ResumeTiming();
    }
}

// Real time, since waiting on the disk is not CPU time. The fixed count makes each repetition a
// single call, so buildFile runs once for it, and both settings become part of the name that main
// looks up.
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(BM_CheckoutCharge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", "America/Tegucigalpa");
    tzset();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.ms("BM_CheckoutCharge/iterations:100/real_time");
    const double raw = reporter.ms("BM_RawSqlite/iterations:100/real_time");
    // A benchmark that a filter left out, or that failed, reads as 0 here and the ratio line is
    // skipped, which also avoids a division by zero.
    if (ours > 0 && raw > 0) {
        std::cout << "\ncharge of 12 lines with 3 payments, ticket included: checkout " << ours << " ms, raw sqlite3 "
                  << raw << " ms, ratio " << ours / raw << "\n";
    }
    benchmark::Shutdown();
    // A global would otherwise be destroyed after `app`; resetting it here removes the folder
    // while the application object still exists.
    files.reset();
    return 0;
}
