/*
 * Checks the customer's menu home against menus scripted as JSON: its sections, closed and table
 * modes, failures, cart bar, refresh and scrolling. A test usually changes a copy of the sample
 * menu, gives it to the server and only then calls open(), because the screen shows what the
 * server answers when it reads. The screen and the test share env.container, so a test can fill or
 * read the cart and drop the loaded menu there directly. Reads are counted on the server, which
 * shows when a menu was fetched again and when the loaded one was reused.
 */
#include "customer_screen_fixture.h"
#include "features/customer/customer_cart_bar.h"
#include "features/customer/customer_dish_card.h"
#include "features/customer/customer_home_screen.h"
#include "ui/kit/pill.h"
#include "features/customer/promotion_banner.h"
#include "features/orders/item_options_dialog.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/text.h"
#include "features/customer/category_bar.h"
#include "features/customer/customer_checkout_screen.h"
#include "features/customer/customer_entry_screen.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

class CustomerMenuTest : public CustomerScreenTest {
protected:
    // Token and table name are given together or not at all. The name is "Mesa 5" whatever the
    // token.
    CustomerConfig config(std::optional<QString> table = std::nullopt) {
        return CustomerConfig{env.server.baseUrl(), QStringLiteral("CEN"), table,
                              table ? std::optional<QString>(QStringLiteral("Mesa 5")) : std::nullopt};
    }
    // Stores the settings and reloads the configuration before the screen is built, so that the
    // stored state is in place when it starts reading. It returns once the screen has left
    // Loading, which can also mean Failed or Empty, so callers check shown() themselves.
    CustomerHomeScreen* open(std::optional<QString> table = std::nullopt) {
        if (table) {
            env.set(keys::customerTableToken, *table);
            env.set(keys::customerTableName, QStringLiteral("Mesa 5"));
        }
        env.configure();
        test::await(env.config().reload());
        auto* home = push(new CustomerHomeScreen(env.container, config(table)));
        requireWait(waitFor([&] { return home->shown() != CustomerHomeScreen::Shown::Loading; }), "the menu");
        return home;
    }
    // Finds the first built card with that name. Null means no such card is on screen, which some
    // tests use as proof that a dish is hidden. Call it again after a refresh or a change of
    // category instead of keeping the pointer.
    CustomerDishCard* card(CustomerHomeScreen* home, const QString& name) {
        for (auto* c : home->dishCards()) {
            if (c->product().name == name) return c;
        }
        return nullptr;
    }
    // Waits for an options dialog that is open now. One that is closing can still be a child of
    // the window, so those marked as gone are skipped. If several are open the last one found
    // wins, and a timeout gives null.
    ItemOptionsDialog* dialog() {
        ItemOptionsDialog* d = nullptr;
        const bool shown = waitFor([&] {
            for (auto* candidate : window.findChildren<ItemOptionsDialog*>()) {
                if (candidate->isVisible() && !candidate->property("qvGone").toBool()) d = candidate;
            }
            return d != nullptr;
        });
        return shown ? d : nullptr;
    }
};

