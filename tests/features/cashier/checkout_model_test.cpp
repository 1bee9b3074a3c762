/*
 * Tests CheckoutModel by itself, with hand-made items and payment methods and no database or
 * screen. The model derives a due from the selected items, and syncLines resets the payment lines
 * when that due changes. Tests then edit lines through their keys and read back the remaining
 * amount, change, tip and charge input. chargeInput gives either the data for the till or a
 * refusal text. The later tests push sums past the range of qint64 and match a refused payment to
 * its line's field.
 */
#include "core/domain/typed_amount.h"
#include "features/cashier/checkout_model.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

db::OrderItem item(const QString& id, qint64 cents) {
    db::OrderItem i;
    i.id = id;
    i.productName = "Plato " + id;
    i.quantity = 1;
    i.totalCents = cents;
    i.status = "enviado";
    return i;
}

// The reference flag defaults to false, so a method asks for a reference only where a test says
// so.
db::PaymentMethod method(qint64 id, const QString& name, const QString& type, bool reference = false) {
    db::PaymentMethod m;
    m.id = id;
    m.name = name;
    m.type = type;
    m.requiresReference = reference;
    return m;
}

// Tests refer to these by id: 1 is cash and comes first, 2 and 3 require a reference, and 4 is the
// gift card that benefit payments look up by its type.
QList<db::PaymentMethod> demoMethods() {
    return {method(1, "Efectivo", "efectivo"), method(2, "Tarjeta", "tarjeta", true),
            method(3, "Transferencia", "transferencia", true), method(4, "Tarjeta de regalo", "tarjeta_regalo")};
}

// syncLines comes last because it compares the lines with the due, which exists only once the
// items are set.
CheckoutModel model(QList<db::OrderItem> items) {
    CheckoutModel m;
    m.setMethods(demoMethods());
    m.setItems(std::move(items));
    m.syncLines();
    return m;
}

// Returns the text of the amounts rather than cents, so comparisons also check the two decimals.
QStringList amounts(const CheckoutModel& m) {
    QStringList out;
    for (const auto& l : m.lines()) out << l.amount;
    return out;
}

TEST(CheckoutModel, StartsWithOneCashLineForTheWholeDue) {
    CheckoutModel m = model({item("a", 12000), item("b", 8050)});
    EXPECT_EQ(m.due(), 20050);
    ASSERT_EQ(m.lines().size(), 1);
    EXPECT_EQ(m.lines()[0].methodId, 1);
    EXPECT_EQ(m.lines()[0].amount, "200.50");
    EXPECT_EQ(m.remaining(), 0);
    EXPECT_TRUE(m.canCharge());
    // The same due keeps what was typed.
    m.line(m.lines()[0].key)->received = "300";
    EXPECT_FALSE(m.syncLines());
    EXPECT_EQ(m.lines()[0].received, "300");
}

TEST(CheckoutModel, DinersShareLinesAndTheDueFollowsTheCurrentDiner) {
    CheckoutModel m = model({item("a", 1000), item("b", 2000), item("c", 4000)});
    m.line(m.lines()[0].key)->received = "100";
    // Every line on diner 1: per diner the due is the same, so the lines stay.
    m.setPerDiner(true);
    EXPECT_FALSE(m.syncLines());
    EXPECT_EQ(m.lines()[0].received, "100");

    m.moveToNextDiner("b");
    EXPECT_EQ(m.dinerOf("b"), 2);
    // Moving on from the last diner wraps round to the first.
    m.moveToNextDiner("b");  // two diners: back to 1
    EXPECT_EQ(m.dinerOf("b"), 1);

    m.addDiner();
    // Starting from two diners, these two calls make four, so three moves take "c" from diner 1 to
    // diner 4.
    m.addDiner();  // four diners
    m.moveToNextDiner("c");
    m.moveToNextDiner("c");
    m.moveToNextDiner("c");
    EXPECT_EQ(m.dinerOf("c"), 4);
    m.setCurrentDiner(4);
    EXPECT_EQ(m.due(), 4000);
    // The due went from 7000 to 4000, so this time the lines are rebuilt and the received amount
    // typed earlier is gone with them.
    EXPECT_TRUE(m.syncLines());
    EXPECT_EQ(amounts(m), QStringList{"40.00"});
    // Diner 4 disappears while holding "c" and being the current one. Both the item and the
    // selection fall back to diner 3, so no item is left with a diner who is not there.
    m.removeDiner();
    EXPECT_EQ(m.dinerCount(), 3);
    EXPECT_EQ(m.dinerOf("c"), 3);
    EXPECT_EQ(m.currentDiner(), 3);
    EXPECT_EQ(m.dinerTotal(3), 4000);
    EXPECT_EQ(m.dinerTotal(1), 3000);

    // Diner 2 has no items, and an empty selection cannot be charged even though nothing remains
    // to be paid.
    m.setCurrentDiner(2);
    EXPECT_TRUE(m.selection().isEmpty());
    EXPECT_FALSE(m.canCharge());
}

