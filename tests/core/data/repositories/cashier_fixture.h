/*
 * Gives the till tests a database with three payment methods, a CashierRepository working on it,
 * and helpers to seed rows and read them back. The repository takes its time from a member that
 * tests may change and its ids from a counter, so results can be compared as exact text. Tests
 * seed through the helpers, call the repository, then read the stored rows, the outbox or a
 * snapshot. The database work is asynchronous, and the helpers wait for it, so a seeded row is in
 * place when the call returns.
 */
#pragma once

#include "core/data/repositories/cashier_exception.h"
#include "core/data/repositories/cashier_repository.h"
#include "core/domain/order_calculator.h"
#include "core/domain/status_words.h"
#include "support/recorder.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace qv::cashier_test {

using namespace qv::db;
using qv::test::await;

// What a till operation refused with, or a marker when it went through.
template <class T>
QString refusal(QCoro::Task<T>&& task) {
    // Just CashierException is turned into text. Another exception, such as a decoding or database
    // error, passes through and fails the test instead of looking like a refusal.
    try {
        await(std::move(task));
    } catch (const CashierException& e) {
        return e.message;
    }
    return QStringLiteral("<accepted>");
}

using test::Recorder;

// One row of outbox_ops, reduced to the columns the tests compare. The payload stays raw text, so
// key order can be checked too.
struct RecordedOp {
    QString type;
    QString aggregateId;
    QString payload;
};

// Readable ids ("id-1", "id-2", ...), safe on the database worker.
inline IdGenerator countingIds() {
    // The counter is shared by copies of the returned function, so they continue one sequence
    // instead of each starting again. It is atomic because the ids may be drawn on another thread
    // than the test's.
    auto n = std::make_shared<std::atomic<int>>(0);
    return [n] { return QStringLiteral("id-%1").arg(++*n); };
}

// GoogleTest builds a new object of this class for each test, so the database member, the clock,
// the id counter and the line counter start afresh and tests cannot see each other's rows.
class CashierTest : public ::testing::Test {
protected:
    // These ids are fixed because tests name methods by them and the payload contains them, as in
    // "payment_method_id":1 for cash.
    static constexpr qint64 cash = 1;
    static constexpr qint64 card = 2;
    static constexpr qint64 transfer = 3;

    test::TestDatabase db;
    QDateTime now{QDate(2025, 6, 15), QTime(13, 30)};
    // Must stay declared after the database, which it is built from: members are constructed in
    // order of declaration and destroyed in reverse. The clock is read through this object at each
    // call, so assigning to now affects the next operation.
    CashierRepository repo{*db, db.settings(), [this] { return now; }, countingIds()};

    // A subclass with its own SetUp has to call this one first, or its charges would find no
    // payment methods.
    void SetUp() override {
        seedMethod(cash, "Efectivo", paymentMethodType::efectivo, false);
        seedMethod(card, "Tarjeta", paymentMethodType::tarjeta, true);
        seedMethod(transfer, "Transferencia", paymentMethodType::transferencia, true);
    }

    void seedMethod(qint64 id, const QString& name, const QString& type, bool requiresReference) {
        auto m = PaymentMethodsCompanion::insert({.name = name, .type = type});
        // The id is set explicitly so that the row matches the constant above. Values that insert
        // does not take are assigned to the companion before it is written, and the other seed
        // helpers do the same.
        m.id = id;
        m.requiresReference = requiresReference;
        await(db->insert(db->paymentMethods(), m));
    }

    void seedTable(qint64 id, const QString& name, std::optional<QString> currentOrder = std::nullopt) {
        auto t = DiningTablesCompanion::insert({.area = QString("Salón"), .name = name});
        t.id = id;
        // The status follows from whether an order is given, so a seeded table cannot be occupied
        // without an order or free with one.
        t.status = currentOrder ? tableStatus::ocupada : tableStatus::libre;
        t.currentOrderId = currentOrder;
        await(db->insert(db->diningTables(), t));
    }

    // openedMinute is a minute within the hour from 12:00, so it has to lie between 0 and 59 to
    // give a valid time.
    void seedOrder(const QString& id, const QString& channel = orderChannel::mesa,
                   std::optional<qint64> tableId = std::nullopt, const QString& status = orderStatus::enviado,
                   std::optional<QString> partnerName = std::nullopt, int openedMinute = 0) {
        auto o = OrdersCompanion::insert({.id = id,
                                          .number = QStringLiteral("C1-%1").arg(id),
                                          .channel = channel,
                                          .openedAt = QDateTime(QDate(2025, 6, 15), QTime(12, openedMinute))});
        o.status = status;
        o.tableId = tableId;
        o.partnerName = partnerName;
        await(db->insert(db->orders(), o));
    }

