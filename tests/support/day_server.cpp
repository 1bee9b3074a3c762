#include "support/day_server.h"

#include "core/domain/order_calculator.h"

#include <functional>

namespace qv::test {

namespace {
const QString pullPath = QStringLiteral("/api/v1/staff/sync/pull");
const QString pushPath = QStringLiteral("/api/v1/staff/sync/push");

Json product(qint64 id, const char* sku, const char* name, qint64 cents, qint64 station) {
    return Json{{"id", id},           {"category_id", 1},      {"kitchen_station_id", station},
                {"sku", sku},         {"image_url", nullptr},  {"name", name},
                {"price_cents", cents}, {"tax_rate_percent", 15.0}, {"price_includes_tax", true},
                {"is_active", true}};
}

Json printer(qint64 id, std::optional<qint64> station, const char* name, const char* purpose, quint16 port) {
    return Json{{"id", id},
                {"kitchen_station_id", station ? Json(*station) : Json(nullptr)},
                {"name", name},
                {"purpose", purpose},
                {"connection", "lan"},
                {"address", "127.0.0.1"},
                {"port", port},
                {"paper_width_mm", 80}};
}
}  // namespace

DayServer::DayServer(quint16 realtimePort, quint16 kitchenPrinterPort, quint16 receiptPrinterPort)
    : _realtimePort(realtimePort), _kitchenPrinter(kitchenPrinterPort), _receiptPrinter(receiptPrinterPort) {
    _terminals = {{QStringLiteral("C1"), QStringLiteral("cajero"), 21, QStringLiteral("Carla Mejía")},
                  {QStringLiteral("M1"), QStringLiteral("mesero"), 22, QStringLiteral("Mario Paz")},
                  {QStringLiteral("K1"), QStringLiteral("cocinero"), 23, QStringLiteral("Karen Díaz")}};

    Json terminals = Json::array();
    for (const auto& t : _terminals)
        terminals.push_back({{"code", toStd(t.code)}, {"name", toStd(t.userName)}, {"type", toStd(t.role)}, {"connected", false}});
    server.on("GET", QStringLiteral("/api/v1/setup"),
              ScriptedResponse::json({{"restaurant", {{"name", "Comedor La Ceiba"}}},
                                      {"branches", Json::array({{{"code", "CEN"}, {"name", "Centro"}, {"terminals", terminals}}})}}));

    server.on("POST", QStringLiteral("/api/v1/auth/pin"), [this](const RecordedRequest& r) {
        const Json body = r.json();
        const QString code = fromStd(body.value("terminal_code", std::string()));
        for (const auto& t : _terminals) {
            if (t.code != code) continue;
            if (body.value("pin", std::string()) != "1234") return ScriptedResponse::message(401, QStringLiteral("PIN incorrecto"));
            Json answer = StaffServer::defaultLoginAnswer();
            answer["token"] = toStd(QStringLiteral("tok-") + t.code);
            answer["user"] = {{"id", t.userId}, {"name", toStd(t.userName)}, {"role", toStd(t.role)}};
            answer["terminal"] = {{"code", toStd(t.code)}, {"next_order_number", 1}, {"table_id", nullptr}};
            answer["realtime"] = {{"key", "app-key"}, {"port", _realtimePort}, {"scheme", "ws"}};
            return ScriptedResponse::json(answer);
        }
        return ScriptedResponse::message(404, QStringLiteral("Terminal desconocida"));
    });

    server.on("GET", pullPath, [this](const RecordedRequest& r) {
        if (auto hub = r.queryValue(QStringLiteral("hub_address"))) _hubAddress = *hub;
        ++_pulls[_terminalOf(r)];
        return ScriptedResponse::json(_pullAnswer());
    });
}

QString DayServer::connectionCode(const QString& terminal) const {
    return QStringLiteral("QUENVIRA|%1|CEN|%2").arg(baseUrl(), terminal);
}

QString DayServer::_terminalOf(const RecordedRequest& r) const {
    const QByteArray auth = r.header("Authorization").value_or(QByteArray());
    const int at = auth.indexOf("tok-");
    return at < 0 ? QString() : QString::fromLatin1(auth.mid(at + 4));
}

int DayServer::opsReceived() const {
    int n = 0;
    for (const auto& r : server.requestsTo("POST", pushPath)) n += int(r.json().at("ops").size());
    return n;
}

namespace {
// An order as the server builds it from the operations it applied.
struct ServerLine {
    Json json;
    bool voided = false;
    std::optional<QString> invoiceId;
};
struct ServerOrder {
    QString id;
    Json open;
    QList<ServerLine> lines;
    qint64 tipCents = 0;
    bool cancelled = false;
    bool sent = false;
    bool paid() const {
        bool any = false;
        for (const auto& l : lines) {
            if (l.voided) continue;
            any = true;
            if (!l.invoiceId) return false;
        }
        return any;
    }
};

struct CatalogueItem {
    const char* name;
    qint64 cents;
    qint64 station;
};
CatalogueItem catalogueItem(qint64 productId) {
    return productId == DayServer::burger ? CatalogueItem{"Hamburguesa", 15000, DayServer::grill}
                                          : CatalogueItem{"Refresco", 3500, DayServer::bar};
}

QList<ServerOrder> replay(const QList<Json>& applied) {
    QList<ServerOrder> orders;
    auto find = [&](const QString& id) -> ServerOrder* {
        for (auto& o : orders)
            if (o.id == id) return &o;
        return nullptr;
    };
    auto forLines = [](ServerOrder& o, const Json& ids, const std::function<void(ServerLine&)>& f) {
        for (const Json& id : ids)
            for (auto& l : o.lines)
                if (l.json["id"] == id) f(l);
    };
    for (const Json& op : applied) {
        const std::string type = op.at("type").get<std::string>();
        const QString orderId = fromStd(op.at("aggregate_id").get<std::string>());
        const Json& payload = op.at("payload");
        if (type == "order.open") {
            orders.append({orderId, payload});
            continue;
        }
        ServerOrder* o = find(orderId);
        if (!o) continue;
        if (type == "order.add_items") {
            for (const Json& item : payload.at("items")) {
                const qint64 productId = item.at("product_id").get<qint64>();
                const CatalogueItem product = catalogueItem(productId);
                qint64 mods = 0;
                Json modifiers = Json::array();
                for (const Json& m : item.at("modifiers")) {
                    mods += m.at("price_cents").get<qint64>();
                    modifiers.push_back({{"id", m.at("id")}, {"modifier_id", m.at("modifier_id")}, {"name", "Queso"},
                                         {"price_cents", m.at("price_cents")}});
                }
                Json line = {{"id", item.at("id")},
                             {"product_id", productId},
                             {"kitchen_station_id", product.station},
                             {"product_name", product.name},
                             {"quantity", item.at("quantity")},
                             {"unit_price_cents", item.at("unit_price_cents")},
                             {"modifiers_cents", mods},
                             {"discount_cents", 0},
                             {"tax_rate_percent", 15.0},
                             {"price_includes_tax", true},
                             {"seat", item.value("seat", Json())},
                             {"status", "pendiente"},
                             {"notes", item.value("notes", Json())},
                             {"sent_at", nullptr},
                             {"invoice_id", nullptr},
                             {"created_at", op.at("created_at")},
                             {"modifiers", modifiers}};
                o->lines.append({line});
            }
        } else if (type == "order.send") {
            o->sent = true;
            forLines(*o, payload.at("item_ids"), [&](ServerLine& l) {
                l.json["status"] = "enviado";
                l.json["sent_at"] = payload.at("sent_at");
            });
        } else if (type == "items.advance") {
            forLines(*o, payload.at("item_ids"), [&](ServerLine& l) { l.json["status"] = payload.at("status"); });
        } else if (type == "item.void") {
            forLines(*o, payload.at("item_ids"), [&](ServerLine& l) {
                l.voided = true;
                l.json["status"] = "anulado";
            });
        } else if (type == "payment.register") {
            const QString invoiceId = fromStd(payload.at("invoice").at("id").get<std::string>());
            forLines(*o, payload.at("item_ids"), [&](ServerLine& l) {
                l.invoiceId = invoiceId;
                l.json["invoice_id"] = toStd(invoiceId);
            });
            for (const Json& p : payload.at("payments")) o->tipCents += p.at("tip_cents").get<qint64>();
        } else if (type == "order.cancel") {
            o->cancelled = true;
        }
    }
    return orders;
}
}  // namespace

DayServer::TableState DayServer::table(qint64 id) const {
    const QList<ServerOrder> orders = replay(ledger.applied());
    for (auto it = orders.crbegin(); it != orders.crend(); ++it) {
        const Json& t = it->open.at("table_id");
        if (!t.is_number_integer() || t.get<qint64>() != id) continue;
        if (!it->cancelled && !it->paid()) return {QStringLiteral("ocupada"), it->id};
    }
    return {QStringLiteral("libre"), std::nullopt};
}

Json DayServer::orders() const {
    Json list = Json::array();
    for (const ServerOrder& o : replay(ledger.applied())) {
        QList<LineInput> inputs;
        Json items = Json::array();
        for (const ServerLine& l : o.lines) {
            Json line = l.json;
            const LineInput input{.unitPriceCents = line["unit_price_cents"].get<qint64>(),
                                  .quantity = line["quantity"].get<double>(),
                                  .taxRatePercent = 15.0,
                                  .modifiersCents = line["modifiers_cents"].get<qint64>()};
            const LineTotals totals = orderCalculator.line(input);
            line["tax_cents"] = totals.taxCents;
            line["total_cents"] = totals.totalCents;
            if (!l.voided) inputs.append(input);
            items.push_back(line);
        }
        const OrderTotals totals = orderCalculator.order(inputs, o.tipCents);
        const char* status = o.cancelled ? "anulado" : o.paid() ? "pagado" : o.sent ? "enviado" : "abierto";
        list.push_back({{"id", toStd(o.id)},
                        {"number", o.open.at("number")},
                        {"channel", o.open.at("channel")},
                        {"status", status},
                        {"table_id", o.open.at("table_id")},
                        {"waiter_id", o.open.at("waiter_id")},
                        {"guests", o.open.value("guests", 1)},
                        {"subtotal_cents", totals.subtotalCents},
                        {"discount_cents", totals.discountCents},
                        {"tax_cents", totals.taxCents},
                        {"tip_cents", o.tipCents},
                        {"total_cents", totals.totalCents},
                        {"opened_at", o.open.at("opened_at")},
                        {"closed_at", nullptr},
                        {"items", items}});
    }
    return list;
}

Json DayServer::_pullAnswer() const {
    Json tables = Json::array();
    for (qint64 t = 1; t <= 8; ++t) {
        const TableState state = table(t);
        tables.push_back({{"id", t},
                          {"area", "Salón"},
                          {"name", toStd(QStringLiteral("Mesa %1").arg(t))},
                          {"seats", 4},
                          {"pos_x", (t - 1) % 4},
                          {"pos_y", (t - 1) / 4},
                          {"status", toStd(state.status)},
                          {"current_order_id", state.orderId ? Json(toStd(*state.orderId)) : Json(nullptr)}});
    }
    Json answer = {
        {"categories", Json::array({{{"id", 1}, {"name", "Platos"}, {"sort_order", 1}, {"is_active", true}}})},
        {"products", Json::array({product(burger, "HAM", "Hamburguesa", 15000, grill),
                                  product(soda, "REF", "Refresco", 3500, bar)})},
        {"tables", tables},
        {"orders", orders()},
        {"modifier_groups",
         Json::array({{{"id", 1},
                       {"name", "Extras"},
                       {"min_select", 0},
                       {"max_select", 2},
                       {"modifiers", Json::array({{{"id", cheese}, {"name", "Queso"}, {"price_cents", 2000},
                                                   {"sort_order", 1}, {"is_active", true}}})},
                       {"product_ids", Json::array({burger})}}})},
        {"kitchen_stations", Json::array({{{"id", grill}, {"name", "Plancha"}}, {{"id", bar}, {"name", "Barra"}}})},
        {"payment_methods", Json::array({{{"id", cashMethod}, {"name", "Efectivo"}, {"type", "efectivo"}, {"requires_reference", false}},
                                         {{"id", cardMethod}, {"name", "Tarjeta"}, {"type", "tarjeta"}, {"requires_reference", true}}})},
        {"printers", Json::array({printer(1, grill, "Cocina plancha", "comanda", _kitchenPrinter),
                                  printer(2, bar, "Cocina barra", "comanda", _kitchenPrinter),
                                  printer(3, std::nullopt, "Caja", "factura", _receiptPrinter)})},
        {"invoice_range", {{"id", 7}, {"cai", "35A1B2-C3D4E5-F6A7B8-C9D0E1-F2A3B4-C5"}, {"prefix", "000-001-01-"},
                           {"range_start", 1}, {"range_end", 500}, {"next_number", 1}, {"deadline", "2099-12-31"}}},
        {"cursor", "1"},
    };
    Json hub = {{"key", hubKey}};
    if (_hubAddress) hub["address"] = toStd(*_hubAddress);
    answer["hub"] = hub;
    return answer;
}

}  // namespace qv::test
