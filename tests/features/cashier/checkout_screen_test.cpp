#include "features/cashier/customer_benefits_panel.h"
#include "features/cashier/payment_line_editor.h"
#include "ui/kit/app_bar.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/drop_down.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/state_view.h"

#include "core/printing/ticket_request.h"
#include "support/fake_printer.h"
#include "till_screens.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>

using namespace qv;
using namespace qv::test;

namespace {

QList<db::Payment> payments(TillFixture& f) { return await(f.db->get(db::select(f.db->payments()))); }

void chooseMethod(PaymentLineEditor* editor, const QString& name) {
    QComboBox* box = editor->methodBox();
    const int index = box->findText(name);
    ASSERT_GE(index, 0) << name.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QString totalsText(CheckoutScreen* s) {
    QStringList parts;
    for (auto* row : s->totals()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!row->isHidden())
            parts << row->findChild<ui::Text*>("label")->text() + " | " + row->findChild<ui::Text*>("amount")->text();
    return parts.join(" || ");
}

TEST(CheckoutScreen, CashWithChangeClosesOnceTheOrderIsPaid) {
    TillScreens t;
    FakePrinter printer;
    t.addReceiptPrinter(printer.port());
    t.setInvoiceRange(42, 500);
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {6, 2}});  // 185.00 + 70.00
    CheckoutScreen* s = t.openCheckout(order, session);
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar L 255.00");
    EXPECT_EQ(s->chargeButton()->height(), 56);
    PaymentLineEditor* cash = s->lineEditor(0);
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(cash->amountField()->text(), "255.00");
    EXPECT_FALSE(cash->referenceField()->isVisible());
    EXPECT_FALSE(cash->removeButton()->isVisible());
    TillScreens::type(cash->receivedField(), "300");
    EXPECT_EQ(cash->receivedField()->helperLabel()->text(), "Cambio L 45.00");
    TillScreens::type(s->nameField(), "Juan Pérez");
    t.screenshot("checkout_whole");
    TillScreens::click(s->chargeButton());

    ui::Dialog* result = t.waitForDialog("chargeResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->titleLabel()->text(), "Cambio: L 45.00");
    const QString number = "000-001-01-00000042";
    EXPECT_EQ(TillScreens::dialogText(result), "Cambio: L 45.00 | Factura " + number + "\nTotal L 255.00");
    ASSERT_TRUE(waitUntil([&] { return printer.jobs().size() == 1; }));
    EXPECT_TRUE(printer.jobs()[0].contains(number.toLatin1()));
    // Behind the dialog the screen says the whole bill was charged, not that a diner has nothing.
    ASSERT_TRUE(waitUntil([&] { return s->emptyLabel()->isVisible(); }));
    EXPECT_EQ(s->emptyLabel()->text(), "Toda la cuenta está cobrada.");
    t.press("Listo");
    ASSERT_TRUE(waitUntil([&] { return t.nav->depth() == 1; }));  // back to the root: closed
    EXPECT_EQ(t.order(order).status, "pagado");
    const auto invoices = await(t.db->get(db::select(t.db->invoices())));
    ASSERT_EQ(invoices.size(), 1);
    EXPECT_EQ(invoices[0].customerName, "Juan Pérez");
}

TEST(CheckoutScreen, PerDinerChargesOneDinerAndKeepsTheRest) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {6, 1}, {7, 1}});  // 185.00, 35.00, 45.00
    CheckoutScreen* s = t.openCheckout(order, session);
    const auto items = t.chargeable(order);
    s->modeSelector()->setCurrentIndex(1);
    EXPECT_FALSE(s->fewerDinersButton()->isEnabled());
    EXPECT_EQ(s->dinerChip(1)->text(), "Comensal 1 · L 265.00");
    EXPECT_EQ(s->dinerChip(2)->text(), "Comensal 2 · L 0.00");
    // The coffee (second line) goes to diner 2.
    TillScreens::click(s->itemRow(items[1].id)->findChild<ui::Chip*>("diner"));
    EXPECT_EQ(s->dinerChip(1)->text(), "Comensal 1 · L 230.00");
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar al comensal 1 · L 230.00");
    EXPECT_TRUE(s->itemRow(items[1].id)->property("dimmed").toBool());
    EXPECT_EQ(s->lineEditor(0)->amountField()->text(), "230.00");
    t.screenshot("checkout_per_diner");
    ASSERT_TRUE(s->chargeButton()->isEnabled()) << totalsText(s).toStdString();
    TillScreens::click(s->chargeButton());
    ui::Dialog* result = t.waitForDialog("chargeResult");
    ASSERT_NE(result, nullptr) << s->errorLabel()->text().toStdString();
    EXPECT_EQ(result->titleLabel()->text(), "Cobrado");
    EXPECT_TRUE(TillScreens::dialogText(result).contains("Aún quedan platillos por cobrar."));
    EXPECT_TRUE(TillScreens::dialogText(result).contains("Ticket sin valor fiscal (esta caja no tiene rango CAI)"));
    t.press("Listo");
    // Diner 1 has nothing left; diner 2 is charged next.
    ASSERT_TRUE(waitUntil([&] { return !s->isBusy() && s->emptyLabel()->isVisible(); }));
    EXPECT_EQ(s->emptyLabel()->text(), "El comensal 1 no tiene platillos asignados.");
    EXPECT_FALSE(s->chargeButton()->isVisible());
    TillScreens::click(s->dinerChip(2));
    ASSERT_TRUE(waitUntil([&] { return s->chargeButton()->isVisible(); }));
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar al comensal 2 · L 35.00");
    ASSERT_TRUE(s->chargeButton()->isEnabled()) << s->isBusy() << " " << totalsText(s).toStdString();
    TillScreens::click(s->chargeButton());
    ASSERT_NE(t.waitForDialog("chargeResult"), nullptr) << s->errorLabel()->text().toStdString();
    t.press("Listo");
    ASSERT_TRUE(waitUntil([&] { return t.nav->depth() == 1; }));
    EXPECT_EQ(await(t.db->get(db::select(t.db->invoices()))).size(), 2);
}

