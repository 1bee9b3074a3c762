#pragma once

#include "core/hub/hub_client.h"

#include <chrono>
#include <memory>

namespace qv {

class HttpExchange;

// HubClient over plain HTTP to "http://<address>/hub/ops", the key in the X-Hub-Key header.
// No retries, no redirects; the answer's size is capped.
class HttpHubClient : public HubClient {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{2000};
        std::chrono::milliseconds receive{5000};
    };

    HttpHubClient();
    explicit HttpHubClient(Timeouts timeouts);
    ~HttpHubClient() override;

    QCoro::Task<HubPage> fetch(QString address, QString key, qint64 since) override;
    QCoro::Task<QString> send(QString address, QString key, QList<RelayedOp> ops) override;

private:
    QCoro::Task<QByteArray> _call(QByteArray method, QString address, QString key, std::optional<qint64> since,
                                  std::optional<QByteArray> body);

    Timeouts _timeouts;
    std::unique_ptr<HttpExchange> _http;
};

}  // namespace qv
