/*
 * Checks applying and removing discounts on an order, and setting its customer. Applying picks the
 * chargeable lines, works out an amount from what they still cost, splits it into whole cents per
 * line, reprices those lines, sums the order again and queues an operation in the outbox. A
 * refusal must leave all of that untouched, which the snapshot helpers verify. Removal takes the
 * recorded shares back off the lines and sums the order once more. The expected figures treat tax
 * as contained in a line's price, 15 parts of 115.
 */
#include "benefits_repository_fixture.h"

using namespace qv;
using namespace qv::test;

namespace {

// The empty code marks a promotion, whose operation carries promotion_id, here 5. One with a code
// is treated as a coupon and its operation carries the code instead.
PromotionInfo percentPromo(const QString& name, double value, std::optional<qint64> category = std::nullopt,
                           qint64 minimum = 0) {
    return PromotionInfo{5, std::nullopt, name, QStringLiteral("%1 %").arg(value), "porcentaje", value, category, minimum};
}
// The value is given in lempiras, unlike minimums and line prices, which are in cents.
PromotionInfo amountPromo(const QString& name, double lempiras) {
    return PromotionInfo{6, std::nullopt, name, "L", "monto", lempiras, std::nullopt, 0};
}
PromotionInfo couponPromo(const QString& code, double value, qint64 minimum = 0) {
    return PromotionInfo{7, code, "Cupón de verano", QStringLiteral("%1 %").arg(value), "porcentaje", value, std::nullopt, minimum};
}

class DiscountsTest : public BenefitsRepositoryTest {
protected:
    // Nothing of the order, its lines or the outbox changed.
    struct Snapshot {
        db::Order order;
        QList<db::OrderItem> lines;
        size_t ops;
    };
    Snapshot snapshot(const QString& orderId) {
        const auto& i = db->orderItems();
        return {order(orderId), await(db->get(db::select(i).where(i.orderId.equals(orderId)))), outbox().size()};
    }
    // Rows are compared as wholes, so a column that no test names is covered as well. The
    // operation count is that of the whole outbox, not of this order.
    void expectUnchanged(const Snapshot& before, const QString& orderId) {
        const Snapshot after = snapshot(orderId);
        EXPECT_EQ(after.order, before.order);
        EXPECT_EQ(after.lines, before.lines);
        EXPECT_EQ(after.ops, before.ops);
    }
};

TEST_F(DiscountsTest, PercentIsSplitWithLeftoverToTheLowestId) {
    addOrder("o1", "abierto", 500);
    addLine("o1", "l1", {.unitPriceCents = 333});
    addLine("o1", "l2", {.unitPriceCents = 667});

    // 10 % of 1000 is 100. The shares 33.3 and 66.7 are cut to 33 and 66, and the cent left over
    // goes to l1 because its id sorts first, not to l2 with the larger fraction.
    const AppliedDiscount d = await(repo->applyPromotion("o1", percentPromo("Combo", 10), {}));
    EXPECT_EQ(d, (AppliedDiscount{"id0001", "promocion", QStringLiteral("Combo · 10 %"), 10.0, 100, {{"l1", 34}, {"l2", 66}}, std::nullopt}));

    EXPECT_EQ(line("l1").discountCents, 34);
    // Of the 333, 299 remains, and 299 × 15 / 115 gives 39 of tax.
    EXPECT_EQ(line("l1").taxCents, 39);
    EXPECT_EQ(line("l1").totalCents, 299);
    EXPECT_EQ(line("l2").discountCents, 66);
    EXPECT_EQ(line("l2").taxCents, 78);
    EXPECT_EQ(line("l2").totalCents, 601);
    const db::Order o = order("o1");
    // The 500 given to addOrder counts in the total but in neither tax nor subtotal: 299 + 601 +
    // 500 = 1400, while 900 - 117 = 783.
    EXPECT_EQ(o.subtotalCents, 783);
    EXPECT_EQ(o.taxCents, 117);
    EXPECT_EQ(o.discountCents, 100);
    EXPECT_EQ(o.totalCents, 1400);
    EXPECT_EQ(o.discountsJson,
              QStringLiteral(R"([{"id":"id0001","kind":"promocion","label":"Combo · 10 %","percent":10.0,"amount_cents":100,)"
                             R"("item_shares":{"l1":34,"l2":66},"beneficiary_name":null}])"));
    EXPECT_EQ(outbox(), (std::vector<Op>{{"order.discount", "o1", R"({"id":"id0001","kind":"promocion","item_ids":["l1","l2"],"promotion_id":5})"}}));
    EXPECT_EQ(firstValue(repo->watchDiscounts("o1")), QList<AppliedDiscount>{d});
}

TEST_F(DiscountsTest, EmptyChoiceCoversEveryChargeableLineZeroBasesIncluded) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 1000, .status = "pendiente"});
    addLine("o1", "l2", {.unitPriceCents = 1000, .status = "enviado", .discountCents = 1000});  // already free
    addLine("o1", "l3", {.unitPriceCents = 1000, .status = "anulado"});
    addLine("o1", "l4", {.unitPriceCents = 1000, .invoiceId = QString("f1")});

    // An empty choice passes over the void and the invoiced line without complaint; naming such a
    // line by hand is refused instead.
    const AppliedDiscount d = await(repo->applyPromotion("o1", percentPromo("Combo", 50), {}));
    EXPECT_EQ(d.itemShares, (QMap<QString, qint64>{{"l1", 500}, {"l2", 0}}));
    // The operation names the covered lines although the choice was empty, and l2 stays in the
    // list with its share of 0.
    EXPECT_EQ(outbox().back().payload, R"({"id":"id0001","kind":"promocion","item_ids":["l1","l2"],"promotion_id":5})");
    EXPECT_EQ(line("l3").discountCents, 0);
    EXPECT_EQ(line("l4").discountCents, 0);
}

