/*
 * Wires a BenefitsRepository to a test database, a settings store on that database and an HTTP
 * client pointed at the server double. Tests seed rows with the add helpers or write JSON text
 * into settings, call the repository, then read rows, settings and the outbox back without going
 * through it. The helpers await their own database work, so test bodies read sequentially. A test
 * that needs another client calls makeRepository, which reuses the same database, clock and id
 * counter.
 */
#pragma once

// What the benefits repository tests share: a real database, the staff server double and a
// repository with a fixed clock and countable ids.

#include "core/data/local/query.h"
#include "core/data/remote/http_sync_api.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/data/repositories/benefits_repository.h"
#include "core/domain/order_calculator.h"
#include "support/await.h"
#include "support/recorder.h"
#include "support/staff_server.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qv::test {

class BenefitsRepositoryTest : public ::testing::Test {
protected:
    BenefitsRepositoryTest() {
        auto url = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(server.baseUrl()); };
        auto token = []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>("tok"); };
        api = std::make_unique<HttpSyncApi>(url, token, HttpSyncApi::Timeouts{std::chrono::milliseconds(2000),
                                                                             std::chrono::milliseconds(300)});
        repo = makeRepository(api.get());
    }

    // The client is passed as a raw pointer and stays owned by the caller; null is allowed and
    // gives a repository without a server. The clock lambda reads now at each call, so a test that
    // changes the member moves the repository's time too.
    std::unique_ptr<BenefitsRepository> makeRepository(SyncApi* client) {
        auto counter = idCounter;
        return std::make_unique<BenefitsRepository>(
            *db, settings, client, [this] { return now; },
            [counter] { return QStringLiteral("id%1").arg(++*counter, 4, 10, QLatin1Char('0')); });
    }

    // Awaits the task and hands back the exception so a test can compare its message. Other
    // exception types pass straight through and fail the test on their own.
    template <class T>
    BenefitsException refusal(QCoro::Task<T>&& task) {
        try {
            await(std::move(task));
        } catch (const BenefitsException& e) {
            return e;
        }
        // ADD_FAILURE does not stop the test, so an empty exception is returned to let the
        // caller's comparison run.
        ADD_FAILURE() << "expected a BenefitsException";
        return BenefitsException({});
    }

    std::optional<QString> setting(const QString& key) { return await(settings.read(key)); }

    // Every order gets the same number, so tests tell orders apart by id alone.
    void addOrder(const QString& id, const QString& status = "abierto", qint64 tipCents = 0) {
        auto c = db::OrdersCompanion::insert({.id = id, .number = "C1-000001", .channel = "mesa", .openedAt = now});
        c.status = status;
        c.tipCents = tipCents;
        await(db->insert(db->orders(), c));
    }
    // The defaults describe one unit at 10000 cents with 15 percent tax already inside the price,
    // so a test names only the fields it cares about.
    struct LineSpec {
        qint64 unitPriceCents = 10000;
        double quantity = 1.0;
        double taxRatePercent = 15;
        bool priceIncludesTax = true;
        qint64 productId = 1;
        QString productName = "Baleada";
        QString status = "pendiente";
        std::optional<QString> invoiceId;
        qint64 discountCents = 0;
        qint64 modifiersCents = 0;
    };
    void addLine(const QString& orderId, const QString& id, LineSpec s) {
        // Total and tax come from the app's own calculator, so a seeded line agrees with its
        // arithmetic. The initializer is positional and takes modifiers before discount, the
        // reverse of LineSpec; both are qint64, so swapping them would still compile.
        const LineTotals t = orderCalculator.line(
            LineInput{s.unitPriceCents, s.quantity, s.taxRatePercent, s.modifiersCents, s.discountCents, s.priceIncludesTax});
        auto c = db::OrderItemsCompanion::insert({.id = id, .orderId = orderId, .productId = s.productId,
                                                  .productName = s.productName, .unitPriceCents = s.unitPriceCents,
                                                  .taxRatePercent = s.taxRatePercent, .totalCents = t.totalCents,
                                                  .createdAt = now});
        c.quantity = s.quantity;
        c.priceIncludesTax = s.priceIncludesTax;
        c.status = s.status;
        c.invoiceId = s.invoiceId;
        c.discountCents = s.discountCents;
        c.modifiersCents = s.modifiersCents;
        c.taxCents = t.taxCents;
        await(db->insert(db->orderItems(), c));
    }
    // Sku and name derive from the id, so product 7 is P7, Producto 7.
    void addProduct(qint64 id, qint64 categoryId) {
        await(db->insert(db->products(), db::ProductsCompanion{.id = id, .categoryId = categoryId, .sku = QString("P%1").arg(id),
                                                               .name = QString("Producto %1").arg(id), .priceCents = qint64(10000),
                                                               .taxRatePercent = 15.0}));
    }
    db::OrderItem line(const QString& id) {
        const auto& i = db->orderItems();
        return await(db->getSingle(db::select(i).where(i.id.equals(id))));
    }
    db::Order order(const QString& id) {
        const auto& o = db->orders();
        return await(db->getSingle(db::select(o).where(o.id.equals(id))));
    }

    // The outbox as (type, aggregate, payload) in recording order.
    struct Op {
        QString type;
        QString aggregateId;
        QString payload;
        bool operator==(const Op&) const = default;
    };
    std::vector<Op> outbox() {
        std::vector<Op> ops;
        // Sorting by rowid gives insertion order without relying on generated ids. A NULL column
        // reads as empty text, so the comparison cannot tell the two apart.
        for (const auto& row : await(db->customSelect("SELECT type, aggregate_id, payload FROM outbox_ops ORDER BY rowid"))) {
            ops.push_back({row.readText("type").value_or(""), row.readText("aggregate_id").value_or(""),
                           row.readText("payload").value_or("")});
        }
        return ops;
    }

    // Declaration order matters: settings is built from db, and members are destroyed in reverse,
    // so repo goes before the api, settings and db it was given.
    StaffServer server;
    TestDatabase db;
    db::SettingsStore settings{*db};
    std::unique_ptr<HttpSyncApi> api;
    QDateTime now{QDate(2024, 5, 1), QTime(12, 0), Qt::LocalTime};
    // Shared with the id lambda of each repository made here, so ids stay unique across them; the
    // first one is id0001.
    std::shared_ptr<std::atomic<int>> idCounter = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<BenefitsRepository> repo;
};

}  // namespace qv::test
