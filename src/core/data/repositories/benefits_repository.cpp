#include "core/data/repositories/benefits_repository.h"

#include "core/data/local/query.h"
#include "core/data/remote/api_exception.h"
#include "core/data/repositories/benefits_exception.h"

namespace qv {

namespace {

const QString noServerMessage = QStringLiteral("Esta función necesita conexión con el servidor.");
const QString offlineMessage =
    QStringLiteral("Sin conexión: los puntos, cupones y tarjetas de regalo se revisan en línea.");

BenefitSettings settingsFromRows(const QList<db::SyncStateData>& rows) {
    std::optional<QString> benefits;
    std::optional<QString> promotions;
    for (const auto& row : rows) {
        if (row.key == QLatin1String(keys::benefits)) benefits = row.value;
        if (row.key == QLatin1String(keys::promotions)) promotions = row.value;
    }
    return BenefitSettings::fromSettings(benefits, promotions);
}

Json listSetting(const std::optional<QString>& text) {
    if (!text) return Json::array();
    Json j = parseJson(*text);
    if (!j.is_array()) throw JsonTypeError("a host list setting must be a list");
    return j;
}

}  // namespace

BenefitsRepository::BenefitsRepository(const db::AppDatabase& db, const db::SettingsStore& settings, SyncApi* api,
                                       Clock clock, IdGenerator ids)
    : _db(db), _settings(settings), _api(api), _clock(std::move(clock)), _ids(std::move(ids)) {}

QList<AppliedDiscount> BenefitsRepository::_decode(const std::optional<QString>& discountsJson) {
    QList<AppliedDiscount> list;
    if (!discountsJson) return list;
    const Json j = parseJson(*discountsJson);
    if (j.is_null()) return list;
    if (!j.is_array()) throw JsonTypeError("\"discounts_json\" must be a list");
    for (const Json& item : j) list.append(AppliedDiscount::fromJson(item));
    return list;
}

Stream<QList<AppliedDiscount>> BenefitsRepository::watchDiscounts(QString orderId) const {
    const auto& o = _db.orders();
    return _db.watchSingleOrNull(db::select(o).where(o.id.equals(orderId)))
        .map([](const std::optional<db::Order>& order) {
            return order ? _decode(order->discountsJson) : QList<AppliedDiscount>();
        });
}

// Both settings live in one table, so one watched select re-reads "promotions" every time
// "benefits" emits, and reads the two together.
Stream<BenefitSettings> BenefitsRepository::watchSettings() const {
    const auto& t = _db.syncState();
    return _db.watch(db::select(t).where(t.key.isIn(QStringList{keys::benefits, keys::promotions})))
        .map(&settingsFromRows);
}

QCoro::Task<BenefitSettings> BenefitsRepository::settings() const {
    const auto& t = _db.syncState();
    const QList<db::SyncStateData> rows =
        co_await _db.get(db::select(t).where(t.key.isIn(QStringList{keys::benefits, keys::promotions})));
    co_return settingsFromRows(rows);
}

SyncApi& BenefitsRepository::_requireApi() const {
    if (!_api) throw BenefitsException(noServerMessage);
    return *_api;
}

QCoro::Task<Json> BenefitsRepository::_guard(QCoro::Task<Json> call) {
    std::optional<BenefitsException> refusal;
    try {
        co_return co_await std::move(call);
    } catch (const ApiException& e) {
        refusal.emplace(e.offline() ? offlineMessage : e.message());
    }
    throw *refusal;
}

QCoro::Task<Json> BenefitsRepository::findCustomers(QString search) const {
    SyncApi& api = _requireApi();
    co_return co_await _guard(api.customers(search));
}

QCoro::Task<Json> BenefitsRepository::coupon(QString code) const {
    SyncApi& api = _requireApi();
    co_return co_await _guard(api.coupon(code));
}

QCoro::Task<Json> BenefitsRepository::giftCard(QString code) const {
    SyncApi& api = _requireApi();
    co_return co_await _guard(api.giftCard(code));
}

Stream<QList<Reservation>> BenefitsRepository::watchReservations() const {
    return _settings.watch(keys::reservations).map([](const std::optional<QString>& text) {
        QList<Reservation> list;
        for (const Json& item : listSetting(text)) list.append(Reservation::fromJson(item));
        return list;
    });
}

Stream<QList<WaitlistEntry>> BenefitsRepository::watchWaitlist() const {
    return _settings.watch(keys::waitlist).map([](const std::optional<QString>& text) {
        QList<WaitlistEntry> list;
        for (const Json& item : listSetting(text)) list.append(WaitlistEntry::fromJson(item));
        return list;
    });
}

Stream<QSet<qint64>> BenefitsRepository::watchSoldOut() const {
    return _settings.watch(keys::soldOutProductIds).map([](const std::optional<QString>& text) {
        QSet<qint64> ids;
        for (const Json& item : listSetting(text)) {
            if (!item.is_number()) throw JsonTypeError("sold-out product ids must be numbers");
            ids.insert(item.is_number_integer() ? item.get<qint64>() : static_cast<qint64>(item.get<double>()));
        }
        return ids;
    });
}

}  // namespace qv
