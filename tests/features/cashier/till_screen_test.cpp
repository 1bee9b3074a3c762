#include "features/cashier/blind_count.h"
#include "features/cashier/blind_count_dialog.h"
#include "features/cashier/cashier_providers.h"
#include "features/cashier/cash_body.h"
#include "features/cashier/open_cash_form.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/state_view.h"

#include "support/fake_printer.h"
#include "till_screens.h"

#include <QScrollArea>

using namespace qv;
using namespace qv::test;

namespace {

std::optional<db::CashSession> openSession(TillFixture& f) {
    return await(f.db->getSingleOrNull(
        db::select(f.db->cashSessions()).where(f.db->cashSessions().status.equals("abierta"))));
}

struct FloatCase {
    const char* typed;
    std::optional<qint64> opening;
};

class TillOpen : public ::testing::TestWithParam<FloatCase> {};

TEST_P(TillOpen, OpensWithTheFloatOrSaysWhyNot) {
    TillScreens t;
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->openForm() != nullptr; }));
    EXPECT_EQ(till->title(), "Caja");
    EXPECT_FALSE(till->closeButton()->isVisible());
    OpenCashForm* form = till->openForm();
    TillScreens::type(form->floatField(), QString::fromUtf8(GetParam().typed));
    TillScreens::click(form->openButton());
    if (GetParam().opening) {
        ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
        EXPECT_EQ(openSession(t)->openingCents, *GetParam().opening);
        EXPECT_TRUE(till->closeButton()->isVisible());
        EXPECT_TRUE(till->movementButton()->isVisible());
    } else {
        ASSERT_TRUE(waitUntil([&] { return form->floatField()->helperLabel()->text() == "Escribe un monto válido"; }));
        EXPECT_FALSE(openSession(t).has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TillOpen,
                         ::testing::Values(FloatCase{"", 0}, FloatCase{"L 1,500", 150000}, FloatCase{"1500.5", 150050},
                                           FloatCase{"abc", std::nullopt}, FloatCase{"-20", std::nullopt},
                                           FloatCase{"   ", std::nullopt}));

TEST(TillScreen, ListsOrdersAndInvoicesAndVoidsAnInvoice) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {6, 1}});
    const QString other = t.sentOrder({{4, 2}, {8, 1}}, 7);
    CashScreen* till = t.openTill(TillScreens::connectedCashier());
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() && till->cashBody()->orderCard(order); }));
    ui::Card* card = till->cashBody()->orderCard(order);
    EXPECT_EQ(card->findChild<ui::Text*>("label")->text(), "Mesa 3");
    EXPECT_EQ(card->findChild<ui::Text*>("due")->text(), "L 220.00");
    EXPECT_TRUE(TillScreens::withText<QLabel>(till, "Aún no se ha cobrado nada en este turno.") != nullptr);

    // Charge it from the till's card: the checkout opens over the till.
    TillScreens::click(card);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CheckoutScreen*>(t.nav->top()) != nullptr; }));
    auto* checkout = qobject_cast<CheckoutScreen*>(t.nav->top());
    EXPECT_EQ(checkout->title(), "Mesa 3 · " + t.order(order).number);
    ASSERT_TRUE(waitUntil([&] { return checkout->chargeButton()->isVisible(); }));
    TillScreens::click(checkout->chargeButton());
    ASSERT_NE(t.waitForDialog("chargeResult"), nullptr);
    t.press("Listo");
    ASSERT_TRUE(waitUntil([&] { return t.nav->top() == till; }));

    ASSERT_TRUE(waitUntil([&] { return till->cashBody()->orderCard(order) == nullptr; }));
    EXPECT_NE(till->cashBody()->orderCard(other), nullptr);
    const auto invoices = await(t.db->get(db::select(t.db->invoices())));
    ASSERT_EQ(invoices.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return till->cashBody()->invoiceRow(invoices[0].id) != nullptr; }));
    auto* row = static_cast<ui::ListTile*>(till->cashBody()->invoiceRow(invoices[0].id));
    EXPECT_EQ(row->titleLabel()->text(), "Ticket sin valor fiscal");
    EXPECT_EQ(row->subtitleLabel()->text(), "Consumidor final");
    t.screenshot("till");

    // Void: a two-letter reason is refused under the field, three letters pass.
    TillScreens::click(row->findChild<ui::IconButton*>("void"));
    ui::Dialog* d = t.waitForDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->titleLabel()->text(), "Anular ticket");
    EXPECT_TRUE(TillScreens::dialogText(d).contains(
        "Se devuelven L 220.00 y los platillos vuelven a quedar por cobrar. El número de factura no se reutiliza."));
    auto* reason = d->findChild<ui::TextField*>();
    TillScreens::type(reason, "no");
    t.press("Anular factura");
    ASSERT_TRUE(waitUntil([&] { return reason->helperLabel()->text() == "Escribe el motivo de la anulación."; }));
    EXPECT_EQ(t.dialog(), d);
    TillScreens::type(reason, "mal");
    t.press("Anular factura");
    ASSERT_TRUE(waitUntil([&] { return t.dialog() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return row->subtitleLabel()->text() == "Consumidor final · ANULADA"; }));
    EXPECT_TRUE(row->findChild<ui::Text*>("total")->font().strikeOut());
    EXPECT_FALSE(row->findChild<ui::IconButton*>("void")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return till->cashBody()->orderCard(order) != nullptr; }));
    (void)session;
    // On a connected terminal the charge and the void each asked for a sync at once.
    const auto pushedOps = [&] {
        QByteArray all;
        for (const auto& r : t.server.requestsTo("POST", "/api/v1/staff/sync/push")) all += r.body;
        return all;
    };
    EXPECT_TRUE(waitUntil([&] { return pushedOps().contains("invoice.void"); })) << pushedOps().toStdString();
    EXPECT_TRUE(pushedOps().contains("payment.register"));
}

