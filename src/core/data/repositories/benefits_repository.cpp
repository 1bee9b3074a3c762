/*
 * Applies and removes order discounts, names an order's customer, edits the host lists and relays
 * online lookups. A discount method opens a transaction, runs guardedDiscounts, fills an
 * Application and hands it to _apply, which picks lines, works out and splits the amount, rewrites
 * lines and order and queues the operation. removeDiscount goes the other way, using the shares
 * stored in the discount. Host-list changes parse a JSON setting, edit it and write it back before
 * queuing. The clock is read before the transaction, so a change carries one time. Lookups pass
 * through _guard, which turns ApiException into a refusal.
 */
#include "core/data/repositories/benefits_repository.h"

#include "core/data/local/query.h"
#include "core/data/remote/api_exception.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/domain/discount_math.h"
#include "core/domain/op_types.h"
#include "core/domain/order_calculator.h"
#include "core/domain/plain_lempiras.h"
#include "core/domain/status_words.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

const QString noServerMessage = QStringLiteral("Esta función necesita conexión con el servidor.");
const QString offlineMessage =
    QStringLiteral("Sin conexión: los puntos, cupones y tarjetas de regalo se revisan en línea.");

// An absent row leaves its text empty, and fromSettings then uses the defaults for that part. The
// watched and the one-time read share this, so both give the same values for the same rows.
BenefitSettings settingsFromRows(const QList<db::SyncStateData>& rows) {
    std::optional<QString> benefits;
    std::optional<QString> promotions;
    for (const auto& row : rows) {
        if (row.key == QLatin1String(keys::benefits)) benefits = row.value;
        if (row.key == QLatin1String(keys::promotions)) promotions = row.value;
    }
    return BenefitSettings::fromSettings(benefits, promotions);
}

// An absent setting is an empty list, so the first change to a host list starts from nothing. A
// stored JSON null is not a list and throws; a change then ends before the setting is overwritten.
Json listSetting(const std::optional<QString>& text) {
    if (!text) return Json::array();
    Json j = parseJson(*text);
    if (!j.is_array()) throw JsonTypeError("a host list setting must be a list");
    return j;
}

// Shared by the watch and by updateReservation, so the screen and the change read the setting by
// the same rules.
QList<Reservation> parseReservations(const std::optional<QString>& text) {
    QList<Reservation> list;
    for (const Json& item : listSetting(text)) list.append(Reservation::fromJson(item));
    return list;
}

QList<WaitlistEntry> parseWaitlist(const std::optional<QString>& text) {
    QList<WaitlistEntry> list;
    for (const Json& item : listSetting(text)) list.append(WaitlistEntry::fromJson(item));
    return list;
}

// A set in stored order: an id listed twice counts once.
QList<qint64> parseSoldOut(const std::optional<QString>& text) {
    QList<qint64> ids;
    for (const Json& item : listSetting(text)) {
        if (!item.is_number()) throw JsonTypeError("sold-out product ids must be numbers");
        // A number stored with a decimal point is cut towards zero, so 12.0 gives 12.
        const qint64 id = item.is_number_integer() ? item.get<qint64>() : static_cast<qint64>(item.get<double>());
        if (!ids.contains(id)) ids.append(id);
    }
    return ids;
}

// The inverse of the parse functions above: T needs a toJson that its fromJson can read back, or
// the next read of the setting fails.
template <class T>
QString dumpList(const QList<T>& list) {
    Json j = Json::array();
    for (const T& item : list) j.push_back(item.toJson());
    return dumpJson(j);
}

// Absent text goes out as an explicit JSON null, so the key is in the payload either way.
Json textOrNull(const std::optional<QString>& v) { return v ? Json(toStd(*v)) : Json(nullptr); }

