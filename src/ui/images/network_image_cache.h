#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qv {
class HttpExchange;
}

namespace qv::ui {

// Pictures downloaded by address, kept decoded in memory so a grid of dishes downloads each
// picture once. Requests for an address already on its way share the one download; a failed
// download is tried again the next time the picture is asked for.
class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QImage&)>;  // a null image when it failed

    static NetworkImageCache& instance();
    ~NetworkImageCache() override;

    // The picture if it is already here.
    std::optional<QImage> cached(const QString& url) const;
    // Calls `done` (while `context` exists) with the picture or a null image.
    void load(const QString& url, QObject* context, Done done);

    // Largest answer accepted; a bigger one counts as a failure.
    static constexpr qint64 maxBytes = 8 * 1024 * 1024;

private:
    NetworkImageCache();
    QCoro::Task<void> download(QString url);
    void finish(const QString& url, const QImage& image);

    std::unique_ptr<HttpExchange> _http;
    QCache<QString, QImage> _images;
    QHash<QString, QList<std::pair<QPointer<QObject>, Done>>> _waiting;
};

}  // namespace qv::ui
