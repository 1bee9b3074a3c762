/*
 * Runs the sync engine's pull against a scripted HTTP server and checks what ends up in the local
 * database. A test seeds local rows where it needs them, scripts an answer built from the
 * pull_catalogue fixture, runs the pull and reads the tables back. Together the tests cover the
 * cursor, the mapping of sent values to stored ones, local work that must survive a pull, and
 * answers that must leave the database as it was. The failure tests first pull a good answer, so
 * there are rows and a cursor that a bad answer could damage.
 */
#include "sync_engine_fixture.h"

using namespace qv;
using namespace qv::test;

namespace {

const QString pullPath = QStringLiteral("/api/v1/staff/sync/pull");

// Adds table readers, seeders for local rows and builders for server JSON to the shared sync
// fixture. The readers go straight to the database rather than through the engine, so a test sees
// what was really stored.
class SyncEnginePullTest : public SyncEngineTest {
protected:
    template <class D>
    QList<typename D::Record> rows(const D& table) {
        return run(database->get(db::select(table)));
    }
    // Gives no value when the id is absent, which lets a test tell a missing order from one with
    // unexpected fields.
    std::optional<db::Order> order(const QString& id) {
        const auto& t = database->orders();
        return run(database->getSingleOrNull(db::select(t).where(t.id.equals(id))));
    }
    QList<db::OrderItem> lines(const QString& orderId) {
        const auto& t = database->orderItems();
        // Ordering by rowid returns the lines in the order they were inserted, so tests may
        // compare them by index with the order in the answer.
        return run(database->get(db::select(t).where(t.orderId.equals(orderId)).orderBy({t.rowidAsc()})));
    }
    std::optional<db::DiningTable> table(qint64 id) {
        const auto& t = database->diningTables();
        return run(database->getSingleOrNull(db::select(t).where(t.id.equals(id))));
    }

    // Seeds an order with exactly one line, as if it had been opened on this till. The order goes
    // in first because the line refers to it by id. The number and the single line are what tests
    // look at later: if either changes after a pull, the server's version replaced the local one.
    void addLocalOrder(const QString& id, const QString& number, const QString& lineId) {
        run(database->insert(database->orders(), db::OrdersCompanion::insert({
                                                     .id = id,
                                                     .number = number,
                                                     .channel = QStringLiteral("salon"),
                                                     .openedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0)),
                                                 })));
        run(database->insert(database->orderItems(), db::OrderItemsCompanion::insert({
                                                         .id = lineId,
                                                         .orderId = id,
                                                         .productId = 10,
                                                         .productName = QStringLiteral("Horchata local"),
                                                         .unitPriceCents = 4500,
                                                         .taxRatePercent = 15.0,
                                                         .totalCents = 4500,
                                                         .createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, 1)),
                                                     })));
    }
    // Writes the row whether or not the id exists already. Area and name differ from what
    // tableJson sends, so a test can see field by field which side won.
    void addLocalTable(qint64 id, const QString& status, std::optional<QString> currentOrder) {
        run(database->insertOnConflictUpdate(database->diningTables(),
                                             db::DiningTablesCompanion{
                                                 .id = id,
                                                 .area = QStringLiteral("Local"),
                                                 .name = QStringLiteral("Mesa local %1").arg(id),
                                                 .status = status,
                                                 .currentOrderId = currentOrder,
                                             }));
    }
    // Records that the order was opened over the LAN. Until the server returns that order, the
    // mark shields it and its table from the pull.
    void markHubOrder(const QString& orderId) {
        run(database->insert(database->hubOrders(), db::HubOrdersCompanion::insert({.orderId = orderId})));
    }

    // Takes currentOrder as Json so that a caller can pass nullptr for an explicit null, or an
    // order id as text.
    static Json tableJson(qint64 id, const char* status, Json currentOrder, const char* name) {
        Json t = Json::object();
        t["id"] = id;
        t["area"] = "Salón";
        t["name"] = name;
        t["seats"] = 6;
        t["status"] = status;
        t["current_order_id"] = currentOrder;
        t["pos_x"] = 1;
        t["pos_y"] = 2;
        return t;
    }
    static Json orderJson(const char* id, const char* number) {
        // The fixture's second order serves as the template because it has no lines. An order that
        // held one local line and has none after the pull was therefore replaced by the server's
        // version.
        Json o = syncFixture(QStringLiteral("pull_catalogue")).at("orders").at(1);
        o["id"] = id;
        o["number"] = number;
        return o;
    }
};

