#pragma once

#include "core/async/stream.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"
#include "core/data/remote/sync_api.h"
#include "core/data/repositories/applied_discount.h"
#include "core/data/repositories/benefit_settings.h"
#include "core/data/repositories/outbox.h"
#include "core/data/repositories/promotion_info.h"
#include "core/data/repositories/reservation.h"
#include "core/data/repositories/waitlist_entry.h"
#include "core/domain/clock.h"
#include "core/domain/ulid.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>

namespace qv {

// Customer benefits (discounts, the order's customer, online lookups) and the host stand's
// lists. Every refusal is a BenefitsException with a message for the screen. Each change is one
// transaction together with its outbox operation.
class BenefitsRepository {
public:
    // `api` may be null: the online lookups are then refused.
    BenefitsRepository(const db::AppDatabase& db, const db::SettingsStore& settings, SyncApi* api,
                       Clock clock = systemNow, IdGenerator ids = Ulid::generator());

    // Discounts split over chosen lines (an empty choice means every line neither void nor
    // invoiced). The duplicate checks run in the same transaction as the application.
    QCoro::Task<AppliedDiscount> applyPromotion(QString orderId, PromotionInfo promotion, QStringList lineIds) const;
    QCoro::Task<AppliedDiscount> applySenior(QString orderId, QString fullName, QString identityNumber,
                                             bool fourthAge, QStringList lineIds) const;
    // Takes a discount back exactly; an id the order does not hold changes nothing.
    QCoro::Task<void> removeDiscount(QString orderId, QString discountId) const;

    // Names the order's customer: a known one by server id, or a new one by name and phone.
    QCoro::Task<void> setCustomer(QString orderId, std::optional<qint64> customerId, std::optional<QString> name,
                                  std::optional<QString> phone) const;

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

    // Host-list changes: the setting is rewritten and the operation recorded together.
    QCoro::Task<void> addToWaitlist(QString name, qint64 partySize, QString phone, qint64 quotedMinutes) const;
    QCoro::Task<void> updateWaitlist(WaitlistEntry entry, QString status) const;
    QCoro::Task<void> updateReservation(Reservation reservation, std::optional<QString> status = std::nullopt,
                                        std::optional<qint64> tableId = std::nullopt,
                                        std::optional<QString> tableName = std::nullopt) const;
    QCoro::Task<void> setSoldOut(qint64 productId, bool soldOut) const;

private:
    struct Application;
    static AppliedDiscount _apply(db::Tx& tx, const Outbox& outbox, const QDateTime& now, const Application& a);
    SyncApi& _requireApi() const;
    static QCoro::Task<Json> _guard(QCoro::Task<Json> call);

    const db::AppDatabase& _db;
    db::SettingsStore _settings;
    SyncApi* _api;
    Clock _clock;
    Outbox _outbox;
};

}  // namespace qv
