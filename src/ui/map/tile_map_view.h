#pragma once

#include "ui/map/map_marker.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv::ui {

// A street map of Web-Mercator raster tiles (256 px) from a configurable tile address, with
// markers and an attribution line. Only the tiles the view shows are fetched (no prefetching);
// each is kept in memory and on disk, and a cached tile is never fetched again while fresh.
// Redirects are never followed. Drag pans; the wheel, a pinch and a double click zoom.
class TileMapView : public QWidget {
    Q_OBJECT
public:
    struct Source {
        // "https://host/{z}/{x}/{y}.png"; only http and https addresses are used.
        QString urlTemplate;
        QString userAgent;
        // Folder of the disk cache; empty keeps tiles in memory only.
        QString cacheDir;
        QString attribution;
        int maxTileZoom = 19;  // closer zooms enlarge these tiles
    };
    struct Tile {
        int z = 0, x = 0, y = 0;
        friend bool operator==(const Tile&, const Tile&) = default;
        friend size_t qHash(const Tile& t, size_t seed = 0) { return qHashMulti(seed, t.z, t.x, t.y); }
    };

    static constexpr int tileSize = 256;
    static constexpr int maxZoom = 21;
    // Tiles on disk older than this are fetched again.
    static constexpr int cacheDays = 7;
    // A tile answer above this size is dropped.
    static constexpr qint64 maxTileBytes = 1024 * 1024;
    // Tiles are decoded to the size drawn; past this many bytes of them, tiles out of view go.
    static constexpr qint64 maxHeldImageBytes = 400LL * tileSize * tileSize * 4;

    explicit TileMapView(Source source, QWidget* parent = nullptr);
    ~TileMapView() override;

    const Source& source() const { return _source; }

    // Moves the camera; coordinates outside their ranges are ignored.
    void setCenter(double latitude, double longitude);
    void setZoom(int zoom);
    double centerLatitude() const { return _lat; }
    double centerLongitude() const { return _lon; }
    int zoom() const { return _zoom; }

    // Markers with coordinates outside their ranges are dropped.
    void setMarkers(const QList<MapMarker>& markers);
    const QList<MapMarker>& markers() const { return _markers; }

    // Where a point is drawn, in this widget's pixels.
    QPointF pixelOf(double latitude, double longitude) const;
    // The area a marker covers (its tooltip area).
    QRectF markerRect(int index) const;
    // The tiles the view shows now, and their address.
    QList<Tile> visibleTiles() const;
    QUrl tileUrl(const Tile& tile) const;
    bool hasTile(const Tile& tile) const { return _images.contains(tile); }
    // Memory taken by the decoded tiles held.
    qint64 heldImageBytes() const;
    // Whether the view has been shown once and lays out its tiles.
    bool isReady() const { return _ready; }

    // Web-Mercator pixel of a point in a world of 256 × 2^zoom pixels.
    static QPointF worldPixel(double latitude, double longitude, int zoom);

signals:
    void ready();
    void cameraMoved();
    void tileLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    int tileZoom() const;
    QPointF topLeftWorld() const;
    QRectF tileRect(const Tile& tile) const;
    void scheduleLoad();
    void loadVisible();
    bool loadFromDisk(const Tile& tile);
    // A tile decoded to the size it is drawn at; null when it is no tile or declares too much.
    QImage decodeTile(const QByteArray& bytes) const;
    bool makePrivateFolder(const QString& path) const;
    void fetch(const Tile& tile);
    void finished(QNetworkReply* reply, const Tile& tile, QByteArray bytes);
    QString cachePath(const Tile& tile) const;
    void setCenterWorld(const QPointF& world);
    void paintMarker(QPainter& p, const MapMarker& m, const QRectF& r) const;

    Source _source;
    double _lat = 0, _lon = 0;
    int _zoom = 15;
    QList<MapMarker> _markers;
    QHash<Tile, QImage> _images;
    QHash<Tile, QPointer<QNetworkReply>> _inFlight;
    QSet<Tile> _failed;
    QNetworkAccessManager* _net;
    bool _ready = false;
    bool _loadScheduled = false;
    std::optional<QPointF> _dragFrom;
    int _pinchZoom = 15;
};

}  // namespace qv::ui