TEST_F(SyncEnginePullTest, FirstPullSendsNoCursorAndStoresTheAnswersCursorLast) {
    servePull(syncFixture(QStringLiteral("pull_catalogue")));

    // The total of 10 fits two kept and one deleted category, the same for products, then two
    // tables and two orders. Deleted entries count even though this database had no such rows to
    // remove.
    EXPECT_EQ(run(engine.pull()), 3 + 3 + 2 + 2);
    // A second pull is needed because its request is what shows that the stored cursor is sent
    // back.
    run(engine.pull());

    const auto requests = server.requestsTo("GET", pullPath);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].queryValue(QStringLiteral("cursor")), std::nullopt);
    EXPECT_EQ(requests[1].queryValue(QStringLiteral("cursor")), std::optional<QString>(QStringLiteral("c-1")));
    EXPECT_EQ(setting(keys::cursor), std::optional<QString>(QStringLiteral("c-1")));
}

TEST_F(SyncEnginePullTest, CatalogueTablesAndOrdersAreWrittenAsSent) {
    // A category and a product that the answer deletes.
    run(database->insert(database->categories(), db::CategoriesCompanion{.id = 3, .name = QStringLiteral("Vieja")}));
    // Belongs to category 3, so that category is inserted before it. The answer has to remove
    // both.
    run(database->insert(database->products(), db::ProductsCompanion{.id = 12,
                                                                      .categoryId = 3,
                                                                      .sku = QStringLiteral("X"),
                                                                      .name = QStringLiteral("Vieja"),
                                                                      .priceCents = 1,
                                                                      .taxRatePercent = 15.0}));
    servePull(syncFixture(QStringLiteral("pull_catalogue")));

    run(engine.pull());

    const auto categories = rows(database->categories());
    // Two rows, not three: the seeded category 3 is gone and the two sent ones are in. The
    // products below work out the same way.
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[1].name, QStringLiteral("Platos fuertes"));
    EXPECT_FALSE(categories[1].isActive);
    const auto products = rows(database->products());
    ASSERT_EQ(products.size(), 2);
    EXPECT_EQ(products[0].kitchenStationId, std::nullopt);
    EXPECT_EQ(products[0].taxRatePercent, 15.0);
    EXPECT_EQ(products[1].imageUrl, std::optional<QString>(QStringLiteral("https://cdn.example/plato.png")));
    EXPECT_FALSE(products[1].priceIncludesTax);
    EXPECT_EQ(products[1].taxRatePercent, 15.5);
    EXPECT_EQ(table(1)->currentOrderId, std::optional<QString>(QStringLiteral("ORD-A")));
    EXPECT_EQ(table(2)->currentOrderId, std::nullopt);
    EXPECT_EQ(table(2)->posY, 40);

    const auto a = order(QStringLiteral("ORD-A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->discountsJson, std::nullopt);  // an empty list is stored as null
    // QDateTime built from a date and a time is in local time, so this also checks that the sent
    // time was converted to the till's zone.
    EXPECT_EQ(a->openedAt, QDateTime(QDate(2026, 3, 1), QTime(12, 5)));
    EXPECT_EQ(a->notes, std::optional<QString>(QStringLiteral("Sin cebolla")));
    const auto b = order(QStringLiteral("ORD-B"));
    ASSERT_TRUE(b);
    // Compared as exact text, so key order and spacing of the stored JSON matter here.
    EXPECT_EQ(b->discountsJson, std::optional<QString>(QStringLiteral(R"([{"kind":"cupon","amount_cents":500}])")));
    EXPECT_EQ(b->closedAt, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(11, 30))));
    EXPECT_EQ(b->customerName, std::optional<QString>(QStringLiteral("María")));
    EXPECT_TRUE(lines(QStringLiteral("ORD-B")).isEmpty());

    const auto items = lines(QStringLiteral("ORD-A"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].modifiersCents, 0);  // null is stored as 0
    EXPECT_EQ(items[0].sentAt, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(12, 6))));
    EXPECT_EQ(items[0].seat, std::optional<qint64>(1));
    EXPECT_EQ(items[1].quantity, 0.5);
    EXPECT_EQ(items[1].modifiersCents, 200);
    const auto& m = database->orderItemModifiers();
    // Rowid order is insertion order, so the two modifiers can be checked by position.
    const auto modifiers = run(database->get(db::select(m).orderBy({m.rowidAsc()})));
    ASSERT_EQ(modifiers.size(), 2);
    EXPECT_EQ(modifiers[0].orderItemId, QStringLiteral("LIN-1"));
    EXPECT_EQ(modifiers[0].name, QStringLiteral("Extra queso"));
    EXPECT_EQ(modifiers[1].priceCents, 0);
}