TEST(TillScreen, RecordsACashMovementWithRefusalsUnderTheirField) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    TillScreens::click(till->movementButton());
    ui::Dialog* d = t.waitForDialog("movementDialog");
    ASSERT_NE(d, nullptr);
    auto* reason = d->findChild<ui::TextField*>("reason");
    auto* amount = d->findChild<ui::TextField*>("amount");
    TillScreens::type(reason, "Compra de hielo");
    t.press("Registrar");
    // The amount's refusal is under the amount, not inside "Motivo".
    ASSERT_TRUE(waitUntil([&] { return amount->helperLabel()->text() == "El monto debe ser mayor que cero."; }));
    EXPECT_TRUE(reason->helperLabel()->text().isEmpty());
    t.screenshot("movement_amount_refused");
    // Drawn under its field's box, not over it: the dialog makes room for it.
    QWidget* box = amount->lineEdit()->parentWidget();
    EXPECT_GE(amount->helperLabel()->mapTo(d, QPoint()).y(), box->mapTo(d, QPoint(0, box->height())).y());
    EXPECT_LE(reason->mapTo(d, QPoint(0, reason->height())).y(), d->height());
    // Only what can be read as an amount gets into the field.
    TillScreens::type(amount, "abc12,5.3.4");
    EXPECT_EQ(amount->text(), "12,5.34");
    TillScreens::type(amount, "150");
    TillScreens::type(reason, "   ");
    t.press("Registrar");
    ASSERT_TRUE(waitUntil([&] { return reason->helperLabel()->text() == "Indica el motivo del movimiento."; }));
    EXPECT_TRUE(amount->helperLabel()->text().isEmpty());
    TillScreens::type(reason, "Compra de hielo");
    t.press("Registrar");
    ASSERT_TRUE(waitUntil([&] { return t.dialog() == nullptr; }));
    const auto moves = await(t.db->get(db::select(t.db->cashMovements())));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].type, "salida");
    EXPECT_EQ(moves[0].amountCents, 15000);
    EXPECT_EQ(moves[0].reason, "Compra de hielo");
}

struct CountCase {
    const char* name;
    QList<std::pair<qint64, const char*>> bills;
    const char* coins;
    const char* total;
    const char* verdict;
    const char* amount;
};

class TillClose : public ::testing::TestWithParam<CountCase> {};