// A null column and a stored JSON null both mean no discounts; any other value that is not a list
// throws before discount work begins.
QList<AppliedDiscount> decodeDiscounts(const std::optional<QString>& discountsJson) {
    QList<AppliedDiscount> list;
    if (!discountsJson) return list;
    const Json j = parseJson(*discountsJson);
    if (j.is_null()) return list;
    if (!j.is_array()) throw JsonTypeError("\"discounts_json\" must be a list");
    for (const Json& item : j) list.append(AppliedDiscount::fromJson(item));
    return list;
}

// The order's discounts, after the guard every discount operation starts with.
QList<AppliedDiscount> guardedDiscounts(db::Tx& tx, const QString& orderId) {
    const auto& o = tx.db().orders();
    const auto order = tx.getSingleOrNull(db::select(o).where(o.id.equals(orderId)));
    if (!order) throw BenefitsException(QStringLiteral("Ese pedido no existe en esta terminal."));
    // The status is read inside the caller's transaction, so an order closed after the screen
    // loaded it is still refused here.
    if (orderStatus::isClosed(order->status)) {
        throw BenefitsException(QStringLiteral("El pedido ya está ") + order->status + QLatin1Char('.'));
    }
    return decodeDiscounts(order->discountsJson);
}

// Lines a discount may cover, in ascending id order.
QList<db::OrderItem> eligibleLines(db::Tx& tx, const QString& orderId, const QStringList& chosen) {
    const auto& i = tx.db().orderItems();
    // Invoiced lines stay out because their amounts are already on an invoice, and void ones have
    // nothing left to charge.
    auto q = db::select(i).where(i.orderId.equals(orderId) && i.status.notEquals(lineStatus::anulado) &&
                                 i.invoiceId.isNull());
    if (!chosen.isEmpty()) q.where(i.id.isIn(chosen));
    QList<db::OrderItem> lines = tx.get(q);
    // Every chosen line must qualify, otherwise the whole discount is refused. Repeats are
    // collapsed first: the choice a, a, b needs two rows, not three. An empty choice skips this
    // check and may give an empty list, which _apply refuses.
    if (!chosen.isEmpty() && lines.size() != QSet<QString>(chosen.begin(), chosen.end()).size()) {
        throw BenefitsException(QStringLiteral("Uno de los renglones ya se cobró o está anulado."));
    }
    // The query sets no order; sorting fixes the order in which _apply rewrites the lines and
    // lists them in the payload.
    std::sort(lines.begin(), lines.end(), [](const db::OrderItem& a, const db::OrderItem& b) { return a.id < b.id; });
    return lines;
}

// A line's list price.
qint64 listedCents(const db::OrderItem& line) {
    // Rounded to the nearest cent, halves away from zero: (1250 + 83) x 0.5 = 666.5 gives 667.
    return std::llround(static_cast<double>(line.unitPriceCents + line.modifiersCents) * line.quantity);
}

// Takes the line's whole new discount, not the increase. Tax and total depend on it, so the three
// are written together; refreshOrder later sums exactly these stored amounts.
void setItemDiscount(db::Tx& tx, const db::OrderItem& line, qint64 discountCents) {
    const LineTotals t = orderCalculator.line(LineInput{line.unitPriceCents, line.quantity, line.taxRatePercent,
                                                        line.modifiersCents, discountCents, line.priceIncludesTax});
    const auto& i = tx.db().orderItems();
    tx.update(i, i.id.equals(line.id),
              db::OrderItemsCompanion{.discountCents = discountCents, .taxCents = t.taxCents, .totalCents = t.totalCents});
}

// Never an empty list: no discount left is null.
void saveDiscounts(db::Tx& tx, const QString& orderId, const QList<AppliedDiscount>& list) {
    const auto& o = tx.db().orders();
    std::optional<QString> text;
    if (!list.isEmpty()) text = dumpList(list);
    tx.update(o, o.id.equals(orderId), db::OrdersCompanion{.discountsJson = text});
}

// A whole percentage without decimals, any other with two.
QString formatPercent(double percent) {
    // 25 gives "25" and 12.5 gives "12.50".
    if (percent == std::floor(percent)) return QString::number(static_cast<qint64>(percent));
    return QString::number(percent, 'f', 2);
}