TEST(CheckoutScreen, EqualPartsOverThreeCards) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{4, 1}, {8, 1}});  // 210.00 + 55.00 = 265.00
    CheckoutScreen* s = t.openCheckout(order, session);
    chooseMethod(s->lineEditor(0), "Tarjeta");
    TillScreens::click(s->equalPartsButton());
    ui::Dialog* ask = t.waitForDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->titleLabel()->text(), "¿Entre cuántos se reparte el pago?");
    EXPECT_TRUE(TillScreens::dialogText(ask).contains("3 pagos de L 88.34"));
    QWidget* three = TillScreens::withText<QLabel>(ask, "3 pagos de L 88.34");
    ASSERT_NE(three, nullptr);
    TillScreens::click(three->parentWidget());
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(2) != nullptr; }));
    QStringList amounts;
    for (int i = 0; i < 3; ++i) {
        PaymentLineEditor* e = s->lineEditor(i);
        amounts << e->amountField()->text();
        EXPECT_EQ(e->methodBox()->currentText(), "Tarjeta");
        EXPECT_TRUE(e->referenceField()->isVisible());
        EXPECT_TRUE(e->removeButton()->isVisible());
    }
    EXPECT_EQ(amounts, (QStringList{"88.34", "88.33", "88.33"}));
    // A card without its authorisation is refused verbatim under the totals.
    TillScreens::type(s->lineEditor(0)->referenceField(), "A1");
    TillScreens::type(s->lineEditor(1)->referenceField(), "A2");
    TillScreens::click(s->chargeButton());
    ASSERT_TRUE(waitUntil([&] { return s->errorLabel()->isVisible(); }));
    EXPECT_EQ(s->errorLabel()->text(), "El pago con Tarjeta necesita número de referencia.");
    EXPECT_EQ(s->lineEditor(2)->amountField()->text(), "88.33");  // the lines stay as typed
    TillScreens::type(s->lineEditor(2)->referenceField(), "A3");
    TillScreens::click(s->chargeButton());
    ASSERT_NE(t.waitForDialog("chargeResult"), nullptr);
    t.press("Listo");
    const auto paid = payments(t);
    ASSERT_EQ(paid.size(), 3);
    for (const auto& p : paid) EXPECT_EQ(p.methodType, "tarjeta");
}

TEST(CheckoutScreen, TipChipsRoundAndTheTipGoesOnTop) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{6, 1.5}});  // 1.5 x 35.00 = 52.50
    CheckoutScreen* s = t.openCheckout(order, session);
    EXPECT_EQ(s->tipChip(0)->text(), "Sin propina");
    EXPECT_TRUE(s->tipChip(0)->isSelected());
    EXPECT_EQ(s->tipChip(1)->text(), "10 % · L 5.25");
    EXPECT_EQ(s->tipChip(2)->text(), "15 % · L 7.88");  // 7.875 rounds away from zero
    EXPECT_EQ(s->itemRow(t.chargeable(order)[0].id)->findChild<ui::Text*>("title")->text(), "1.5 × Café americano");
    TillScreens::click(s->tipChip(2));
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar L 60.38");
    EXPECT_EQ(s->lineEditor(0)->amountField()->text(), "52.50");  // the lines cover the due alone
    EXPECT_TRUE(totalsText(s).contains("Propina | L 7.88")) << totalsText(s).toStdString();
    // The change counts the tip carried by the first payment.
    TillScreens::type(s->lineEditor(0)->receivedField(), "70");
    EXPECT_EQ(s->lineEditor(0)->receivedField()->helperLabel()->text(), "Cambio L 9.62");
    // A custom amount replaces the chips.
    TillScreens::click(s->customTipChip());
    EXPECT_TRUE(s->customTipField()->isVisible());
    TillScreens::type(s->customTipField(), "10");
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar L 62.50");
    TillScreens::click(s->tipChip(2));
    TillScreens::click(s->chargeButton());
    ui::Dialog* result = t.waitForDialog("chargeResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->titleLabel()->text(), "Cambio: L 9.62");
    EXPECT_TRUE(TillScreens::dialogText(result).contains("Propina L 7.88"));
    t.press("Listo");
    EXPECT_EQ(payments(t)[0].tipCents, 788);
    EXPECT_EQ(payments(t)[0].changeCents, 962);
}

