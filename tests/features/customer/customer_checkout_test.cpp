/*
 * Takes the checkout screen from a filled cart to a sent order, and the tracking screen from a
 * received order to a finished one, against a scripted server. The checkout fixture prepares
 * configuration, account, menu and cart in that order before it builds the screen; the tests then
 * click or call the screen's methods and compare the summary, the errors and the JSON that was
 * sent. A successful order empties the cart and leads to tracking. The tracking tests change the
 * server's answers under a short polling period, or use a period of an hour and load by hand when
 * a timed poll would disturb the sequence.
 */
#include "core/customer/customer_time.h"
#include "customer_screen_fixture.h"
#include "features/customer/customer_checkout_screen.h"
#include "features/customer/customer_home_screen.h"
#include "ui/kit/icon_button.h"
#include "features/customer/order_tracking_screen.h"
#include "ui/kit/button.h"
#include "ui/kit/text_field.h"

#include <QComboBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

class CustomerCheckoutTest : public CustomerScreenTest {
protected:
    // A table order needs its token and name stored before the configuration is loaded, and the
    // cart must be filled before the screen is built. The flags are independent, so a table order
    // can also be opened without an account.
    CustomerCheckoutScreen* open(bool table = false, bool signedIn = true) {
        if (table) {
            env.set(keys::customerTableToken, QStringLiteral("M5"));
            env.set(keys::customerTableName, QStringLiteral("Mesa 5"));
        }
        env.configure();
        if (signedIn) env.signIn();
        // The reload is awaited because the settled configuration is dereferenced below when the
        // screen is built.
        test::await(env.config().reload());
        (void)env.settledAccount();
        const CustomerMenu menu = test::await(env.container.future(customerMenuProvider));
        // The cart is worth L 310.00, the subtotal the tests rely on: one plate at 185 plus 15 for
        // the option makes 200, and two shakes at 55 make 110.
        CartLine typical;
        typical.product = menu.products[2];  // Plato típico, L 185.00
        typical.options = {menu.options[0]};  // Con aguacate, L 15.00
        typical.note = QStringLiteral("sin chile");
        CartLine shake;
        shake.product = menu.products[4];  // Licuado de mango, L 55.00
        shake.quantity = 2;
        // Clearing first keeps the subtotal at 310 whatever the cart held before.
        env.container.notifier(cartProvider).clear();
        env.container.notifier(cartProvider).addAll({typical, shake});
        auto* screen = push(new CustomerCheckoutScreen(env.container, *env.settledConfig()));
        // The menu arrives after the screen is built; waiting here lets tests choose a zone or
        // read the summary at once.
        requireWait(waitFor([&] { return screen->checkout().menu.has_value(); }), "the checkout's menu");
        return screen;
    }
    // Waits until the top page is a tracking screen. The cast gives null for a page of another
    // type, which keeps the wait going while the checkout is still on top.
    OrderTrackingScreen* tracking() {
        OrderTrackingScreen* t = nullptr;
        requireWait(waitFor([&] { return (t = qobject_cast<OrderTrackingScreen*>(nav->top())) != nullptr; }), "the tracking screen");
        return t;
    }
};

TEST_F(CustomerCheckoutTest, TableOrderGoesToTheTableAndOpensTracking) {
    // Nobody is signed in, yet the button offers to send: the table token takes the place of the
    // account. Without a table the same state asks for a sign-in.
    auto* screen = open(true, false);
    EXPECT_TRUE(screen->texts().contains(QStringLiteral("Se sirve en Mesa 5")));
    EXPECT_FALSE(screen->texts().contains(QStringLiteral("¿Para cuándo?")));
    EXPECT_EQ(screen->mainButton()->text(), QStringLiteral("Enviar pedido"));
    // Each row is a label and an amount joined by a bar. The happy hour row promises a reduction
    // on sending but carries no figure, so the total stays at 310.
    EXPECT_EQ(screen->summary(), (QStringList{"Subtotal|L 310.00", "Hora feliz|Se aplica al enviar", "Total|L 310.00"}));
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    auto* t = tracking();
    ASSERT_NE(t, nullptr);
    // Compared as text, so the fields that do not apply must be present as null, while the coupon
    // and the scheduled time must be absent altogether. Lines carry ids and quantities but no
    // prices.
    EXPECT_EQ(dumpJson(env.server.last("POST", "orders").json()),
              QStringLiteral(R"({"branch_code":"CEN","channel":"mesa","table_token":"M5","notes":null,"address":null,"address_reference":null,"delivery_zone_id":null,"items":[{"product_id":20,"quantity":1,"modifier_ids":[51],"notes":"sin chile"},{"product_id":30,"quantity":2,"modifier_ids":[],"notes":null}]})"));
    EXPECT_TRUE(env.container.read(cartProvider).isEmpty());
    EXPECT_EQ(env.get(keys::customerLastOrder), QStringLiteral("01hx0order"));
    EXPECT_EQ(nav->depth(), 2);  // back from tracking leads to where the checkout was opened from
}

