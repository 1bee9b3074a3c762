/*
 * Drives the customer benefits panel inside a real checkout screen, with a local database and a
 * scripted server behind it. A test stores its settings, payment methods and server answers first,
 * then opens a session, sends an order and opens the checkout. From there it clicks tiles, fills
 * in dialogs and follows the effect in the message bar, the discount rows, the payment lines and
 * the charge button. Results arrive asynchronously, so steps that depend on them poll with
 * waitUntil(). The last test puts the panel on a page of its own, without a checkout.
 */
#include "features/cashier/benefit_button.h"
#include "features/cashier/benefit_providers.h"
#include "features/cashier/code_dialog.h"
#include "features/cashier/customer_benefits_panel.h"
#include "features/cashier/customer_dialog.h"
#include "features/cashier/payment_line_editor.h"
#include "features/cashier/senior_dialog.h"
#include "core/providers/shell_providers.h"
#include "ui/kit/button.h"
#include "ui/kit/page.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/segmented_button.h"

#include "till_screens.h"

#include <QCheckBox>
#include <QComboBox>

using namespace qv;
using namespace qv::test;

namespace {

// Adds the payment methods that gift cards and points are charged to. The tests call it before
// openCheckout(), and the points test later recognises its line by the id 5 given here.
void addBenefitMethods(TillFixture& f) {
    await(f.db->insert(f.db->paymentMethods(),
                       db::PaymentMethodsCompanion{.id = 4, .name = QString("Tarjeta de regalo"), .type = QString("tarjeta_regalo")}));
    await(f.db->insert(f.db->paymentMethods(),
                       db::PaymentMethodsCompanion{.id = 5, .name = QString("Puntos"), .type = QString("puntos")}));
}

// Waits because the panel becomes visible asynchronously. The check is not fatal, so the pointer
// is returned even after a timeout and the failure is only recorded.
CustomerBenefitsPanel* panelOf(CheckoutScreen* s) {
    CustomerBenefitsPanel* p = s->benefitsPanel();
    EXPECT_TRUE(waitUntil([&] { return p->isVisible(); }));
    return p;
}

// Waits for a message that differs from previous, so that one still on the bar is not taken for
// the new one. A timeout gives an empty string, which makes the caller's comparison fail. The same
// text shown twice in a row cannot be detected this way.
QString toastAfter(TillScreens& t, const QString& previous = {}) {
    if (!waitUntil([&] { return t.bar->isShowing() && t.bar->text() != previous; })) return QString();
    return t.bar->text();
}

TEST(BenefitsPanel, DemoModeKeepsOnlyTheLocalBenefits) {
    TillScreens t;
    // Settings are written before the checkout opens, and the promotion's tile is still waited for
    // below, since it is built from stored data rather than being a fixed tile.
    await(t.settings.write("promotions",
                           R"([{"id":1,"name":"Martes de café","label":"20 %","kind":"porcentaje","value":20}])"));
    await(t.settings.write("benefits", R"({"senior_percent":12.5,"fourth_age_percent":35})"));
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{6, 2}});
    // Opened without connectedCashier(), which is what puts the panel in demo mode: benefits that
    // need the server are disabled, while the senior discount and promotions keep working.
    CheckoutScreen* s = t.openCheckout(order, session);
    CustomerBenefitsPanel* p = panelOf(s);
    ASSERT_TRUE(waitUntil([&] { return p->tile("Martes de café") != nullptr; }));
    EXPECT_FALSE(p->customerButton()->isEnabled());
    EXPECT_FALSE(p->tile("Puntos")->isEnabled());
    EXPECT_FALSE(p->tile("Cupón")->isEnabled());
    EXPECT_FALSE(p->tile("Tarjeta de regalo")->isEnabled());
    EXPECT_TRUE(p->tile("3.ª / 4.ª edad")->isEnabled());
    // The stored 12.5 is shown rounded to a whole percent.
    EXPECT_EQ(p->tile("3.ª / 4.ª edad")->subtitle(), "13 % / 35 %");
    EXPECT_TRUE(p->demoNote()->isVisible());
    EXPECT_EQ(p->customerLine()->text(), "Sin cliente: agrégalo para que use o gane puntos");

    // A promotion applies, shows its row, and a second time is refused in the message bar.
    TillScreens::click(p->tile("Martes de café"));
    // 20 % of 70.00 is 14.00, leaving 56.00. Amounts taken off are written with the minus sign
    // U+2212, not the ASCII hyphen, so the expected text has to be built with it.
    EXPECT_EQ(toastAfter(t), QString("Martes de café: ") + QChar(0x2212) + "L 14.00");
    ASSERT_TRUE(waitUntil([&] { return p->discountRows().size() == 1 && s->chargeButton()->text() == "Cobrar L 56.00"; }));
    EXPECT_EQ(s->lineEditor(0)->amountField()->text(), "56.00");  // the due changed: lines reset
    t.screenshot("benefits_panel");
    TillScreens::click(p->tile("Martes de café"));
    EXPECT_EQ(toastAfter(t, t.bar->text()), "Esa promoción ya está aplicada a este pedido.");
    // The refused second click must not add a row.
    EXPECT_EQ(p->discountRows().size(), 1);
    // Taking it back.
    TillScreens::click(p->discountRows()[0]->findChild<ui::IconButton*>());
    ASSERT_TRUE(waitUntil([&] { return p->discountRows().isEmpty() && s->chargeButton()->text() == "Cobrar L 70.00"; }));
}