TEST(CheckoutScreen, PaymentRefusalsStayOnScreenWithTheLinesAsTyped) {
    TillScreens t;
    t.setInvoiceRange(501, 500);
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    CheckoutScreen* s = t.openCheckout(order, session);

    TillScreens::type(s->lineEditor(0)->amountField(), "180");
    EXPECT_TRUE(totalsText(s).contains("Falta por cubrir | L 5.00"));
    EXPECT_FALSE(s->chargeButton()->isEnabled());
    TillScreens::type(s->lineEditor(0)->amountField(), "190");
    EXPECT_TRUE(totalsText(s).contains("Los pagos exceden por | L 5.00"));
    EXPECT_FALSE(s->chargeButton()->isEnabled());
    TillScreens::type(s->lineEditor(0)->amountField(), "185");

    TillScreens::type(s->lineEditor(0)->receivedField(), "100");
    EXPECT_TRUE(s->lineEditor(0)->receivedField()->helperLabel()->text().isEmpty());
    TillScreens::click(s->chargeButton());
    ASSERT_TRUE(waitUntil([&] { return s->errorLabel()->isVisible(); }));
    EXPECT_EQ(s->errorLabel()->text(), "Lo recibido en efectivo no alcanza para ese pago.");

    TillScreens::type(s->lineEditor(0)->receivedField(), "   ");  // blank: no received amount
    TillScreens::click(s->chargeButton());
    ASSERT_TRUE(waitUntil([&] {
        return s->errorLabel()->text() ==
               "Se agotó el rango de facturación de esta caja. Hay que registrar uno nuevo en el panel.";
    }));
    EXPECT_EQ(s->lineEditor(0)->receivedField()->text(), "   ");
    EXPECT_TRUE(await(t.db->get(db::select(t.db->invoices()))).isEmpty());
    EXPECT_FALSE(s->isBusy());
    EXPECT_TRUE(s->chargeButton()->isEnabled());
}

TEST(CheckoutScreen, NoPaymentMethodsIsTheWholeScreen) {
    TillScreens t;
    await(t.db->deleteWhere(t.db->paymentMethods()));
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    auto* s = new CheckoutScreen(t.container, order, session, TillScreens::demoCashier(), "Mesa 3");
    t.pushed.push_back(t.nav->push(s));
    ASSERT_TRUE(waitUntil([&] { return s->stateView()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(s->stateView()->messageText(), "Faltan las formas de pago; sincroniza con el servidor.");
}

// Listens on a given port of 127.0.0.1, as the receipt printer plugged back in.
class PluggedBack : public QObject {
public:
    explicit PluggedBack(quint16 port) {
        if (!server.listen(QHostAddress::LocalHost, port)) throw std::runtime_error("port taken");
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* sock = server.nextPendingConnection()) {
                connect(sock, &QTcpSocket::readyRead, this, [this, sock] { received += sock->readAll(); });
                connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
            }
        });
    }
    QTcpServer server;
    QByteArray received;
};

TEST(CheckoutScreen, UnpluggedPrinterDuringAChargeStillShowsTheChange) {
    TillScreens t;
    quint16 port = 0;
    {
        FakePrinter unplugged;
        port = unplugged.port();
    }
    t.addReceiptPrinter(port);
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{5, 2}});  // 130.00
    CashScreen* till = t.openTill();
    ASSERT_TRUE(waitUntil([&] { return till->cashBody() != nullptr; }));
    CheckoutScreen* s = t.openCheckout(order, session);
    TillScreens::type(s->lineEditor(0)->receivedField(), "200");
    TillScreens::click(s->chargeButton());
    ui::Dialog* result = t.waitForDialog("chargeResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->titleLabel()->text(), "Cambio: L 70.00");
    EXPECT_TRUE(TillScreens::dialogText(result).contains("No se pudo imprimir; quedó en la cola de impresión."));
    t.press("Listo");
    ASSERT_TRUE(waitUntil([&] { return t.nav->top() == till; }));
    EXPECT_EQ(t.order(order).status, "pagado");
    ASSERT_TRUE(waitUntil([&] { return till->pendingChip()->isVisible(); }));
    EXPECT_EQ(till->pendingChip()->text(), "1 sin imprimir");

    PluggedBack printer(port);
    EXPECT_EQ(await(t.print.flush()), 0);
    ASSERT_TRUE(waitUntil([&] { return !printer.received.isEmpty() && !till->pendingChip()->isVisible(); }));
}

}  // namespace

