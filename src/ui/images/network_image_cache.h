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
// picture once. A picture is decoded only as large as the biggest box asked for while it was on
// its way (never larger than it is), so memory follows what is on screen, not what was sent.
// Requests for an address already on its way share the one download; a failed download is tried
// again the next time the picture is asked for, and so is one kept too small for a larger box.
class NetworkImageCache : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QImage&)>;  // a null image when it failed

    static NetworkImageCache& instance();
    ~NetworkImageCache() override;

    // The picture if it is already here and covers `box` (device pixels).
    std::optional<QImage> cached(const QString& url, QSize box) const;
    // Calls `done` (while `context` exists) with the picture covering `box`, or a null image.
    void load(const QString& url, QSize box, QObject* context, Done done);

    // Largest answer accepted; a bigger one counts as a failure.
    static constexpr qint64 maxBytes = 8 * 1024 * 1024;

private:
    struct Entry {
        QImage image;
        bool reduced = false;  // decoded smaller than the picture is
    };
    struct Waiter {
        QPointer<QObject> context;
        QSize box;
        Done done;
    };

    NetworkImageCache();
    QCoro::Task<void> download(QString url);
    void finish(const QString& url, const QImage& image, bool reduced);

    std::unique_ptr<HttpExchange> _http;
    QCache<QString, Entry> _images;
    QHash<QString, QList<Waiter>> _waiting;
};

}  // namespace qv::ui