TEST(BenefitsPanel, SeniorDiscountOnTheLinesThePersonConsumed) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{4, 1}, {5, 1}, {6, 1}});  // 210.00, 65.00, 35.00
    CheckoutScreen* s = t.openCheckout(order, session);
    CustomerBenefitsPanel* p = panelOf(s);
    TillScreens::click(p->tile("3.ª / 4.ª edad"));
    auto* d = qobject_cast<SeniorDialog*>(t.waitForDialog("seniorDialog"));
    ASSERT_NE(d, nullptr);
    // Index 0 is the third age at 25 % and index 1 the fourth age at 35 %, as the two estimates
    // below show.
    EXPECT_EQ(d->kindSelector()->currentIndex(), 0);
    EXPECT_FALSE(d->applyButton()->isEnabled());
    EXPECT_FALSE(d->estimateLabel()->isVisible());
    d->lineCheck(1)->setChecked(true);
    d->lineCheck(2)->setChecked(true);
    EXPECT_EQ(d->estimateLabel()->text(), "Descuento aproximado: L 25.00");  // 25 % of 100.00
    // Changing the kind recalculates the estimate at once for the lines already checked.
    d->kindSelector()->setCurrentIndex(1);
    EXPECT_EQ(d->estimateLabel()->text(), "Descuento aproximado: L 35.00");
    // The spaces around the name are there to be trimmed: the message and the discount row show it
    // without them.
    TillScreens::type(d->nameField(), " María Reyes ");
    // A name and checked lines are not enough, the identity number is required too.
    EXPECT_FALSE(d->applyButton()->isEnabled());
    TillScreens::type(d->identityField(), "0801-1940-00011");
    EXPECT_TRUE(d->applyButton()->isEnabled());
    t.press("Aplicar descuento");
    EXPECT_EQ(toastAfter(t), QString("Cuarta edad 35 % para María Reyes: ") + QChar(0x2212) + "L 35.00");
    ASSERT_TRUE(waitUntil([&] { return p->discountRows().size() == 1; }));
    EXPECT_TRUE(TillScreens::withText<QLabel>(p, "Cuarta edad 35 % · María Reyes") != nullptr);
    // The order is 310.00, less 35.00.
    ASSERT_TRUE(waitUntil([&] { return s->chargeButton()->text() == "Cobrar L 275.00"; }));
}