// The order's totals from its lines' stored amounts (void lines left out, invoiced ones kept).
// Lines are not priced again: lines that came from the server keep the server's cents.
void refreshOrder(db::Tx& tx, const QString& orderId) {
    const auto& i = tx.db().orderItems();
    const auto& o = tx.db().orders();
    qint64 total = 0;
    qint64 tax = 0;
    qint64 discount = 0;
    for (const auto& line :
         tx.get(db::select(i).where(i.orderId.equals(orderId) && i.status.notEquals(lineStatus::anulado)))) {
        total += line.totalCents;
        tax += line.taxCents;
        discount += line.discountCents;
    }
    const db::Order order = tx.getSingle(db::select(o).where(o.id.equals(orderId)));
    // Line totals include tax, so the subtotal is total minus tax. The tip is added to the order's
    // total alone: lines of 11500 with 1500 tax and a tip of 1000 give subtotal 10000, tax 1500
    // and total 12500.
    tx.update(o, o.id.equals(orderId),
              db::OrdersCompanion{.subtotalCents = total - tax,
                                  .discountCents = discount,
                                  .taxCents = tax,
                                  .totalCents = total + order.tipCents});
}

// Both the start of a stored label and the key of the duplicate check, so changing this text makes
// discounts already stored unrecognisable to that check.
QString promotionLabel(const PromotionInfo& p) {
    return p.code ? QStringLiteral("Cupón ") + *p.code : p.name;
}

}  // namespace

// What the two discount methods hand to _apply. A percent wins over fixedCents; with neither set
// the amount is zero and is refused. Without a categoryId the lines are not limited by product.
struct BenefitsRepository::Application {
    QString orderId;
    QStringList lineIds;
    QString kind;
    QString label;
    Json extra = Json::object();  // payload entries after "item_ids"
    std::optional<double> percent;
    std::optional<QString> beneficiaryName;
    std::optional<qint64> categoryId;
    std::optional<qint64> fixedCents;
    qint64 minSubtotalCents = 0;
    QList<AppliedDiscount> current;  // the order's list, read under the guard in this transaction
};

// The database is held by reference and api as a plain pointer, so both must outlive the
// repository.
BenefitsRepository::BenefitsRepository(const db::AppDatabase& db, const db::SettingsStore& settings, SyncApi* api,
                                       Clock clock, IdGenerator ids)
    : _db(db), _settings(settings), _api(api), _clock(std::move(clock)), _outbox(std::move(ids)) {}