// The three lines step through the fallback in order. A value on the line wins; without one the
// product's own setting is used, which is why LIN-1 ends up exclusive; with no known product
// either, as for LIN-3, the price counts as including tax.
TEST_F(SyncEnginePullTest, LinesTakeTaxInclusionFromTheLineElseTheProductElseIncluded) {
    servePull(syncFixture(QStringLiteral("pull_catalogue")));

    run(engine.pull());

    const auto items = lines(QStringLiteral("ORD-A"));
    ASSERT_EQ(items.size(), 3);
    struct Case {
        const char* line;
        bool includesTax;
    };
    const Case cases[] = {
        {"LIN-1", false},  // not sent: product 11 is tax-exclusive
        {"LIN-2", true},   // sent by the server
        {"LIN-3", true},   // not sent and product 99 unknown
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].line);
        // The cases are matched to the lines by index, so the id is checked first to prove that
        // the pair belongs together.
        EXPECT_EQ(items[i].id, QString::fromLatin1(cases[i].line));
        EXPECT_EQ(items[i].priceIncludesTax, cases[i].includesTax);
    }
}

// Four local orders cover the combinations. L1 has a pending operation and no mark; H1 has a mark
// and is not in the answer; H2 has a mark and is returned; H3 has a mark, a pending operation and
// is returned. Only H2 may take the server's version in the first pull.
TEST_F(SyncEnginePullTest, LocalWorkTheServerHasNotSeenIsNotOverwritten) {
    addLocalOrder(QStringLiteral("L1"), QStringLiteral("C1-000001"), QStringLiteral("L1-line"));
    addOp(QStringLiteral("order.add_items"), QStringLiteral("L1"));
    addLocalOrder(QStringLiteral("H1"), QStringLiteral("C2-000001"), QStringLiteral("H1-line"));
    markHubOrder(QStringLiteral("H1"));
    addLocalOrder(QStringLiteral("H2"), QStringLiteral("C2-000002"), QStringLiteral("H2-line"));
    markHubOrder(QStringLiteral("H2"));
    addLocalOrder(QStringLiteral("H3"), QStringLiteral("C2-000003"), QStringLiteral("H3-line"));
    markHubOrder(QStringLiteral("H3"));
    addOp(QStringLiteral("order.send"), QStringLiteral("H3"));
    // Tables 5 and 7 hang on L1 and table 6 on H1, so their orders are protected. Table 8 is free
    // here, while the answer will claim that L1 sits there.
    addLocalTable(5, QStringLiteral("ocupada"), QStringLiteral("L1"));
    addLocalTable(6, QStringLiteral("ocupada"), QStringLiteral("H1"));
    addLocalTable(7, QStringLiteral("ocupada"), QStringLiteral("L1"));
    addLocalTable(8, QStringLiteral("libre"), std::nullopt);

    Json answer = syncFixture(QStringLiteral("pull_catalogue"));
    // H1 is left out on purpose: an order the server does not return has to keep its mark.
    answer["orders"] =
        Json::array({orderJson("L1", "SERVER-L1"), orderJson("H2", "SERVER-H2"), orderJson("H3", "SERVER-H3")});
    Json deleted = Json::object();
    deleted["id"] = 7;
    deleted["deleted"] = true;
    answer["tables"] = Json::array({tableJson(5, "libre", nullptr, "Terraza 5"), tableJson(6, "libre", nullptr, "Terraza 6"),
                                    deleted, tableJson(8, "ocupada", "L1", "Terraza 8")});
    servePull(answer);

    run(engine.pull());

    // The order with a pending operation keeps its local row and lines.
    EXPECT_EQ(order(QStringLiteral("L1"))->number, QStringLiteral("C1-000001"));
    ASSERT_EQ(lines(QStringLiteral("L1")).size(), 1);
    // The LAN-opened order the server now returns loses its mark and takes the server's version.
    EXPECT_EQ(order(QStringLiteral("H2"))->number, QStringLiteral("SERVER-H2"));
    EXPECT_TRUE(lines(QStringLiteral("H2")).isEmpty());
    // Returned too, but with a pending operation: the mark goes, the order stays local.
    EXPECT_EQ(order(QStringLiteral("H3"))->number, QStringLiteral("C2-000003"));
    const auto marks = rows(database->hubOrders());
    // H2 and H3 lost their marks by being returned, even though H3 itself stayed local. H1
    // remains.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].orderId, QStringLiteral("H1"));

    struct Case {
        qint64 id;
        const char* status;
        std::optional<QString> currentOrder;
        const char* name;
    };
    const Case cases[] = {
        {5, "ocupada", QStringLiteral("L1"), "Terraza 5"},  // local order has a pending operation
        {6, "ocupada", QStringLiteral("H1"), "Terraza 6"},  // local order opened over the LAN
        {8, "libre", std::nullopt, "Terraza 8"},            // the answer points at a protected order
    };
    // Protection covers just the status and the current order. Name, area and seats come from the
    // server even for a protected table, so table 5 stays "ocupada" with L1 but is renamed
    // "Terraza 5".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto t = table(c.id);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->status, QString::fromLatin1(c.status));
        EXPECT_EQ(t->currentOrderId, c.currentOrder);
        EXPECT_EQ(t->name, QString::fromUtf8(c.name));
        EXPECT_EQ(t->area, QStringLiteral("Salón"));
        EXPECT_EQ(t->seats, 6);
    }
    EXPECT_FALSE(table(7)) << "a deleted table goes even when protected";

    // The next run pushes the operation first, then takes the server's version.
    run(engine.sync());
    EXPECT_EQ(order(QStringLiteral("L1"))->number, QStringLiteral("SERVER-L1"));
    EXPECT_TRUE(lines(QStringLiteral("L1")).isEmpty());
    EXPECT_EQ(table(5)->status, QStringLiteral("libre"));
}