TEST(CheckoutModel, DinerCountStaysBetweenTwoAndTwelve) {
    CheckoutModel m = model({item("a", 1000)});
    EXPECT_FALSE(m.canRemoveDiner());
    m.removeDiner();
    EXPECT_EQ(m.dinerCount(), 2);
    // Twenty additions to two diners would give 22; the calls beyond twelve have no effect.
    for (int i = 0; i < 20; ++i) m.addDiner();
    EXPECT_EQ(m.dinerCount(), 12);
    EXPECT_FALSE(m.canAddDiner());
}

struct TipCase {
    qint64 due;
    double percent;
    qint64 tip;
};

class CheckoutTip : public ::testing::TestWithParam<TipCase> {};

TEST_P(CheckoutTip, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(CheckoutModel::tipFor(GetParam().due, GetParam().percent), GetParam().tip);
}

// 1005 at 10 % is 100.5 and must give 101, where rounding halves to even would give 100. 20050 at
// 15 % is 3007.5 and gives 3008, while 12345 at 12.5 % is 1543.125 and goes down to 1543.
INSTANTIATE_TEST_SUITE_P(Table, CheckoutTip,
                         ::testing::Values(TipCase{1001, 10, 100}, TipCase{1005, 10, 101}, TipCase{20050, 15, 3008},
                                           TipCase{0, 10, 0}, TipCase{12345, 12.5, 1543}, TipCase{999, 0, 0}));

TEST(CheckoutModel, TipChipsCollapseRepeatsAndCustomAmountParses) {
    CheckoutModel m = model({item("a", 1000)});
    // The chips are none, the suggested percentage and 15. A suggestion equal to one of the other
    // two adds no chip of its own.
    EXPECT_EQ(m.tipChipValues(), (QList<double>{0, 10, 15}));
    m.setSuggestedTipPercent(15);
    EXPECT_EQ(m.tipChipValues(), (QList<double>{0, 15}));
    m.setSuggestedTipPercent(0);
    EXPECT_EQ(m.tipChipValues(), (QList<double>{0, 15}));

    // With no percentage chosen, the custom amount becomes the tip. It may carry the currency
    // letter, and a negative one counts as 0.
    m.setTipPercent(std::nullopt);
    m.setCustomTip("L 25");
    EXPECT_EQ(m.tipCents(), 2500);
    m.setCustomTip("-5");
    EXPECT_EQ(m.tipCents(), 0);
    // The tip stays out of the payment lines.
    EXPECT_EQ(m.remaining(), 0);
}

TEST(CheckoutModel, EqualPartsUseTheFirstLinesMethod) {
    CheckoutModel m = model({item("a", 1000)});
    m.line(m.lines()[0].key)->methodId = 2;
    m.splitEqually(3);
    // 1000 cents in three parts of 333 leave one cent over, which goes to the first line so that
    // the parts add up to the due.
    EXPECT_EQ(amounts(m), (QStringList{"3.34", "3.33", "3.33"}));
    for (const auto& l : m.lines()) {
        EXPECT_EQ(l.methodId, 2);
        EXPECT_TRUE(l.received.isEmpty());
        EXPECT_TRUE(l.reference.isEmpty());
    }
    EXPECT_EQ(m.remaining(), 0);
}