TEST(BenefitsPanel, CouponAndGiftCardFromTheServer) {
    TillScreens t;
    addBenefitMethods(t);
    t.server.on("GET", "/api/v1/staff/coupons/CUPON10",
                ScriptedResponse::json(Json::parse(R"({"usable":true,"message":null,"id":5,"code":"CUPON10",
                    "name":"Cupón diez","label":"10 %","kind":"porcentaje","value":10,"category_id":null,
                    "min_subtotal_cents":0})")));
    // With no message in the answer, the panel has to supply its own text, which is checked below.
    t.server.on("GET", "/api/v1/staff/coupons/VIEJO",
                ScriptedResponse::json(Json::parse(R"({"usable":false})")));
    t.server.on("GET", "/api/v1/staff/gift-cards/GC-0042",
                ScriptedResponse::json(Json::parse(R"({"usable":true,"balance_cents":5000,"code":"GC-0042"})")));
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {6, 1}});  // 220.00
    // A connected cashier enables the tiles that ask the server and hides the demo note.
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    CustomerBenefitsPanel* p = panelOf(s);
    EXPECT_FALSE(p->demoNote()->isVisible());

    // Cancelling or an empty code sends nothing.
    TillScreens::click(p->tile("Cupón"));
    ASSERT_NE(t.waitForDialog("codeDialog"), nullptr);
    t.press("Revisar");
    ASSERT_TRUE(waitUntil([&] { return t.dialog() == nullptr; }));
    // Checked once the dialog has closed, so the empty code has already been handled.
    EXPECT_TRUE(t.server.requestsTo("GET", "/api/v1/staff/coupons/").isEmpty());

    // An unusable coupon without a message.
    TillScreens::click(p->tile("Cupón"));
    auto* code = qobject_cast<CodeDialog*>(t.waitForDialog("codeDialog"));
    TillScreens::type(code->field(), "VIEJO");
    t.press("Revisar");
    EXPECT_EQ(toastAfter(t), "Ese cupón no se puede usar.");

    // A usable one, typed with spaces around it.
    TillScreens::click(p->tile("Cupón"));
    code = qobject_cast<CodeDialog*>(t.waitForDialog("codeDialog"));
    TillScreens::type(code->field(), "  CUPON10 ");
    t.press("Revisar");
    // 10 % of 220.00 is 22.00, leaving 198.00. The code goes out trimmed, otherwise it would not
    // match the scripted path.
    EXPECT_EQ(toastAfter(t, t.bar->text()), QString("Cupón CUPON10 · 10 %: ") + QChar(0x2212) + "L 22.00");
    ASSERT_TRUE(waitUntil([&] { return s->chargeButton()->text() == "Cobrar L 198.00"; }));
    EXPECT_EQ(p->tile("Cupón")->subtitle(), QString(QChar(0x2212)) + "L 22.00");

    // The gift card covers part of the bill as its own payment line.
    TillScreens::click(p->tile("Tarjeta de regalo"));
    code = qobject_cast<CodeDialog*>(t.waitForDialog("codeDialog"));
    TillScreens::type(code->field(), "GC-0042");
    t.press("Revisar");
    EXPECT_EQ(toastAfter(t, t.bar->text()), "Tarjeta GC-0042: saldo L 50.00, se usan L 50.00.");
    // The card holds less than the 198.00 due, so all its 50.00 is used and the first line drops
    // to 148.00. With a larger balance than the amount due these numbers would not hold.
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(1) != nullptr; }));
    EXPECT_EQ(s->lineEditor(0)->amountField()->text(), "148.00");
    EXPECT_EQ(s->lineEditor(1)->amountField()->text(), "50.00");
    EXPECT_EQ(s->lineEditor(1)->methodBox()->currentText(), "Tarjeta de regalo");
    // The card code travels as the reference of the payment line and must reach the stored
    // payment, which is read back below.
    EXPECT_EQ(s->model().lines()[1].reference, "GC-0042");
    TillScreens::click(s->chargeButton());
    ASSERT_NE(t.waitForDialog("chargeResult"), nullptr);
    t.press("Listo");
    // Read from the database rather than the screen, to prove that both lines were saved as
    // separate payments. The size is asserted before paid[1] is used.
    const auto paid = await(t.db->get(db::select(t.db->payments())));
    ASSERT_EQ(paid.size(), 2);
    EXPECT_EQ(paid[1].methodType, "tarjeta_regalo");
    EXPECT_EQ(paid[1].reference, QString("GC-0042"));
    EXPECT_EQ(paid[1].amountCents, 5000);
}