namespace {

class CheckoutBadAmount : public ::testing::TestWithParam<const char*> {};

// A line that is no amount next to one covering the whole due: refused before anything is sent.
TEST_P(CheckoutBadAmount, RefusedBeforeAnythingIsSent) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    TillScreens::click(s->otherPaymentButton());
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(1) != nullptr; }));
    TillScreens::type(s->lineEditor(1)->amountField(), QString::fromUtf8(GetParam()));
    ASSERT_TRUE(s->chargeButton()->isEnabled());
    TillScreens::click(s->chargeButton());
    ASSERT_TRUE(waitUntil([&] { return s->errorLabel()->isVisible(); }));
    EXPECT_EQ(s->errorLabel()->text(), "Revisa los montos de los pagos.");
    // The refusal comes before the charge starts: it never went busy, so nothing can follow.
    EXPECT_FALSE(s->isBusy());
    EXPECT_TRUE(s->chargeButton()->isEnabled());
    EXPECT_TRUE(await(t.db->get(db::select(t.db->invoices()))).isEmpty());
    EXPECT_TRUE(t.server.requests().isEmpty());
}

// "-5", "1.2.3" and "12.345" no longer get into the field whole: see CheckoutFieldsTakeOnlyAmounts;
// nor does an amount too large to count: see AnAmountTooLargeIsRefusedInItsField.
INSTANTIATE_TEST_SUITE_P(Table, CheckoutBadAmount, ::testing::Values("abc", "1,2,3", "   ", "L", "５"));

}  // namespace

namespace {

TEST(CheckoutScreen, TenPercentTipRoundsHalfCentsAwayFromZero) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{6, 0.33}});  // 0.33 x 35.00 = 11.55
    CheckoutScreen* s = t.openCheckout(order, session);
    ASSERT_EQ(s->model().due(), 1155);
    EXPECT_EQ(s->tipChip(1)->text(), "10 % · L 1.16");  // 115.5 cents
    TillScreens::click(s->tipChip(1));
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar L 12.71");
    TillScreens::click(s->chargeButton());
    ASSERT_NE(t.waitForDialog("chargeResult"), nullptr);
    t.press("Listo");
    EXPECT_EQ(payments(t)[0].tipCents, 116);
    EXPECT_EQ(t.order(order).tipCents, 116);
}

}  // namespace