// Float L 1,000.00 and a cash sale of L 35.00: the drawer should hold L 1,035.00.
TEST_P(TillClose, BlindCountThenResultAndReportOnThePrinter) {
    TillScreens t;
    FakePrinter printer;
    t.addReceiptPrinter(printer.port());
    const QString session = await(t.cashier.openSession(100000));
    const QString paid = t.sentOrder({{6, 1}});
    t.sentOrder({{3, 1}});  // still unpaid: stays for the next shift
    await(t.cashier.charge(paid, {t.chargeable(paid)[0].id}, {{1, 3500, std::nullopt, {}}}, session, 0, {}, {}));

    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    // The close counts the unpaid orders as loaded, so they must have loaded.
    ASSERT_TRUE(waitUntil([&] {
        const AsyncValue<QList<UnpaidOrder>> unpaid = t.container.read(unpaidOrdersProvider);
        return unpaid.valueOrNull() && unpaid.valueOrNull()->size() == 1;
    }));
    TillScreens::click(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(t.waitForDialog());
    ASSERT_NE(count, nullptr);
    auto* warning = count->findChild<ui::Text*>("unpaidWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), "Hay 1 pedido(s) sin cobrar; quedarán para el siguiente turno.");
    EXPECT_FALSE(TillScreens::dialogText(count).contains("1,035.00"));  // blind: the expected cash stays hidden
    for (const auto& [denomination, typed] : GetParam().bills) {
        TillScreens::type(count->billField(denomination), QString::fromUtf8(typed));
        // A bill field keeps only digits, so it shows exactly what is counted.
        for (QChar c : count->billField(denomination)->text()) EXPECT_TRUE(c.isDigit() && c.unicode() < 128) << typed;
    }
    TillScreens::type(count->coinsField(), QString::fromUtf8(GetParam().coins));
    EXPECT_EQ(count->totalLabel()->text(), QString::fromUtf8(GetParam().total));
    if (std::string(GetParam().name) == "over") t.screenshot("blind_count");
    t.press("Cerrar caja");

    ui::Dialog* result = t.waitForDialog("closeResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->titleLabel()->text(), "Caja cerrada");
    QWidget* verdict = result->findChild<QWidget*>("verdict");
    EXPECT_EQ(verdict->findChild<ui::Text*>("label")->text(), QString::fromUtf8(GetParam().verdict));
    EXPECT_EQ(verdict->findChild<ui::Text*>("value")->text(), QString::fromUtf8(GetParam().amount));
    const QString text = TillScreens::dialogText(result);
    EXPECT_TRUE(text.contains("Efectivo esperado | L 1,035.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("Ventas del turno | L 35.00")) << text.toStdString();
    EXPECT_TRUE(text.contains("Facturas | 1")) << text.toStdString();
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs()[0].contains("CIERRE") || printer.jobs()[0].contains("Cierre"));
    if (std::string(GetParam().name) == "short") t.screenshot("close_result");
    t.press("Entendido");
    ASSERT_TRUE(waitUntil([&] { return till->openForm() != nullptr; }));
    EXPECT_FALSE(openSession(t).has_value());
    EXPECT_TRUE(t.server.requests().isEmpty());  // a demonstration till never syncs
}

INSTANTIATE_TEST_SUITE_P(
    Table, TillClose,
    ::testing::Values(CountCase{"short", {{50000, "2"}}, "12.50", "L 1,012.50", "Faltante", "L 22.50"},
                      CountCase{"exact", {{50000, "2"}, {2000, " 1 "}, {1000, "1"}, {500, "1"}}, "", "L 1,035.00",
                                "Cuadra exacto", "L 0.00"},
                      // "-3" goes in as 3: the fields take digits only.
                      CountCase{"over", {{50000, "2"}, {10000, "1"}, {100, "25"}, {200, "-3"}}, "0,5", "L 1,131.50",
                                "Sobrante", "L 96.50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TillScreen, AFailedReadOfTheTillSaysSoWithTheError) {
    TillScreens t({openCashSessionProvider.overrideWith([](Ref&) {
        return Stream<std::optional<db::CashSession>>([](Sink<std::optional<db::CashSession>> sink) {
            sink.error(std::make_exception_ptr(std::runtime_error("disk I/O error")));
            return Subscription();
        });
    })});
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->stateView()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(till->title(), "Caja");
    EXPECT_EQ(till->stateView()->messageText(), "No se pudo leer la caja: los datos guardados en este equipo no se pudieron leer.");
    EXPECT_FALSE(till->closeButton()->isVisible());
}

TEST(TillScreen, UnprintedJobsShowOnTheChipEvenWhileClosed) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    for (int i = 0; i < 3; ++i) {
        const QString order = t.sentOrder({{6, 1}}, std::nullopt);
        await(t.print.printReceipt("x", order, "Factura"));  // no receipt printer: waits in the queue
    }
    await(t.cashier.closeSession(session, {}));
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->openForm() != nullptr && till->pendingChip()->isVisible(); }));
    EXPECT_EQ(till->pendingChip()->text(), "3 sin imprimir");
    t.screenshot("till_closed");
}

}  // namespace

// A close whose report cannot be laid out stands, and its result says the report is missing and
// why; the report stays owed in the queue and comes out once the branch reads again.
TEST(TillScreen, ACloseReportThatCannotBeMadeIsSaidNotDropped) {
    TillScreens t;
    FakePrinter printer;
    t.addReceiptPrinter(printer.port());
    const QString session = await(t.cashier.openSession(100000));
    await(t.settings.write("branch", R"({"name":"Sucursal Centro","suggested_tip_percent":"10"})"));
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    TillScreens::click(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(t.waitForDialog());
    ASSERT_NE(count, nullptr);
    TillScreens::type(count->billField(50000), "2");
    t.press("Cerrar caja");

    ui::Dialog* result = t.waitForDialog("closeResult");
    ASSERT_NE(result, nullptr);
    auto* problem = result->findChild<ui::Text*>("reportProblem");
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->text(), "No se pudo preparar el reporte de cierre porque los datos de la sucursal guardados no se "
                               "pueden leer; se volverá a intentar solo.");
    EXPECT_TRUE(TillScreens::dialogText(result).contains("Cuadra exacto | L 0.00"));
    t.screenshot("close_report_not_prepared");
    t.press("Entendido");
    EXPECT_FALSE(openSession(t).has_value());

    const auto jobs = await(t.db->get(db::select(t.db->printJobs())));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].orderId, session);
    EXPECT_EQ(jobs[0].title, "Cierre de caja");
    EXPECT_EQ(jobs[0].lastError,
              "No se pudo preparar el ticket porque los datos de la sucursal guardados no se pueden leer.");
    ASSERT_TRUE(waitUntil([&] { return till->pendingChip()->isVisible(); }));

    await(t.settings.write("branch", R"({"name":"Sucursal Centro"})"));
    await(t.tickets.prepareOwed());
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs()[0].contains("Sucursal Centro"));
}

