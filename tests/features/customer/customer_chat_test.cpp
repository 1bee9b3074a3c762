/*
 * Drives the customer chat screen and the gift card balance sheet against a scripted HTTP server,
 * checking both the widgets and the requests that reached it. The chat fixture holds a
 * conversation list which its GET route serialises and its POST route appends to, so a message
 * sent from the screen is part of later answers. Tests change that list or replace a route, then
 * await a call or wait for a condition before they assert. The gift card fixture opens the sheet
 * over a host page, and its test runs a table of answers through that one sheet.
 */
#include "customer_screen_fixture.h"
#include "features/customer/chat_bubble_list.h"
#include "features/customer/customer_chat_screen.h"
#include "features/customer/gift_card_balance_sheet.h"
#include "features/customer/gradient_header.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

class CustomerChatTest : public CustomerScreenTest {
protected:
    void SetUp() override {
        CustomerScreenTest::SetUp();
        env.configure();
        env.signIn();
        // The list is read when a request arrives, not when the route is set, so a test can fill
        // it after open() and the next load or poll will serve it.
        env.server.on("GET", "messages", [this](const RecordedRequest&) {
            Json list = Json::array();
            for (const auto& [from, body] : conversation) {
                list.push_back(Json{{"from", toStd(from)}, {"body", toStd(body)}, {"at", "2026-12-17T10:00:00Z"}});
            }
            return ScriptedResponse::json(Json{{"messages", list}});
        });
        env.server.on("POST", "messages", [this](const RecordedRequest& r) {
            // Without this append, a reload after a send would bring back a list that lacks the
            // new message.
            conversation.append({QStringLiteral("cliente"), QString::fromStdString(r.json()["body"].get<std::string>())});
            return ScriptedResponse::json(Json{{"ok", true}});
        });
    }
    // Returns after the first answer, so a test starts from a loaded chat. The period is the
    // polling interval: tests that load by hand keep the 8 s default, while the polling test
    // passes 30 ms.
    CustomerChatScreen* open(std::chrono::milliseconds period = std::chrono::seconds(8)) {
        auto* chat = push(new CustomerChatScreen(env.container, CustomerConfig{env.server.baseUrl(), "CEN", {}, {}}, period));
        requireWait(waitFor([&] { return chat->messages().has_value(); }), "the chat's messages");
        return chat;
    }
    QList<std::pair<QString, QString>> conversation;
};

TEST_F(CustomerChatTest, MessagesInOrderSendingAndMarkupAsText) {
    auto* chat = open();
    EXPECT_EQ(chat->centreText(), QStringLiteral("Escríbenos tu duda; te respondemos por aquí."));
    EXPECT_EQ(env.server.last("GET", "messages").queryValue("branch"), QStringLiteral("CEN"));

    // The third sender is neither of the two known ones. Its label below is "Tú", so a sender
    // other than the restaurant counts as the customer.
    conversation = {{"restaurante", "<b>Hola</b>, ¿en qué te ayudamos?"}, {"cliente", "¿Tienen baleadas?"}, {"x", "otro"}};
    test::await(chat->load());
    ASSERT_EQ(chat->bubbles()->count(), 3);
    EXPECT_EQ(ChatBubbleList::label(chat->bubbles()->message(0)), QStringLiteral("Restaurante"));
    EXPECT_EQ(ChatBubbleList::label(chat->bubbles()->message(2)), QStringLiteral("Tú"));
    // The tags must still be in the body as plain characters, neither stripped nor interpreted.
    EXPECT_EQ(chat->bubbles()->message(0).body, QStringLiteral("<b>Hola</b>, ¿en qué te ayudamos?"));
    EXPECT_LT(chat->bubbles()->bubbleRect(0).left(), chat->bubbles()->bubbleRect(1).left());

    // Spaces only send nothing; a sent message shows at once and empties the field.
    chat->messageField()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
    EXPECT_EQ(chat->messageField()->toPlainText(), QStringLiteral("   "));
    // The one message that goes out below is the real one: a send of the spaces would be before it.
    chat->messageField()->setPlainText(QStringLiteral("  ¿Abren el domingo?  "));
    // Two clicks follow each other with no wait between them, so the second comes while the first
    // send is still running. The request count of 1 below shows that it starts no second send.
    QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
    QTest::mouseClick(chat->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return chat->bubbles()->count() == 4; }));
    EXPECT_EQ(env.server.requestsTo("POST", "messages").size(), 1);
    // The whole object is compared, so an extra field fails too. The two spaces at either end of
    // the typed text are gone, and the branch comes from the screen's configuration.
    EXPECT_EQ(env.server.last("POST", "messages").json(), Json::parse(R"({"branch_code":"CEN","body":"¿Abren el domingo?"})"));
    EXPECT_TRUE(chat->messageField()->toPlainText().isEmpty());

    // A failed send keeps the text and says why.
    env.server.once("POST", "messages", ScriptedResponse::message(429, "Espera un momento."));
    chat->messageField()->setPlainText(QStringLiteral("hola"));
    test::await(chat->send());
    EXPECT_EQ(chat->errorText(), QStringLiteral("Espera un momento."));
    EXPECT_EQ(chat->messageField()->toPlainText(), QStringLiteral("hola"));
}

TEST_F(CustomerChatTest, TheLengthLimitCannotBeTyped) {
    auto* chat = open();
    chat->messageField()->setFocus();
    // Starts one character below the limit. Of "bcd" the b fills the last place and c and d are
    // refused, so the text must end in b; trimming at the front instead would leave it ending in
    // d.
    chat->messageField()->setPlainText(QString(CustomerChatScreen::maxLength - 1, QLatin1Char('a')));
    chat->messageField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(chat->messageField(), QStringLiteral("bcd"));
    EXPECT_EQ(chat->messageField()->toPlainText().size(), CustomerChatScreen::maxLength);
    EXPECT_TRUE(chat->messageField()->toPlainText().endsWith(QLatin1Char('b')));
}

