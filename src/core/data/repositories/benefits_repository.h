#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/sync_api.h"
#include "core/data/repositories/applied_discount.h"
#include "core/data/repositories/benefit_settings.h"
#include "core/data/repositories/reservation.h"
#include "core/data/repositories/waitlist_entry.h"
#include "core/domain/ulid.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>

#include <functional>

namespace qv {

// Customer benefits (discounts, the order's customer, online lookups) and the host stand's
// lists. Every refusal is a BenefitsException with a message for the screen.
class BenefitsRepository {
public:
    using Clock = std::function<QDateTime()>;

    // `api` may be null: the online lookups are then refused.
    BenefitsRepository(const db::AppDatabase& db, const db::SettingsStore& settings, SyncApi* api, Clock clock,
                       IdGenerator ids = Ulid::generator());

    // The order's discounts; empty for a missing order or a null column.
    Stream<QList<AppliedDiscount>> watchDiscounts(QString orderId) const;
    Stream<BenefitSettings> watchSettings() const;
    QCoro::Task<BenefitSettings> settings() const;

    // Online lookups: the server's answer object as it came.
    QCoro::Task<Json> findCustomers(QString search) const;
    QCoro::Task<Json> coupon(QString code) const;
    QCoro::Task<Json> giftCard(QString code) const;

    // The host stand's lists, as the settings hold them.
    Stream<QList<Reservation>> watchReservations() const;
    Stream<QList<WaitlistEntry>> watchWaitlist() const;
    Stream<QSet<qint64>> watchSoldOut() const;

private:
    SyncApi& _requireApi() const;
    static QCoro::Task<Json> _guard(QCoro::Task<Json> call);
    static QList<AppliedDiscount> _decode(const std::optional<QString>& discountsJson);

    const db::AppDatabase& _db;
    db::SettingsStore _settings;
    SyncApi* _api;
    Clock _clock;
    IdGenerator _ids;
};

}  // namespace qv
