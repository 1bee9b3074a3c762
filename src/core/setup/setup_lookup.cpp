#include "core/setup/setup_lookup.h"

#include "core/data/remote/http_exchange.h"

namespace qv {

SetupLookup::SetupLookup() : SetupLookup(Timeouts{}) {}

SetupLookup::SetupLookup(Timeouts timeouts) : _timeouts(timeouts), _http(std::make_unique<HttpExchange>()) {}

SetupLookup::~SetupLookup() = default;

QCoro::Task<SetupInfo> SetupLookup::fetch(QString server) const {
    HttpRequest request;
    request.url = QUrl(server + QStringLiteral("/api/v1/setup"));
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    HttpLimits limits;
    limits.connect = _timeouts.connect;
    limits.receive = _timeouts.receive;
    const HttpOutcome outcome = co_await _http->send(std::move(request), limits);
    // An answer too large to be a setup answer is not one; every other failure is no answer.
    if (outcome.failure == HttpFailure::TooLarge) throw SetupLookupError(SetupLookupError::Kind::Format);
    if (!outcome.answered()) throw SetupLookupError(SetupLookupError::Kind::Unreachable);
    if (outcome.status < 200 || outcome.status > 299) {
        throw SetupLookupError(SetupLookupError::Kind::ErrorStatus, outcome.status);
    }
    // Anything but a setup answer, a malformed branch or terminal included, is one format error.
    try {
        const Json answer = parseJson(outcome.body);
        if (!answer.is_object() || !answer.contains("branches") || !answer["branches"].is_array()) {
            throw SetupLookupError(SetupLookupError::Kind::Format);
        }
        co_return SetupInfo::fromJson(answer);
    } catch (const JsonTypeError&) {
        throw SetupLookupError(SetupLookupError::Kind::Format);
    } catch (const nlohmann::json::exception&) {
        throw SetupLookupError(SetupLookupError::Kind::Format);
    }
}

}  // namespace qv
