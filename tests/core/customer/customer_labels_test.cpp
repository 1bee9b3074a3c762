/*
 * Checks the Spanish texts and the small calculations behind the customer's cart, order and
 * tracking views. Fixed clock values and orders built from a sample are passed to plain functions,
 * so results don't depend on the day of the run. Order status, channel and line statuses together
 * decide the headline and the progress steps, and for deliveries the courier's status joins them.
 * Reordering matches an old order against the current menu and separates what can be bought from
 * what can't.
 */
#include "core/customer/cart_line.h"
#include "core/customer/customer_date_labels.h"
#include "core/customer/customer_order_text.h"
#include "support/customer_server.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(CustomerDateLabels, HourLabelAsATable) {
    // Incomplete input still gives a label: a missing minute part is 00, a single digit is padded
    // ("07:5" gives 7:05), seconds are dropped, and an unreadable hour counts as 0, so "xx:30"
    // reads 12:30 a. m. Hours 0 and 12 both show as 12.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"00:15", "12:15 a. m."}, {"12:00", "12:00 p. m."}, {"07:5", "7:05 a. m."},  {"19", "7:00 p. m."},
        {"13:45:00", "1:45 p. m."}, {"xx:30", "12:30 a. m."}, {"11:59", "11:59 a. m."}, {"23:00", "11:00 p. m."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(hourLabel(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(CustomerDateLabels, DaysAsATable) {
    const QDateTime now(QDate(2026, 6, 3), QTime(10, 0));  // a Wednesday
    struct Case {
        QDateTime when;
        const char* shortDay;
        const char* whenLabel;
    };
    // Today and tomorrow go by calendar date, not by elapsed hours: 9:00 on 4 June is only 23
    // hours after now and is still "Mañana". Yesterday has no word of its own and gets the dated
    // form, like days further ahead.
    const std::vector<Case> cases = {
        {QDateTime(QDate(2026, 6, 3), QTime(23, 59)), "Hoy", "hoy a las 11:59 p. m."},
        {QDateTime(QDate(2026, 6, 4), QTime(9, 0)), "Mañana", "mañana a las 9:00 a. m."},
        {QDateTime(QDate(2026, 6, 5), QTime(9, 0)), "vie 5 jun", "el viernes 5 de junio a las 9:00 a. m."},
        {QDateTime(QDate(2026, 6, 2), QTime(13, 15)), "mar 2 jun", "el martes 2 de junio a las 1:15 p. m."},
        {QDateTime(QDate(2026, 9, 16), QTime(20, 0)), "mié 16 sep", "el miércoles 16 de septiembre a las 8:00 p. m."},
        {QDateTime(QDate(2026, 8, 1), QTime(0, 5)), "sáb 1 ago", "el sábado 1 de agosto a las 12:05 a. m."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortDay(c.when, now), QString::fromUtf8(c.shortDay)) << c.whenLabel;
        EXPECT_EQ(whenLabel(c.when, now), QString::fromUtf8(c.whenLabel));
    }
    EXPECT_EQ(longDate(QDate(2026, 12, 20)), QStringLiteral("domingo 20 de diciembre"));
    // The result is still a QDateTime, moved to midnight, not a QDate.
    EXPECT_EQ(dateOnly(QDateTime(QDate(2026, 1, 2), QTime(15, 4))), QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
}

db::Modifier option(qint64 id, qint64 cents) {
    db::Modifier m;
    m.id = id;
    m.priceCents = cents;
    return m;
}

TEST(CustomerCart, TotalsAndCounts) {
    CartLine line;
    line.product.priceCents = 5000;
    line.quantity = 3;
    line.options = {option(1, 500), option(2, 250)};
    // Options are added per unit before multiplying: 5000 + 500 + 250 = 5750, times 3 is 17250.
    EXPECT_EQ(line.unitCents(), 5750);
    EXPECT_EQ(line.totalCents(), 17250);
    EXPECT_EQ(cartTotal({}), 0);
    CartLine second = line;
    second.quantity = 1;
    // Counts units, not lines: 3 + 1 = 4. The total follows as 17250 + 5750 = 23000.
    EXPECT_EQ(cartCount({line, second}), 4);
    EXPECT_EQ(cartTotal({line, second}), 23000);
}

// Starts from the sample order so that the other required keys are present, then replaces the
// parts that choose the texts. Going through fromJson means the tests work with orders as they are
// really read.
CustomerOrder orderWith(const QString& status, const QString& channel, const QStringList& lineStatuses) {
    Json j = test::CustomerServer::sampleOrder();
    j["status"] = toStd(status);
    j["channel"] = toStd(channel);
    // Clears the sample's own line, so an empty list of statuses really gives an order without
    // lines.
    j["items"] = Json::array();
    for (const QString& s : lineStatuses) {
        j["items"].push_back(Json{{"name", "x"}, {"quantity", 1}, {"status", toStd(s)}, {"total_cents", 1}});
    }
    return CustomerOrder::fromJson(j);
}

TEST(CustomerOrderText, HeadlineAsATable) {
    struct Case {
        const char* status;
        const char* channel;
        QStringList lines;
        const char* headline;
    };
    // A paid or cancelled order is settled before its lines are looked at. After that all lines
    // must be served, or all ready or served, to get those headlines; one line still "enviado"
    // keeps the order in preparation. The channel only changes the wording for ready orders. A
    // cancelled line beside a served one prevents the served headline.
    const std::vector<Case> cases = {
        {"pagado", "mesa", {"listo"}, "Pedido completado. ¡Gracias!"},
        {"anulado", "mesa", {}, "El pedido fue cancelado."},
        {"abierto", "mesa", {"entregado", "entregado"}, "Todo entregado. ¡Buen provecho!"},
        {"abierto", "mesa", {"listo", "entregado"}, "Tu pedido está listo; ya te lo llevan a la mesa."},
        {"abierto", "llevar", {"listo"}, "Tu pedido está listo para recoger."},
        {"abierto", "domicilio", {"listo"}, "Tu pedido está listo y saldrá a entrega."},
        {"abierto", "mesa", {}, "La cocina ya recibió tu pedido."},
        {"abierto", "mesa", {"anulado", "entregado"}, "La cocina ya recibió tu pedido."},
        {"abierto", "mesa", {"pendiente", "en_preparacion"}, "Tu pedido se está preparando."},
        {"abierto", "mesa", {"listo", "enviado"}, "Tu pedido se está preparando."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(customerOrderHeadline(orderWith(c.status, c.channel, c.lines)), QString::fromUtf8(c.headline))
            << c.headline;
    }
    EXPECT_EQ(customerItemStatus("en_preparacion"), QStringLiteral("Preparándose"));
    // An unknown status is shown as it came instead of being hidden.
    EXPECT_EQ(customerItemStatus("raro"), QStringLiteral("raro"));
}

// A line is taken whole or not at all: one option that no longer fits the product sends the entire
// line to the unavailable list, by the name it had in the old order.
TEST(CustomerOrderText, ReorderKeepsWhatTodaysMenuAllows) {
    const CustomerMenu menu = CustomerMenu::fromJson(test::CustomerServer::sampleMenu());
    Json j = test::CustomerServer::sampleOrder();
    // The product id is a Json value so that the last line can pass null.
    auto line = [](Json productId, double qty, Json mods, const char* name) {
        return Json{{"product_id", productId}, {"modifier_ids", mods}, {"name", name}, {"quantity", qty},
                    {"status", "entregado"}, {"total_cents", 1}};
    };
    j["items"] = Json::array({
        line(20, 0.4, Json::array({52, 51}), "típico"),
        line(21, 2.5, Json::array(), "pollo"),
        line(10, 80, Json::array(), "baleada"),
        line(11, 1, Json::array(), "pupusas agotadas"),
        line(20, 1, Json::array({99}), "opción que ya no existe"),
        line(21, 1, Json::array({51}), "opción de otro grupo"),
        line(nullptr, 1, Json::array(), "sin producto"),
    });
    const ReorderResult r = reorderLines(menu, CustomerOrder::fromJson(j));
    // The lines are indexed below, so a wrong count must end the test here.
    ASSERT_EQ(r.lines.size(), 3);
    // Quantities become whole numbers between 1 and 50: 0.4 is raised to 1, 2.5 is rounded to 3
    // and 80 is cut to 50.
    EXPECT_EQ(r.lines[0].quantity, 1);
    ASSERT_EQ(r.lines[0].options.size(), 2);
    // Options keep the order of the old line (52 before 51), not that of the menu.
    EXPECT_EQ(r.lines[0].options[0].id, 52);
    EXPECT_EQ(r.lines[1].quantity, 3);
    EXPECT_EQ(r.lines[2].quantity, 50);
    EXPECT_EQ(r.unavailable, (QList<QString>{"pupusas agotadas", "opción que ya no existe", "opción de otro grupo",
                                             "sin producto"}));
}

}  // namespace

#include "core/customer/order_progress.h"

namespace {

// The delivery is placed on the order after parsing, and only when a status is given; otherwise
// the order keeps whatever orderWith produced.
CustomerOrder trackedOrder(const QString& status, const QString& channel, const QStringList& lines,
                           std::optional<QString> delivery = std::nullopt) {
    CustomerOrder o = orderWith(status, channel, lines);
    if (delivery) o.delivery = CustomerDelivery{*delivery, 0, QString(), std::nullopt};
    return o;
}

TEST(OrderProgress, StepsAndCurrentStepAsATable) {
    struct Case {
        const char* name;
        CustomerOrder order;
        int steps;
        QString current;
        bool cancelled;
    };
    // Deliveries have five steps because "En camino" is added. There, served lines only reach
    // "Listo", and the courier's status moves the order further. Cancelled lines are skipped, but
    // if nothing else is left the order stays at "Recibido". Payment jumps to the last step even
    // with a line pending, while a cancelled order stays on the first and raises the flag.
    const std::vector<Case> cases = {
        {"table all ready", trackedOrder("abierto", "mesa", {"listo", "listo"}), 4, "Listo", false},
        {"table all served", trackedOrder("abierto", "mesa", {"entregado"}), 4, "Entregado", false},
        {"takeaway cooking", trackedOrder("abierto", "llevar", {"pendiente", "en_preparacion"}), 4, "En cocina", false},
        {"delivery served lines", trackedOrder("abierto", "domicilio", {"entregado"}, QStringLiteral("pendiente")), 5,
         "Listo", false},
        {"delivery on its way", trackedOrder("abierto", "domicilio", {"entregado"}, QStringLiteral("en_camino")), 5,
         "En camino", false},
        {"delivery delivered", trackedOrder("abierto", "domicilio", {"listo"}, QStringLiteral("entregado")), 5,
         "Entregado", false},
        {"all lines cancelled", trackedOrder("abierto", "mesa", {"anulado", "anulado"}), 4, "Recibido", false},
        {"cancelled line does not hold back", trackedOrder("abierto", "mesa", {"anulado", "listo"}), 4, "Listo", false},
        {"paid", trackedOrder("pagado", "mesa", {"pendiente"}), 4, "Entregado", false},
        {"cancelled order", trackedOrder("anulado", "mesa", {"pendiente"}), 4, "Recibido", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OrderProgress p = orderProgress(c.order);
        EXPECT_EQ(p.steps.size(), c.steps);
        // current is an index into steps, so it must be valid for every order, cancelled ones
        // included.
        EXPECT_EQ(p.steps[p.current].title, c.current);
        EXPECT_EQ(p.cancelled, c.cancelled);
    }
    // Step 2 is the ready step, and its title changes with the channel: takeaway names the pickup,
    // while the table rows above show plain "Listo".
    EXPECT_EQ(orderProgress(trackedOrder("abierto", "llevar", {})).steps[2].title, QStringLiteral("Listo para recoger"));
    EXPECT_EQ(orderProgress(trackedOrder("abierto", "mesa", {})).steps[3].caption,
              QStringLiteral("Todo servido. ¡Buen provecho!"));
}

TEST(OrderProgress, DeliveryLabels) {
    // The driver is named while assigned; without a name the text says "El repartidor". Once
    // delivered the name is left out even when known.
    const std::vector<std::tuple<const char*, std::optional<QString>, const char*>> cases = {
        {"asignado", QStringLiteral("Carlos"), "Carlos llevará tu pedido"},
        {"en_camino", std::nullopt, "El repartidor va en camino"},
        {"entregado", QStringLiteral("Carlos"), "Pedido entregado"},
        {"fallido", std::nullopt, "No pudimos entregarlo. Escríbenos por el chat."},
        {"pendiente", std::nullopt, "Saldrá en cuanto esté listo"},
    };
    for (const auto& [status, driver, label] : cases) {
        EXPECT_EQ(customerDeliveryLabel(CustomerDelivery{QString::fromUtf8(status), 0, QString(), driver}),
                  QString::fromUtf8(label));
    }
}

}  // namespace
