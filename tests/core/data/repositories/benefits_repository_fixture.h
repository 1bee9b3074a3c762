#pragma once

// What the benefits repository tests share: a real database, the staff server double and a
// repository with a fixed clock and countable ids.

#include "core/data/remote/http_sync_api.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/data/repositories/benefits_repository.h"
#include "support/await.h"
#include "support/staff_server.h"
#include "support/test_database.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace qv::test {

// Collects what a stream delivers.
template <class T>
struct Recorder {
    std::vector<T> values;
    std::vector<std::exception_ptr> errors;
    Subscription sub;

    void listen(const Stream<T>& s) {
        sub = s.listen(nullptr, [this](const T& v) { values.push_back(v); },
                       [this](std::exception_ptr e) { errors.push_back(e); });
    }
    bool waitFor(size_t n) { return waitUntil([&] { return values.size() + errors.size() >= n; }); }
    const T& last() const { return values.back(); }
};

template <class T>
T firstValue(const Stream<T>& s) {
    Recorder<T> r;
    r.listen(s);
    if (!r.waitFor(1)) throw std::runtime_error("stream gave nothing");
    if (!r.errors.empty()) std::rethrow_exception(r.errors.front());
    return r.values.front();
}

class BenefitsRepositoryTest : public ::testing::Test {
protected:
    BenefitsRepositoryTest() {
        auto url = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(server.baseUrl()); };
        auto token = []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>("tok"); };
        api = std::make_unique<HttpSyncApi>(url, token, HttpSyncApi::Timeouts{std::chrono::milliseconds(2000),
                                                                             std::chrono::milliseconds(300)});
        repo = makeRepository(api.get());
    }

    std::unique_ptr<BenefitsRepository> makeRepository(SyncApi* client) {
        auto counter = idCounter;
        return std::make_unique<BenefitsRepository>(
            *db, settings, client, [this] { return now; },
            [counter] { return QStringLiteral("id%1").arg(++*counter, 4, 10, QLatin1Char('0')); });
    }

    template <class T>
    BenefitsException refusal(QCoro::Task<T>&& task) {
        try {
            await(std::move(task));
        } catch (const BenefitsException& e) {
            return e;
        }
        ADD_FAILURE() << "expected a BenefitsException";
        return BenefitsException({});
    }

    std::optional<QString> setting(const QString& key) { return await(settings.read(key)); }

    // The outbox as (type, aggregate, payload) in recording order.
    struct Op {
        QString type;
        QString aggregateId;
        QString payload;
        bool operator==(const Op&) const = default;
    };
    std::vector<Op> outbox() {
        std::vector<Op> ops;
        for (const auto& row : await(db->customSelect("SELECT type, aggregate_id, payload FROM outbox_ops ORDER BY rowid"))) {
            ops.push_back({row.readText("type").value_or(""), row.readText("aggregate_id").value_or(""),
                           row.readText("payload").value_or("")});
        }
        return ops;
    }

    StaffServer server;
    TestDatabase db;
    db::SettingsStore settings{*db};
    std::unique_ptr<HttpSyncApi> api;
    QDateTime now{QDate(2024, 5, 1), QTime(12, 0), Qt::LocalTime};
    std::shared_ptr<std::atomic<int>> idCounter = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<BenefitsRepository> repo;
};

}  // namespace qv::test