TEST(CheckoutModel, OtherPaymentCoversWhatIsLeftWithACard) {
    CheckoutModel m = model({item("a", 10000)});
    m.line(m.lines()[0].key)->amount = "60";
    m.addOtherPayment();
    ASSERT_EQ(m.lines().size(), 2);
    EXPECT_EQ(m.lines()[1].methodId, 2);
    EXPECT_EQ(m.lines()[1].amount, "40.00");
    m.addOtherPayment();  // nothing uncovered: a line of 0.00
    EXPECT_EQ(m.lines()[2].amount, "0.00");
    EXPECT_EQ(m.remaining(), 0);
    m.removeLine(m.lines()[2].key);
    m.line(m.lines()[1].key)->amount = "50";
    // Negative means overpaid: 10000 - 6000 - 5000 = -1000. Charging needs exactly 0, so this is
    // blocked just like a shortfall.
    EXPECT_EQ(m.remaining(), -1000);
    EXPECT_FALSE(m.canCharge());
    m.line(m.lines()[1].key)->amount = "12,3,4";  // no amount counts 0
    EXPECT_EQ(m.remaining(), 4000);
}

TEST(CheckoutModel, BenefitPaymentLowersTheFirstLine) {
    CheckoutModel m = model({item("a", 8000)});
    EXPECT_EQ(m.coverableCents(), 8000);
    // The benefit gets a line of its own and the first line drops by the same amount, 80.00 to
    // 30.00, which keeps the sum at the due.
    m.addBenefitPayment("tarjeta_regalo", 5000, QString("GC-1"));
    ASSERT_EQ(m.lines().size(), 2);
    EXPECT_EQ(amounts(m), (QStringList{"30.00", "50.00"}));
    EXPECT_EQ(m.lines()[1].reference, "GC-1");
    EXPECT_EQ(m.lines()[1].methodId, 4);
    // What further benefits may cover is now the 30.00 left on the first line; the 50.00 of the
    // gift card no longer counts.
    EXPECT_EQ(m.coverableCents(), 3000);

    // A card that covers the whole first line takes its place.
    m.addBenefitPayment("tarjeta_regalo", 3000, QString("GC-2"));
    EXPECT_EQ(amounts(m), (QStringList{"50.00", "30.00"}));
    EXPECT_EQ(m.remaining(), 0);

    // A method the store lacks leaves the lines alone and says so.
    m.addBenefitPayment("puntos", 100, std::nullopt);
    EXPECT_EQ(m.error(), QString("Falta la forma de pago \"puntos\"; sincroniza con el servidor."));
    EXPECT_EQ(m.lines().size(), 2);
}

TEST(CheckoutModel, ChangeHintCountsTheTipOnTheFirstLine) {
    CheckoutModel m = model({item("a", 10000)});
    // The key stays with its line while the test edits it, so each step looks the line up again by
    // key.
    const int first = m.lines()[0].key;
    m.line(first)->received = "150";
    EXPECT_EQ(m.changeOf(*m.line(first)), 5000);
    m.line(first)->received = "80";
    // Too little cash gives a change of 0, never a negative figure.
    EXPECT_EQ(m.changeOf(*m.line(first)), 0);

    m.setTipPercent(10.0);  // L 10.00 on top, carried by the first payment
    m.line(first)->received = "150";
    EXPECT_EQ(m.changeOf(*m.line(first)), 4000);
    m.line(first)->received = "105";
    // 105 covers the line's 100.00 but not the 110.00 it owes with the tip, so there is no change
    // to show.
    EXPECT_EQ(m.changeOf(*m.line(first)), 0);

    m.line(first)->amount = "50";
    m.addOtherPayment();
    const int second = m.lines()[1].key;
    m.line(second)->methodId = 1;
    m.line(second)->received = "60";
    EXPECT_EQ(m.changeOf(*m.line(second)), 1000);  // no tip on later lines
}