// Checks that an answer is taken whole or not at all. Each case breaks one part of an otherwise
// good answer, and both the database dump and the cursor must match their state after the first
// pull.
TEST_F(SyncEnginePullTest, MalformedAnswerWritesNothingAndKeepsTheCursor) {
    servePull(syncFixture(QStringLiteral("pull_catalogue")));
    run(engine.pull());
    const QStringList before = dump();

    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        // Text the error message has to contain, so that the failure is known to come from the
        // broken field. For "price as text" that includes the position in the list, products[1].
        const char* mentions;
    };
    const QList<Case> cases = {
        {"no cursor", [](Json& a) { a.erase("cursor"); }, "cursor"},
        {"cursor of another type", [](Json& a) { a["cursor"] = 5; }, "cursor"},
        {"price as text", [](Json& a) { a["products"][1]["price_cents"] = "18000"; }, "products[1]: \"price_cents\""},
        {"category without name", [](Json& a) { a["categories"][0].erase("name"); }, "\"name\""},
        {"list of another type", [](Json& a) { a["tables"] = "none"; }, "\"tables\""},
        {"order without items", [](Json& a) { a["orders"][0].erase("items"); }, "\"items\""},
        {"time that does not parse", [](Json& a) { a["orders"][1]["opened_at"] = "ayer"; }, "opened_at"},
        {"line modifier without id", [](Json& a) { a["orders"][0]["items"][0]["modifiers"][1].erase("id"); }, "\"id\""},
        {"printer without port", [](Json& a) {
             a["printers"] = Json::parse(R"([{"id":1,"name":"C","purpose":"cocina","connection":"red"}])");
         }, "\"port\""},
        {"hub without key", [](Json& a) { a["hub"] = Json::parse(R"({"address":"10.0.0.1:1"})"); }, "\"key\""},
        {"cash session of another type", [](Json& a) { a["cash_session"] = 3; }, "cash_session"},
        // A branch the till could not read later is not stored, nor the brand it carries.
        {"branch tip as text", [](Json& a) {
             a["branch"] = Json::parse(R"({"id":1,"name":"Centro","suggested_tip_percent":"10",
                                           "brand":{"primary_color":"#000000"}})");
         }, "branch: \"suggested_tip_percent\""},
        {"branch without name", [](Json& a) { a["branch"] = Json::parse(R"({"id":1,"rtn":"0801"})"); },
         "branch: \"name\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json answer = syncFixture(QStringLiteral("pull_catalogue"));
        // Differs from the stored "c-1", so a cursor saved too early would show. It is set before
        // spoil runs because the first two cases remove or replace it.
        answer["cursor"] = "c-2";
        answer["categories"][0]["name"] = "Cambiada";  // would be written before the fault
        c.spoil(answer);
        servePull(answer);
        try {
            run(engine.pull());
            // Does not throw, so the checks after the try block still run for this case. An
            // exception other than JsonTypeError is not caught here and fails the test.
            ADD_FAILURE() << "the pull should fail";
        } catch (const JsonTypeError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.mentions))) << e.what();
        }
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(setting(keys::cursor), std::optional<QString>(QStringLiteral("c-1")));
    }
}