TEST_F(CustomerCheckoutTest, DeliveryWithFeeMinimumAndLocation) {
    auto* screen = open();
    screen->chooseChannel(QStringLiteral("domicilio"));
    // The zone's fee of L 50.00 brings the total to 360. Its minimum of 200 is met by the subtotal
    // of 310.
    screen->chooseZone(1);
    EXPECT_EQ(screen->summary(),
              (QStringList{"Subtotal|L 310.00", "Hora feliz|Se aplica al enviar", "Envío|L 50.00", "Total|L 360.00"}));
    EXPECT_FALSE(screen->texts().contains(QStringLiteral("El pedido mínimo para Colonia Palmira es de L 200.00.")));
    screen->removeLine(0);
    ASSERT_TRUE(waitFor([&] { return screen->checkout().cart.size() == 1; }));
    EXPECT_TRUE(screen->texts().contains(QStringLiteral("El pedido mínimo para Colonia Palmira es de L 200.00.")));
    EXPECT_FALSE(screen->mainButton()->isEnabled());
    screen->chooseChannel(QStringLiteral("llevar"));
    EXPECT_TRUE(screen->mainButton()->isEnabled());
    // Subtotal, happy hour and total: the delivery row leaves with the channel, and so does the
    // minimum.
    EXPECT_EQ(screen->summary().size(), 3);

    screen->chooseChannel(QStringLiteral("domicilio"));
    // Adding the remaining line again gives four shakes, 4 x 55 = 220, which passes the minimum of
    // 200. The button then becomes enabled without the zone being chosen again.
    env.container.notifier(cartProvider).add(screen->checkout().cart.first());
    ASSERT_TRUE(waitFor([&] { return screen->mainButton()->isEnabled(); }));
    // The button is enabled although no address has been written; the address is checked on the
    // click, which shows the error.
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorText(), QStringLiteral("Escribe la dirección de entrega."));

    location->fail(QStringLiteral("La app no tiene permiso para usar la ubicación."));
    test::await(screen->shareLocation());
    EXPECT_EQ(screen->errorText(),
              QStringLiteral("La app no tiene permiso para usar la ubicación. Puedes enviar el pedido solo con la dirección."));
    // Any other failure still gives the button back.
    location->breakOnce();
    // The exception reaches whoever awaits the call, so the button has to be restored on that path
    // too, or it would stay disabled with its searching text.
    EXPECT_THROW(test::await(screen->shareLocation()), std::runtime_error);
    EXPECT_TRUE(screen->locationButton()->isEnabled());
    EXPECT_NE(screen->locationButton()->text(), QStringLiteral("Buscando tu ubicación…"));
    location->answer(GeoPoint{14.1, -87.2});
    test::await(screen->shareLocation());
    EXPECT_EQ(screen->locationButton()->text(), QStringLiteral("Ubicación compartida · tocar para quitar"));

    // The address is trimmed before it is sent, and a reference made of spaces counts as none and
    // goes out as null.
    screen->addressField()->setText(QStringLiteral("  Col. Palmira, casa 4 "));
    screen->referenceField()->setText(QStringLiteral("   "));
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    ASSERT_NE(tracking(), nullptr);
    const Json sent = env.server.last("POST", "orders").json();
    EXPECT_EQ(sent["channel"], "domicilio");
    EXPECT_EQ(sent["address"], "Col. Palmira, casa 4");
    EXPECT_TRUE(sent["address_reference"].is_null());
    EXPECT_EQ(sent["delivery_zone_id"], 1);
    EXPECT_EQ(sent["latitude"], 14.1);
    EXPECT_EQ(env.server.last("POST", "orders").header("Authorization"), QByteArray("Bearer cust-token"));
}

