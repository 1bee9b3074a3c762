/*
 * Checks what a signed-in customer can do from the account: see points and history, order again,
 * cancel a reservation and sign out. open() configures and signs in first, then hands back the
 * profile view once it has settled, so tests can read its texts straight away. Buttons and dialogs
 * are found by their visible text, and effects are read from the shared cart, the navigator, the
 * message bar and the server's recorded requests. The last functional test puts two customers on
 * one terminal in turn to show that neither the view nor its data carries over.
 */
#include "customer_screen_fixture.h"
#include "features/customer/customer_account_screen.h"
#include "features/customer/customer_checkout_screen.h"
#include "features/customer/customer_profile_view.h"
#include "ui/kit/button.h"
#include "ui/kit/dialog.h"
#include "ui/kit/text.h"

#include <QPointer>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

class CustomerProfileTest : public CustomerScreenTest {
protected:
    // The order matters: the configuration read below is dereferenced without a check, so it has
    // to be stored before, and the screen needs the session in place to show a profile instead of
    // the sign-in form.
    CustomerProfileView* open() {
        env.configure();
        env.signIn();
        test::await(env.config().reload());
        auto* screen = push(new CustomerAccountScreen(env.container, *env.settledConfig()));
        CustomerProfileView* view = nullptr;
        // The cast gives null until the profile is there, and settled() is asked only after that.
        // It is the condition that lets callers look for sections without a wait of their own.
        requireWait(waitFor([&] { return (view = qobject_cast<CustomerProfileView*>(screen->profileView())) && view->settled(); }),
                    "the profile");
        return view;
    }
    ui::Button* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<ui::Button*>()) {
            // Visibility is judged relative to the given parent, so hidden sections are skipped
            // even when the text matches. With repeated texts, the first match is returned.
            if (b->text() == text && b->isVisibleTo(in)) return b;
        }
        return nullptr;
    }
    // Returns the last visible dialog found, or null after a timeout. Tests keep to one open
    // dialog at a time, so there is no doubt which one is meant.
    ui::Dialog* dialog() {
        ui::Dialog* d = nullptr;
        const bool shown = waitFor([&] {
            for (auto* c : window.findChildren<ui::Dialog*>()) {
                if (c->isVisible()) d = c;
            }
            return d != nullptr;
        });
        return shown ? d : nullptr;
    }
};

TEST_F(CustomerProfileTest, SignedInSectionsPointsAndHistory) {
    auto* view = open();
    ASSERT_NE(view, nullptr);
    const QStringList texts = view->texts();
    // The points and their value belong together: 120 points worth L 60.00 make L 0.50 a point.
    for (const char* expected : {"María Rodríguez", "120 puntos", "Ganas 1 punto por cada L 10 de consumo.", "Valen L 60.00",
                                 "Reservar mesa", "Tarjeta de regalo", "Chat con el restaurante", "Mis reservaciones",
                                 "Mis pedidos", "W-000123 · L 220.00", "1 Plato típico", "Movimientos de puntos",
                                 "Pedido C1-000010", "+20", "Mi cuenta y contraseña", "Cerrar sesión", "Pedir de nuevo"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    }
    // One read each for the whole page: its sections must share the answer and not each ask for
    // it.
    EXPECT_EQ(env.server.requestsTo("GET", "me").size(), 1);
    EXPECT_EQ(env.server.requestsTo("GET", "orders").size(), 1);
}

TEST_F(CustomerProfileTest, ReorderAddsWhatTodaysMenuHasAndOpensTheCheckout) {
    Json order = CustomerServer::sampleOrder();
    // Adds a dish that is sold out in the sample menu, so the order can be repeated only in part.
    order["items"].push_back(Json{{"product_id", 11}, {"name", "Pupusas revueltas"}, {"quantity", 2}, {"status", "entregado"},
                                  {"total_cents", 12000}});
    env.server.on("GET", "orders", ScriptedResponse::json(Json{{"orders", Json::array({order})}}));
    auto* view = open();
    // A line that is already in the cart shows whether ordering again adds to it or replaces it.
    // Below it stays first, with the old order's dish after it.
    CartLine already;
    already.product.id = 30;
    already.product.name = QStringLiteral("Licuado de mango");
    env.container.notifier(cartProvider).add(already);
    ui::Button* again = nullptr;
    ASSERT_TRUE(waitFor([&] { return (again = button(view, QStringLiteral("Pedir de nuevo"))) != nullptr; }));
    again->click();
    auto* partial = dialog();
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->titleLabel()->text(), QStringLiteral("Agregamos casi todo"));
    QStringList shown;
    for (auto* t : partial->findChildren<ui::Text*>()) shown << t->text();
    // The leading line break makes sure the dish has a bullet line of its own and is not just
    // mentioned in a sentence.
    EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("\n•  Pupusas revueltas")));
    partial->action(QStringLiteral("Ver mi pedido"))->click();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<CustomerCheckoutScreen*>(nav->top()) != nullptr; }));
    const QList<CartLine> cart = env.container.read(cartProvider);
    ASSERT_EQ(cart.size(), 2);
    EXPECT_EQ(cart[0].product.id, 30);
    EXPECT_EQ(cart[1].product.id, 20);
    // The option chosen in the old order comes along with the dish.
    ASSERT_EQ(cart[1].options.size(), 1);
}