namespace {

struct TicketCase {
    const char* name;
    bool printer;
    const char* branch;  // nothing: the demonstration branch
    const char* line;    // the dialog's line about the ticket, nothing when it printed
    bool ticketQueued;   // the job holds the ticket (else it still owes it)
};

class CheckoutTicket : public ::testing::TestWithParam<TicketCase> {};

// The result dialog says what became of the ticket: printed (nothing said), waiting in the queue,
// or not made, with the reason; in every case the invoice stands and the queue has its job.
TEST_P(CheckoutTicket, TheDialogSaysWhatBecameOfTheTicket) {
    const TicketCase& c = GetParam();
    TillScreens t;
    FakePrinter printer;
    if (c.printer) t.addReceiptPrinter(printer.port());
    t.setInvoiceRange(1, 500);
    if (c.branch) await(t.settings.write("branch", c.branch));
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{6, 1}});  // 35.00
    CheckoutScreen* s = t.openCheckout(order, session);
    TillScreens::click(s->chargeButton());
    ui::Dialog* result = t.waitForDialog("chargeResult");
    ASSERT_NE(result, nullptr);
    QString expected = "Cobrado | Factura 000-001-01-00000001\nTotal L 35.00";
    if (c.line) expected += "\n" + QString::fromUtf8(c.line);
    EXPECT_EQ(TillScreens::dialogText(result), expected);
    if (c.line && !c.ticketQueued) t.screenshot("checkout_ticket_not_prepared");

    const auto jobs = await(t.db->get(db::select(t.db->printJobs())));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].title, "Factura 000-001-01-00000001");
    EXPECT_EQ(TicketRequest::of(jobs[0]).has_value(), !c.ticketQueued);
    EXPECT_EQ(await(t.db->get(db::select(t.db->invoices()))).size(), 1);
    t.press("Listo");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckoutTicket,
    ::testing::Values(TicketCase{"printed", true, nullptr, nullptr, true},
                      TicketCase{"noPrinter", false, nullptr, "No se pudo imprimir; quedó en la cola de impresión.", true},
                      TicketCase{"tipAsText", true, R"({"name":"Sucursal Centro","suggested_tip_percent":"10"})",
                                 "No se pudo preparar el ticket porque los datos de la sucursal guardados no se pueden "
                                 "leer; se volverá a intentar solo.",
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Resizes the test window and waits until the screen on top has the new size.
void atSize(TillScreens& t, QSize size) {
    t.window.resize(size);
    t.nav->setGeometry(t.window.rect());
    QWidget* top = t.nav->top();
    ASSERT_TRUE(waitUntil([&] {
        return top->mapTo(&t.window, QPoint(top->width(), top->height())) == QPoint(size.width(), size.height());
    })) << top->width() << "x" << top->height();
}

// A common till screen.
void atTillSize(TillScreens& t) { atSize(t, {1280, 720}); }

// A small till screen, where six payment lines no longer fit above the footer.
void atSmallTillSize(TillScreens& t) { atSize(t, {1280, 560}); }

// Whether the whole of `w` is on screen: inside the window and not clipped by a scroll area.
bool wholeInView(QWidget* w) {
    if (!w->isVisible()) return false;
    const QRegion seen = w->visibleRegion();
    return seen.boundingRect() == w->rect() && w->window()->rect().contains(QRect(w->mapTo(w->window(), QPoint()), w->size()));
}

// Whether `field` is seen whole in the list, above the pinned totals and "Cobrar".
bool inViewAboveTheFooter(CheckoutScreen* s, QWidget* field) {
    const int footerTop = s->totals()->parentWidget()->mapTo(s->window(), QPoint()).y();
    const int fieldBottom = field->mapTo(s->window(), QPoint(0, field->height())).y();
    return wholeInView(field) && fieldBottom <= footerTop;
}

// "Partes iguales" into six payments of the bill: more lines than the window holds.
void splitIntoSix(TillScreens& t, CheckoutScreen* s, const QString& label) {
    TillScreens::click(s->equalPartsButton());
    ui::Dialog* ask = t.waitForDialog();
    ASSERT_NE(ask, nullptr);
    QWidget* six = TillScreens::withText<QLabel>(ask, label);
    ASSERT_NE(six, nullptr) << TillScreens::dialogText(ask).toStdString();
    TillScreens::click(six->parentWidget());
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(5) != nullptr && t.dialog() == nullptr; }));
}

// Every field and button of every payment line, and the buttons that add lines, seen whole
// above the pinned footer; `why` names what is not.
bool everyPaymentFieldInView(CheckoutScreen* s, std::string* why) {
    QList<std::pair<QString, QWidget*>> shown{{"Partes iguales", s->equalPartsButton()},
                                             {"Otro pago", s->otherPaymentButton()}};
    for (int i = 0; PaymentLineEditor* e = s->lineEditor(i); ++i) {
        const QString n = QString::number(i);
        shown << std::pair<QString, QWidget*>{"method " + n, e->methodBox()}
              << std::pair<QString, QWidget*>{"amount " + n, e->amountField()};
        if (!e->receivedField()->isHidden()) shown << std::pair<QString, QWidget*>{"received " + n, e->receivedField()};
        if (!e->referenceField()->isHidden()) shown << std::pair<QString, QWidget*>{"reference " + n, e->referenceField()};
        if (!e->removeButton()->isHidden()) shown << std::pair<QString, QWidget*>{"remove " + n, e->removeButton()};
    }
    for (const auto& [name, w] : shown) {
        if (!inViewAboveTheFooter(s, w)) {
            *why = name.toStdString();
            return false;
        }
    }
    return true;
}

// The demonstration's bill (two dishes, the benefits panel, the invoice name, the tips) on the
// till's 1280 x 720 window: the payment lines are never under "Cobrar", the first one is in view
// at once, and each line added is brought into view.
TEST(CheckoutScreen, EveryPaymentFieldIsInViewAt1280x720) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {4, 1}});  // 185 + 210 = 395.00
    CheckoutScreen* s = t.openCheckout(order, session);
    atTillSize(t);
    std::string why;
    ASSERT_TRUE(waitUntil([&] { return everyPaymentFieldInView(s, &why); })) << why;
    EXPECT_TRUE(wholeInView(s->chargeButton()));
    EXPECT_TRUE(s->benefitsPanel()->isVisible());
    EXPECT_TRUE(s->nameField()->isVisible());
    EXPECT_TRUE(s->tipChip(0)->isVisible());
    t.screenshot("checkout_1280x720");

    for (int line = 1; line <= 2; ++line) {
        TillScreens::click(s->otherPaymentButton());
        ASSERT_TRUE(waitUntil([&] { return s->lineEditor(line) != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return everyPaymentFieldInView(s, &why); })) << "after line " << line << ": " << why;
    }
    // "Recibido" with change gives its line a "Cambio" row; nothing goes under the footer.
    TillScreens::type(s->lineEditor(0)->receivedField(), "500");
    ASSERT_TRUE(s->lineEditor(0)->receivedField()->helperLabel()->text().startsWith("Cambio"));
    EXPECT_TRUE(waitUntil([&] { return everyPaymentFieldInView(s, &why); })) << why;
    t.screenshot("checkout_three_payments_1280x720");

    t.window.resize(1920, 1080);
    t.nav->setGeometry(t.window.rect());
    ASSERT_TRUE(waitUntil([&] { return s->mapTo(&t.window, QPoint(s->width(), s->height())) == QPoint(1920, 1080); }));
    EXPECT_TRUE(waitUntil([&] { return everyPaymentFieldInView(s, &why); })) << why;
    t.screenshot("checkout_three_payments_1920x1080");
}