TEST_F(CustomerCheckoutTest, CouponsValidInvalidAndLargerThanTheSubtotal) {
    auto* screen = open();
    test::await(screen->applyCoupon(QStringLiteral("  ")));
    EXPECT_EQ(screen->couponError(), QStringLiteral("Escribe el código de tu cupón."));

    // A refusal without a message gets the screen's own text. A 422 further down shows the
    // server's message instead.
    env.server.once("POST", "coupons/check", ScriptedResponse::json(Json{{"valid", false}}));
    test::await(screen->applyCoupon(QStringLiteral("viejo")));
    EXPECT_EQ(screen->couponError(), QStringLiteral("Ese cupón no se puede usar."));
    const Json asked = env.server.last("POST", "coupons/check").json();
    // The code goes out in capitals however it was given. The subtotal is in lempiras, not cents,
    // and "llevar" is the channel when there is no table and none has been chosen.
    EXPECT_EQ(asked["code"], "VIEJO");
    EXPECT_EQ(asked["subtotal"], 310.0);
    EXPECT_EQ(asked["channel"], "llevar");

    env.server.once("POST", "coupons/check", ScriptedResponse::message(422, "Cupón vencido."));
    test::await(screen->applyCoupon(QStringLiteral("viejo")));
    EXPECT_EQ(screen->couponError(), QStringLiteral("Cupón vencido."));

    env.server.once("POST", "coupons/check",
                    ScriptedResponse::json(Json{{"valid", true}, {"code", "MEGA"}, {"discount_cents", 99999}}));
    test::await(screen->applyCoupon(QStringLiteral("mega")));
    // The discount of 99999 cents is L 999.99, but it is capped at the subtotal of 310, so the
    // total stops at zero. The amount carries the Unicode minus sign, not a hyphen, and the happy
    // hour row is gone while a coupon applies.
    EXPECT_EQ(screen->summary(), (QStringList{"Subtotal|L 310.00", "Cupón MEGA|\u2212L 310.00", "Total|L 0.00"}));

    // A channel change checks the coupon again; a failing re-check drops it and says why.
    env.server.once("POST", "coupons/check", ScriptedResponse::json(Json{{"valid", false}, {"message", "Solo para recoger."}}));
    // The answer is scripted before this call because changing the channel is itself what starts
    // the new check. The last request shows that it carries the new channel.
    screen->chooseChannel(QStringLiteral("domicilio"));
    ASSERT_TRUE(waitFor([&] { return !screen->checkout().coupon.has_value(); }));
    EXPECT_EQ(screen->couponError(), QStringLiteral("Solo para recoger."));
    EXPECT_EQ(env.server.last("POST", "coupons/check").json()["channel"], "domicilio");
}

// "Aplicar" stands level with the coupon's box (not with its label above), with an error under
// the field or without, and applies what is typed.
TEST_F(CustomerCheckoutTest, ApplySitsLevelWithTheCouponBox) {
    auto* screen = open();
    // The checks inside record a failure on any attempt that reaches them, so waiting on this
    // lambda allows for the button not being visible yet, not for a wrong position.
    const auto level = [&] {
        // Layout changes wait as posted events. Delivering them first means the rectangles below
        // are measured after the error row has appeared, not before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* apply = screen->couponField()->trailing();
        // The box is the widget around the line edit, so that is what the button's edges are
        // compared with, not the bare line edit.
        QWidget* box = screen->couponField()->lineEdit()->parentWidget();
        if (!apply || !apply->isVisible()) return false;
        // Global coordinates make the two rectangles comparable whatever parents the widgets have.
        const QRect a(apply->mapToGlobal(QPoint()), apply->size());
        const QRect b(box->mapToGlobal(QPoint()), box->size());
        EXPECT_EQ(a.top(), b.top());
        EXPECT_EQ(a.bottom(), b.bottom());
        EXPECT_GT(a.left(), b.right());
        return a.top() == b.top() && a.bottom() == b.bottom();
    };
    ASSERT_TRUE(waitFor(level));
    EXPECT_EQ(qobject_cast<QPushButton*>(screen->couponField()->trailing())->text(), QStringLiteral("Aplicar"));
    test::await(screen->applyCoupon(QStringLiteral("  ")));
    EXPECT_EQ(screen->couponError(), QStringLiteral("Escribe el código de tu cupón."));
    EXPECT_TRUE(waitFor(level));

    screen->couponField()->setText(QStringLiteral("PROMO10"));
    env.server.once("POST", "coupons/check", ScriptedResponse::json(Json{{"valid", true}, {"code", "PROMO10"}, {"discount_cents", 1000}}));
    // The click takes the code from the field, unlike the earlier call, which passed its own.
    QTest::mouseClick(screen->couponField()->trailing(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->checkout().coupon.has_value(); }));
    EXPECT_EQ(env.server.last("POST", "coupons/check").json()["code"], "PROMO10");
}

