#pragma once

// A stand-in for a raster tile server: a real HTTP/1.1 server on 127.0.0.1 with a free port that
// answers "/{z}/{x}/{y}.png" with a small PNG and records every path and User-Agent it received.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QTcpServer;

namespace qv::test {

class TileServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString path;
        QByteArray userAgent;
    };

    explicit TileServer(QObject* parent = nullptr);
    ~TileServer() override;

    // "http://127.0.0.1:<port>/{z}/{x}/{y}.png"
    QString urlTemplate() const;
    QString baseUrl() const;

    // Paths answered with 404, or with a redirect to another tile (never to be followed).
    void failPath(const QString& path) { _failing.insert(path); }
    void redirectPath(const QString& path) { _redirecting.insert(path); }

    const QList<Request>& requests() const { return _requests; }
    QStringList paths() const;
    void clearRequests() { _requests.clear(); }
    [[nodiscard]] bool waitForRequests(int count, int timeoutMs = 5000) const;

    // The 16 × 16 PNG served for every tile, unless another one is set.
    static QByteArray tilePng();
    void setTilePng(QByteArray png) { _png = std::move(png); }

private:
    void onConnection();

    QTcpServer* _server;
    QList<Request> _requests;
    QSet<QString> _failing;
    QSet<QString> _redirecting;
    QByteArray _png;
};

}  // namespace qv::test