    // A line priced by the order arithmetic: 15 % included unless told otherwise.
    QString seedLine(const QString& orderId, qint64 priceCents, double rate = 15.0, bool includesTax = true,
                     const QString& status = lineStatus::enviado, std::optional<QString> invoiceId = std::nullopt) {
        // Lines are named l1, l2 and so on in the order of the calls, and tests rely on those
        // names. The same counter spaces their creation times a minute apart, so l1 is created at
        // 12:01 and l2 at 12:02.
        const QString id = QStringLiteral("l%1").arg(++_lines);
        // With tax included a price of 10000 stays the total, while at 15 % on top it becomes
        // 11500. Tests must pay that total and not the price.
        const LineTotals t = orderCalculator.line(LineInput{.unitPriceCents = priceCents,
                                                            .quantity = 1.0,
                                                            .taxRatePercent = rate,
                                                            .priceIncludesTax = includesTax});
        auto l = OrderItemsCompanion::insert({.id = id,
                                              .orderId = orderId,
                                              .productId = 1,
                                              .productName = QStringLiteral("Plato %1").arg(id),
                                              .unitPriceCents = priceCents,
                                              .taxRatePercent = rate,
                                              .totalCents = t.totalCents,
                                              .createdAt = QDateTime(QDate(2025, 6, 15), QTime(12, 0)).addSecs(60 * _lines)});
        l.priceIncludesTax = includesTax;
        l.taxCents = t.taxCents;
        l.status = status;
        l.invoiceId = invoiceId;
        await(db->insert(db->orderItems(), l));
        return id;
    }

    void setRange(const Json& range) { await(db.settings().write("invoice_range", dumpJson(range))); }
    // Nothing here checks the figures, so a test can build a range that is used up, such as next
    // 11 with end 10, or one whose deadline has passed.
    static Json range(qint64 next, qint64 end, const char* deadline = "2025-06-30") {
        return Json{{"id", 9},           {"cai", "CAI-77"},  {"prefix", "000-001-01-"}, {"range_start", 1},
                    {"range_end", end}, {"next_number", next}, {"deadline", deadline}};
    }
    // Returns the stored text undecoded, so a test can compare it exactly, and nothing when no
    // range was written.
    std::optional<QString> storedRange() { return await(db.settings().read("invoice_range")); }

    // Reads the row anew, so a copy taken before a charge has to be fetched again to show what the
    // charge changed.
    Order order(const QString& id) {
        const auto& o = db->orders();
        return await(db->getSingle(select(o).where(o.id.equals(id))));
    }
    OrderItem line(const QString& id) {
        const auto& t = db->orderItems();
        return await(db->getSingle(select(t).where(t.id.equals(id))));
    }
    DiningTable table(qint64 id) {
        const auto& t = db->diningTables();
        return await(db->getSingle(select(t).where(t.id.equals(id))));
    }
    Invoice invoice(const QString& id) {
        const auto& t = db->invoices();
        return await(db->getSingle(select(t).where(t.id.equals(id))));
    }
    // No order is requested from the database, so tests should not rely on the position of a
    // payment in the list.
    QList<Payment> paymentsOf(const QString& invoiceId) {
        const auto& t = db->payments();
        return await(db->get(select(t).where(t.invoiceId.equals(invoiceId))));
    }
    QList<RecordedOp> outbox() {
        QList<RecordedOp> out;
        for (const auto& r :
             await(db->customSelect("SELECT type, aggregate_id, payload FROM outbox_ops ORDER BY _rowid_")))
            out.push_back({*r.readText("type"), *r.readText("aggregate_id"), *r.readText("payload")});
        return out;
    }
    QStringList outboxTypes() {
        QStringList out;
        for (const auto& op : outbox()) out << op.type;
        return out;
    }

    // Everything a till operation may write, as text, to show that a refusal wrote nothing.
    QString snapshot() {
        QString s;
        // Generic because the rows of each table have their own type, and toString is what they
        // share.
        auto add = [&s](const auto& rows) {
            for (const auto& r : rows) s += r.toString() + QLatin1Char('\n');
        };
        add(await(db->get(select(db->orders()))));
        add(await(db->get(select(db->orderItems()))));
        add(await(db->get(select(db->diningTables()))));
        add(await(db->get(select(db->invoices()))));
        add(await(db->get(select(db->payments()))));
        add(await(db->get(select(db->cashSessions()))));
        add(await(db->get(select(db->cashMovements()))));
        add(await(db->get(select(db->outboxOps()))));
        add(await(db->get(select(db->syncState()))));
        return s;
    }

private:
    int _lines = 0;
};

}  // namespace qv::cashier_test