TEST(BenefitsPanel, WhileAnActionRunsEveryControlIsDisabled) {
    TillScreens t;
    addBenefitMethods(t);
    await(t.settings.write("promotions",
                           R"([{"id":1,"name":"Martes de café","label":"20 %","kind":"porcentaje","value":20}])"));
    // The answer is held back so that the panel stays busy long enough for the checks to run.
    t.server.on("GET", "/api/v1/staff/gift-cards/GC-9",
                ScriptedResponse::json(Json::parse(R"({"usable":true,"balance_cents":1000,"code":"GC-9"})")).after(400));
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    CustomerBenefitsPanel* p = panelOf(s);
    ASSERT_TRUE(waitUntil([&] { return p->tile("Martes de café") != nullptr; }));
    TillScreens::click(p->tile("Tarjeta de regalo"));
    auto* code = qobject_cast<CodeDialog*>(t.waitForDialog("codeDialog"));
    TillScreens::type(code->field(), "GC-9");
    t.press("Revisar");
    ASSERT_TRUE(waitUntil([&] { return p->isBusy(); }));
    // The local benefits are in the list as well: a promotion or senior discount applied now would
    // change the amount due while the card is still being looked up. The loop does not wait, so
    // every tile is read during the same busy spell.
    for (const char* title : {"Puntos", "Cupón", "Tarjeta de regalo", "3.ª / 4.ª edad", "Martes de café"})
        EXPECT_FALSE(p->tile(QString::fromUtf8(title))->isEnabled()) << title;
    EXPECT_FALSE(p->customerButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !p->isBusy(); }));
    EXPECT_TRUE(p->tile("Martes de café")->isEnabled());
    // The card's 10.00 became a second payment line once the answer came.
    EXPECT_EQ(s->model().lines().size(), 2);
}

// One server answer that must not be applied. The path has to end in the code the test types, X1,
// and tile names the button that asks for it. The name becomes part of the test name, so it may
// hold only letters, digits and underscores.
struct BadAnswerCase {
    const char* name;
    const char* path;
    const char* tile;
    ScriptedResponse answer;
    const char* message;
};

class BenefitsBadAnswer : public ::testing::TestWithParam<BadAnswerCase> {};

TEST_P(BenefitsBadAnswer, ShowsAClearMessageAndAppliesNothing) {
    TillScreens t;
    addBenefitMethods(t);
    t.server.on("GET", GetParam().path, GetParam().answer);
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    CustomerBenefitsPanel* p = panelOf(s);
    TillScreens::click(p->tile(QString::fromUtf8(GetParam().tile)));
    auto* code = qobject_cast<CodeDialog*>(t.waitForDialog("codeDialog"));
    ASSERT_NE(code, nullptr);
    TillScreens::type(code->field(), "X1");
    t.press("Revisar");
    EXPECT_EQ(toastAfter(t), QString::fromUtf8(GetParam().message));
    // After a failed lookup the panel must be usable again, with the single payment line, the
    // discounts and the 185.00 due untouched.
    EXPECT_FALSE(p->isBusy());
    EXPECT_EQ(s->model().lines().size(), 1);
    EXPECT_TRUE(p->discountRows().isEmpty());
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar L 185.00");
}