TEST(CheckoutModel, ChargeInputSendsWhatTheTillNeeds) {
    CheckoutModel m = model({item("a", 10000), item("b", 2000)});
    m.setTipPercent(10.0);
    const int first = m.lines()[0].key;
    // Leaves 2000 of the 12000 due for the next line. The 1200 tip is sent in its own field and is
    // in neither payment.
    m.line(first)->amount = "100";
    m.line(first)->received = "   ";  // blank received: none sent
    m.line(first)->reference = "typed under another method";
    m.addOtherPayment();
    m.line(m.lines()[1].key)->reference = " 778 ";
    auto input = std::get<CheckoutChargeInput>(m.chargeInput());
    EXPECT_EQ(input.itemIds, (QStringList{"a", "b"}));
    EXPECT_EQ(input.dueCents, 12000);
    EXPECT_EQ(input.tipCents, 1200);
    ASSERT_EQ(input.payments.size(), 2);
    EXPECT_EQ(input.payments[0], (PaymentInput{1, 10000, std::nullopt, "typed under another method"}));
    // The reference goes out as typed, spaces included.
    EXPECT_EQ(input.payments[1], (PaymentInput{2, 2000, std::nullopt, " 778 "}));

    m.line(first)->received = "junk";  // dropped without a message
    EXPECT_FALSE(std::get<CheckoutChargeInput>(m.chargeInput()).payments[0].receivedCents.has_value());
    m.line(first)->received = "200";
    EXPECT_EQ(std::get<CheckoutChargeInput>(m.chargeInput()).payments[0].receivedCents, 20000);

    m.line(first)->amount = "1.2.3";
    // remaining() counts an unreadable amount as 0, but chargeInput refuses it with a text, so the
    // variant now holds a QString.
    EXPECT_EQ(std::get<QString>(m.chargeInput()), "Revisa los montos de los pagos.");
}

TEST(CheckoutModel, LinesOfAVanishedMethodFallBackToTheFirstMethod) {
    CheckoutModel m = model({item("a", 1000)});
    m.line(m.lines()[0].key)->methodId = 4;
    // Replacing the methods is enough to move the line; syncLines is not called again.
    m.setMethods({method(1, "Efectivo", "efectivo"), method(2, "Tarjeta", "tarjeta")});
    EXPECT_EQ(m.lines()[0].methodId, 1);
}

}  // namespace