TEST_F(CustomerMenuTest, ShowsHeaderPromotionAndSectionsOfTheBranch) {
    auto* home = open();
    ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
    EXPECT_EQ(home->title(), QStringLiteral("Centro"));
    ASSERT_NE(home->accountButton(), nullptr);
    EXPECT_EQ(home->headerCard()->findChild<ui::Text*>()->text(), QStringLiteral("¿Qué se te antoja hoy?"));
    auto pills = home->headerCard()->findChildren<ui::Pill*>();
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0]->text(), QStringLiteral("Abierto · 07:00 a 21:00"));
    EXPECT_EQ(home->closedNotice(), nullptr);
    auto* banner = qobject_cast<PromotionBanner*>(home->promotionBanner());
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->titleLabel()->text(), QStringLiteral("¡Hora feliz ahora!"));
    // The "desde" amount comes with a minimum purchase in the promotion. With a minimum of zero
    // the next test expects another ending.
    EXPECT_EQ(banner->detailLabel()->text(), QStringLiteral("2x1 en licuados · en compras desde L 150.00"));

    QStringList chips;
    for (auto* c : home->categoryChips()) chips << c->text();
    EXPECT_EQ(chips, (QStringList{"Todo", "Entradas", "Platos fuertes", "Bebidas"}));
    EXPECT_TRUE(home->categoryChips()[0]->isSelected());
    EXPECT_EQ(home->sectionTitles(), (QStringList{"Entradas", "Platos fuertes", "Bebidas"}));
    EXPECT_EQ(home->dishCards().size(), 5);

    auto* typical = card(home, QStringLiteral("Plato típico"));
    ASSERT_NE(typical, nullptr);
    EXPECT_EQ(typical->descriptionLabel()->text(), QStringLiteral("Personalízalo a tu gusto"));
    EXPECT_EQ(typical->priceLabel()->text(), QStringLiteral("L 185.00"));
    EXPECT_EQ(card(home, QStringLiteral("Licuado de mango"))->descriptionLabel()->text(), QString());
    EXPECT_EQ(card(home, QStringLiteral("Baleada sencilla"))->addButton()->toolTip(), QStringLiteral("Agregar Baleada sencilla"));

    // Choosing a category shows its dishes without titles; "Todo" brings all back.
    QTest::mouseClick(home->categoryChips()[2], Qt::LeftButton);
    EXPECT_EQ(home->selectedCategory(), 2);
    EXPECT_TRUE(home->categoryChips()[2]->isSelected());
    EXPECT_FALSE(home->categoryChips()[0]->isSelected());
    EXPECT_TRUE(home->sectionTitles().isEmpty());
    EXPECT_EQ(home->dishCards().size(), 2);
    QTest::mouseClick(home->categoryChips()[0], Qt::LeftButton);
    EXPECT_EQ(home->dishCards().size(), 5);
}

// Puts several odd cases into one menu: a closed branch, a category without dishes, a dish whose
// category does not exist, and a promotion without a minimum.
TEST_F(CustomerMenuTest, ClosedBranchEmptyCategoryAndStrayProducts) {
    Json menu = CustomerServer::sampleMenu();
    menu["open_now"] = false;
    menu["closed_message"] = "Abrimos a las 7.";
    // A category without dishes keeps its chip but gets no section title among the others.
    menu["categories"].push_back(Json{{"id", 9}, {"name", "Postres"}});
    // No category has id 77, so this dish belongs to no section and must get no card.
    menu["products"].push_back(Json{{"id", 99}, {"category_id", 77}, {"name", "Perdido"}, {"price_cents", 1},
                                    {"tax_rate_percent", 15}});
    menu["promotion"]["min_subtotal_cents"] = 0;
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    auto* home = open();
    ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
    EXPECT_EQ(home->headerCard()->findChildren<ui::Pill*>()[0]->text(), QStringLiteral("Cerrado · hoy 07:00 a 21:00"));
    ASSERT_NE(home->closedNotice(), nullptr);
    // The server's own closing message comes first, followed by the screen's sentence about
    // scheduling the order.
    EXPECT_EQ(home->closedNotice()->findChild<ui::Text*>()->text(),
              QStringLiteral("Abrimos a las 7. Puedes armar tu pedido y programarlo para cuando abramos."));
    EXPECT_EQ(qobject_cast<PromotionBanner*>(home->promotionBanner())->detailLabel()->text(),
              QStringLiteral("2x1 en licuados · se aplica solo al pedir"));
    EXPECT_EQ(home->categoryChips().size(), 5);
    EXPECT_FALSE(home->sectionTitles().contains(QStringLiteral("Postres")));
    EXPECT_EQ(card(home, QStringLiteral("Perdido")), nullptr);
    QTest::mouseClick(home->categoryChips()[4], Qt::LeftButton);
    EXPECT_TRUE(home->dishCards().isEmpty());
}

TEST_F(CustomerMenuTest, TableModeHidesTheCustomerParts) {
    Json menu = CustomerServer::sampleMenu();
    // The branch is closed on purpose: with it open, a missing closed notice would say nothing
    // about table mode.
    menu["open_now"] = false;
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    auto* home = open(QStringLiteral("M5"));
    ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
    EXPECT_EQ(home->title(), QStringLiteral("Centro · Mesa 5"));
    EXPECT_EQ(home->accountButton(), nullptr);
    EXPECT_EQ(home->closedNotice(), nullptr);
    EXPECT_TRUE(home->headerCard()->findChildren<ui::Pill*>().isEmpty());
    EXPECT_EQ(home->headerCard()->findChild<ui::Text*>()->text(), QStringLiteral("Estás en Mesa 5"));
}

