#include "support/customer_server.h"

#include <stdexcept>

namespace qv::test {

namespace {
const QString kPrefix = QStringLiteral("/api/v1/customer/");
}

QString CustomerServer::fullPath(const QString& path) { return kPrefix + path; }

CustomerServer::CustomerServer() {
    on("GET", "menu", ScriptedResponse::json(sampleMenu()));
    on("GET", "tables/*", [](const RecordedRequest& r) {
        Json answer = Json::object();
        answer["table"] = {{"name", "Mesa " + toStd(r.path.section(QLatin1Char('/'), -1))}, {"available", true}};
        answer["branch"] = {{"code", "CEN"}, {"name", "Centro"}};
        return ScriptedResponse::json(answer);
    });
    on("POST", "login", ScriptedResponse::json(sessionAnswer()));
    on("POST", "register", [](const RecordedRequest&) {
        Json answer = sessionAnswer();
        answer["password"] = "Mango-Feliz-42";
        return ScriptedResponse::json(answer);
    });
    on("POST", "social/*", ScriptedResponse::json(sessionAnswer()));
    on("GET", "auth/providers", ScriptedResponse::json(Json{{"providers", Json::array({"google", "facebook"})}}));
    on("GET", "me", ScriptedResponse::json(sampleProfile()));
    on("PATCH", "me", [](const RecordedRequest& r) {
        Json profile = sampleProfile();
        profile["phone"] = r.json().value("phone", std::string());
        return ScriptedResponse::json(Json{{"customer", profile}});
    });
    on("POST", "password/forgot", ScriptedResponse::json(Json{{"message", "Te mandamos un código."}, {"channel", "email"}}));
    on("POST", "password/reset", ScriptedResponse::json(sessionAnswer(QStringLiteral("reset-token"))));
    on("POST", "password", ScriptedResponse::json(Json{{"message", "Listo."}}));
    on("POST", "orders", ScriptedResponse::json(sampleOrder()));
    on("GET", "orders", ScriptedResponse::json(Json{{"orders", Json::array({sampleOrder()})}}));
    on("GET", "orders/*", ScriptedResponse::json(sampleOrder()));
    on("POST", "coupons/check",
       ScriptedResponse::json(Json{{"valid", true}, {"code", "PROMO10"}, {"label", "10 %"}, {"discount_cents", 1000}}));
    on("GET", "gift-cards/*", ScriptedResponse::json(Json{{"code", "GC-1"}, {"balance_cents", 50000}, {"usable", true}}));
    on("GET", "reservations/availability",
       ScriptedResponse::json(Json{{"slots", Json::array({"18:00", "18:30", "19:00"})}, {"max_party", 10},
                                   {"accepts_reservations", true}}));
    on("POST", "reservations", ScriptedResponse::json(Json{{"reservation", sampleReservation()}}));
    on("GET", "reservations", ScriptedResponse::json(Json{{"reservations", Json::array({sampleReservation()})}}));
    on("POST", "reservations/*", [](const RecordedRequest&) {
        Json r = sampleReservation();
        r["status"] = "cancelada";
        r["status_label"] = "Cancelada";
        return ScriptedResponse::json(Json{{"reservation", r}});
    });
    on("GET", "messages", ScriptedResponse::json(Json{{"messages", Json::array()}}));
    on("POST", "messages", ScriptedResponse::json(Json{{"ok", true}}));
}

void CustomerServer::on(const QByteArray& method, const QString& path, ScriptedResponse response) {
    _http.on(method, fullPath(path), std::move(response));
}

void CustomerServer::on(const QByteArray& method, const QString& path, StaffServer::Handler handler) {
    _http.on(method, fullPath(path), std::move(handler));
}

void CustomerServer::once(const QByteArray& method, const QString& path, ScriptedResponse response) {
    _http.once(method, fullPath(path), std::move(response));
}

QList<RecordedRequest> CustomerServer::requestsTo(const QByteArray& method, const QString& path) const {
    return _http.requestsTo(method, fullPath(path));
}

RecordedRequest CustomerServer::last(const QByteArray& method, const QString& path) const {
    const auto list = requestsTo(method, path);
    if (list.isEmpty()) throw std::runtime_error("no request to " + method.toStdString() + " " + path.toStdString());
    return list.last();
}

Json CustomerServer::sampleMenu() {
    return Json::parse(R"({
        "branch": {"name": "Centro", "code": "CEN"},
        "categories": [
            {"id": 1, "name": "Entradas", "sort_order": 1},
            {"id": 2, "name": "Platos fuertes", "sort_order": 2},
            {"id": 3, "name": "Bebidas", "sort_order": 3}
        ],
        "products": [
            {"id": 10, "category_id": 1, "name": "Baleada sencilla", "price_cents": 4500, "tax_rate_percent": 15,
             "price_includes_tax": true, "description": "Tortilla de harina con frijoles, queso y mantequilla."},
            {"id": 11, "category_id": 1, "name": "Pupusas revueltas", "price_cents": 6000, "tax_rate_percent": 15,
             "price_includes_tax": true, "available": false},
            {"id": 20, "category_id": 2, "name": "Plato típico", "price_cents": 18500, "tax_rate_percent": 15,
             "price_includes_tax": true},
            {"id": 21, "category_id": 2, "name": "Pollo chuco", "price_cents": 16000, "tax_rate_percent": 15,
             "price_includes_tax": true, "description": "Pollo frito con tajadas y encurtido."},
            {"id": 30, "category_id": 3, "name": "Licuado de mango", "price_cents": 5500, "tax_rate_percent": 15,
             "price_includes_tax": true}
        ],
        "modifier_groups": [
            {"id": 5, "name": "Término", "min_select": 0, "max_select": 1, "product_ids": [20],
             "modifiers": [{"id": 51, "name": "Con aguacate", "price_cents": 1500, "sort_order": 1},
                           {"id": 52, "name": "Sin cebolla", "price_cents": 0}]}
        ],
        "delivery_zones": [{"id": 1, "name": "Colonia Palmira", "fee_cents": 5000, "min_order_cents": 20000,
                            "eta_minutes": 40}],
        "offers": {"dine_in": true, "pickup": true, "delivery": true, "online": true},
        "open_now": true,
        "hours_today": "07:00 a 21:00",
        "accepts_reservations": true,
        "reservation_max_party": 12,
        "promotion": {"name": "Hora feliz", "label": "2x1 en licuados", "min_subtotal_cents": 15000},
        "loyalty": {"point_value_cents": 50, "lempiras_per_point": 10},
        "restaurant": {"whatsapp": "9999-0000"}
    })");
}