TEST_F(DiscountsTest, RefusalsWriteNothing) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 1000, .productId = 1});
    addLine("o1", "l2", {.unitPriceCents = 1000, .status = "anulado"});
    addLine("o1", "l3", {.unitPriceCents = 1000, .invoiceId = QString("f1")});
    addOrder("o2");
    addLine("o2", "x1", {.unitPriceCents = 1000});
    addProduct(1, 10);
    addProduct(2, 20);
    addOrder("paid", "pagado");
    addOrder("void", "anulado");
    addOrder("empty");
    addLine("empty", "e1", {.status = "anulado"});

    struct Case {
        const char* name;
        QString orderId;
        PromotionInfo promo;
        QStringList lines;
        QString message;
    };
    PromotionInfo oddKind = percentPromo("Raro", 10);
    // An unknown kind yields nothing to take off, so it is refused with the same message as a
    // discount too small to make a cent.
    oddKind.kind = "regalo";
    // With no lines chosen, l1 is all that o1 has left to charge, so the base is 1000: a minimum
    // of 1001 misses it by one cent, and 0.01 % of it is a tenth of a cent, which comes to 0.
    const std::vector<Case> cases = {
        {"missing order", "nope", percentPromo("A", 10), {}, "Ese pedido no existe en esta terminal."},
        {"paid order", "paid", percentPromo("A", 10), {}, "El pedido ya está pagado."},
        {"cancelled order", "void", percentPromo("A", 10), {}, "El pedido ya está anulado."},
        {"void line chosen", "o1", percentPromo("A", 10), {"l1", "l2"}, "Uno de los renglones ya se cobró o está anulado."},
        {"invoiced line chosen", "o1", percentPromo("A", 10), {"l3"}, "Uno de los renglones ya se cobró o está anulado."},
        {"line of another order", "o1", percentPromo("A", 10), {"x1"}, "Uno de los renglones ya se cobró o está anulado."},
        {"other category", "o1", percentPromo("A", 10, 20), {}, "Esta promoción no aplica a nada de este pedido."},
        {"nothing to discount", "empty", percentPromo("A", 10), {}, "No hay renglones por cobrar a los que aplicar el descuento."},
        {"below the minimum", "o1", percentPromo("A", 10, std::nullopt, 15000), {}, "Este cupón pide una compra mínima de L 150.00."},
        {"coupon below minimum", "o1", couponPromo("X", 10, 1001), {}, "Este cupón pide una compra mínima de L 10.01."},
        {"zero cents", "o1", percentPromo("A", 0.01), {}, "El descuento da cero lempiras."},
        {"unknown kind", "o1", oddKind, {}, "El descuento da cero lempiras."},
    };
    const Snapshot before = snapshot("o1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(repo->applyPromotion(c.orderId, c.promo, c.lines)).message(), c.message);
    }
    expectUnchanged(before, "o1");
    EXPECT_TRUE(outbox().empty());
}