TEST_F(CustomerCheckoutTest, CouponTypedInCapitalsAndAnAnswerWithoutCodeSendsNone) {
    auto* screen = open();
    // Capitals appear while typing, before anything is applied, so the customer sees the code as
    // it will be sent.
    QTest::keyClicks(screen->couponField()->lineEdit(), QStringLiteral("promo10"));
    EXPECT_EQ(screen->couponField()->text(), QStringLiteral("PROMO10"));

    // The answer is valid but names no code. The coupon keeps an empty code rather than the typed
    // one, which leaves a gap in both texts below; 1000 cents still take L 10.00 off, giving 300.
    env.server.once("POST", "coupons/check", ScriptedResponse::json(Json{{"valid", true}, {"discount_cents", 1000}}));
    QTest::keyClick(screen->couponField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return screen->checkout().coupon.has_value(); }));
    EXPECT_EQ(env.server.last("POST", "coupons/check").json()["code"], "PROMO10");
    EXPECT_EQ(screen->summary(), (QStringList{"Subtotal|L 310.00", "Cupón |\u2212L 10.00", "Total|L 300.00"}));
    EXPECT_TRUE(screen->texts().contains(QStringLiteral("Cupón  aplicado")));

    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    ASSERT_NE(tracking(), nullptr);
    // With an empty code the field is left out of the order entirely, not sent as null or as an
    // empty string.
    EXPECT_FALSE(env.server.last("POST", "orders").json().contains("coupon_code"));
}

TEST_F(CustomerCheckoutTest, ClosedBranchTakesScheduledOrders) {
    // The route is replaced before open(), since that is where the menu is fetched.
    Json menu = CustomerServer::sampleMenu();
    menu["open_now"] = false;
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    auto* screen = open();
    EXPECT_EQ(screen->mainButton()->text(), QStringLiteral("Programar pedido"));
    // The button can be clicked with no time chosen, and the click answers with an error in place
    // of an order.
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorText(), QStringLiteral("Elige a qué hora quieres tu pedido."));
    screen->chooseTomorrow(true);
    ASSERT_NE(screen->timePicker(), nullptr);
    EXPECT_EQ(screen->timePicker()->itemText(1), QStringLiteral("7:00 a. m."));
    // Entry 0 comes before the first time: entry 1 is 7:00 and entry 3 is 7:30. The item data
    // holds the full date and time, so the choice does not depend on parsing the label.
    const QDateTime at = screen->timePicker()->itemData(3).toDateTime();
    screen->chooseTime(at);
    EXPECT_TRUE(screen->texts().contains(QStringLiteral("Programado para mañana a las 7:30 a. m.")))
        << screen->texts().join(QLatin1Char('/')).toStdString();
    QTest::mouseClick(screen->mainButton(), Qt::LeftButton);
    ASSERT_NE(tracking(), nullptr);
    EXPECT_EQ(env.server.last("POST", "orders").json()["scheduled_for"], toStd(isoWithOffset(at)));
    // The expected value above is made with the app's own formatter. This literal ending checks
    // the local hour and the -06:00 offset independently of it.
    EXPECT_TRUE(QString::fromStdString(env.server.last("POST", "orders").json()["scheduled_for"].get<std::string>())
                    .endsWith(QStringLiteral("T07:30:00-06:00")));
}