TEST_F(CustomerMenuTest, FailuresShowTheirTextAndRetryReloads) {
    struct Case {
        ScriptedResponse answer;
        QString text;
    };
    // A 404 gets the screen's own text, while the 500 shows the message the server sent. The last
    // two arrive with a good status but are no usable menu: one is HTML, the other is JSON without
    // a branch. Both end in the same general text.
    const std::vector<Case> cases = {
        {ScriptedResponse::message(404, "No hay."), QStringLiteral("No se encontró esa sucursal. Revisa el código.")},
        {ScriptedResponse::message(500, "Estamos en mantenimiento."), QStringLiteral("Estamos en mantenimiento.")},
        {ScriptedResponse::raw(200, "<html>hola</html>", "text/html"), QStringLiteral("No se pudo cargar el menú.")},
        {ScriptedResponse::json(Json{{"categories", Json::array()}}), QStringLiteral("No se pudo cargar el menú.")},
    };
    for (const auto& c : cases) {
        // Drops the result of the round before, so that the new screen asks the server again and
        // meets this round's answer.
        env.container.invalidate(customerMenuProvider);
        env.server.on("GET", "menu", c.answer);
        auto* home = open();
        // open() promises only that loading is over; this pins down that it ended in failure.
        ASSERT_TRUE(waitFor([&] { return home->shown() == CustomerHomeScreen::Shown::Failed; }));
        EXPECT_EQ(home->failureText(), c.text);
        nav->popToRoot();
    }
    // The last bad answer is still scripted, so the screen opens on its failure. The good answer
    // is set only afterwards, and the retry is what fetches it.
    auto* home = open();
    env.server.on("GET", "menu", ScriptedResponse::json(CustomerServer::sampleMenu()));
    QTest::mouseClick(home->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return home->shown() == CustomerHomeScreen::Shown::Menu; }));

    // A branch with no categories or products is a valid but empty menu, unlike the case above
    // that had categories and no branch.
    env.server.on("GET", "menu", ScriptedResponse::json(Json{{"branch", {{"name", "Centro"}}}}));
    // The screen stays open here: invalidating the menu under it is enough to make it read again
    // and change what it shows.
    env.container.invalidate(customerMenuProvider);
    ASSERT_TRUE(waitFor([&] { return home->shown() == CustomerHomeScreen::Shown::Empty; }));
}

TEST_F(CustomerMenuTest, AddingDishesFillsTheCartBar) {
    auto* home = open();
    EXPECT_FALSE(home->cartBar()->isVisible());

    // A sold-out dish answers a tap with the message and no dialog.
    auto* soldOut = card(home, QStringLiteral("Pupusas revueltas"));
    ASSERT_NE(soldOut, nullptr);
    EXPECT_FALSE(soldOut->addButton()->isEnabled());
    EXPECT_EQ(soldOut->addButton()->toolTip(), QStringLiteral("Pupusas revueltas agotado"));
    ASSERT_NE(soldOut->soldOutPill(), nullptr);
    QTest::mouseClick(soldOut, Qt::LeftButton);
    // Read straight after the click with no wait, so the message must appear within the click
    // itself.
    EXPECT_EQ(bar->text(), QStringLiteral("Pupusas revueltas se agotó por hoy."));
    EXPECT_EQ(window.findChild<ItemOptionsDialog*>(), nullptr);

    // A dish with options: two chosen, in menu order whatever the order of choosing.
    QTest::mouseClick(card(home, QStringLiteral("Plato típico"))->addButton(), Qt::LeftButton);
    auto* d = dialog();
    ASSERT_NE(d, nullptr);
    d->toggle(5, 52);
    d->setQuantity(2);
    QTest::mouseClick(d->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return home->cartBar()->isVisible(); }));
    EXPECT_EQ(bar->text(), QStringLiteral("Plato típico agregado"));

    // A dish without options still goes through the dialog; the same dish twice makes two lines.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(card(home, QStringLiteral("Licuado de mango")), Qt::LeftButton);
        auto* plain = dialog();
        ASSERT_NE(plain, nullptr);
        // The dialog may be deleted once it closes, and the guarded pointer turns null then.
        QPointer<ItemOptionsDialog> shown(plain);
        QTest::mouseClick(plain->addButton(), Qt::LeftButton);
        // Without this wait the next round could find the closing dialog and press its button a
        // second time.
        ASSERT_TRUE(waitFor([&] { return !shown || !shown->isVisible(); }));
        // The cart already holds the line from the first dialog, so the size is 2 after the first
        // round and 3 after the second.
        ASSERT_TRUE(waitFor([&] { return env.container.read(cartProvider).size() == 2 + i; }));
    }
    const QList<CartLine> cart = env.container.read(cartProvider);
    ASSERT_EQ(cart.size(), 3);
    EXPECT_EQ(cart[0].quantity, 2);
    ASSERT_EQ(cart[0].options.size(), 1);
    EXPECT_EQ(cart[0].options[0].id, 52);
    // The number in brackets counts units and not lines: 2 + 1 + 1 = 4 over three lines.
    EXPECT_EQ(home->cartBar()->label(), QStringLiteral("Ver pedido (4) · L 480.00"));
}