// Its own refusals come before the first write. The caller must have filled a.current through
// guardedDiscounts in this same transaction, since the order's new list is saved from it.
AppliedDiscount BenefitsRepository::_apply(db::Tx& tx, const Outbox& outbox, const QDateTime& now, const Application& a) {
    QList<db::OrderItem> lines = eligibleLines(tx, a.orderId, a.lineIds);
    if (a.categoryId) {
        const auto& p = tx.db().products();
        // Lines carry a product id and no category is read from them, so the category is looked up
        // among the local products; a line whose product is not stored there is left out.
        QSet<qint64> inCategory;
        for (const auto& product : tx.get(db::select(p).where(p.categoryId.equals(*a.categoryId)))) inCategory.insert(product.id);
        lines.removeIf([&](const db::OrderItem& line) { return !inCategory.contains(line.productId); });
        if (lines.isEmpty()) throw BenefitsException(QStringLiteral("Esta promoción no aplica a nada de este pedido."));
    }
    if (lines.isEmpty()) {
        throw BenefitsException(QStringLiteral("No hay renglones por cobrar a los que aplicar el descuento."));
    }

    // The base is what is left of each list price after earlier discounts, so a new discount works
    // on the reduced price: lines of 10000 and 5000 with 1000 already off the first give bases
    // 9000 and 5000, sum 14000.
    QMap<QString, qint64> bases;
    qint64 sum = 0;
    for (const auto& line : lines) {
        const qint64 base = std::max<qint64>(0, listedCents(line) - line.discountCents);
        bases.insert(line.id, base);
        sum += base;
    }
    // The minimum is compared with this reduced sum of the covered lines, not with the order's
    // total: a minimum of 15000 refuses the 14000 above.
    if (sum < a.minSubtotalCents) {
        throw BenefitsException(QStringLiteral("Este cupón pide una compra mínima de L ") +
                                plainLempiras(a.minSubtotalCents) + QLatin1Char('.'));
    }
    qint64 amount = a.percent ? DiscountMath::percentOf(sum, *a.percent) : a.fixedCents.value_or(0);
    // A fixed amount larger than the lines are worth is cut down to them: 5000 off a sum of 3200
    // becomes 3200.
    amount = std::clamp<qint64>(amount, 0, sum);
    // Reached by a tiny percentage, a fixed amount of zero, or lines already discounted to
    // nothing; without it an empty discount would be stored and sent.
    if (amount < 1) throw BenefitsException(QStringLiteral("El descuento da cero lempiras."));

    const QMap<QString, qint64> shares = DiscountMath::distribute(bases, amount);
    // The share is added to the discount the line already has; value() gives 0 for a line missing
    // from the map.
    for (const auto& line : lines) setItemDiscount(tx, line, line.discountCents + shares.value(line.id));

    // The shares are stored with the discount because removeDiscount subtracts them instead of
    // working the discount out again from lines that may have changed.
    AppliedDiscount discount{outbox.ids()(), a.kind, a.label, a.percent, amount, shares, a.beneficiaryName};
    QList<AppliedDiscount> list = a.current;
    list.append(discount);
    saveDiscounts(tx, a.orderId, list);
    // Must follow the line updates, because it sums what the lines now hold.
    refreshOrder(tx, a.orderId);

    Json payload = Json::object();
    // The server gets the discount's own id, so a later removal can name it. Neither the amount
    // nor the shares are sent.
    payload["id"] = toStd(discount.id);
    payload["kind"] = toStd(a.kind);
    payload["item_ids"] = Json::array();
    for (const auto& line : lines) payload["item_ids"].push_back(toStd(line.id));
    for (auto it = a.extra.begin(); it != a.extra.end(); ++it) payload[it.key()] = it.value();
    outbox.enqueue(tx, opType::orderDiscount, a.orderId, payload, now);
    return discount;
}

QCoro::Task<AppliedDiscount> BenefitsRepository::applyPromotion(QString orderId, PromotionInfo promotion,
                                                                QStringList lineIds) const {
    // Time and outbox are copied into the lambda, so its body works from its own values and does
    // not reach back into the repository.
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_return co_await _db.transaction([orderId, promotion, lineIds, now, outbox](db::Tx& tx) {
        Application a;
        a.orderId = orderId;
        a.lineIds = lineIds;
        // Comes first: besides refusing missing and closed orders, it gives the list that the
        // duplicate check reads and _apply appends to.
        a.current = guardedDiscounts(tx, orderId);
        // By prefix: once "Combo" is applied, "Combo familiar" counts as applied too.
        const QString own = promotionLabel(promotion);
        for (const auto& d : a.current) {
            if (d.label.startsWith(own)) throw BenefitsException(QStringLiteral("Esa promoción ya está aplicada a este pedido."));
        }
        a.kind = promotion.code ? QStringLiteral("cupon") : QStringLiteral("promocion");
        // Starting the label with `own` is what lets the duplicate check above recognise this
        // discount on a later call.
        a.label = own + QStringLiteral(" · ") + promotion.label;
        // Any other kind sets neither value, and _apply refuses the resulting zero. A "monto"
        // value is in lempiras: 12.5 becomes 1250 cents.
        if (promotion.kind == QLatin1String("porcentaje")) a.percent = promotion.value;
        if (promotion.kind == QLatin1String("monto")) a.fixedCents = std::llround(promotion.value * 100);
        // A coupon is named to the server by its code, any other promotion by its id.
        if (promotion.code) {
            a.extra["code"] = toStd(*promotion.code);
        } else {
            a.extra["promotion_id"] = promotion.id;
        }
        a.categoryId = promotion.categoryId;
        a.minSubtotalCents = promotion.minSubtotalCents;
        return _apply(tx, outbox, now, a);
    });
}

