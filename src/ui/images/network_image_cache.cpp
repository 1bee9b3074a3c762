#include "ui/images/network_image_cache.h"

#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace qv::ui {

namespace {
constexpr int connectAndReceiveMs = 15000;
}

NetworkImageCache& NetworkImageCache::instance() {
    static auto* cache = new NetworkImageCache();
    return *cache;
}

NetworkImageCache::NetworkImageCache() : _network(new QNetworkAccessManager(this)), _images(64 * 1024) {}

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
    if (waiting.size() > 1) return;

    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(connectAndReceiveMs);
    QNetworkReply* reply = _network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        QImage image;
        if (reply->error() == QNetworkReply::NoError) {
            const QByteArray bytes = reply->readAll();
            if (bytes.size() <= maxBytes) image.loadFromData(bytes);
        }
        finish(url, image);
    });
}

void NetworkImageCache::finish(const QString& url, const QImage& image) {
    if (!image.isNull()) {
        const qint64 kib = qMax<qint64>(1, image.sizeInBytes() / 1024);
        _images.insert(url, new QImage(image), static_cast<int>(qMin<qint64>(kib, _images.maxCost())));
    }
    const auto waiting = _waiting.take(url);
    for (const auto& [context, done] : waiting) {
        if (context) done(image);
    }
}

}  // namespace qv::ui
