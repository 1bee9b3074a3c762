/*
 * Draws a tiled map around a centre and a whole zoom level, converting between degrees and screen
 * through world pixels of the Web Mercator projection. Camera moves, resizes and the first show
 * call scheduleLoad(), which has loadVisible() run once from the event loop. That drops requests
 * no longer wanted, then takes missing tiles from disk or the network. finished() moves a tile
 * from _inFlight to _images or _failed, and painting draws what _images holds. Both drawing and
 * tooltips place markers through markerRect().
 */
#include "ui/map/tile_map_view.h"

#include "ui/images/image_decoder.h"
#include "ui/kit/material_icons.h"
#include "ui/theme/theme_controller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGesture>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace qv::ui {

namespace {

// At this latitude the projected y reaches the edge of the world, which makes the world map a
// square.
constexpr double maxMercatorLatitude = 85.05112878;
constexpr int pinSize = 48;
constexpr int badgeSize = 44;

bool validPoint(double lat, double lon) { return MapMarker{lat, lon}.isValid(); }

}  // namespace

TileMapView::TileMapView(Source source, QWidget* parent)
    : QWidget(parent), _source(std::move(source)), _net(new QNetworkAccessManager(this)) {
    // A redirect is not followed; its status is not 200, so finished() counts the tile as failed.
    _net->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Moves arrive only while a button is held, which is what dragging needs.
    setMouseTracking(false);
    setMinimumSize(120, 120);
    grabGesture(Qt::PinchGesture);
    ThemeController::onChange(this, [this] { update(); });
}

TileMapView::~TileMapView() {
    // An abort finishes the reply at once; it must not reach this half-destroyed view.
    const auto replies = _inFlight.values();
    _inFlight.clear();
    // The replies need no deletion here: they belong to _net, which goes with this view.
    for (const auto& reply : replies) {
        if (!reply) continue;
        reply->disconnect(this);
        reply->abort();
    }
}

void TileMapView::setCenter(double latitude, double longitude) {
    // An invalid point is ignored without a signal and the camera stays where it was.
    if (!validPoint(latitude, longitude)) return;
    _lat = latitude;
    _lon = longitude;
    emit cameraMoved();
    scheduleLoad();
    update();
}

void TileMapView::setZoom(int zoom) {
    // Clamped before the comparison, so zooming further at either limit changes nothing and emits
    // nothing.
    zoom = std::clamp(zoom, 0, maxZoom);
    if (zoom == _zoom) return;
    _zoom = zoom;
    emit cameraMoved();
    scheduleLoad();
    update();
}

void TileMapView::setMarkers(const QList<MapMarker>& markers) {
    _markers.clear();
    for (const auto& m : markers) {
        // Invalid markers are dropped, so an index into _markers can differ from the index in the
        // list passed in.
        if (m.isValid()) _markers.append(m);
    }
    update();
}

// Projects degrees to pixels in a world tileSize * 2^zoom wide, with x growing east and y growing
// south. Longitude -180 gives x = 0, and the point 0, 0 gives the middle of the world. The
// latitude is clamped because the formula runs to infinity at the poles.
QPointF TileMapView::worldPixel(double latitude, double longitude, int zoom) {
    const double world = tileSize * std::ldexp(1.0, zoom);
    const double lat = std::clamp(latitude, -maxMercatorLatitude, maxMercatorLatitude) * std::numbers::pi / 180.0;
    const double x = (longitude + 180.0) / 360.0 * world;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * world;
    return {x, y};
}

// The world pixel at the widget's top left corner. It is negative where the view reaches past the
// north or west edge of the world.
QPointF TileMapView::topLeftWorld() const {
    return worldPixel(_lat, _lon, _zoom) - QPointF(width() / 2.0, height() / 2.0);
}

QPointF TileMapView::pixelOf(double latitude, double longitude) const {
    return worldPixel(latitude, longitude, _zoom) - topLeftWorld();
}

// Beyond the source's deepest level its last tiles are drawn enlarged: with maxTileZoom 19 and
// zoom 21, a tile covers 4 * tileSize per side.
int TileMapView::tileZoom() const { return std::min(_zoom, _source.maxTileZoom); }

QRectF TileMapView::tileRect(const Tile& tile) const {
    const double size = tileSize * std::ldexp(1.0, _zoom - tile.z);
    const QPointF origin = topLeftWorld();
    return {tile.x * size - origin.x(), tile.y * size - origin.y(), size, size};
}