namespace {

constexpr qint64 maxCents = std::numeric_limits<qint64>::max();
const QString maxText = "92,233,720,368,547,758.07";  // maxCents as a cashier would type it

struct WrapCase {
    const char* what;
    QList<qint64> items;
    // One entry for each payment line. The test adds lines until there are as many as entries
    // here.
    QStringList lines;  // amounts typed, first line replaced
    // When this is empty, customTip is used as the tip.
    std::optional<double> tipPercent;
    QString customTip;
    bool refused;
};

class CheckoutWrap : public ::testing::TestWithParam<WrapCase> {};

// A sum that would wrap never reads as covered: the charge is refused before anything is sent.
TEST_P(CheckoutWrap, SumsThatWouldWrapAreRefused) {
    const WrapCase& c = GetParam();
    QList<db::OrderItem> items;
    for (qint64 cents : c.items) items << item(QString::number(items.size()), cents);
    CheckoutModel m = model(items);
    // Starts at 1 because the model already has its first line.
    for (int i = 1; i < c.lines.size(); ++i) m.addOtherPayment();
    for (int i = 0; i < c.lines.size(); ++i) m.line(m.lines()[i].key)->amount = c.lines[i];
    m.setTipPercent(c.tipPercent);
    m.setCustomTip(c.customTip);

    // Taken once, before the branch, so that both outcomes are checked on the same answer.
    const auto input = m.chargeInput();
    if (!c.refused) {
        EXPECT_EQ(m.moneyRefusal(), std::nullopt);
        EXPECT_TRUE(m.canCharge());
        EXPECT_TRUE(std::holds_alternative<CheckoutChargeInput>(input));
        return;
    }
    const QString message = "Los montos son demasiado grandes para sumarlos; revisa las cifras.";
    EXPECT_EQ(m.moneyRefusal(), std::optional<QString>(message));
    EXPECT_FALSE(m.canCharge());
    // std::get throws on the wrong alternative, so the test has to stop here if the charge was
    // accepted.
    ASSERT_TRUE(std::holds_alternative<QString>(input));
    EXPECT_EQ(std::get<QString>(input), message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckoutWrap,
    ::testing::Values(
        // Lines stored from elsewhere can still make a due that does not fit.
        WrapCase{"a 15 % tip on a due of max", {maxCents}, {"999,999,999.99"}, 15.0, {}, true},
        WrapCase{"two lines of max make the due", {maxCents, maxCents}, {"999,999,999.99"}, 0.0, {}, true},
        WrapCase{"the largest typed amounts add up", {maxTypedCents}, {"999,999,999.99"}, 0.0, {}, false},
        WrapCase{"a tip of the largest typed amount fits", {18500}, {"185.00"}, std::nullopt, "999,999,999.99", false}));

// A figure above the bound of typed amounts is no amount: it never counts toward the due, so
// two of them cannot wrap to exactly the due of L 185.00.
TEST(CheckoutModel, TypedFiguresAboveTheBoundNeverCount) {
    // Counted in 64 bits, twice the maximum wraps to -2, and the 18502 of the third line would
    // bring the sum to 18500, exactly this due.
    CheckoutModel m = model({item("a", 18500)});
    m.addOtherPayment();
    m.addOtherPayment();
    const QStringList typed{maxText, maxText, "185.02"};
    for (int i = 0; i < typed.size(); ++i) m.line(m.lines()[i].key)->amount = typed[i];
    EXPECT_FALSE(m.canCharge());
    EXPECT_TRUE(std::holds_alternative<QString>(m.chargeInput()));
    // The same figure typed as a custom tip must count as 0 too, not wrap the total.
    m.setTipPercent(std::nullopt);
    m.setCustomTip(maxText);
    EXPECT_EQ(m.tipCents(), 0);
    EXPECT_FALSE(m.canCharge());
}

TEST(CheckoutModel, SplittingADueThatDoesNotFitLeavesTheLines) {
    // One cent more than a qint64 can hold, so there is no due to divide.
    CheckoutModel m = model({item("a", maxCents), item("b", 1)});
    // Compared with a snapshot, since the point is that the split changes nothing, whatever the
    // lines hold.
    const QStringList before = amounts(m);
    m.splitEqually(3);
    EXPECT_EQ(amounts(m), before);
    EXPECT_TRUE(m.moneyRefusal().has_value());
}

}  // namespace

namespace {

using Refused = CheckoutModel::RefusedField;

// The till names the refused payment by its place among those sent, one per line in order; the
// checkout finds that line's field, and none when the refusal names no payment or no line is there.
TEST(CheckoutModel, FindsTheFieldOfTheRefusedPayment) {
    CheckoutModel m = model({item("a", 30000)});
    m.splitEqually(3);
    ASSERT_EQ(m.lines().size(), 3);
    // Keys are taken while all three lines exist; they identify a line even after its position
    // changes.
    const int first = m.lines()[0].key, second = m.lines()[1].key, third = m.lines()[2].key;
    // With three lines, places 0 to 2 find a field. Place 3, place -1 and no payment at all give
    // none, so an index out of range never reaches a line.
    const struct {
        std::optional<RefusedPayment> payment;
        std::optional<Refused> field;
    } cases[] = {
        {RefusedPayment{0, RefusedPayment::Received}, Refused{first, Refused::Received}},
        {RefusedPayment{1, RefusedPayment::Reference}, Refused{second, Refused::Reference}},
        {RefusedPayment{2, RefusedPayment::Reference}, Refused{third, Refused::Reference}},
        {RefusedPayment{3, RefusedPayment::Reference}, std::nullopt},
        {RefusedPayment{-1, RefusedPayment::Received}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(m.refusedField(c.payment), c.field);
    // The keys follow the lines: with the second line gone, the second payment is the third line.
    m.removeLine(second);
    // Place 1 now gives the third line's key: the place is looked up among the current lines,
    // while the key itself has not changed.
    EXPECT_EQ(m.refusedField(RefusedPayment{1, RefusedPayment::Reference}), (Refused{third, Refused::Reference}));
}

}  // namespace