// Covers faults of the transport and of the body as a whole, where the malformed cases above parse
// as JSON but hold wrong fields. These surface as an ApiException instead of a JsonTypeError.
TEST_F(SyncEnginePullTest, BrokenOrFailedAnswerFailsThePullWithoutWrites) {
    servePull(syncFixture(QStringLiteral("pull_catalogue")));
    run(engine.pull());
    const QStringList before = dump();

    struct Case {
        const char* name;
        ScriptedResponse response;
    };
    const QList<Case> cases = {
        {"truncated body", ScriptedResponse::truncated(syncFixture(QStringLiteral("pull_catalogue")))},
        {"not JSON", ScriptedResponse::raw(200, "<html>oops</html>", "text/html")},
        {"server error", ScriptedResponse::message(500, QStringLiteral("Error interno"))},
        {"dropped connection", ScriptedResponse::hangUp()},
        {"huge body", [] {
             Json huge = syncFixture(QStringLiteral("pull_catalogue"));
             // Adds 307,200 characters to an answer whose other content the first pull accepted.
             huge["notes"] = std::string(300 * 1024, 'x');
             return ScriptedResponse::json(huge);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the answer scripted for this path, so the cases do not affect one another.
        server.on("GET", pullPath, c.response);
        apiError(engine.pull());
        EXPECT_EQ(dump(), before);
    }
}

}  // namespace
