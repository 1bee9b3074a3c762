#include "ui/images/network_image_cache.h"

#include "core/async/detach.h"
#include "core/data/remote/http_exchange.h"

namespace qv::ui {

NetworkImageCache& NetworkImageCache::instance() {
    static auto* cache = new NetworkImageCache();
    return *cache;
}

// Memory for about 64 MiB of decoded pictures (costs are in KiB).
NetworkImageCache::NetworkImageCache() : _http(std::make_unique<HttpExchange>()), _images(64 * 1024) {}

NetworkImageCache::~NetworkImageCache() = default;

std::optional<QImage> NetworkImageCache::cached(const QString& url) const {
    if (const QImage* image = _images.object(url)) return *image;
    return std::nullopt;
}

void NetworkImageCache::load(const QString& url, QObject* context, Done done) {
    if (auto image = cached(url)) {
        done(*image);
        return;
    }
    auto& waiting = _waiting[url];
    waiting.append({QPointer<QObject>(context), std::move(done)});
    if (waiting.size() == 1) detach(download(url));
}

QCoro::Task<void> NetworkImageCache::download(QString url) {
    HttpRequest request;
    request.url = QUrl(url);
    HttpLimits limits;
    limits.connect = std::chrono::seconds(10);
    limits.receive = std::chrono::seconds(15);
    limits.maxBody = maxBytes;
    QImage image;
    try {
        const HttpOutcome outcome = co_await _http->send(std::move(request), limits);
        if (outcome.answered() && outcome.status >= 200 && outcome.status <= 299) image.loadFromData(outcome.body);
    } catch (...) {
        image = QImage();  // an address that is no address, say: the placeholder stays
    }
    finish(url, image);
}

void NetworkImageCache::finish(const QString& url, const QImage& image) {
    if (!image.isNull()) {
        const qint64 kib = qMax<qint64>(1, image.sizeInBytes() / 1024);
        if (kib <= _images.maxCost()) _images.insert(url, new QImage(image), static_cast<int>(kib));
    }
    const auto waiting = _waiting.take(url);
    for (const auto& [context, done] : waiting) {
        if (context) done(image);
    }
}

}  // namespace qv::ui
