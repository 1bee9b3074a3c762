/*
 * Hands out decoded pictures by address from memory and downloads the ones that are absent or too
 * small. load queues the caller in _waiting and starts a download for the first one; finish stores
 * the result and then answers the whole queue. Failures reach callers as a null image and are not
 * stored.
 */
#include "ui/images/network_image_cache.h"

#include "core/async/detach.h"
#include "core/data/remote/http_exchange.h"
#include "ui/images/image_decoder.h"

namespace qv::ui {

NetworkImageCache& NetworkImageCache::instance() {
    // Never deleted, so the reference stays valid for objects torn down while the program exits.
    static auto* cache = new NetworkImageCache();
    return *cache;
}

// Memory for about 64 MiB of decoded pictures (costs are in KiB).
NetworkImageCache::NetworkImageCache() : _http(std::make_unique<HttpExchange>()), _images(64 * 1024) {}

NetworkImageCache::~NetworkImageCache() = default;

std::optional<QImage> NetworkImageCache::cached(const QString& url, QSize box) const {
    const Entry* entry = _images.object(url);
    if (!entry) return std::nullopt;
    // An entry at its full size is returned even for a larger box, since downloading it again
    // would give no more detail.
    if (entry->reduced && (entry->image.width() < box.width() || entry->image.height() < box.height())) {
        return std::nullopt;
    }
    return entry->image;
}

void NetworkImageCache::load(const QString& url, QSize box, QObject* context, Done done) {
    if (auto image = cached(url, box)) {
        done(*image);
        return;
    }
    auto& waiting = _waiting[url];
    waiting.append({QPointer<QObject>(context), box, std::move(done)});
    // A list of one means no download is under way for this address, because finish removes the
    // whole list. The waiter is queued first because download reads the boxes from it.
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
    bool reduced = false;
    try {
        const HttpOutcome outcome = co_await _http->send(std::move(request), limits);
        if (outcome.answered() && outcome.status >= 200 && outcome.status <= 299) {
            // One decode serves every box asked for while the picture was on its way.
            QSize box(0, 0);
            for (const Waiter& w : _waiting.value(url)) box = box.expandedTo(w.box);
            QSize declared;
            image = ImageDecoder::decode(outcome.body, box, ImageDecoder::Fit::Cover, nullptr, &declared);
            reduced = !image.isNull() && image.size() != declared;
        }
    } catch (...) {
        image = QImage();  // an address that is no address, say: the placeholder stays
    }
    // Outside the try block, so waiters are answered after a failure too.
    finish(url, image, reduced);
}

void NetworkImageCache::finish(const QString& url, const QImage& image, bool reduced) {
    if (!image.isNull()) {
        const qint64 kib = qMax<qint64>(1, image.sizeInBytes() / 1024);
        if (kib <= _images.maxCost()) _images.insert(url, new Entry{image, reduced}, static_cast<int>(kib));
    }
    // The list is taken out before any callback runs: a callback may call load for the same
    // address, which then starts a fresh list instead of changing the one being walked.
    const auto waiting = _waiting.take(url);
    for (const Waiter& w : waiting) {
        if (w.context) w.done(image);
    }
}

}  // namespace qv::ui