TEST_F(DiscountsTest, CategoryMinimumAndFixedAmounts) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 6000, .productId = 1});
    addLine("o1", "l2", {.unitPriceCents = 4000, .productId = 2});
    addProduct(1, 10);
    addProduct(2, 20);

    // Only the category's line; a minimum equal to the sum of the bases is met.
    const AppliedDiscount byCategory = await(repo->applyPromotion("o1", percentPromo("Bebidas", 10, 20, 4000), {}));
    EXPECT_EQ(byCategory.itemShares, (QMap<QString, qint64>{{"l2", 400}}));
    EXPECT_EQ(line("l1").discountCents, 0);

    // A fixed amount above the bases is cut to them: every covered line ends at 0.
    const AppliedDiscount fixed = await(repo->applyPromotion("o1", amountPromo("Gran regalo", 500.004), {}));
    // l2 was already down by 400, so the bases are 6000 and 3600. Its two discounts add up to the
    // full 4000.
    EXPECT_EQ(fixed.amountCents, 6000 + 3600);
    EXPECT_FALSE(fixed.percent.has_value());
    EXPECT_EQ(line("l1").totalCents, 0);
    EXPECT_EQ(line("l2").totalCents, 0);
    EXPECT_EQ(line("l2").discountCents, 4000);
    EXPECT_EQ(order("o1").totalCents, 0);
    EXPECT_EQ(order("o1").discountCents, 10000);
}

TEST_F(DiscountsTest, CouponsAndPromotionsAreAppliedOnceByPrefix) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 10000});
    const AppliedDiscount coupon = await(repo->applyPromotion("o1", couponPromo("VERANO", 10), {}));
    EXPECT_EQ(coupon.kind, "cupon");
    EXPECT_EQ(coupon.label, QStringLiteral("Cupón VERANO · 10 %"));
    EXPECT_EQ(outbox().back().payload, R"({"id":"id0001","kind":"cupon","item_ids":["l1"],"code":"VERANO"})");
    // The percentage plays no part in this check: the same code at 5 % still matches the label
    // that begins with "Cupón VERANO".
    EXPECT_EQ(refusal(repo->applyPromotion("o1", couponPromo("VERANO", 5), {})).message(),
              QStringLiteral("Esa promoción ya está aplicada a este pedido."));

    // The test is whether an applied label starts with the promotion's own label: once
    // "Combo familiar · …" is applied, "Combo" counts as applied too.
    await(repo->applyPromotion("o1", percentPromo("Combo familiar", 10), {}));
    EXPECT_EQ(refusal(repo->applyPromotion("o1", percentPromo("Combo", 10), {})).message(),
              QStringLiteral("Esa promoción ya está aplicada a este pedido."));
    // Stacked: the second discount works on what the first left.
    EXPECT_EQ(line("l1").discountCents, 1000 + 900);
}