TEST_F(CustomerChatTest, PollingFollowsTheScreenAndLateAnswersChangeNothing) {
    auto* chat = open(std::chrono::milliseconds(30));
    conversation = {{"restaurante", "Ya salió tu pedido."}};
    ASSERT_TRUE(waitFor([&] { return chat->bubbles()->count() == 1; }));
    const auto polls = [&] { return env.server.requestsTo("GET", "messages").size(); };
    const auto before = polls();
    // The answer is held for 200 ms, far longer than the 30 ms period, so the screen can be closed
    // while a request is still open.
    env.server.on("GET", "messages", ScriptedResponse::json(Json{{"messages", Json::array()}}).after(200));
    // A poll is under way, its answer held back, when the screen goes.
    ASSERT_TRUE(waitFor([&] { return polls() > before; }));
    QPointer<CustomerChatScreen> closed = chat;
    nav->popToRoot();
    // The closed page goes, and its polling timer with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    // Another chat ends the window: its poll goes out later and its answer, held as long, comes
    // after the closed screen's, which finds nothing.
    auto* later = open(std::chrono::hours(1));
    ASSERT_TRUE(later->messages().has_value());
    EXPECT_EQ(later->bubbles()->count(), 0);
}

TEST_F(CustomerChatTest, ChatScreenshots) {
    conversation = {{"restaurante", "¡Hola! ¿En qué te ayudamos?"}, {"cliente", "¿Tienen mesa para 6 hoy a las 8?"},
                    {"restaurante", "Sí, te la apartamos a nombre de María."}};
    shoot(QStringLiteral("customer_chat"), [&] { open(); });
}

class GiftCardSheetTest : public CustomerScreenTest {
protected:
    GiftCardBalanceSheet* open() {
        env.configure();
        auto* host = push(new ui::Page(QStringLiteral("Mi cuenta")));
        // The result of the call is not used to reach the sheet: it is left running, and the sheet
        // is looked up among the window's children until it appears.
        detach(showGiftCardSheet(env.container, host));
        GiftCardBalanceSheet* sheet = nullptr;
        requireWait(waitFor([&] { return (sheet = window.findChild<GiftCardBalanceSheet*>()) != nullptr; }), "the gift card sheet");
        return sheet;
    }
};

TEST_F(GiftCardSheetTest, BalancesAsATable) {
    auto* sheet = open();
    sheet->codeField()->setText(QStringLiteral("   "));
    test::await(sheet->check());
    EXPECT_EQ(sheet->errorText(), QStringLiteral("Escribe el código de la tarjeta."));
    // The refusal of a blank code is local. The empty list also shows that opening the sheet asks
    // the server for nothing.
    EXPECT_TRUE(env.server.requests().isEmpty());

    struct Case {
        ScriptedResponse answer;
        QString title, note, error;
    };
    // An amount may come as "balance" in lempiras (150.5 gives L 150.50) or as "balance_cents"
    // (2000 gives L 20.00). A message from the server replaces the standard note on an unusable
    // card; a 404 has its own text, while a 500 shows the server's. An empty title marks a case
    // that ends without a card.
    const std::vector<Case> cases = {
        {ScriptedResponse::json(Json{{"code", "GC-1"}, {"balance", 150.5}}), "L 150.50", "Úsala como forma de pago en caja.", ""},
        {ScriptedResponse::json(Json{{"code", "GC-1"}, {"balance_cents", 2000}, {"expires_on", "2026-05-05"}}), "L 20.00",
         "Úsala como forma de pago en caja. Vence el martes 5 de mayo.", ""},
        {ScriptedResponse::json(Json{{"code", "GC-1"}, {"balance_cents", 500}, {"usable", false}}), "L 5.00",
         "Esta tarjeta ya no se puede usar.", ""},
        {ScriptedResponse::json(Json{{"code", "GC-1"}, {"balance_cents", 0}, {"usable", false}, {"message", "Vencida."}}),
         "L 0.00", "Vencida.", ""},
        {ScriptedResponse::message(404, "No hay."), "", "", "No encontramos esa tarjeta. Revisa el código."},
        {ScriptedResponse::message(500, "Falla."), "", "", "Falla."},
    };
    for (const auto& c : cases) {
        env.server.once("GET", "gift-cards/*", c.answer);
        sheet->codeField()->setText(QStringLiteral(" gc 1/a "));
        test::await(sheet->check());
        // The outer spaces are trimmed and the inner one is encoded. The slash becomes %2F, as
        // otherwise it would split the code into two path segments.
        EXPECT_EQ(env.server.requests().last().target, QByteArray("/api/v1/customer/gift-cards/gc%201%2Fa"));
        EXPECT_EQ(sheet->errorText(), c.error);
        if (c.title.isEmpty()) {
            // The sheet is reused, so this also shows that the card left by the previous case is
            // removed when a lookup fails.
            EXPECT_EQ(sheet->resultCard(), nullptr);
            continue;
        }
        ASSERT_NE(sheet->resultCard(), nullptr);
        EXPECT_EQ(sheet->resultCard()->titleLabel()->text(), c.title);
        EXPECT_EQ(sheet->resultCard()->subtitleLabel()->text(), QStringLiteral("Saldo de la tarjeta GC-1"));
        QStringList texts;
        for (auto* t : sheet->resultCard()->findChildren<ui::Text*>()) texts << t->text();
        EXPECT_TRUE(texts.contains(c.note)) << c.note.toStdString();
    }
}

}  // namespace