// Wrong types and missing fields all lead to the same unreadable-answer message, while a
// well-formed card with no balance gets its own. The text of a refusal by the server is shown
// literally, tags included. hangUp() stands for a lost connection, which has its own message as
// well.
INSTANTIATE_TEST_SUITE_P(
    Table, BenefitsBadAnswer,
    ::testing::Values(
        BadAnswerCase{"couponUsableNotBool", "/api/v1/staff/coupons/X1", "Cupón",
                      ScriptedResponse::json(Json::parse(R"({"usable":"yes","id":1})")),
                      "El servidor dio una respuesta que no se pudo leer."},
        BadAnswerCase{"couponWithoutPromotion", "/api/v1/staff/coupons/X1", "Cupón",
                      ScriptedResponse::json(Json::parse(R"({"usable":true})")),
                      "El servidor dio una respuesta que no se pudo leer."},
        BadAnswerCase{"cardBalanceText", "/api/v1/staff/gift-cards/X1", "Tarjeta de regalo",
                      ScriptedResponse::json(Json::parse(R"({"usable":true,"balance_cents":"50","code":"X1"})")),
                      "El servidor dio una respuesta que no se pudo leer."},
        BadAnswerCase{"cardWithoutCode", "/api/v1/staff/gift-cards/X1", "Tarjeta de regalo",
                      ScriptedResponse::json(Json::parse(R"({"usable":true,"balance_cents":500})")),
                      "El servidor dio una respuesta que no se pudo leer."},
        BadAnswerCase{"cardEmpty", "/api/v1/staff/gift-cards/X1", "Tarjeta de regalo",
                      ScriptedResponse::json(Json::parse(R"({"usable":true,"balance_cents":0,"code":"X1"})")),
                      "La tarjeta no tiene saldo."},
        BadAnswerCase{"cardRefusedByServer", "/api/v1/staff/gift-cards/X1", "Tarjeta de regalo",
                      ScriptedResponse::json(Json::parse(R"({"usable":false,"message":"Tarjeta <b>vencida</b>"})")),
                      "Tarjeta <b>vencida</b>"},
        BadAnswerCase{"offline", "/api/v1/staff/gift-cards/X1", "Tarjeta de regalo", ScriptedResponse::hangUp(),
                      "Sin conexión: los puntos, cupones y tarjetas de regalo se revisan en línea."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BenefitsPanel, CustomerSearchAttachAndPayWithPoints) {
    TillScreens t;
    addBenefitMethods(t);
    // A handler instead of a fixed answer, because the result depends on the search text: "nadie"
    // finds no one and anything else finds two people. A point is worth 50 cents, so 120 points
    // are L 60.00.
    t.server.on("GET", "/api/v1/staff/customers", [](const RecordedRequest& r) {
        if (r.queryValue("q") == QString("nadie")) return ScriptedResponse::json(Json::parse(R"({"customers":[]})"));
        return ScriptedResponse::json(Json::parse(
            R"({"customers":[{"id":31,"name":"Rosa Amador","phone":"99887766","points":120},
                             {"id":32,"name":"Rosa Sin Teléfono","phone":null,"points":4}],"point_value_cents":50})"));
    });
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{6, 1}, {9, 1}, {10, 2}});  // 35 + 35 + 110 = 180.00
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    CustomerBenefitsPanel* p = panelOf(s);
    // 30.00 in cash on the first line, the rest on a card: 30.00 is what points may cover.
    TillScreens::type(s->lineEditor(0)->amountField(), "30");
    // The new line takes what the first leaves open: 180.00 - 30.00 = 150.00.
    TillScreens::click(s->otherPaymentButton());
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(1) != nullptr; }));
    EXPECT_EQ(s->lineEditor(1)->amountField()->text(), "150.00");
    TillScreens::click(p->customerButton());
    auto* d = qobject_cast<CustomerDialog*>(t.waitForDialog("customerDialog"));
    ASSERT_NE(d, nullptr);
    TillScreens::type(d->searchField(), "nadie");
    TillScreens::click(d->searchButton());
    ASSERT_TRUE(waitUntil([&] { return d->messageLabel()->text() == "No hay nadie con ese dato. Puedes crearlo abajo."; }));
    // Creating a customer is not offered for the text "nadie". Typing a phone number brings the
    // button up, still disabled, before any search is made.
    EXPECT_FALSE(d->createButton()->isVisible());
    TillScreens::type(d->searchField(), "9988-7766");
    EXPECT_TRUE(d->createButton()->isVisible());
    EXPECT_FALSE(d->createButton()->isEnabled());
    TillScreens::click(d->searchButton());
    ASSERT_TRUE(waitUntil([&] { return d->rows().size() == 2; }));
    EXPECT_EQ(static_cast<ui::ListTile*>(d->rows()[0])->subtitleLabel()->text(), "99887766 · 120 pts (L 60.00)");
    // A null phone leaves its place empty, so the text starts with the separator. 4 points at 50
    // cents are L 2.00.
    EXPECT_EQ(static_cast<ui::ListTile*>(d->rows()[1])->subtitleLabel()->text(), " · 4 pts (L 2.00)");
    TillScreens::click(d->rows()[0]);
    ASSERT_TRUE(waitUntil([&] { return p->customerLine()->text() == "Rosa Amador · 120 pts · L 60.00"; }));
    EXPECT_EQ(p->customerButton()->text(), "Cambiar");
    // The choice has to be stored on the order itself, not just shown in the panel.
    EXPECT_EQ(t.order(order).customerId, 31);

    TillScreens::click(p->tile("Puntos"));
    ui::Dialog* confirm = t.waitForDialog("pointsDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->titleLabel()->text(), "Pagar con puntos de Rosa Amador");
    // The balance would cover 60.00, but points may replace only the 30.00 of the first line: 3000
    // / 50 = 60 points.
    EXPECT_TRUE(TillScreens::dialogText(confirm).contains("Tiene 120 puntos (L 60.00).\nSe usarán 60 puntos para cubrir L 30.00."));
    t.press("Usar puntos");
    // The first line is used up and gives way to the points line.
    ASSERT_TRUE(waitUntil([&] { return s->model().lines().size() == 2 && s->model().lines()[1].methodId == 5; }));
    // The card line moves up to index 0 and the points line follows it. Together they still make
    // 180.00.
    EXPECT_EQ(s->lineEditor(0)->amountField()->text(), "150.00");
    EXPECT_EQ(s->lineEditor(1)->methodBox()->currentText(), "Puntos");
    EXPECT_EQ(s->lineEditor(1)->amountField()->text(), "30.00");
}

}  // namespace