QList<TileMapView::Tile> TileMapView::visibleTiles() const {
    QList<Tile> tiles;
    if (width() <= 0 || height() <= 0) return tiles;
    const int z = tileZoom();
    const int count = 1 << z;
    const double size = tileSize * std::ldexp(1.0, _zoom - z);
    const QPointF origin = topLeftWorld();
    // floor() rather than a cast, which would turn -0.3 into column 0 instead of -1. With tiles of
    // 256, an origin at 300 and a width of 600, the columns run from 300 / 256 = 1 to 899 / 256 =
    // 3.
    const int x0 = static_cast<int>(std::floor(origin.x() / size));
    const int x1 = static_cast<int>(std::floor((origin.x() + width() - 1) / size));
    // Rows are limited to the world here, columns inside the loop.
    const int y0 = std::max(0, static_cast<int>(std::floor(origin.y() / size)));
    const int y1 = std::min(count - 1, static_cast<int>(std::floor((origin.y() + height() - 1) / size)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (x < 0 || x >= count) continue;  // no wrap-around: a delivery map never spans the date line
            tiles.append({z, x, y});
        }
    }
    return tiles;
}

QUrl TileMapView::tileUrl(const Tile& tile) const {
    QString text = _source.urlTemplate;
    text.replace(QLatin1String("{z}"), QString::number(tile.z))
        .replace(QLatin1String("{x}"), QString::number(tile.x))
        .replace(QLatin1String("{y}"), QString::number(tile.y));
    const QUrl url(text);
    // An empty URL tells fetch() to mark the tile as failed without a request.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return {};
    return url;
}

QString TileMapView::cachePath(const Tile& tile) const {
    // An empty path turns the disk cache off: loadFromDisk() and finished() both test for it.
    if (_source.cacheDir.isEmpty()) return {};
    return QStringLiteral("%1/%2/%3/%4.png").arg(_source.cacheDir).arg(tile.z).arg(tile.x).arg(tile.y);
}

void TileMapView::scheduleLoad() {
    // Nothing is loaded before the first show; showEvent() sets _ready and schedules the load
    // itself.
    if (!_ready || _loadScheduled) return;
    // Changes made together (centre, then zoom) fetch only the tiles of the final view.
    _loadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before loading, so a change made during the load can schedule another one.
        _loadScheduled = false;
        loadVisible();
    });
}

void TileMapView::loadVisible() {
    const QList<Tile> tiles = visibleTiles();
    const QSet<Tile> wanted(tiles.begin(), tiles.end());
    // Tiles scrolled out of view are not worth finishing.
    for (auto it = _inFlight.begin(); it != _inFlight.end();) {
        if (!wanted.contains(it.key())) {
            if (auto reply = it.value()) {
                // Disconnected before the abort, because abort() emits finished: the tile would be
                // recorded as failed and stay a gap when scrolled back into view. finished() then
                // no longer deletes the reply, so that happens here.
                reply->disconnect(this);
                reply->abort();
                reply->deleteLater();
            }
            it = _inFlight.erase(it);
        } else {
            ++it;
        }
    }
    for (const Tile& t : tiles) {
        // Skips tiles already held, on their way or given up on.
        if (_images.contains(t) || _inFlight.contains(t) || _failed.contains(t)) continue;
        if (loadFromDisk(t)) continue;
        fetch(t);
    }
    // Memory stays bounded: far-away tiles go once many are held.
    if (heldImageBytes() > maxHeldImageBytes) {
        for (auto it = _images.begin(); it != _images.end();) {
            // Tiles in view are kept even when they alone exceed the limit; the others can be read
            // again from disk or fetched.
            it = wanted.contains(it.key()) ? std::next(it) : _images.erase(it);
        }
    }
    update();
}

bool TileMapView::loadFromDisk(const Tile& tile) {
    const QString path = cachePath(tile);
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // A tile past its age counts as absent and is fetched again, and finished() then replaces the
    // file. daysTo() counts midnights passed, not spans of 24 hours.
    if (!info.exists() || info.lastModified().daysTo(QDateTime::currentDateTime()) >= cacheDays) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // One byte more than allowed is enough for decodeTile() to refuse an oversized file without
    // reading the rest.
    const QImage image = decodeTile(file.read(maxTileBytes + 1));
    if (image.isNull()) return false;
    _images.insert(tile, image);
    return true;
}

QImage TileMapView::decodeTile(const QByteArray& bytes) const {
    if (bytes.size() > maxTileBytes) return {};
    // Decoded for the screen's real pixels: a device pixel ratio of 1.5 asks for 1.5 * tileSize
    // per side.
    const QSize drawn = (QSizeF(tileSize, tileSize) * devicePixelRatioF()).toSize();
    return ImageDecoder::decode(bytes, drawn, ImageDecoder::Fit::Stretch, "PNG");
}