TEST_F(CustomerCheckoutTest, SignInAndPhoneComeFirstAndRefusalsKeepTheCart) {
    auto* screen = open(false, false);
    EXPECT_EQ(screen->mainButton()->text(), QStringLiteral("Inicia sesión para enviar el pedido"));
    // The first checkout is closed before the account changes, and a fresh one is built below for
    // the signed-in customer.
    nav->popToRoot();

    Json noPhone = CustomerServer::sampleProfile();
    noPhone["phone"] = "  ";
    env.signIn();
    // The profile is stored after signing in and before load(), which is what brings it into the
    // account. A phone made of spaces counts as missing.
    env.set(keys::customerProfile, dumpJson(noPhone));
    test::await(env.account().load());
    auto* again = push(new CustomerCheckoutScreen(env.container, *env.settledConfig()));
    EXPECT_EQ(again->mainButton()->text(), QStringLiteral("Agrega tu teléfono para pedir"));

    test::await(env.account().updateProfile(QStringLiteral("9999-0000")));
    // The button changes on the open screen once the phone is saved, without a new one being
    // pushed.
    ASSERT_TRUE(waitFor([&] { return again->mainButton()->text() == QStringLiteral("Enviar pedido"); }));
    env.server.once("POST", "orders", ScriptedResponse::message(422, "La cocina ya cerró."));
    QTest::mouseClick(again->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !again->errorText().isEmpty(); }));
    EXPECT_EQ(again->errorText(), QStringLiteral("La cocina ya cerró."));
    // Both lines are still there after the refusal. The cart is emptied on success, so the
    // customer can try again without choosing everything anew.
    EXPECT_EQ(env.container.read(cartProvider).size(), 2);
}