TEST_F(DiscountsTest, SeniorDiscountsPerPerson) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 10000});
    addLine("o1", "l2", {.unitPriceCents = 10000});

    for (auto [name, id] : {std::pair{"  ", "0801"}, std::pair{"Ana", " "}}) {
        EXPECT_EQ(refusal(repo->applySenior("o1", name, id, false, {})).message(),
                  QStringLiteral("El descuento de ley necesita el nombre y el número de identidad."));
    }
    // The outer blanks are dropped before anything is stored, which also lets the repeat below
    // match by name.
    const AppliedDiscount ana = await(repo->applySenior("o1", "  Ana Pérez ", " 0801-1950-00001 ", false, {"l1"}));
    EXPECT_EQ(ana.label, "Tercera edad 25 %");
    EXPECT_EQ(ana.kind, "tercera_edad");
    EXPECT_EQ(ana.beneficiaryName, QStringLiteral("Ana Pérez"));
    EXPECT_EQ(ana.amountCents, 2500);
    EXPECT_EQ(outbox().back().payload,
              QStringLiteral(R"({"id":"id0001","kind":"tercera_edad","item_ids":["l1"],"beneficiary_name":"Ana Pérez","beneficiary_id":"0801-1950-00001"})"));

    // The person is recognised by name alone: another number, the other age group and a different
    // line do not make it a new one.
    EXPECT_EQ(refusal(repo->applySenior("o1", "Ana Pérez", "x", true, {"l2"})).message(),
              QStringLiteral("Esa persona ya tiene su descuento de ley en este pedido."));
    const AppliedDiscount luis = await(repo->applySenior("o1", "Luis", "0801", true, {"l2"}));
    EXPECT_EQ(luis.label, "Cuarta edad 35 %");
    EXPECT_EQ(luis.amountCents, 3500);

    // The new percentage takes effect on the next call of the same repository object. Whole
    // percentages are shown without decimals, 12.5 with two.
    await(settings.write("benefits", R"({"senior_percent": 12.5})"));
    EXPECT_EQ(await(repo->applySenior("o1", "Eva", "1", false, {"l2"})).label, "Tercera edad 12.50 %");
}

TEST_F(DiscountsTest, RemovalRestoresLinesAndWritesNullWhenNoneIsLeft) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 333});
    addLine("o1", "l2", {.unitPriceCents = 667});
    const Snapshot before = snapshot("o1");
    const AppliedDiscount first = await(repo->applyPromotion("o1", percentPromo("Combo", 10), {}));
    // The second discount works on the 299 and 601 left by the first: 25 % of 900 is 225, split
    // into 75 and 150.
    const AppliedDiscount second = await(repo->applySenior("o1", "Ana", "1", false, {}));

    // An unknown id is ignored: no error and no operation.
    await(repo->removeDiscount("o1", "not-there"));
    EXPECT_EQ(outbox().size(), 2u);

    await(repo->removeDiscount("o1", first.id));
    EXPECT_EQ(firstValue(repo->watchDiscounts("o1")), QList<AppliedDiscount>{second});
    // The remaining discount keeps its recorded share of 75, although the line now starts from 333
    // again and not from 299.
    EXPECT_EQ(line("l1").discountCents, second.itemShares["l1"]);

    await(repo->removeDiscount("o1", second.id));
    const Snapshot after = snapshot("o1");
    EXPECT_EQ(after.lines, before.lines);
    // Back to the undiscounted totals, and null rather than "[]".
    EXPECT_EQ(after.order.subtotalCents, 870);
    // Tax is rounded per line and then added up: 43 for the line of 333 and 87 for the one of 667.
    EXPECT_EQ(after.order.taxCents, 130);
    EXPECT_EQ(after.order.discountCents, 0);
    EXPECT_EQ(after.order.totalCents, 1000);
    EXPECT_FALSE(after.order.discountsJson.has_value());
    EXPECT_EQ(outbox().back(), (Op{"order.discount_remove", "o1", R"({"discount_id":")" + second.id + R"("})"}));
}

TEST_F(DiscountsTest, OrderTotalsAreSummedFromTheLinesAsStored) {
    addOrder("o1", "abierto", 200);
    addLine("o1", "l1", {.unitPriceCents = 1000});
    addLine("o1", "l2", {.unitPriceCents = 1000, .invoiceId = QString("f1")});
    addLine("o1", "l3", {.unitPriceCents = 5000, .status = "anulado"});
    // The server priced this line with cents of its own; they are kept, not priced again.
    const auto& i = db->orderItems();
    // Pricing the line again would give 1000 with 130 of tax, so the odd cent in each figure shows
    // whether it was touched.
    await(db->update(i, i.id.equals("l2"), db::OrderItemsCompanion{.taxCents = qint64(131), .totalCents = qint64(1001)}));

    const AppliedDiscount d = await(repo->applyPromotion("o1", percentPromo("Combo", 10), {}));
    // l1 alone: 900 with 117 of tax.
    db::Order o = order("o1");
    // The invoiced l2 takes no discount any more, yet it still counts in the order's totals; the
    // void l3 does not.
    EXPECT_EQ(o.totalCents, 900 + 1001 + 200);
    EXPECT_EQ(o.taxCents, 117 + 131);
    EXPECT_EQ(o.subtotalCents, 900 + 1001 - 117 - 131);
    EXPECT_EQ(o.discountCents, 100);

    await(repo->removeDiscount("o1", d.id));
    o = order("o1");
    EXPECT_EQ(o.totalCents, 1000 + 1001 + 200);
    EXPECT_EQ(o.taxCents, 130 + 131);
    EXPECT_EQ(o.discountCents, 0);
}