// Cards of a long menu are built in parts. Some are there in the turn the menu appears and the
// rest follow, which keeps the first frame short without losing any dish.
TEST_F(CustomerMenuTest, LargeMenuBuildsEveryDishAfterTheFirstFrame) {
    Json menu = CustomerServer::sampleMenu();
    menu["products"] = Json::array();
    for (int p = 1; p <= 90; ++p) {
        // The remainder spreads the dishes evenly, 30 to each category. Dish 1 goes to category 2,
        // dish 2 to category 3 and dish 3 to category 1, which is why "Platillo 3" heads the first
        // section.
        menu["products"].push_back(Json{{"id", p}, {"category_id", 1 + p % 3}, {"name", "Platillo " + std::to_string(p)},
                                        {"price_cents", 100 * p}, {"tax_rate_percent", 15}});
    }
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    env.configure();
    test::await(env.config().reload());
    auto* home = new CustomerHomeScreen(env.container, config());
    // Counted in the same turn as the screen shows the menu, after the screen's own listener;
    // listening before the screen is shown, so the menu cannot arrive unseen.
    std::optional<qsizetype> cardsWhenShown;
    QObject probe;
    env.container.watch(customerMenuProvider, &probe, [&](const AsyncValue<CustomerMenu>& v) {
        // Only the first arrival is recorded. A later notification would count cards that were
        // added in the meantime.
        if (v.hasValue() && !cardsWhenShown) cardsWhenShown = home->dishCards().size();
    });
    push(home);
    ASSERT_TRUE(waitFor([&] { return cardsWhenShown.has_value(); }));
    ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
    // Zero would mean an empty first frame, and 90 that everything was built in one go.
    EXPECT_GT(*cardsWhenShown, 0);
    EXPECT_LT(*cardsWhenShown, 90);
    ASSERT_TRUE(waitFor([&] { return home->dishCards().size() == 90; }));
    QStringList firstNames;
    for (auto* c : home->dishCards()) firstNames << c->product().name;
    EXPECT_EQ(firstNames.first(), QStringLiteral("Platillo 3"));  // menu order within the first category
    home->selectCategory(3);
    // Checked without a wait: choosing a category leaves its 30 cards, and no others, in place by
    // the time the call returns.
    EXPECT_EQ(home->dishCards().size(), 30);
    for (auto* c : home->dishCards()) EXPECT_EQ(c->product().categoryId, 3);
}