qint64 TileMapView::heldImageBytes() const {
    qint64 bytes = 0;
    // Counts decoded pixels, which take far more room than the compressed tile file.
    for (const QImage& image : _images) bytes += image.sizeInBytes();
    return bytes;
}

// The cache shows where the staff went: folders it creates are the user's alone.
bool TileMapView::makePrivateFolder(const QString& path) const {
    QStringList missing;
    // Climbs to the nearest existing folder and lists the missing ones outermost first, since
    // mkdir() makes one level at a time. If /a exists, /a/15/9 gives /a/15 and then /a/15/9. The
    // check on `up` ends the climb at the root.
    for (QString at = QDir::cleanPath(path); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at) break;
        at = up;
    }
    for (const QString& dir : missing) {
        // Folders that already exist keep their permissions. A failure just means the tile is not
        // stored.
        if (!QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return false;
    }
    return QFileInfo(path).isDir();
}

void TileMapView::fetch(const Tile& tile) {
    const QUrl url = tileUrl(tile);
    if (url.isEmpty()) {
        _failed.insert(tile);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, _source.userAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A transfer that stalls this long is aborted by Qt and ends in finished() as a failure.
    request.setTransferTimeout(15000);
    QNetworkReply* reply = _net->get(request);
    // The answer is taken as it arrives and Qt's network thread holds little of it ahead, so a
    // tile past its cap is refused before more of it sits in memory, however busy this thread is.
    reply->setReadBufferSize(64 * 1024);
    _inFlight.insert(tile, reply);
    // Shared by the two handlers below, so the bytes live as long as the connections that use
    // them.
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64, qint64 total) {
        // Refuses early on the announced size. That is -1 when the server gives none, so the bytes
        // received are counted below as well.
        if (total > maxTileBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        // Checked before appending, so the collected body never exceeds the cap.
        if (body->size() + reply->bytesAvailable() > maxTileBytes) {
            reply->abort();
            return;
        }
        body->append(reply->readAll());
    });
    // Bound to this view, unlike the two handlers above, so disconnect(this) silences exactly this
    // one.
    connect(reply, &QNetworkReply::finished, this, [this, reply, tile, body] { finished(reply, tile, *body); });
}

void TileMapView::finished(QNetworkReply* reply, const Tile& tile, QByteArray bytes) {
    reply->deleteLater();
    // Removed only while the entry still refers to this reply, never a newer request for the same
    // tile.
    if (_inFlight.value(tile) == reply) _inFlight.remove(tile);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        // Takes what is left in the reply, at most one byte past the cap, which decodeTile() then
        // rejects.
        bytes += reply->read(maxTileBytes + 1 - bytes.size());
        image = decodeTile(bytes);
        if (!image.isNull()) {
            const QString path = cachePath(tile);
            // Stored only after decoding worked, so an answer that is not an image never enters
            // the cache. The original bytes are written, which can be decoded again for another
            // pixel ratio.
            if (!path.isEmpty() && makePrivateFolder(QFileInfo(path).path())) {
                // QSaveFile replaces the target on commit(), so an interrupted write leaves no
                // half tile. If saving fails, the tile is still shown.
                QSaveFile file(path);
                if (file.open(QIODevice::WriteOnly)) {
                    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                    file.write(bytes);
                    file.commit();
                }
            }
        }
    }
    if (image.isNull()) {
        // A tile that failed stays a gap for the life of this view instead of being asked again.
        _failed.insert(tile);
        return;
    }
    _images.insert(tile, image);
    update();
    emit tileLoaded();
}

// The inverse of worldPixel(): the middle of the world gives n = 0 and latitude 0. The results are
// clamped because setCenter() refuses points out of range; a drag past the edge then stops there
// instead of being ignored.
void TileMapView::setCenterWorld(const QPointF& world) {
    const double size = tileSize * std::ldexp(1.0, _zoom);
    const double lon = world.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * world.y() / size;
    const double lat = 180.0 / std::numbers::pi * std::atan(std::sinh(n));
    setCenter(std::clamp(lat, -maxMercatorLatitude, maxMercatorLatitude), std::clamp(lon, -180.0, 180.0));
}