TEST_F(CustomerCheckoutTest, CheckoutScreenshots) {
    shoot(QStringLiteral("customer_checkout"), [&] {
        auto* screen = open();
        screen->chooseChannel(QStringLiteral("domicilio"));
        screen->chooseZone(1);
    });
    // The coupon row with its error, scrolled into sight.
    shoot(QStringLiteral("customer_checkout_coupon"), [&] {
        auto* screen = open();
        test::await(screen->applyCoupon(QStringLiteral("  ")));
        // Lets the new error row take its place in the layout first; otherwise the scroll would
        // aim at the field's old position.
        QCoreApplication::processEvents();
        if (auto* scroll = screen->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(screen->couponField(), 0, 200);
    });
}

class OrderTrackingTest : public CustomerScreenTest {};

TEST_F(OrderTrackingTest, StatusesMoveAlongAndPollingStops) {
    env.configure();
    Json order = CustomerServer::sampleOrder();
    order["channel"] = "domicilio";
    order["delivery"] = Json{{"status", "pendiente"}, {"fee_cents", 5000}, {"address", "Col. Palmira"}};
    QString lineStatus = QStringLiteral("pendiente");
    QString deliveryStatus = QStringLiteral("pendiente");
    QString orderStatus = QStringLiteral("abierto");
    // The handler reads the three status strings through references, so assigning to one of them
    // changes what the next poll receives. It starts from a copy, which leaves the base order as
    // it was.
    env.server.on("GET", "orders/*", [&](const RecordedRequest&) {
        Json j = order;
        j["items"][0]["status"] = toStd(lineStatus);
        j["delivery"]["status"] = toStd(deliveryStatus);
        j["status"] = toStd(orderStatus);
        return ScriptedResponse::json(j);
    });
    auto* t = push(new OrderTrackingScreen(env.container, QStringLiteral("01hx/0"), std::nullopt, std::chrono::milliseconds(40)));
    ASSERT_TRUE(waitFor([&] { return t->order().has_value(); }));
    // The slash in the id is sent as %2F, so the id stays a single path segment.
    EXPECT_EQ(env.server.requests().last().target, QByteArray("/api/v1/customer/orders/01hx%2F0"));
    EXPECT_EQ(t->title(), QStringLiteral("Pedido W-000123"));
    EXPECT_TRUE(t->texts().contains(QStringLiteral("Recibido")));
    EXPECT_TRUE(t->texts().contains(QStringLiteral("Saldrá en cuanto esté listo")));
    EXPECT_TRUE(t->texts().contains(QStringLiteral("Envío")));

    // The text depends on two statuses together: with the food ready and the delivery still
    // pending, the screen waits for the courier; once the delivery is under way it says so.
    lineStatus = QStringLiteral("listo");
    ASSERT_TRUE(waitFor([&] { return t->texts().contains(QStringLiteral("Sale en cuanto llegue el repartidor.")); }));
    deliveryStatus = QStringLiteral("en_camino");
    ASSERT_TRUE(waitFor([&] { return t->texts().contains(QStringLiteral("El repartidor va hacia tu dirección.")); }));

    // A dropped connection is treated as temporary: the last order stays on screen beside the
    // error, and polling goes on so that a later answer can replace it.
    env.server.on("GET", "orders/*", ScriptedResponse::hangUp());
    ASSERT_TRUE(waitFor([&] { return t->errorText() == QStringLiteral("Sin conexión; se reintentará."); }));
    EXPECT_TRUE(t->order().has_value());
    EXPECT_TRUE(t->polling());

    orderStatus = QStringLiteral("pagado");
    // This route changes nothing but the order's own status, so the lines and the delivery go back
    // to their first values. A paid order ends the polling even though they are unfinished.
    env.server.on("GET", "orders/*", [&](const RecordedRequest&) {
        Json j = order;
        j["status"] = toStd(orderStatus);
        return ScriptedResponse::json(j);
    });
    ASSERT_TRUE(waitFor([&] { return !t->polling(); }));
    EXPECT_TRUE(t->texts().contains(QStringLiteral("Pedido completado. ¡Gracias!")));
    // Polls do not wait for each other: answers to polls sent before the last one may still come.
    // Another order's screen ends the window: its answer comes after theirs, and nothing restarted
    // the polling of a finished order.
    auto* other = push(new OrderTrackingScreen(env.container, QStringLiteral("otro"), std::nullopt, std::chrono::hours(1)));
    ASSERT_TRUE(waitFor([&] { return other->order().has_value(); }));
    test::await(other->load());
    EXPECT_FALSE(t->polling());
    EXPECT_TRUE(t->texts().contains(QStringLiteral("Pedido completado. ¡Gracias!")));
}

TEST_F(OrderTrackingTest, APollKeepsTheCustomersPlaceOnThePage) {
    env.configure();
    Json order = CustomerServer::sampleOrder();
    // Thirty more lines make the page much taller than its viewport, giving the scroll bar the
    // range the test needs.
    for (int i = 0; i < 30; ++i) {
        order["items"].push_back(Json{{"name", "Taco " + std::to_string(i)}, {"quantity", 1}, {"status", "enviado"},
                                      {"total_cents", 5000}});
    }
    QString lastStatus = QStringLiteral("enviado");
    env.server.on("GET", "orders/*", [&](const RecordedRequest&) {
        Json j = order;
        j["items"].back()["status"] = toStd(lastStatus);
        return ScriptedResponse::json(j);
    });
    auto* t = push(new OrderTrackingScreen(env.container, QStringLiteral("01hx0order"), std::nullopt, std::chrono::milliseconds(40)));
    ASSERT_TRUE(waitFor([&] { return t->order().has_value(); }));
    // The pointer would turn null if a poll replaced the scroll area, and the comparison further
    // down also requires the bar to be the same object.
    QPointer<QScrollBar> bar = t->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 300; }));
    // The place is 40 short of the end on purpose: a page that jumped to the bottom or the top
    // after a rebuild would miss it.
    bar->setValue(bar->maximum() - 40);
    const int place = bar->value();

    // Several polls arrive, the last one with news further down the page.
    const int seen = env.server.requests().size();
    // Three more requests are let through with the order unchanged. The status of the last line
    // changes after that, so a rebuild with real news is covered as well.
    ASSERT_TRUE(waitFor([&] { return env.server.requests().size() >= seen + 3; }));
    lastStatus = QStringLiteral("listo");
    ASSERT_TRUE(waitFor([&] { return t->order()->items.back().status == QLatin1String("listo"); }));
    // The place comes back once the new page has its height.
    ASSERT_EQ(t->scrollArea()->verticalScrollBar(), bar.data());
    EXPECT_TRUE(waitFor([&] { return bar->value() == place; })) << bar->value() << " for " << place;
}