Json CustomerServer::sampleProfile() {
    return Json::parse(R"({"name": "María Rodríguez", "phone": "9999-0000", "points": 120,
        "loyalty": [{"notes": "Pedido C1-000010", "points": 20}], "email": "maria@example.com",
        "has_password": true, "providers": []})");
}

Json CustomerServer::sessionAnswer(const QString& token) {
    Json j = Json::object();
    j["token"] = toStd(token);
    j["customer"] = sampleProfile();
    return j;
}

Json CustomerServer::sampleOrder(const QString& id) {
    Json j = Json::parse(R"({"number": "W-000123", "channel": "llevar", "status": "abierto", "total_cents": 22000,
        "opened_at": "2026-12-17T18:00:00Z",
        "items": [{"product_id": 20, "modifier_ids": [51], "name": "Plato típico", "quantity": 1,
                   "status": "pendiente", "modifiers": ["Con aguacate"], "total_cents": 20000}]})");
    j["id"] = toStd(id);
    return j;
}

Json CustomerServer::sampleReservation(const QString& code) {
    Json j = Json::parse(R"({"status": "confirmada", "status_label": "Confirmada", "name": "María",
        "party_size": 4, "date": "2026-12-20", "time": "19:00"})");
    j["code"] = toStd(code);
    return j;
}

}  // namespace qv::test