QRectF TileMapView::markerRect(int index) const {
    if (index < 0 || index >= _markers.size()) return {};
    const MapMarker& m = _markers[index];
    const QPointF at = pixelOf(m.latitude, m.longitude);
    // The pin stands above its point: for a point at 100, 100 its square starts at 76, 52 and its
    // bottom centre is the point. A badge is centred on it instead.
    if (m.style == MapMarker::Style::Pin) return {at.x() - pinSize / 2.0, at.y() - pinSize, pinSize * 1.0, pinSize * 1.0};
    return {at.x() - badgeSize / 2.0, at.y() - badgeSize / 2.0, badgeSize * 1.0, badgeSize * 1.0};
}

void TileMapView::paintMarker(QPainter& p, const MapMarker& m, const QRectF& r) const {
    const auto& colors = ThemeController::current().colors;
    if (m.style == MapMarker::Style::Pin) {
        p.setFont(MaterialIcons::font(pinSize));
        p.setPen(colors.error);
        // The glyph's tip sits at the bottom centre of its em box.
        p.drawText(r, Qt::AlignCenter, MaterialIcons::glyph(QStringLiteral("location_on")));
        return;
    }
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(colors.primary);
    // Half of the 3 pixel ring falls outside the outline, so the circle is inset by 1.5 to stay
    // within the marker's square.
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    p.setFont(MaterialIcons::font(24));
    p.setPen(colors.onPrimary);
    p.drawText(r, Qt::AlignCenter, MaterialIcons::glyph(m.iconName.isEmpty() ? QStringLiteral("delivery_dining") : m.iconName));
}

void TileMapView::paintEvent(QPaintEvent*) {
    const auto& theme = ThemeController::current();
    QPainter p(this);
    p.fillRect(rect(), theme.colors.surfaceContainerHigh);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Tile& t : visibleTiles()) {
        auto it = _images.constFind(t);
        // A tile not held leaves the background visible.
        if (it != _images.constEnd()) p.drawImage(tileRect(t), *it);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Later markers are painted over earlier ones; the tooltip search relies on this order.
    for (int i = 0; i < _markers.size(); ++i) paintMarker(p, _markers[i], markerRect(i));

    if (!_source.attribution.isEmpty()) {
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int w = fm.horizontalAdvance(_source.attribution) + 12;
        const QRect box(width() - w, height() - fm.height() - 6, w, fm.height() + 6);
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(box, Qt::AlignCenter, _source.attribution);
    }
}

void TileMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleLoad();
}

void TileMapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts the map. ready() goes out from the event loop, after this handler
    // has returned.
    if (_ready) return;
    _ready = true;
    scheduleLoad();
    QTimer::singleShot(0, this, [this] { emit ready(); });
}

void TileMapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _dragFrom = event->position();
}

void TileMapView::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragFrom) return;
    const QPointF delta = event->position() - *_dragFrom;
    _dragFrom = event->position();
    // The centre moves against the pointer, so the map follows the hand: 10 pixels right lowers
    // the centre's x by 10. The start point advances with each move, so delta covers just the
    // latest step.
    setCenterWorld(worldPixel(_lat, _lon, _zoom) - delta);
}

void TileMapView::mouseReleaseEvent(QMouseEvent*) { _dragFrom.reset(); }

// Zooms about the centre of the view, not the point clicked.
void TileMapView::mouseDoubleClickEvent(QMouseEvent*) { setZoom(_zoom + 1); }

void TileMapView::wheelEvent(QWheelEvent* event) {
    // One notch of a usual wheel is 120. The division drops fractions, so 60 does nothing and -240
    // zooms out two levels.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) setZoom(_zoom + steps);
    // Accepted even without a zoom step, so a scroll area around the map does not scroll
    // meanwhile.
    event->accept();
}

bool TileMapView::event(QEvent* event) {
    if (event->type() == QEvent::Gesture) {
        auto* gesture = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(gesture->gesture(Qt::PinchGesture))) {
            // The total factor counts from the start of the gesture, so it is applied to the zoom
            // held then; applying it to the current zoom would compound.
            if (pinch->state() == Qt::GestureStarted) _pinchZoom = _zoom;
            // Whole zoom steps: every doubling of the pinch is one level.
            const qreal scale = pinch->totalScaleFactor();
            // Starting at zoom 12, a factor of 3 gives log2 = 1.58, rounded to 2, so 14; a factor
            // of 0.5 gives 11.
            if (scale > 0) setZoom(_pinchZoom + static_cast<int>(std::lround(std::log2(scale))));
            gesture->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Searched from the last marker back, so the one painted on top wins. A marker without a
        // tooltip lets the one beneath it answer.
        for (int i = static_cast<int>(_markers.size()) - 1; i >= 0; --i) {
            if (markerRect(i).contains(help->pos()) && !_markers[i].tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), _markers[i].tooltip, this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace qv::ui