TEST_F(DiscountsTest, RemovalIsBlockedByAnInvoicedLineButNotByAVoidOne) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 1000, .productName = "Pollo chuco"});
    addLine("o1", "l2", {.unitPriceCents = 1000, .productName = "Horchata"});
    const AppliedDiscount d = await(repo->applyPromotion("o1", percentPromo("Combo", 10), {}));

    const auto& i = db->orderItems();
    await(db->update(i, i.id.equals("l2"), db::OrderItemsCompanion{.invoiceId = QString("f1")}));
    const Snapshot before = snapshot("o1");
    // Taking the discount back would change the price of a line already on an invoice, so the
    // whole removal is refused, l1 included.
    EXPECT_EQ(refusal(repo->removeDiscount("o1", d.id)).message(),
              QStringLiteral("\"Horchata\" ya se cobró con ese descuento; anula la factura primero."));
    expectUnchanged(before, "o1");

    await(db->update(i, i.id.equals("l2"), db::OrderItemsCompanion{.status = QString("anulado"), .invoiceId = std::nullopt}));
    await(repo->removeDiscount("o1", d.id));
    EXPECT_EQ(line("l2").discountCents, 0);
    EXPECT_EQ(line("l2").totalCents, 1000);
    EXPECT_EQ(order("o1").totalCents, 1000);  // the void line stays out of the totals
}

TEST_F(DiscountsTest, ADoubleTapAppliesTheSameDiscountOnce) {
    addOrder("o1");
    addLine("o1", "l1", {.unitPriceCents = 10000});
    for (int round = 0; round < 2; ++round) {
        // Both calls are made before either is awaited. A QCoro task starts running when it is
        // called, so the second is under way before the first result has been collected, like two
        // quick taps on a button.
        auto first = round == 0 ? repo->applyPromotion("o1", percentPromo("Combo", 10), {})
                                : repo->applySenior("o1", "Ana", "1", false, {});
        auto second = round == 0 ? repo->applyPromotion("o1", percentPromo("Combo", 10), {})
                                 : repo->applySenior("o1", "Ana", "1", false, {});
        await(std::move(first));
        EXPECT_NO_THROW(refusal(std::move(second)));
    }
    // One promotion from the first round and one senior discount from the second; the repeats left
    // neither a discount nor an operation.
    EXPECT_EQ(firstValue(repo->watchDiscounts("o1")).size(), 2);
    EXPECT_EQ(outbox().size(), 2u);
}

TEST_F(DiscountsTest, CustomerIsWrittenTogetherWithItsOperation) {
    addOrder("o1");
    // With a customer id the operation carries just that id, while the name still goes to the
    // order row. Name and phone are sent when there is no id.
    await(repo->setCustomer("o1", 42, QString("Ana"), QString("9999-0000")));
    EXPECT_EQ(order("o1").customerId, 42);
    EXPECT_EQ(order("o1").customerName, QString("Ana"));

    await(repo->setCustomer("o1", std::nullopt, QString("Luis"), std::nullopt));
    EXPECT_FALSE(order("o1").customerId.has_value());
    EXPECT_EQ(order("o1").customerName, QString("Luis"));

    // This test creates no such order, yet the operation is queued without an error.
    await(repo->setCustomer("ghost", std::nullopt, std::nullopt, QString("1")));
    EXPECT_EQ(outbox(), (std::vector<Op>{{"order.customer", "o1", R"({"customer_id":42})"},
                                         {"order.customer", "o1", R"({"name":"Luis","phone":null})"},
                                         {"order.customer", "ghost", R"({"name":null,"phone":"1"})"}}));
}

}  // namespace
