/*
 * Turns each sync call into an HTTP request and its JSON answer into a value. Most calls build a
 * Call and pass it to _authorized, which adds the server address and token; _send then judges the
 * outcome, and _decodeObject parses the body where one is needed. Sign-in starts at _send because
 * it has no token yet, and download goes straight to _exchange and reports plain runtime errors
 * instead of ApiException. The only state that outlasts a call is the readers, the limits, the
 * exchange and the hub address.
 */
#include "core/data/remote/http_sync_api.h"

#include "core/data/remote/api_exception.h"

#include <stdexcept>

namespace qv {
namespace {

// The result is pure ASCII, so fromLatin1 loses nothing. "A/1 b" becomes "A%2F1%20b" and stays a
// single path segment or query value.
QString encodeComponent(const QString& value) {
    // Everything but the unreserved characters is escaped, so "+", "/" and blanks arrive as sent.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Nothing of an oversized answer is read, so nothing of it is applied.
ApiException answerTooLarge() {
    return ApiException(QStringLiteral("La respuesta del servidor es demasiado grande."), false);
}

QString genericErrorMessage(int status) {
    return QStringLiteral("El servidor respondió con un error (%1).").arg(status);
}

// Prefers the server's own "message" text. A body that is not JSON, not an object, or has no
// string under that key falls through to the generic text with the status.
QString errorAnswerMessage(const QByteArray& body, int status) {
    try {
        const Json j = parseJson(body);
        if (j.is_object()) {
            auto it = j.find("message");
            if (it != j.end() && it->is_string()) return fromStd(it->get<std::string>());
        }
    } catch (const JsonTypeError&) {
    }
    return genericErrorMessage(status);
}

}  // namespace

HttpSyncApi::HttpSyncApi(TextReader readServerUrl, TextReader readToken)
    : HttpSyncApi(std::move(readServerUrl), std::move(readToken), Timeouts{}) {}

HttpSyncApi::HttpSyncApi(TextReader readServerUrl, TextReader readToken, Timeouts timeouts)
    : _readServerUrl(std::move(readServerUrl)), _readToken(std::move(readToken)), _timeouts(timeouts) {}

HttpSyncApi::~HttpSyncApi() = default;

QString HttpSyncApi::cleanBaseUrl(const QString& address) {
    // Blanks go first, since one after the last "/" would hide it from endsWith: " host// "
    // becomes "host". The paths appended later start with "/", so the join has exactly one.
    QString s = address.trimmed();
    while (s.endsWith(QLatin1Char('/'))) s.chop(1);
    return s;
}

QUrl HttpSyncApi::_url(const QString& base, const QString& encodedPath, const Query& query) {
    // The path arrives encoded and is joined as text, while query keys and values are encoded
    // here. A value such as "a&b" becomes "a%26b" and cannot split into two parameters.
    QString text = base + encodedPath;
    if (!query.isEmpty()) {
        QStringList parts;
        for (const auto& [key, value] : query) parts << encodeComponent(key) + QLatin1Char('=') + encodeComponent(value);
        text += QLatin1Char('?') + parts.join(QLatin1Char('&'));
    }
    return QUrl(text);
}

// Passes no judgement on the outcome; the callers do that. The Authorization header is sent only
// when the request carries a token, and Content-Type only with a body.
QCoro::Task<HttpOutcome> HttpSyncApi::_exchange(Request request) {
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    using Header = QPair<QByteArray, QByteArray>;
    http.headers.append(Header("Accept", "application/json"));
    if (request.bearerToken) http.headers.append(Header("Authorization", "Bearer " + request.bearerToken->toUtf8()));
    if (request.jsonBody) {
        http.headers.append(Header("Content-Type", "application/json"));
        http.body = std::move(request.jsonBody);
    }
    co_return co_await _http.send(std::move(http), _timeouts);
}

QCoro::Task<QByteArray> HttpSyncApi::_send(Request request) {
    const HttpOutcome out = co_await _exchange(std::move(request));
    // Must come before the answered() test, which is also false for an oversized answer and would
    // report it as no answer at all.
    if (out.failure == HttpFailure::TooLarge) throw answerTooLarge();
    if (!out.answered()) throw ApiException::noAnswer();
    // Redirects are not followed, so a 302 ends up here as an error too.
    if (out.status < 200 || out.status > 299) {
        throw ApiException(errorAnswerMessage(out.body, out.status), false, out.status);
    }
    co_return out.body;
}

Json HttpSyncApi::_decodeObject(const QByteArray& body) {
    // A success without content, such as a 204, counts as an empty object; a caller that needs a
    // field finds it missing later.
    if (body.trimmed().isEmpty()) return Json::object();
    Json j;
    try {
        j = parseJson(body);
    } catch (const JsonTypeError&) {
        // Null is not an object, so unreadable text and valid JSON of another kind, such as a
        // list, share the one error below.
        j = nullptr;
    }
    // A web page or other non-JSON text in a success answer is not a successful call.
    if (!j.is_object()) {
        throw ApiException(QStringLiteral("El servidor dio una respuesta que no se pudo leer."), false);
    }
    return j;
}

// Requests are built as named locals before they are awaited: GCC 12 mishandles brace-built
// temporaries inside co_await expressions.
QCoro::Task<QByteArray> HttpSyncApi::_authorized(Call call) {
    // Taken before the first wait, because the client may be destroyed while a reader is pending.
    // Each check must precede the next use of a member: the first guards _readToken, the second
    // guards _send.
    const Lifetime::Alive alive = _life.alive();
    const std::optional<QString> serverUrl = co_await _readServerUrl();
    if (!alive) throw ApiException::noAnswer();
    const std::optional<QString> token = co_await _readToken();
    if (!alive) throw ApiException::noAnswer();
    // Only a missing value counts as not signed in; an empty text passes this test.
    if (!serverUrl || !token) throw ApiException::notSignedIn();
    Request request;
    request.method = call.method;
    request.url = _url(cleanBaseUrl(*serverUrl), call.path, call.query);
    request.bearerToken = *token;
    if (call.body) request.jsonBody = dumpJson(*call.body).toUtf8();
    co_return co_await _send(std::move(request));
}

QCoro::Task<LoginResult> HttpSyncApi::loginWithPin(QString serverUrl, QString branchCode, QString pin,
                                                   QString terminalCode) {
    // Uses the address it is given instead of _readServerUrl and sets no bearer token, so it works
    // before either has been stored.
    Json body = Json::object();
    body["branch_code"] = toStd(branchCode);
    body["terminal_code"] = toStd(terminalCode);
    body["pin"] = toStd(pin);
    Request request;
    request.method = "POST";
    request.url = _url(cleanBaseUrl(serverUrl), QStringLiteral("/api/v1/auth/pin"), {});
    request.jsonBody = dumpJson(body).toUtf8();
    const QByteArray answer = co_await _send(std::move(request));
    co_return LoginResult::fromJson(_decodeObject(answer));
}

// An empty list still sends a request, with "ops" as an empty array. Results keep the order of the
// answer and are not matched or counted against ops here.
QCoro::Task<QList<PushResult>> HttpSyncApi::push(QList<Json> ops) {
    Call call{"POST", QStringLiteral("/api/v1/staff/sync/push"), {}, Json::object()};
    (*call.body)["ops"] = Json::array();
    for (const Json& op : ops) (*call.body)["ops"].push_back(op);
    const QByteArray answer = co_await _authorized(std::move(call));
    // Kept in a named local so the parsed answer outlives the loop over its elements.
    const Json decoded = _decodeObject(answer);
    QList<PushResult> results;
    for (const Json& element : json::requireArray(decoded, "results")) {
        results.append(PushResult::fromJson(element));
    }
    co_return results;
}

// Without a cursor the parameter is left out altogether. The answer is returned whole, and no
// cursor is remembered between calls.
QCoro::Task<Json> HttpSyncApi::pull(std::optional<QString> cursor) {
    Call call{"GET", QStringLiteral("/api/v1/staff/sync/pull"), {}, std::nullopt};
    if (cursor) call.query.append({QStringLiteral("cursor"), *cursor});
    // Read while the request is built: a hub that comes up later joins the next pull.
    if (_hubAddress) call.query.append({QStringLiteral("hub_address"), *_hubAddress});
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<Json> HttpSyncApi::giftCard(QString code) {
    // Trimmed before encoding, or outer blanks would become part of the path: " AB 1 " is sent as
    // "AB%201".
    Call call{"GET", QStringLiteral("/api/v1/staff/gift-cards/") + encodeComponent(code.trimmed()), {}, std::nullopt};
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<Json> HttpSyncApi::coupon(QString code) {
    Call call{"GET", QStringLiteral("/api/v1/staff/coupons/") + encodeComponent(code.trimmed()), {}, std::nullopt};
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

QCoro::Task<Json> HttpSyncApi::customers(QString search) {
    Call call{"GET", QStringLiteral("/api/v1/staff/customers"), {}, std::nullopt};
    // Added unencoded because _url encodes it; doing so here as well would turn a blank into
    // "%2520".
    call.query.append({QStringLiteral("q"), search});
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return _decodeObject(answer);
}

// The answer is dropped without being decoded, so any 2xx status counts as success whatever its
// body holds.
QCoro::Task<void> HttpSyncApi::reportLocation(double latitude, double longitude) {
    Call call{"POST", QStringLiteral("/api/v1/staff/driver/location"), {}, Json::object()};
    (*call.body)["latitude"] = latitude;
    (*call.body)["longitude"] = longitude;
    co_await _authorized(std::move(call));
}

QCoro::Task<QString> HttpSyncApi::authorizeChannel(QString socketId, QString channelName) {
    Call call{"POST", QStringLiteral("/api/broadcasting/auth"), {}, Json::object()};
    (*call.body)["socket_id"] = toStd(socketId);
    (*call.body)["channel_name"] = toStd(channelName);
    const QByteArray answer = co_await _authorized(std::move(call));
    co_return json::requireString(_decodeObject(answer), "auth");
}

QCoro::Task<QByteArray> HttpSyncApi::download(QString url) {
    Request request;
    request.method = "GET";
    // The address is used as given, without the stored server address. No bearer token is set, so
    // the staff token does not travel to whatever host it names.
    request.url = QUrl(url);
    const HttpOutcome out = co_await _exchange(std::move(request));
    // The address may carry a signature, so it stays out of the error text.
    if (out.failure == HttpFailure::TooLarge) throw std::runtime_error("download failed: the file is too large");
    if (!out.answered()) throw std::runtime_error("download failed: no answer");
    if (out.status < 200 || out.status > 299) {
        throw std::runtime_error("download failed: HTTP status " + std::to_string(out.status));
    }
    co_return out.body;
}

}  // namespace qv
