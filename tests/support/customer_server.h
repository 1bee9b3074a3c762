#pragma once

// A stand-in for the restaurant's customer API: a real HTTP server on 127.0.0.1 (the staff
// server double's machinery) with answers for every customer route, scripted per test and
// recording every request (method, raw path, headers, body).

#include "support/staff_server.h"

namespace qv::test {

class CustomerServer {
public:
    CustomerServer();

    // "http://127.0.0.1:<port>"
    QString baseUrl() const { return _http.baseUrl(); }
    StaffServer& http() { return _http; }

    // Scripts a route by its path under "/api/v1/customer/" ("menu", "tables/*").
    void on(const QByteArray& method, const QString& path, ScriptedResponse response);
    void on(const QByteArray& method, const QString& path, StaffServer::Handler handler);
    void once(const QByteArray& method, const QString& path, ScriptedResponse response);

    const QList<RecordedRequest>& requests() const { return _http.requests(); }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    // The last request to that route; throws when there was none.
    RecordedRequest last(const QByteArray& method, const QString& path) const;
    [[nodiscard]] bool waitForRequests(int count, int timeoutMs = 5000) const { return _http.waitForRequests(count, timeoutMs); }
    void clearRequests() { _http.clearRequests(); }

    static QString fullPath(const QString& path);

    // Fixtures the default routes answer with.
    static Json sampleMenu();
    static Json sampleProfile();
    static Json sessionAnswer(const QString& token = QStringLiteral("cust-token"));
    static Json sampleOrder(const QString& id = QStringLiteral("01hx0order"));
    static Json sampleReservation(const QString& code = QStringLiteral("R-100"));

private:
    StaffServer _http;
};

}  // namespace qv::test