namespace {

// Whether the whole of `w` is on screen: inside the window and not clipped by a scroll area.
bool wholeInView(QWidget* w) {
    if (!w->isVisible()) return false;
    return w->visibleRegion().boundingRect() == w->rect() &&
           w->window()->rect().contains(QRect(w->mapTo(w->window(), QPoint()), w->size()));
}

// At 1280 x 720 the cashier tabs through every count down to the loose coins: the total and the
// field being typed stay in sight all the way.
TEST(TillScreen, TheBlindCountKeepsItsTotalInSightWhileCounting) {
    TillScreens t;
    await(t.cashier.openSession(100000));
    t.sentOrder({{3, 1}});  // unpaid: the warning takes a line as well
    t.window.resize(1280, 720);
    t.nav->setGeometry(t.window.rect());
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        const AsyncValue<QList<UnpaidOrder>> unpaid = t.container.read(unpaidOrdersProvider);
        return unpaid.valueOrNull() && unpaid.valueOrNull()->size() == 1;
    }));
    TillScreens::click(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(t.waitForDialog());
    ASSERT_NE(count, nullptr);
    ASSERT_TRUE(waitUntil([&] { return wholeInView(count->totalLabel()); }));
    EXPECT_TRUE(wholeInView(count->action("Cerrar caja")));

    QList<ui::TextField*> fields;
    for (qint64 d : BlindCount::denominations()) fields << count->billField(d);
    fields << count->coinsField();
    ASSERT_EQ(t.window.focusWidget(), fields.first()->lineEdit());
    auto* list = fields.first()->parentWidget();
    while (list && !qobject_cast<QScrollArea*>(list)) list = list->parentWidget();
    ASSERT_NE(list, nullptr);
    const auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(&t.window, QPoint()), w->size()); };
    for (int i = 0; i < fields.size(); ++i) {
        QWidget* typing = t.window.focusWidget();
        ASSERT_EQ(typing, fields[i]->lineEdit()) << i;
        QTest::keyClicks(typing, i + 1 < fields.size() ? "1" : "12.50");
        // The field is inside what the list shows, and the total lies clear of it.
        EXPECT_TRUE(wholeInView(fields[i])) << i;
        EXPECT_TRUE(inWindow(static_cast<QScrollArea*>(list)->viewport()).contains(inWindow(fields[i]))) << i;
        EXPECT_TRUE(wholeInView(count->totalLabel())) << i;
        EXPECT_FALSE(inWindow(count->totalLabel()).intersects(inWindow(list))) << i;
        if (i + 1 < fields.size()) QTest::keyClick(typing, Qt::Key_Tab);
    }
    // One of each bill, L 888.00, and the coins.
    EXPECT_EQ(count->totalLabel()->text(), "L 900.50");
    EXPECT_TRUE(wholeInView(count->action("Cerrar caja")));
    t.screenshot("blind_count_1280x720");
    t.press("Cancelar");
}