// Six equal parts are more lines than a small till screen holds: the list scrolls, and the last
// line added is brought into view rather than left under the footer; so is a line added by
// "Otro pago" after them.
TEST(CheckoutScreen, EqualPartsBringTheirLastLineIntoView) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {4, 1}});
    CheckoutScreen* s = t.openCheckout(order, session);
    atSmallTillSize(t);
    splitIntoSix(t, s, "6 pagos de L 65.84");
    ui::TextField* last = s->lineEditor(5)->amountField();
    EXPECT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, last); }));
    ASSERT_GT(s->paymentList()->verticalScrollBar()->maximum(), 0);  // else nothing had to be brought
    EXPECT_TRUE(wholeInView(s->chargeButton()));
    t.screenshot("checkout_six_parts_1280x560");

    s->paymentList()->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(inViewAboveTheFooter(s, last));
    TillScreens::click(s->otherPaymentButton());
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(6) != nullptr; }));
    ui::TextField* added = s->lineEditor(6)->amountField();
    EXPECT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, added); }));
}

const QString tooLarge = "El monto no puede pasar de L 999,999,999.99; revisa las cifras.";

// Two lines of L 92,233,720,368,547,758.07 and one of L 185.02 would wrap to exactly the due: no
// payment field nor the tip takes such a figure, so no sum of the charge can wrap.
TEST(CheckoutScreen, FiguresThatWouldWrapCannotBeTyped) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});  // 185.00
    CheckoutScreen* s = t.openCheckout(order, session, TillScreens::connectedCashier());
    atTillSize(t);
    TillScreens::click(s->otherPaymentButton());
    TillScreens::click(s->otherPaymentButton());
    ASSERT_TRUE(waitUntil([&] { return s->lineEditor(2) != nullptr; }));
    TillScreens::click(s->customTipChip());
    QList<ui::TextField*> fields{s->lineEditor(0)->amountField(), s->lineEditor(1)->amountField(),
                                 s->lineEditor(2)->amountField(), s->lineEditor(0)->receivedField(),
                                 s->customTipField()};
    for (ui::TextField* field : fields) {
        const QString before = field->text();
        field->lineEdit()->selectAll();
        field->lineEdit()->insert("92,233,720,368,547,758.07");
        EXPECT_EQ(field->text(), before);
        EXPECT_EQ(field->helperLabel()->text(), tooLarge);
    }
    t.screenshot("checkout_too_large");
    EXPECT_EQ(s->chargeButton()->text(), "Cobrar L 185.00");
    EXPECT_TRUE(await(t.db->get(db::select(t.db->invoices()))).isEmpty());
    EXPECT_TRUE(t.server.requests().isEmpty());
}

// A cashier on a 1280 x 720 screen presses "Cobrar" on a four-line bill with too little cash.
TEST(CheckoutScreen, TheRefusalShowsWhereCobrarWasPressedAndGoesOnceFixed) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {4, 1}, {6, 1}, {8, 1}});  // 185 + 210 + 35 + 55 = 485.00
    CheckoutScreen* s = t.openCheckout(order, session);
    atTillSize(t);
    EXPECT_TRUE(wholeInView(s->chargeButton()));  // in sight before any scrolling
    TillScreens::type(s->lineEditor(0)->receivedField(), "300");
    TillScreens::click(s->chargeButton());
    ASSERT_TRUE(waitUntil([&] { return s->errorLabel()->isVisible() && !s->isBusy(); }));
    EXPECT_EQ(s->errorLabel()->text(), "Lo recibido en efectivo no alcanza para ese pago.");
    ASSERT_TRUE(waitUntil([&] { return wholeInView(s->errorLabel()); }));
    EXPECT_TRUE(wholeInView(s->chargeButton()));
    // The refusal names "Recibido": the cursor goes there, in sight above the footer.
    ui::TextField* received = s->lineEditor(0)->receivedField();
    EXPECT_EQ(t.window.focusWidget(), received->lineEdit());
    EXPECT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, received); }));
    t.screenshot("checkout_refusal_1280x720");

    // Fixing what was refused takes the refusal away.
    TillScreens::type(s->lineEditor(0)->receivedField(), "500");
    EXPECT_FALSE(s->errorLabel()->isVisible());
    EXPECT_EQ(s->lineEditor(0)->receivedField()->helperLabel()->text(), "Cambio L 15.00");
}

