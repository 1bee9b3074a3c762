/*
 * Exchanges operations with the LAN hub over HTTP: fetch reads a page by GET and send delivers
 * operations by POST, both through _call. There the request is built and awaited, and a missing or
 * refusing answer becomes a HubException, so callers see a body only after a 2xx status. After
 * that fetch checks the body strictly, while send accepts whatever it holds.
 */
#include "core/hub/http_hub_client.h"

#include "core/hub/hub_exception.h"

#include "core/data/remote/http_exchange.h"

#include <QUrl>
#include <QUrlQuery>

namespace qv {

namespace {

// A `since` of 42 ends the URL in "/hub/ops?since=42"; without one, as when sending, there is no
// query.
QUrl opsUrl(const QString& address, std::optional<qint64> since) {
    QUrl url(QStringLiteral("http://") + address.trimmed() + QStringLiteral("/hub/ops"));
    if (since) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("since"), QString::number(*since));
        url.setQuery(q);
    }
    return url;
}

// The hub took the request as too large: it was reached, and said no.
HubException tooLarge() {
    return HubException(QStringLiteral("El concentrador local no aceptó un envío por ser demasiado grande."));
}

}  // namespace

// The arguments are taken by value so that they live in the coroutine and stay valid across the
// co_await, even if the caller's own are gone.
QCoro::Task<QByteArray> HttpHubClient::_call(QByteArray method, QString address, QString key,
                                             std::optional<qint64> since, std::optional<QByteArray> body) {
    // Never ask a hub without the branch's key.
    if (key.isEmpty()) throw HubException::notConfigured();
    const QUrl url = opsUrl(address, since);
    // A blank address leaves the host empty and stops here, before anything is sent.
    if (!url.isValid() || url.host().isEmpty()) throw HubException::unreachable();
    HttpRequest request{.method = method, .url = url, .headers = {{"X-Hub-Key", key.toUtf8()}, {"Accept", "application/json"}}};
    if (body) {
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        request.body = std::move(body);
    }
    HttpLimits limits;
    limits.connect = _timeouts.connect;
    limits.receive = _timeouts.receive;
    // The request is moved away here; `method` was copied into it, so the warning below can still
    // print it.
    const HttpOutcome outcome = co_await _http->send(std::move(request), limits);
    if (!outcome.answered()) throw HubException::unreachable();
    // 403 and 413 are tested before the general range, which would report them as an unreachable
    // hub.
    if (outcome.status == 403) throw HubException::keyRefused();
    if (outcome.status == 413) throw tooLarge();
    if (outcome.status < 200 || outcome.status > 299) {
        qWarning().noquote() << "LAN hub answered" << method << "with status" << outcome.status;
        throw HubException::unreachable();
    }
    co_return outcome.body;
}

HttpHubClient::HttpHubClient() : HttpHubClient(Timeouts{}) {}
HttpHubClient::HttpHubClient(Timeouts timeouts) : _timeouts(timeouts), _http(std::make_unique<HttpExchange>()) {}
// Deleting through the unique_ptr needs the complete HttpExchange type, which is included here.
HttpHubClient::~HttpHubClient() = default;

QCoro::Task<HubPage> HttpHubClient::fetch(QString address, QString key, qint64 since) {
    const QByteArray answer = co_await _call("GET", address, key, since, std::nullopt);
    Json page;
    try {
        page = parseJson(answer);
    } catch (const JsonTypeError&) {
        throw HubException::badAnswer();
    }
    if (!page.is_object()) throw HubException::badAnswer();
    HubPage out;
    // For "hub", "last" and "at" alike, a missing or null value keeps the HubPage default, while a
    // value of another type rejects the whole page.
    if (const auto hub = page.find("hub"); hub != page.end() && !hub->is_null()) {
        if (!hub->is_string()) throw HubException::badAnswer();
        out.hub = fromStd(hub->get<std::string>());
    }
    if (const auto last = page.find("last"); last != page.end() && !last->is_null()) {
        if (!last->is_number_integer()) throw HubException::badAnswer();
        out.last = last->get<qint64>();
    }
    if (const auto at = page.find("at"); at != page.end() && !at->is_null()) {
        if (!at->is_string()) throw HubException::badAnswer();
        out.at = fromStd(at->get<std::string>());
    }
    const auto it = page.find("ops");
    // A page without operations is valid and still carries the fields read above.
    if (it == page.end() || it->is_null()) co_return out;
    if (!it->is_array()) throw HubException::badAnswer();
    // Checked whole before anything is applied: a page of another shape changes nothing.
    for (const Json& op : *it) {
        if (!op.is_object() || !op.contains("seq") || !op.at("seq").is_number_integer()) throw HubException::badAnswer();
        // Collected in a local page, so a bad operation further on discards these too.
        out.ops.push_back(op);
    }
    co_return out;
}

// An empty list is still posted, as an object with an empty "ops" array.
QCoro::Task<QString> HttpHubClient::send(QString address, QString key, QList<RelayedOp> ops) {
    Json body = Json::object();
    body["ops"] = Json::array();
    for (const RelayedOp& op : ops) body["ops"].push_back(op.toJson());
    const QByteArray answer = co_await _call("POST", address, key, std::nullopt, dumpJson(body).toUtf8());
    // Only the hub's identity is read; a hub that does not tell it answers anything with 200.
    try {
        const Json j = parseJson(answer);
        // An answer that is not an object yields end(), so the test fails before the iterator is
        // read.
        if (const auto hub = j.is_object() ? j.find("hub") : j.end(); hub != j.end() && hub->is_string())
            co_return fromStd(hub->get<std::string>());
    } catch (const JsonTypeError&) {
    }
    // Reached when the answer is not JSON or names no hub. The status was already 2xx, so this is
    // an unknown identity and not a failed delivery.
    co_return QString();
}

}  // namespace qv