// Turns the mouse wheel once, towards the top, over the widget.
void wheelUp(QWidget* w) {
    const QPointF at(w->width() / 2.0, 20);
    // In Qt an angle of 120 is one notch of an ordinary wheel, and a positive value turns towards
    // the top. The pixel delta is left at zero, as with a plain mouse.
    QWheelEvent ev(at, w->mapToGlobal(at), QPoint(0, 0), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // Delivered at once and not queued, so the caller can check the effect on the next line.
    QApplication::sendEvent(w, &ev);
}

TEST_F(CustomerMenuTest, AKioskStartedBeforeOpeningOffersOrdersOnceTheRestaurantOpens) {
    Json menu = CustomerServer::sampleMenu();
    menu["open_now"] = false;
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    auto* home = open();
    ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
    ASSERT_NE(home->closedNotice(), nullptr);
    // Counts at the server, so a refresh answered from memory would not pass for a read.
    const auto menuReads = [&] { return env.server.requestsTo("GET", "menu").size(); };
    const auto reads = menuReads();

    // The restaurant opens; the customer pulls the menu down at its top.
    menu["open_now"] = true;
    // Must be scripted before the second notch, since that one starts the read.
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    wheelUp(home->menuScroll()->viewport());
    EXPECT_EQ(menuReads(), reads);  // one notch is a scroll, not yet a pull
    wheelUp(home->menuScroll()->viewport());
    // The second notch in a row completes the pull, and the refresh has begun before the event
    // returns.
    EXPECT_TRUE(home->refreshing());
    ASSERT_TRUE(waitFor([&] { return !home->refreshing(); }));
    EXPECT_EQ(menuReads(), reads + 1);
    EXPECT_EQ(home->closedNotice(), nullptr);
    EXPECT_EQ(home->headerCard()->findChildren<ui::Pill*>()[0]->text(), QStringLiteral("Abierto · 07:00 a 21:00"));

    // F5 reads it again too: now a dish is sold out.
    menu["products"][0]["available"] = false;
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    QTest::keyClick(home, Qt::Key_F5);
    // This wait relies on the key press having started the refresh already. If it began later the
    // wait would end at once and the count below would fall short.
    ASSERT_TRUE(waitFor([&] { return !home->refreshing(); }));
    EXPECT_EQ(menuReads(), reads + 2);
    ASSERT_NE(card(home, QStringLiteral("Baleada sencilla")), nullptr);
    EXPECT_NE(card(home, QStringLiteral("Baleada sencilla"))->soldOutPill(), nullptr);

    // The checkout offers ordering now.
    CartLine line;
    // The dish at the head of the menu has just been marked sold out, so another one goes into the
    // cart.
    line.product = home->dishCards()[1]->product();
    line.quantity = 1;
    env.container.notifier(cartProvider).add(line);
    ASSERT_TRUE(waitFor([&] { return home->cartBar()->isVisible(); }));
    // The signal is emitted directly, which stands for a tap without depending on where the bar
    // lies.
    emit home->cartBar()->tapped();
    CustomerCheckoutScreen* checkout = nullptr;
    ASSERT_TRUE(waitFor([&] { return (checkout = qobject_cast<CustomerCheckoutScreen*>(nav->top())) != nullptr; }));
    ui::SegmentedButton* when = nullptr;
    ASSERT_TRUE(waitFor([&] { return (when = checkout->findChild<ui::SegmentedButton*>()) != nullptr; }));
    EXPECT_EQ(when->currentIndex(), 0);  // "Lo antes posible"
    // Still the same count: the checkout works from the menu already loaded and does not fetch it
    // again.
    EXPECT_EQ(menuReads(), reads + 2);
}

TEST_F(CustomerMenuTest, TheModuleReadsTheMenuOnceWhenOpenedAndAgainWhenReopened) {
    env.configure();
    const auto menuReads = [&] { return env.server.requestsTo("GET", "menu").size(); };
    // A read more than one per opening would have been asked by the time the next opening shows
    // its menu: each opening ends the window of the one before.
    for (int opening = 1; opening <= 3; ++opening) {
        auto* entry = push(new CustomerEntryScreen(env.container));
        CustomerHomeScreen* home = nullptr;
        // The entry may first show another page, so the cast is tried on each poll, and shown() is
        // asked only once it has given a home.
        ASSERT_TRUE(waitFor([&] {
            return (home = qobject_cast<CustomerHomeScreen*>(entry->current())) && home->shown() == CustomerHomeScreen::Shown::Menu;
        }));
        // The count is a running total, so opening 2 expects 2 reads. An entry and a home that
        // each fetched the menu would show up here as too many.
        EXPECT_EQ(menuReads(), opening) << "opening " << opening;
        // Closed once nothing holds the menu any more.
        nav->popToRoot();
        ASSERT_TRUE(waitFor([&] {
            // Widgets closed with deleteLater are still alive until their delete events are
            // delivered, and they may hold the menu until then. Sending those events explicitly
            // lets the provider be dropped. If it stayed built, the next opening could reuse it
            // and the count would not grow.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !env.container.isBuilt(customerMenuProvider);
        }));
    }
}

TEST_F(CustomerMenuTest, CategoryChipsFollowTheBannerAndPinWhenTheColumnScrolls) {
    Json menu = CustomerServer::sampleMenu();
    for (int p = 1; p <= 20; ++p) {
        // Twenty more dishes make the column long enough to scroll well past the banner.
        menu["products"].push_back(Json{{"id", 100 + p}, {"category_id", 1}, {"name", "Extra " + std::to_string(p)},
                                        {"price_cents", 1000}, {"tax_rate_percent", 15}});
    }
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    auto* home = open();
    ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
    // This local name hides the fixture's message bar for the rest of the test.
    CategoryBar* bar = home->categoryBar();
    // Positions are all taken in the home screen's coordinates, so that widgets inside and outside
    // the scrolled column can be compared.
    const auto top = [&](QWidget* w) { return w->mapTo(home, QPoint(0, 0)).y(); };
    // Laid out: the bar sits below the header.
    ASSERT_TRUE(waitFor([&] { return top(bar) > top(home->headerCard()) + home->headerCard()->height(); }));
    EXPECT_GE(top(bar), top(home->promotionBanner()) + home->promotionBanner()->height());
    EXPECT_FALSE(bar->lifted());

    QScrollBar* scroll = home->menuScroll()->verticalScrollBar();
    // setValue() stops at the maximum, so a shorter column would scroll less than asked. This
    // makes that case fail here with a clear cause.
    ASSERT_GT(scroll->maximum(), 600);
    scroll->setValue(600);
    ASSERT_TRUE(waitFor([&] { return bar->lifted(); }));
    // Pinned means that the bar's top meets the top of the scroll area, however far the column has
    // moved.
    EXPECT_EQ(top(bar), top(home->menuScroll()));
    EXPECT_TRUE(bar->isVisible());
    // Still usable while pinned.
    QTest::mouseClick(home->categoryChips()[2], Qt::LeftButton);
    EXPECT_EQ(home->selectedCategory(), 2);
    scroll->setValue(0);
    EXPECT_TRUE(waitFor([&] { return !bar->lifted(); }));
}

TEST_F(CustomerMenuTest, MenuScreenshots) {
    Json menu = CustomerServer::sampleMenu();
    menu["products"][0]["image_url"] = "asset:assets/dishes/ent-01.jpg";
    menu["products"][2]["image_url"] = "asset:assets/dishes/pla-01.jpg";
    env.server.on("GET", "menu", ScriptedResponse::json(menu));
    shoot(QStringLiteral("customer_menu"), [&] {
        // Emptied first, so that the bar shows just the two units added below even if this scene
        // runs again.
        env.container.notifier(cartProvider).clear();
        auto* home = open();
        ASSERT_EQ(home->shown(), CustomerHomeScreen::Shown::Menu);
        CartLine line;
        line.product = home->dishCards()[0]->product();
        line.quantity = 2;
        env.container.notifier(cartProvider).add(line);
    });
    // Scrolled: the chips pinned under the app bar, lifted over the dishes.
    shoot(QStringLiteral("customer_menu_pinned"), [&] {
        auto* home = open();
        QScrollBar* scroll = home->menuScroll()->verticalScrollBar();
        // The range grows as cards are added. Set too early, the value would be cut to a smaller
        // maximum and the shot would show another position.
        ASSERT_TRUE(waitFor([&] { return scroll->maximum() >= 520; }));
        scroll->setValue(520);
    });
    // A narrow window: the hours pill wraps to a second line instead of being cut.
    window.resize(400, 820);
    // The test sizes the navigator itself after each resize of the window, so both calls have to
    // stay together.
    nav->setGeometry(window.rect());
    shoot(QStringLiteral("customer_menu_narrow"), [&] {
        // A copy, so the long hours do not get into the menu the other scenes use.
        Json longHours = menu;
        longHours["hours_today"] = "07:00 a 14:00 y de 17:00 a 22:00 (cocina hasta 21:30)";
        env.server.on("GET", "menu", ScriptedResponse::json(longHours));
        open();
    });
    window.resize(1100, 820);
    nav->setGeometry(window.rect());
}

}  // namespace