struct BrokenRead {
    const char* table;
    const char* message;
};

class CheckoutBrokenRead : public ::testing::TestWithParam<BrokenRead> {};

// The order's lines or the payment methods cannot be read: said on screen, and back is one tap.
TEST_P(CheckoutBrokenRead, SaysSoAndLetsTheCashierGoBack) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    await(t.db->customStatement(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(GetParam().table)));
    auto* s = new CheckoutScreen(t.container, order, session, TillScreens::demoCashier(), "Mesa 3");
    t.pushed.push_back(t.nav->push(s));
    ASSERT_TRUE(waitUntil([&] { return s->stateView()->state() == ui::StateView::State::Message; }));
    EXPECT_EQ(s->stateView()->messageText(), QString::fromUtf8(GetParam().message));
    if (std::string(GetParam().table) == "order_items") t.screenshot("checkout_unreadable");
    ui::IconButton* back = s->appBar()->backButton();
    ASSERT_TRUE(back->isVisible());
    TillScreens::click(back);
    ASSERT_TRUE(waitUntil([&] { return t.nav->depth() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckoutBrokenRead,
    ::testing::Values(
        BrokenRead{"order_items",
                   "No se pudieron leer los platillos de este pedido; vuelve a la caja e inténtalo de nuevo."},
        BrokenRead{"payment_methods",
                   "No se pudieron leer las formas de pago; vuelve a la caja e inténtalo de nuevo."}));

// What each amount field keeps of what is typed into it: only what can still be read as an amount.
TEST(CheckoutScreen, CheckoutFieldsTakeOnlyAmounts) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});
    CheckoutScreen* s = t.openCheckout(order, session);
    TillScreens::click(s->customTipChip());
    const struct {
        ui::TextField* field;
        const char* typed;
        const char* kept;
    } cases[] = {
        {s->lineEditor(0)->receivedField(), "trescientos", ""},
        {s->lineEditor(0)->receivedField(), "L 1,250.50", "L 1,250.50"},
        {s->lineEditor(0)->receivedField(), "５", ""},
        {s->customTipField(), "mucho", ""},
        {s->customTipField(), "12,5", "12,5"},
        {s->lineEditor(0)->amountField(), "-5", "5"},
        {s->lineEditor(0)->amountField(), "1.2.3", "1.23"},
        {s->lineEditor(0)->amountField(), "12.345", "12.34"},
        {s->lineEditor(0)->amountField(), ".5", "5"},
    };
    for (const auto& c : cases) {
        TillScreens::type(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.kept)) << c.typed;
    }
}

}  // namespace

namespace {

// On a small till screen with six payments, the cashier scrolled back up to the first ones and pressed
// "Cobrar" without the last card's authorisation.
TEST(CheckoutScreen, AReferenceRefusalBringsItsFieldIntoViewWithTheCursorInIt) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {4, 1}, {6, 1}, {8, 1}});  // 485.00
    CheckoutScreen* s = t.openCheckout(order, session);
    atSmallTillSize(t);
    splitIntoSix(t, s, "6 pagos de L 80.84");
    PaymentLineEditor* card = s->lineEditor(5);
    chooseMethod(card, "Tarjeta");
    ui::TextField* reference = card->referenceField();
    ASSERT_TRUE(waitUntil([&] { return reference->isVisible(); }));
    s->paymentList()->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(inViewAboveTheFooter(s, reference));  // else this would prove nothing

    TillScreens::click(s->chargeButton());
    ASSERT_TRUE(waitUntil([&] { return s->errorLabel()->isVisible() && !s->isBusy(); }));
    EXPECT_EQ(s->errorLabel()->text(), "El pago con Tarjeta necesita número de referencia.");
    ASSERT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, reference); }));
    EXPECT_EQ(t.window.focusWidget(), reference->lineEdit());
    EXPECT_TRUE(wholeInView(s->errorLabel()));
    EXPECT_TRUE(wholeInView(s->chargeButton()));
    t.screenshot("checkout_reference_refused_1280x560");

    // Typing the authorisation takes the refusal away and the charge goes through.
    QTest::keyClicks(reference->lineEdit(), "A1");
    EXPECT_FALSE(s->errorLabel()->isVisible());
    TillScreens::click(s->chargeButton());
    ASSERT_NE(t.waitForDialog("chargeResult"), nullptr) << s->errorLabel()->text().toStdString();
    t.press("Listo");
    const auto paid = payments(t);
    ASSERT_EQ(paid.size(), 6);
    EXPECT_EQ(paid[5].reference, "A1");
}

