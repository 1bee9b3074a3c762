/*
 * Carries out the customer API over HTTP with JSON bodies. A method describes its request as a
 * Call, _call sends it and gives back the answer's JSON object, and the method reads its model
 * from that. Only _call asks for the stored server address and token, and it does so again on each
 * request. It also turns transport failures and statuses outside 2xx into ApiException, so the
 * methods deal only with the shape of a successful answer. The sign-in methods do not store the
 * token they receive; that is left to the caller.
 */
#include "core/data/remote/http_customer_api.h"

#include "core/data/remote/api_exception.h"
#include "core/data/remote/http_sync_api.h"

#include <QUrl>

namespace qv {
namespace {

// Call paths are written without a leading slash, so the one at the end here is needed.
const QString kPrefix = QStringLiteral("/api/v1/customer/");

// Encodes everything but letters, digits and - . _ ~, so a slash, ? or & stays part of the value:
// "A/1 b" becomes "A%2F1%20b". The result is plain ASCII, so fromLatin1 loses nothing.
QString segment(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// The server's own "message" wins when the body is an object that has it as text. A body that
// parseJson rejects with JsonTypeError must not hide the refusal itself, so it falls through to
// the general sentence; a 502 without a usable body ends in "(502)".
QString refusalMessage(const QByteArray& body, int status) {
    try {
        const Json j = parseJson(body);
        if (j.is_object()) {
            auto it = j.find("message");
            if (it != j.end() && it->is_string()) return fromStd(it->get<std::string>());
        }
    } catch (const JsonTypeError&) {
    }
    return QStringLiteral("El restaurante no pudo atender la solicitud (%1).").arg(status);
}

// An empty or blank body, as with a 204, counts as an empty object, so a call that ignores its
// answer succeeds while a model with required members still fails. Arrays and bare values are
// refused because the callers look members up by name.
Json decodeObject(const QByteArray& body) {
    if (body.trimmed().isEmpty()) return Json::object();
    Json j = parseJson(body);
    if (!j.is_object()) throw JsonTypeError("the answer is not a JSON object");
    return j;
}

// Holds text members only; callers with optional or numeric members add them to the object
// afterwards.
Json sessionBody(std::initializer_list<std::pair<const char*, QString>> members) {
    Json j = Json::object();
    for (const auto& [key, value] : members) j[key] = toStd(value);
    return j;
}

}  // namespace

HttpCustomerApi::HttpCustomerApi(TextReader readServerUrl, TextReader readToken)
    : HttpCustomerApi(std::move(readServerUrl), std::move(readToken), Timeouts{}) {}

// The readers are kept and awaited on each request, so whatever they capture must stay valid while
// calls can run.
HttpCustomerApi::HttpCustomerApi(TextReader readServerUrl, TextReader readToken, Timeouts timeouts)
    : _readServerUrl(std::move(readServerUrl)), _readToken(std::move(readToken)), _timeouts(timeouts) {}

HttpCustomerApi::~HttpCustomerApi() = default;

// Failures found here are ApiExceptions: offline is true when no answer arrived or this client
// went away meanwhile, and a status is set only for an answer outside 2xx. A successful answer
// that is not an object leaves as JsonTypeError.
QCoro::Task<Json> HttpCustomerApi::_call(Call call) {
    // Taken before the first wait, while this object still exists. The client can be destroyed
    // during a wait, so alive is checked after each stored text is read and before a member is
    // used again; gone captures nothing for the same reason.
    const Lifetime::Alive alive = _life.alive();
    const auto gone = [] {
        return ApiException(QStringLiteral("Sin conexión. Revisa tu internet e inténtalo de nuevo."), true);
    };
    const std::optional<QString> serverUrl = co_await _readServerUrl();
    if (!alive) throw gone();
    // A missing address is a matter of setup, so it is not reported as offline: a better
    // connection would not help.
    if (!serverUrl) throw ApiException(QStringLiteral("Falta configurar la dirección del restaurante."), false);
    const std::optional<QString> token = co_await _readToken();
    if (!alive) throw gone();

    // call.path must arrive with its variable parts already encoded, while query keys and values
    // are encoded below; doing either twice would turn each % into %25. For menu with branch "C 1"
    // the address ends in menu?branch=C%201.
    QString address = HttpSyncApi::cleanBaseUrl(*serverUrl) + kPrefix + call.path;
    if (!call.query.isEmpty()) {
        QStringList parts;
        for (const auto& [key, value] : call.query) parts << segment(key) + QLatin1Char('=') + segment(value);
        address += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    }
    using Header = QPair<QByteArray, QByteArray>;
    HttpRequest request;
    request.method = call.method;
    request.url = QUrl(address);
    request.headers.append(Header("Accept", "application/json"));
    // Without a token the request still goes out, just without this header, so calls made before
    // sign-in, such as login, share this path.
    if (token) request.headers.append(Header("Authorization", "Bearer " + token->toUtf8()));
    if (call.body) {
        request.headers.append(Header("Content-Type", "application/json"));
        request.body = dumpJson(*call.body).toUtf8();
    }
    // After this wait only locals and free functions are used, so alive is not checked again.
    const HttpOutcome out = co_await _http.send(std::move(request), _timeouts);
    // Nothing of an oversized answer is read, so nothing of it is applied.
    if (out.failure == HttpFailure::TooLarge) {
        throw ApiException(QStringLiteral("La respuesta del restaurante es demasiado grande."), false);
    }
    if (!out.answered()) {
        throw ApiException(QStringLiteral("Sin conexión. Revisa tu internet e inténtalo de nuevo."), true);
    }
    if (out.status < 200 || out.status > 299) {
        // The server did answer, so offline is false; the status lets a caller tell a 401 from a
        // 422.
        throw ApiException(refusalMessage(out.body, out.status), false, out.status);
    }
    co_return decodeObject(out.body);
}

QCoro::Task<CustomerMenu> HttpCustomerApi::menu(QString branchCode) {
    Call call{"GET", QStringLiteral("menu"), {{QStringLiteral("branch"), branchCode}}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerMenu::fromJson(answer);
}

// The answer holds "table" and "branch" as two objects side by side; they are flattened into one
// value.
QCoro::Task<CustomerTable> HttpCustomerApi::table(QString code) {
    Call call{"GET", QStringLiteral("tables/") + segment(code), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    const Json& table = json::requireObject(answer, "table");
    CustomerTable out;
    out.table = json::requireString(table, "name");
    out.branchCode = json::requireString(json::requireObject(answer, "branch"), "code");
    // Only a plain true makes the table available: a missing member, null, 1 or "true" reads as
    // false. A missing name or branch code, in contrast, fails the whole call.
    const auto available = table.find("available");
    out.available = available != table.end() && available->is_boolean() && available->get<bool>();
    co_return out;
}

QCoro::Task<CustomerSignIn> HttpCustomerApi::login(QString login, QString password) {
    Call call{"POST", QStringLiteral("login"), {}, sessionBody({{"login", login}, {"password", password}})};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerSignIn::fromJson(answer);
}

QCoro::Task<CustomerRegistration> HttpCustomerApi::registerCustomer(QString name, QString phone,
                                                                    std::optional<QString> email) {
    Call call{"POST", QStringLiteral("register"), {}, sessionBody({{"name", name}, {"phone", phone}})};
    // A blank email is left out rather than sent as an empty text, and spaces around a given one
    // are dropped.
    if (email && !email->trimmed().isEmpty()) (*call.body)["email"] = toStd(email->trimmed());
    const Json answer = co_await _call(std::move(call));
    // The token and customer sit beside "password" at the top level, so the sign-in reader runs on
    // the same object.
    const CustomerSignIn session = CustomerSignIn::fromJson(answer);
    co_return CustomerRegistration{json::requireString(answer, "password"), session.profile, session.token};
}

QCoro::Task<CustomerSocialSignIn> HttpCustomerApi::socialLogin(QString provider, QString accessToken) {
    // The provider is part of the path and so is encoded; its access token travels in the body and
    // stays out of the address.
    Call call{"POST", QStringLiteral("social/") + segment(provider), {},
              sessionBody({{"access_token", accessToken}})};
    const Json answer = co_await _call(std::move(call));
    const CustomerSignIn session = CustomerSignIn::fromJson(answer);
    const auto created = answer.find("created");
    // A missing or non-boolean "created" reads as an account that already existed.
    co_return CustomerSocialSignIn{created != answer.end() && created->is_boolean() && created->get<bool>(),
                                   session.profile, session.token};
}

QCoro::Task<QList<QString>> HttpCustomerApi::authProviders() {
    Call call{"GET", QStringLiteral("auth/providers"), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    QList<QString> out;
    // A missing or null list gives an empty one. A wrong type throws, and one element that is not
    // text rejects the whole list instead of being skipped.
    if (const auto it = answer.find("providers"); it != answer.end() && !it->is_null()) {
        if (!it->is_array()) throw JsonTypeError("\"providers\" must be a list of texts");
        for (const Json& p : *it) {
            if (!p.is_string()) throw JsonTypeError("\"providers\" must be a list of texts");
            out.append(fromStd(p.get<std::string>()));
        }
    }
    co_return out;
}

QCoro::Task<CustomerProfile> HttpCustomerApi::me() {
    Call call{"GET", QStringLiteral("me"), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerProfile::fromJson(answer);
}

QCoro::Task<CustomerProfile> HttpCustomerApi::updateProfile(QString phone) {
    Call call{"PATCH", QStringLiteral("me"), {}, sessionBody({{"phone", phone}})};
    const Json answer = co_await _call(std::move(call));
    // The profile is read from "customer" when the answer wraps it, otherwise from the answer
    // itself, as in me.
    if (const Json* customer = json::optObject(answer, "customer")) co_return CustomerProfile::fromJson(*customer);
    co_return CustomerProfile::fromJson(answer);
}

QCoro::Task<PasswordRecovery> HttpCustomerApi::forgotPassword(QString login) {
    Call call{"POST", QStringLiteral("password/forgot"), {}, sessionBody({{"login", login}})};
    const Json answer = co_await _call(std::move(call));
    co_return PasswordRecovery::fromJson(answer);
}

QCoro::Task<CustomerSignIn> HttpCustomerApi::resetPassword(QString code, QString login, QString password) {
    // The confirmation is filled from the same value, so comparing what the user typed twice has
    // to happen before this call.
    Call call{"POST", QStringLiteral("password/reset"), {},
              sessionBody({{"login", login}, {"code", code}, {"password", password},
                           {"password_confirmation", password}})};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerSignIn::fromJson(answer);
}

QCoro::Task<QString> HttpCustomerApi::changePassword(std::optional<QString> currentPassword, QString password) {
    Call call{"POST", QStringLiteral("password"), {}, Json::object()};
    // Without a current password the member is left out altogether, not sent as null or empty.
    if (currentPassword) (*call.body)["current_password"] = toStd(*currentPassword);
    (*call.body)["password"] = toStd(password);
    (*call.body)["password_confirmation"] = toStd(password);
    const Json answer = co_await _call(std::move(call));
    // An empty body gives an empty object, so even then the caller gets a sentence to show.
    co_return json::optString(answer, "message").value_or(QStringLiteral("Contraseña cambiada."));
}

QCoro::Task<CustomerOrder> HttpCustomerApi::placeOrder(OrderRequest request) {
    Call call{"POST", QStringLiteral("orders"), {}, request.toJson()};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerOrder::fromJson(answer);
}

QCoro::Task<QList<CustomerOrder>> HttpCustomerApi::orders() {
    Call call{"GET", QStringLiteral("orders"), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    QList<CustomerOrder> out;
    // One order that does not read fails the whole call, so a shortened list is never returned.
    for (const Json& o : json::requireArray(answer, "orders")) out.append(CustomerOrder::fromJson(o));
    co_return out;
}

QCoro::Task<CustomerOrder> HttpCustomerApi::order(QString id) {
    // Encoded as one segment: an id is never allowed to reach another path.
    Call call{"GET", QStringLiteral("orders/") + segment(id), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerOrder::fromJson(answer);
}

QCoro::Task<CouponCheck> HttpCustomerApi::checkCoupon(QString branchCode, QString code, qint64 subtotalCents,
                                                      std::optional<QString> channel) {
    // The subtotal is sent in whole currency units, so the cents are divided by 100: 12550 goes
    // out as 125.5.
    Call call{"POST", QStringLiteral("coupons/check"), {}, Json::object()};
    (*call.body)["branch"] = toStd(branchCode);
    (*call.body)["code"] = toStd(code);
    (*call.body)["subtotal"] = static_cast<double>(subtotalCents) / 100.0;
    if (channel) (*call.body)["channel"] = toStd(*channel);
    const Json answer = co_await _call(std::move(call));
    co_return CouponCheck::fromJson(answer);
}

QCoro::Task<GiftCardBalance> HttpCustomerApi::giftCard(QString code) {
    Call call{"GET", QStringLiteral("gift-cards/") + segment(code), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    co_return GiftCardBalance::fromJson(answer);
}

QCoro::Task<ReservationAvailability> HttpCustomerApi::reservationAvailability(QString branchCode, QString date,
                                                                              int partySize) {
    // Query values go in unencoded, since _call encodes them; the date is passed on as given, with
    // no check of its form.
    Call call{"GET",
              QStringLiteral("reservations/availability"),
              {{QStringLiteral("branch"), branchCode},
               {QStringLiteral("date"), date},
               {QStringLiteral("party_size"), QString::number(partySize)}},
              std::nullopt};
    const Json answer = co_await _call(std::move(call));
    co_return ReservationAvailability::fromJson(answer);
}

QCoro::Task<CustomerReservation> HttpCustomerApi::reserve(ReservationRequest request) {
    Call call{"POST", QStringLiteral("reservations"), {}, request.toJson()};
    const Json answer = co_await _call(std::move(call));
    // The result is wrapped in "reservation", unlike the order that placeOrder reads from the top
    // level; cancelReservation unwraps it the same way.
    co_return CustomerReservation::fromJson(json::requireObject(answer, "reservation"));
}

QCoro::Task<QList<CustomerReservation>> HttpCustomerApi::reservations() {
    Call call{"GET", QStringLiteral("reservations"), {}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    QList<CustomerReservation> out;
    for (const Json& r : json::requireArray(answer, "reservations")) out.append(CustomerReservation::fromJson(r));
    co_return out;
}

QCoro::Task<CustomerReservation> HttpCustomerApi::cancelReservation(QString code, QString phone) {
    // The code is encoded on its own so that /cancel stays a separate segment: "R/7" gives
    // reservations/R%2F7/cancel.
    Call call{"POST", QStringLiteral("reservations/") + segment(code) + QStringLiteral("/cancel"), {},
              sessionBody({{"phone", phone}})};
    const Json answer = co_await _call(std::move(call));
    co_return CustomerReservation::fromJson(json::requireObject(answer, "reservation"));
}

QCoro::Task<QList<ChatMessage>> HttpCustomerApi::messages(QString branchCode) {
    Call call{"GET", QStringLiteral("messages"), {{QStringLiteral("branch"), branchCode}}, std::nullopt};
    const Json answer = co_await _call(std::move(call));
    QList<ChatMessage> out;
    for (const Json& m : json::requireArray(answer, "messages")) out.append(ChatMessage::fromJson(m));
    co_return out;
}

QCoro::Task<void> HttpCustomerApi::sendMessage(QString branchCode, QString body) {
    // The branch is called branch_code in this body, but branch in the query that messages sends.
    Call call{"POST", QStringLiteral("messages"), {}, sessionBody({{"branch_code", branchCode}, {"body", body}})};
    // The content of the answer is dropped, yet it must still be empty or a JSON object, or _call
    // throws.
    co_await _call(std::move(call));
}

}  // namespace qv