TEST_F(CustomerProfileTest, NothingToReorderLeavesTheCart) {
    Json order = CustomerServer::sampleOrder();
    // The sold-out dish is now the only item, so nothing at all can be repeated.
    order["items"] = Json::array({Json{{"product_id", 11}, {"name", "Pupusas revueltas"}, {"quantity", 1},
                                       {"status", "entregado"}, {"total_cents", 6000}}});
    env.server.on("GET", "orders", ScriptedResponse::json(Json{{"orders", Json::array({order})}}));
    auto* view = open();
    // Starts from an empty cart, so that a single line added by mistake would show at the end.
    env.container.notifier(cartProvider).clear();
    ui::Button* again = nullptr;
    ASSERT_TRUE(waitFor([&] { return (again = button(view, QStringLiteral("Pedir de nuevo"))) != nullptr; }));
    again->click();
    auto* none = dialog();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->titleLabel()->text(), QStringLiteral("Hoy no lo tenemos"));
    QPointer<QWidget> asked = none;
    none->action(QStringLiteral("Entendido"))->click();
    // The answer to the dialog is what the screen acts on: the window ends once it has closed.
    ASSERT_TRUE(waitFor([&] { return !asked || !asked->isVisible(); }));
    // Lets reactions still queued after the closing run first. Otherwise the two checks below
    // could pass merely by looking too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.container.read(cartProvider).isEmpty());
    EXPECT_EQ(qobject_cast<CustomerCheckoutScreen*>(nav->top()), nullptr);
}

TEST_F(CustomerProfileTest, CancellingAReservationFromTheList) {
    auto* view = open();
    ui::Button* cancel = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cancel = button(view, QStringLiteral("Cancelar"))) != nullptr; }));
    cancel->click();
    auto* ask = dialog();
    ASSERT_NE(ask, nullptr);
    ask->action(QStringLiteral("Sí, cancelar"))->click();
    ASSERT_TRUE(waitFor([&] { return bar->text() == QStringLiteral("Reservación cancelada."); }));
    // The cancellation must carry the phone number along with the reservation's code.
    EXPECT_EQ(env.server.last("POST", "reservations/R-100/cancel").json()["phone"], "9999-0000");
    // The second read is the list being fetched again after the cancellation; the first came with
    // opening the page.
    ASSERT_TRUE(waitFor([&] { return env.server.requestsTo("GET", "reservations").size() == 2; }));
}

TEST_F(CustomerProfileTest, TheNextCustomerOnTheTerminalNeverSeesThePreviousReservations) {
    // The answer depends on who asks: the token of B gets R-BBB, and any other request gets R-AAA.
    // A code on screen therefore tells whose session fetched it.
    env.server.on("GET", "reservations", [](const RecordedRequest& r) {
        const bool b = r.header("Authorization") == QByteArray("Bearer token-b");
        return ScriptedResponse::json(
            Json{{"reservations", Json::array({CustomerServer::sampleReservation(b ? "R-BBB" : "R-AAA")})}});
    });
    const auto mentions = [](CustomerProfileView* view, const QString& code) {
        for (const QString& t : view->texts()) {
            if (t.contains(code)) return true;
        }
        return false;
    };
    auto* a = open();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(waitFor([&] { return mentions(a, QStringLiteral("R-AAA")); }));
    auto* screen = qobject_cast<CustomerAccountScreen*>(nav->top());
    screen->profileView()->findChild<ui::Button*>(QStringLiteral("logoutButton"))->click();
    // The sign-in form appearing is the sign that the logout has finished. Only then are the pages
    // closed.
    ASSERT_TRUE(waitFor([&] { return screen->signInForm() != nullptr; }));
    nav->popToRoot();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed pages go

    // B signs in on the same terminal and opens the account.
    env.server.on("POST", "login", ScriptedResponse::json(CustomerServer::sessionAnswer("token-b")));
    test::await(env.account().login(QStringLiteral("b@example.com"), QStringLiteral("clave-b")));
    const int asked = env.server.requestsTo("GET", "reservations").size();
    auto* again = push(new CustomerAccountScreen(env.container, *env.settledConfig()));
    CustomerProfileView* b = nullptr;
    // Does not wait for settled() on purpose: reservations left over from A would show in this
    // first state, before B's own have arrived.
    ASSERT_TRUE(waitFor([&] { return (b = qobject_cast<CustomerProfileView*>(again->profileView())) != nullptr; }));
    EXPECT_FALSE(mentions(b, QStringLiteral("R-AAA")));
    ASSERT_TRUE(waitFor([&] { return b->settled() && mentions(b, QStringLiteral("R-BBB")); }));
    EXPECT_FALSE(mentions(b, QStringLiteral("R-AAA")));
    // Exactly one more read: B's list was fetched anew and not taken from what A had loaded.
    EXPECT_EQ(env.server.requestsTo("GET", "reservations").size(), asked + 1);
}

TEST_F(CustomerProfileTest, AccountScreenshots) {
    // open() configures and signs in by itself, so the scene needs no other preparation.
    shoot(QStringLiteral("customer_account"), [&] { open(); });
}

}  // namespace