// Every amount field of the till refuses what is above the bound of typed amounts, with a
// sentence in the field, instead of reading it as zero or keeping a figure no sum can hold.
TEST(TillScreen, AmountsTooLargeAreRefusedInTheirField) {
    const QString tooLarge = "El monto no puede pasar de L 999,999,999.99; revisa las cifras.";
    TillScreens t;
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->openForm() != nullptr; }));
    // "Fondo inicial" reads what was typed when the till is opened, as it does with letters.
    OpenCashForm* form = till->openForm();
    for (const char* typed : {"12345678901234567890", "92233720368547758", "1,000,000,000"}) {
        TillScreens::type(form->floatField(), typed);
        TillScreens::click(form->openButton());
        ASSERT_TRUE(waitUntil([&] { return form->floatField()->helperLabel()->text() == tooLarge; })) << typed;
        // The refusal is said before anything is asked of the database: a later read ends the window.
        EXPECT_FALSE(openSession(t).has_value()) << typed;
        form->floatField()->setError(std::nullopt);
    }
    TillScreens::type(form->floatField(), "1000");
    TillScreens::click(form->openButton());
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));

    // A cash movement: the digit that would pass the bound is refused as it is typed, and a
    // 17-digit figure pasted whole is refused whole.
    TillScreens::click(till->movementButton());
    ui::Dialog* d = t.waitForDialog("movementDialog");
    ASSERT_NE(d, nullptr);
    auto* amount = d->findChild<ui::TextField*>("amount");
    TillScreens::type(amount, "12345678901234567890");
    EXPECT_EQ(amount->text(), "123456789");
    EXPECT_EQ(amount->helperLabel()->text(), tooLarge);
    amount->lineEdit()->clear();
    amount->lineEdit()->insert("92233720368547758");
    EXPECT_EQ(amount->text(), "");
    EXPECT_EQ(amount->helperLabel()->text(), tooLarge);
    t.press("Cancelar");
    ASSERT_TRUE(waitUntil([&] { return t.dialog() == nullptr; }));
    EXPECT_EQ(await(t.db->count(t.db->cashMovements())), 0);

    // The loose coins of the blind count stop at the same bound.
    TillScreens::click(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(t.waitForDialog());
    ASSERT_NE(count, nullptr);
    TillScreens::type(count->coinsField(), "100000000000");
    EXPECT_EQ(count->coinsField()->text(), "100000000");
    EXPECT_EQ(count->coinsField()->helperLabel()->text(), tooLarge);
    EXPECT_EQ(count->totalLabel()->text(), "L 100,000,000.00");
    TillScreens::type(count->coinsField(), "999,999,999.99");
    EXPECT_EQ(count->totalLabel()->text(), "L 999,999,999.99");
    EXPECT_TRUE(count->coinsField()->helperLabel()->text().isEmpty());
    t.press("Cancelar");
}

// A count of bills is a whole number: "1.50" is pointed out in its field and "Cerrar caja" waits,
// never read as 150 bills.
TEST(TillScreen, ACountWithADecimalMarkIsPointedOutNotReadAsAnotherNumber) {
    TillScreens t;
    await(t.cashier.openSession(0));
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    TillScreens::click(till->closeButton());
    auto* count = qobject_cast<BlindCountDialog*>(t.waitForDialog());
    ASSERT_NE(count, nullptr);
    ui::TextField* fifties = count->billField(5000);
    TillScreens::type(fifties, "1.50");
    EXPECT_EQ(fifties->text(), "1.50");
    EXPECT_EQ(fifties->helperLabel()->text(), BlindCountDialog::wholeCountMessage());
    EXPECT_TRUE(fifties->helperLabel()->isVisible());
    EXPECT_EQ(count->totalLabel()->text(), "L 0.00");
    EXPECT_FALSE(count->action("Cerrar caja")->isEnabled());
    t.screenshot("blind_count_decimal_mark");
    TillScreens::click(count->action("Cerrar caja"));  // disabled: nothing is closed
    EXPECT_TRUE(openSession(t).has_value());

    // Written as a whole number, it counts and the till closes.
    TillScreens::type(fifties, "2");
    EXPECT_TRUE(fifties->helperLabel()->text().isEmpty());
    EXPECT_EQ(count->totalLabel()->text(), "L 100.00");
    ASSERT_TRUE(count->action("Cerrar caja")->isEnabled());
    t.press("Cerrar caja");
    ASSERT_NE(t.waitForDialog("closeResult"), nullptr);
    EXPECT_FALSE(openSession(t).has_value());
}

}  // namespace