// A field the cashier moves into (with Tab or otherwise) is scrolled out from under the footer.
TEST(CheckoutScreen, TheFieldBeingTypedInIsNeverUnderTheFooter) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {4, 1}, {6, 1}, {8, 1}});
    CheckoutScreen* s = t.openCheckout(order, session);
    atSmallTillSize(t);
    splitIntoSix(t, s, "6 pagos de L 80.84");
    ui::TextField* last = s->lineEditor(5)->amountField();
    s->paymentList()->verticalScrollBar()->setValue(0);
    ASSERT_FALSE(inViewAboveTheFooter(s, last));
    t.window.activateWindow();
    last->lineEdit()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, last); }));
}

// Typing in the last line's amount makes "Falta por cubrir" appear in the footer, which grows
// over the list; the field being typed moves up with it.
TEST(CheckoutScreen, TheFieldBeingTypedInStaysInSightWhenTheFooterGrows) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}, {4, 1}, {6, 1}, {8, 1}});  // 485.00
    CheckoutScreen* s = t.openCheckout(order, session);
    atSmallTillSize(t);
    splitIntoSix(t, s, "6 pagos de L 80.84");
    ui::TextField* amount = s->lineEditor(5)->amountField();
    t.window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return t.window.isActiveWindow(); }));
    amount->lineEdit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, amount); }));
    const int footerTop = s->totals()->parentWidget()->mapTo(&t.window, QPoint()).y();
    ASSERT_EQ(totalsText(s), "Factura | L 485.00");
    const int fieldBottom = amount->mapTo(&t.window, QPoint(0, amount->height())).y();

    amount->lineEdit()->selectAll();
    QTest::keyClicks(amount->lineEdit(), "30");
    ASSERT_TRUE(totalsText(s).contains("Falta por cubrir | L 50.83")) << totalsText(s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return s->totals()->parentWidget()->mapTo(&t.window, QPoint()).y() < footerTop; }));
    // Where it stood, the grown footer would cover it: it had to move up.
    ASSERT_GT(fieldBottom, s->totals()->parentWidget()->mapTo(&t.window, QPoint()).y());
    EXPECT_TRUE(waitUntil([&] { return inViewAboveTheFooter(s, amount); }));
    EXPECT_EQ(t.window.focusWidget(), amount->lineEdit());
}

struct LongAmountCase {
    const char* name;
    ui::TextField* (*field)(CheckoutScreen*);
};

class CheckoutLongAmount : public ::testing::TestWithParam<LongAmountCase> {};

// 20 digits are far above any amount a till takes: the field refuses the digit that would pass
// the bound and says so, instead of counting the line as nothing paid.
TEST_P(CheckoutLongAmount, AnAmountTooLargeIsRefusedInItsField) {
    TillScreens t;
    const QString session = await(t.cashier.openSession(0));
    const QString order = t.sentOrder({{3, 1}});  // 185.00
    CheckoutScreen* s = t.openCheckout(order, session);
    TillScreens::click(s->customTipChip());
    ui::TextField* field = GetParam().field(s);
    ASSERT_TRUE(field->isVisible());

    TillScreens::type(field, "12345678901234567890");
    EXPECT_EQ(field->text(), "123456789");  // the 10th digit would pass L 999,999,999.99
    EXPECT_EQ(field->helperLabel()->text(), tooLarge);
    EXPECT_TRUE(field->helperLabel()->isVisible());
    if (std::string(GetParam().name) == "amount") {
        // What is kept counts for what it is, never as nothing paid.
        EXPECT_FALSE(s->chargeButton()->isEnabled());
        EXPECT_TRUE(totalsText(s).contains("Los pagos exceden por | L 123,456,604.00"))
            << totalsText(s).toStdString();
        t.screenshot("checkout_amount_too_large");
    }
    // The next edit it takes clears the sentence.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "12345678");
    EXPECT_FALSE(field->error().has_value());
    EXPECT_NE(field->helperLabel()->text(), tooLarge);
    // Pasted whole, it is refused whole.
    field->lineEdit()->clear();
    field->lineEdit()->insert("99999999999999999999");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->helperLabel()->text(), tooLarge);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CheckoutLongAmount,
    ::testing::Values(LongAmountCase{"amount", [](CheckoutScreen* s) { return s->lineEditor(0)->amountField(); }},
                      LongAmountCase{"received", [](CheckoutScreen* s) { return s->lineEditor(0)->receivedField(); }},
                      LongAmountCase{"tip", [](CheckoutScreen* s) { return s->customTipField(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