// A poll that rebuilds the page before the previous rebuild could put the place back (here the
// page was shorter for a moment) keeps the customer's place, not the clamped one the bar shows.
TEST_F(OrderTrackingTest, APollBeforeThePlaceIsBackKeepsTheCustomersPlace) {
    env.configure();
    const Json brief = CustomerServer::sampleOrder();
    Json full = brief;
    for (int i = 0; i < 30; ++i) {
        full["items"].push_back(Json{{"name", "Taco " + std::to_string(i)}, {"quantity", 1}, {"status", "enviado"},
                                     {"total_cents", 5000}});
    }
    env.server.on("GET", "orders/*", ScriptedResponse::json(full));
    // With a period of an hour no timed poll can slip in between the two loads below, whose order
    // is the point of the test.
    auto* t = push(new OrderTrackingScreen(env.container, QStringLiteral("01hx0order"), std::nullopt, std::chrono::hours(1)));
    ASSERT_TRUE(waitFor([&] { return t->order().has_value(); }));
    QPointer<QScrollBar> bar = t->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 300; }));
    bar->setValue(bar->maximum() - 40);
    const int place = bar->value();

    // One poll draws a page too short for the place, which waits to be put back...
    env.server.on("GET", "orders/*", ScriptedResponse::json(brief));
    test::await(t->load());
    // The wait matters: a scroll bar clamps its value when its range shrinks. Once the maximum is
    // below the place, the bar no longer shows where the customer was, and the screen has to
    // remember it.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() < place; }));
    // ...and the next one draws the whole page again.
    env.server.on("GET", "orders/*", ScriptedResponse::json(full));
    test::await(t->load());
    ASSERT_EQ(t->scrollArea()->verticalScrollBar(), bar.data());
    // Both conditions are needed: the range must first be long enough again, and then the value
    // must return to the place saved before the short page.
    EXPECT_TRUE(waitFor([&] { return bar->maximum() >= place && bar->value() == place; }))
        << bar->value() << " for " << place;
}

TEST_F(OrderTrackingTest, ClosingTheScreenStopsPolling) {
    env.configure();
    auto* t = push(new OrderTrackingScreen(env.container, QStringLiteral("01hx0order"), std::nullopt, std::chrono::milliseconds(30)));
    ASSERT_TRUE(waitFor([&] { return t->order().has_value(); }));
    QPointer<OrderTrackingScreen> closed = t;
    nav->popToRoot();
    // The closed page goes, and its polling timer with it; an answer still on the way finds nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    // This screen's two loads give an answer still due to the closed one time to arrive while the
    // test is running.
    auto* other = push(new OrderTrackingScreen(env.container, QStringLiteral("otro"), std::nullopt, std::chrono::hours(1)));
    ASSERT_TRUE(waitFor([&] { return other->order().has_value(); }));
    test::await(other->load());
}

TEST_F(OrderTrackingTest, TheMenuOpensTheLastOrder) {
    env.configure();
    test::await(env.config().reload());
    auto* home = push(new CustomerHomeScreen(env.container, *env.settledConfig()));
    ASSERT_TRUE(waitFor([&] { return home->shown() == CustomerHomeScreen::Shown::Menu; }));
    // Visibility is asked relative to the home page, so the result depends on the button being
    // hidden within it and not on whether the window is on screen.
    EXPECT_FALSE(home->trackButton()->isVisibleTo(home));
    // The provider yields a function, which is called here with the order's id. The home page is
    // already open and must show its button in response, without being opened again.
    test::await(env.container.read(rememberLastOrderProvider)(QStringLiteral("01hx0order")));
    ASSERT_TRUE(waitFor([&] { return home->trackButton()->isVisibleTo(home); }));
    EXPECT_EQ(home->trackButton()->toolTip(), QStringLiteral("Ver mi pedido"));
    home->trackButton()->click();
    OrderTrackingScreen* t = nullptr;
    // The cast result is tested before the order is read, because the top page may still be the
    // home page when the wait begins.
    ASSERT_TRUE(waitFor([&] { return (t = qobject_cast<OrderTrackingScreen*>(nav->top())) && t->order().has_value(); }));
    EXPECT_EQ(t->order()->id, QStringLiteral("01hx0order"));
}

TEST_F(OrderTrackingTest, TrackingScreenshots) {
    env.configure();
    Json order = CustomerServer::sampleOrder();
    // The lines are at different stages and the order has a scheduled time, so one picture covers
    // mixed statuses and the scheduled text.
    order["items"][0]["status"] = "en_preparacion";
    order["items"].push_back(Json{{"name", "Licuado de mango"}, {"quantity", 2}, {"status", "listo"}, {"total_cents", 11000}});
    order["scheduled_for"] = "2026-12-18T19:00:00-06:00";
    env.server.on("GET", "orders/*", ScriptedResponse::json(order));
    shoot(QStringLiteral("customer_tracking"), [&] {
        auto* t = push(new OrderTrackingScreen(env.container, QStringLiteral("01hx0order"), std::nullopt, std::chrono::seconds(8)));
        // A failed ASSERT returns from this lambda alone, not from the test, so the code after it
        // in shoot() still runs.
        ASSERT_TRUE(waitFor([&] { return t->order().has_value(); }));
    });
}

}  // namespace