QCoro::Task<AppliedDiscount> BenefitsRepository::applySenior(QString orderId, QString fullName, QString identityNumber,
                                                             bool fourthAge, QStringList lineIds) const {
    const QString name = fullName.trimmed();
    const QString identity = identityNumber.trimmed();
    // Entries made of spaces are refused without opening a transaction. The trimmed name is also
    // the one stored, so the check for a repeated person below matches a name typed with stray
    // spaces.
    if (name.isEmpty() || identity.isEmpty()) {
        throw BenefitsException(QStringLiteral("El descuento de ley necesita el nombre y el número de identidad."));
    }
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_return co_await _db.transaction([orderId, name, identity, fourthAge, lineIds, now, outbox](db::Tx& tx) {
        Application a;
        a.orderId = orderId;
        a.lineIds = lineIds;
        a.current = guardedDiscounts(tx, orderId);
        // One legal discount per person and order, tercera and cuarta edad together.
        for (const auto& d : a.current) {
            if (d.isSenior() && d.beneficiaryName == name) {
                throw BenefitsException(QStringLiteral("Esa persona ya tiene su descuento de ley en este pedido."));
            }
        }
        // Read inside the transaction, so the percentage is the one stored at this moment.
        // Promotions are passed as absent, so a malformed "promotions" setting cannot block this
        // discount.
        const BenefitSettings settings =
            BenefitSettings::fromSettings(db::SettingsStore::read(tx, keys::benefits), std::nullopt);
        const double percent = fourthAge ? settings.fourthAgePercent : settings.seniorPercent;
        a.kind = fourthAge ? QStringLiteral("cuarta_edad") : QStringLiteral("tercera_edad");
        // With the default percentages the labels read "Tercera edad 25 %" and "Cuarta edad 35 %".
        a.label = (fourthAge ? QStringLiteral("Cuarta") : QStringLiteral("Tercera")) + QStringLiteral(" edad ") +
                  formatPercent(percent) + QStringLiteral(" %");
        a.percent = percent;
        a.beneficiaryName = name;
        a.extra["beneficiary_name"] = toStd(name);
        // The identity number goes into the operation; the AppliedDiscount keeps just the name.
        a.extra["beneficiary_id"] = toStd(identity);
        return _apply(tx, outbox, now, a);
    });
}

// Discounts applied later to the same lines keep their amounts, even though they were worked out
// on a price this one had reduced.
QCoro::Task<void> BenefitsRepository::removeDiscount(QString orderId, QString discountId) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_await _db.transaction([orderId, discountId, now, outbox](db::Tx& tx) {
        QList<AppliedDiscount> list = guardedDiscounts(tx, orderId);
        const auto found = std::find_if(list.begin(), list.end(), [&](const AppliedDiscount& d) { return d.id == discountId; });
        // Returning here queues nothing, so removing the same discount twice leaves one operation.
        if (found == list.end()) return;
        const AppliedDiscount discount = *found;

        const auto& i = tx.db().orderItems();
        // The lines come from the stored shares, not from eligibleLines, so a line voided since
        // then is adjusted too.
        QList<db::OrderItem> lines = tx.get(db::select(i).where(i.id.isIn(discount.itemShares.keys())));
        std::sort(lines.begin(), lines.end(), [](const db::OrderItem& a, const db::OrderItem& b) { return a.id < b.id; });
        // All lines are checked before the first is changed. One invoiced line blocks the removal
        // for all of them, since its invoice already counts the reduced price.
        for (const auto& line : lines) {
            if (line.invoiceId) {
                throw BenefitsException(QLatin1Char('"') + line.productName +
                                        QStringLiteral("\" ya se cobró con ese descuento; anula la factura primero."));
            }
        }
        for (const auto& line : lines) {
            // Gives back this discount's share alone: 1500 off with a share of 500 leaves 1000.
            // The floor covers a line whose stored discount has become smaller than the share.
            setItemDiscount(tx, line, std::max<qint64>(0, line.discountCents - discount.itemShares.value(line.id)));
        }
        list.erase(found);
        saveDiscounts(tx, orderId, list);
        refreshOrder(tx, orderId);
        Json payload = Json::object();
        payload["discount_id"] = toStd(discountId);
        outbox.enqueue(tx, opType::orderDiscountRemove, orderId, payload, now);
    });
}