namespace {

// The server knows a Luis Paz with 90 points but no phone, while the order's customer has a phone
// and no server id. Sharing a name must not be enough to spend that person's points.
TEST(BenefitsPanel, ACustomerByNameAloneHasNoPointsOnTheServer) {
    TillScreens t;
    addBenefitMethods(t);
    t.server.on("GET", "/api/v1/staff/customers",
                ScriptedResponse::json(Json::parse(R"({"customers":[{"id":8,"name":"Luis Paz","phone":null,"points":90}]})")));
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{6, 1}});
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    CustomerBenefitsPanel* p = panelOf(s);
    BenefitsRepository& repo = t.container.read(benefitsRepositoryProvider);
    // Written straight to the repository, because picking someone in the dialog would attach a
    // server id. The panel has to pick up the change by itself.
    await(repo.setCustomer(order, std::nullopt, QString("Luis Paz"), QString("99990000")));
    ASSERT_TRUE(waitUntil([&] { return p->customerLine()->text() == "Luis Paz"; }));
    EXPECT_TRUE(p->tile("Puntos")->subtitle().isEmpty());
    TillScreens::click(p->tile("Puntos"));
    EXPECT_EQ(toastAfter(t), "Luis Paz todavía no tiene puntos.");
    // The click looks the customer up once, by name. The count is asserted because the next line
    // reads the first request.
    ASSERT_EQ(t.server.requestsTo("GET", "/api/v1/staff/customers").size(), 1);
    EXPECT_EQ(t.server.requestsTo("GET", "/api/v1/staff/customers")[0].queryValue("q"), QString("Luis Paz"));
    EXPECT_EQ(p->points(), 0);
    EXPECT_EQ(s->model().lines().size(), 1);
}

// The panel is built without a checkout screen and given an order id that is not in the database.
TEST(BenefitsPanel, AnOrderNotOnThisTerminalShowsNoPanel) {
    TillScreens t;
    auto* panel = new CustomerBenefitsPanel(t.container);
    auto* page = new ui::Page("Prueba");
    page->setBody(panel);
    t.pushed.push_back(t.nav->push(page));
    panel->setActive(true);
    panel->setInputs("no-such-order", {}, 0, {}, false);
    // Heard right after the panel hears that there is no such order.
    bool answered = false;
    const Subscription heard = t.container.listen(orderRowProvider(QStringLiteral("no-such-order")),
                                                  [&](const AsyncValue<std::optional<db::Order>>& v) {
                                                      // hasValue() tells that the lookup has answered, not
                                                      // that an order exists: the value is itself an
                                                      // optional, and it is empty for an unknown id.
                                                      if (v.hasValue()) answered = true;
                                                  });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