QCoro::Task<void> BenefitsRepository::setCustomer(QString orderId, std::optional<qint64> customerId,
                                                  std::optional<QString> name, std::optional<QString> phone) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_await _db.transaction([orderId, customerId, name, phone, now, outbox](db::Tx& tx) {
        const auto& o = tx.db().orders();
        tx.update(o, o.id.equals(orderId), db::OrdersCompanion{.customerId = customerId, .customerName = name});
        Json payload = Json::object();
        // A known customer is sent by id alone; otherwise name and phone go together, each null
        // when absent. The phone is not written to the order row, so this operation is what
        // carries it.
        if (customerId) {
            payload["customer_id"] = *customerId;
        } else {
            payload["name"] = textOrNull(name);
            payload["phone"] = textOrNull(phone);
        }
        outbox.enqueue(tx, opType::orderCustomer, orderId, payload, now);
    });
}

Stream<QList<AppliedDiscount>> BenefitsRepository::watchDiscounts(QString orderId) const {
    const auto& o = _db.orders();
    return _db.watchSingleOrNull(db::select(o).where(o.id.equals(orderId)))
        .map([](const std::optional<db::Order>& order) {
            return order ? decodeDiscounts(order->discountsJson) : QList<AppliedDiscount>();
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
    // Called before a request is built, so a terminal without a server gets this message and not
    // the offline one.
    if (!_api) throw BenefitsException(noServerMessage);
    return *_api;
}

QCoro::Task<Json> BenefitsRepository::_guard(QCoro::Task<Json> call) {
    // The refusal is built in the handler and thrown after it, when the ApiException is done with.
    // Offline failures get one fixed sentence and the others pass on their message; exceptions of
    // another type go through unchanged.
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
    return _settings.watch(keys::reservations).map(&parseReservations);
}

Stream<QList<WaitlistEntry>> BenefitsRepository::watchWaitlist() const {
    return _settings.watch(keys::waitlist).map(&parseWaitlist);
}

Stream<QSet<qint64>> BenefitsRepository::watchSoldOut() const {
    // A watcher gets membership without order, while setSoldOut works on the list form so that the
    // stored order survives a rewrite.
    return _settings.watch(keys::soldOutProductIds).map([](const std::optional<QString>& text) {
        const QList<qint64> ids = parseSoldOut(text);
        return QSet<qint64>(ids.begin(), ids.end());
    });
}

// The host lists are read, changed and written back in one transaction with their operation:
// two quick changes cannot lose one, and no change exists without its operation.

QCoro::Task<void> BenefitsRepository::addToWaitlist(QString name, qint64 partySize, QString phone,
                                                    qint64 quotedMinutes) const {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw BenefitsException(QStringLiteral("Escribe el nombre."));
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_await _db.transaction([trimmed, partySize, phone, quotedMinutes, now, outbox](db::Tx& tx) {
        WaitlistEntry entry;
        // The id made here also names the operation, so updateWaitlist can send later changes
        // under the same id.
        entry.id = outbox.ids()();
        entry.name = trimmed;
        entry.partySize = partySize;
        entry.quotedMinutes = quotedMinutes;
        entry.status = waitlistStatus::esperando;
        entry.createdAt = now;
        // A phone of spaces stays unset and goes out as null.
        if (!phone.trimmed().isEmpty()) entry.phone = phone.trimmed();

        QList<WaitlistEntry> list = parseWaitlist(db::SettingsStore::read(tx, keys::waitlist));
        list.append(entry);
        db::SettingsStore::write(tx, keys::waitlist, dumpList(list));

        Json payload = Json::object();
        payload["name"] = toStd(entry.name);
        payload["phone"] = textOrNull(entry.phone);
        payload["party_size"] = partySize;
        payload["quoted_minutes"] = quotedMinutes;
        payload["notes"] = nullptr;
        outbox.enqueue(tx, opType::waitlistAdd, entry.id, payload, now);
    });
}

QCoro::Task<void> BenefitsRepository::updateWaitlist(WaitlistEntry entry, QString status) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    // The id is all that is taken from the entry passed in; its other fields may be out of date,
    // and the stored entry keeps its own.
    const QString id = entry.id;
    co_await _db.transaction([id, status, now, outbox](db::Tx& tx) {
        QList<WaitlistEntry> list = parseWaitlist(db::SettingsStore::read(tx, keys::waitlist));
        // With no match the list is written back as it was, and the status is still queued for the
        // server.
        for (auto& e : list) {
            if (e.id == id) e.status = status;
        }
        db::SettingsStore::write(tx, keys::waitlist, dumpList(list));
        Json payload = Json::object();
        payload["status"] = toStd(status);
        outbox.enqueue(tx, opType::waitlistUpdate, id, payload, now);
    });
}

QCoro::Task<void> BenefitsRepository::updateReservation(Reservation reservation, std::optional<QString> status,
                                                        std::optional<qint64> tableId,
                                                        std::optional<QString> tableName) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    const qint64 id = reservation.id;
    co_await _db.transaction([id, status, tableId, tableName, now, outbox](db::Tx& tx) {
        QList<Reservation> list = parseReservations(db::SettingsStore::read(tx, keys::reservations));
        for (auto& r : list) {
            if (r.id != id) continue;
            // An argument left out leaves the stored field alone and, for status and table id,
            // stays out of the payload. This call can therefore move a reservation to another
            // table but cannot clear its table.
            if (status) r.status = *status;
            if (tableId) r.tableId = tableId;
            if (tableName) r.tableName = tableName;
        }
        db::SettingsStore::write(tx, keys::reservations, dumpList(list));
        // The table name stays local.
        Json payload = Json::object();
        payload["reservation_id"] = id;
        if (status) payload["status"] = toStd(*status);
        if (tableId) payload["table_id"] = *tableId;
        // The operation gets a fresh id, unlike the waitlist's; the reservation is named inside
        // the payload.
        outbox.enqueue(tx, opType::reservationUpdate, outbox.ids()(), payload, now);
    });
}

QCoro::Task<void> BenefitsRepository::setSoldOut(qint64 productId, bool soldOut) const {
    const QDateTime now = _clock();
    const Outbox outbox = _outbox;
    co_await _db.transaction([productId, soldOut, now, outbox](db::Tx& tx) {
        QList<qint64> ids = parseSoldOut(db::SettingsStore::read(tx, keys::soldOutProductIds));
        // Asking for the state already stored leaves the list as it is: with 4 and 7 sold out,
        // adding 7 keeps 4 and 7, and clearing 7 leaves 4.
        if (soldOut && !ids.contains(productId)) ids.append(productId);
        if (!soldOut) ids.removeAll(productId);
        Json list = Json::array();
        for (qint64 id : ids) list.push_back(id);
        db::SettingsStore::write(tx, keys::soldOutProductIds, dumpJson(list));
        Json payload = Json::object();
        payload["product_id"] = productId;
        // The wanted state is sent, not a toggle, so the operation does not depend on what the
        // state was before.
        payload["sold_out"] = soldOut;
        outbox.enqueue(tx, opType::productSoldOut, outbox.ids()(), payload, now);
    });
}

}  // namespace qv
