/*
 * Takes the start screen through its ways in: connecting a terminal by code, address or manual
 * form, signing in with a PIN, and trying the sample roles. A scripted local server plays the
 * other side, and the shell container holds the stored configuration and the session that the
 * assertions read back. What is stored before the window opens decides the first view: a
 * configuration leads to the PIN pad, none to the wizard, and an unreadable one to a message. The
 * fixture's helpers wait for that view, and tests then act on its widgets as a person would.
 */
#include "core/async/detach.h"
#include "core/data/local/settings_keys.h"
#include "core/security/secure_store_error.h"
#include "core/providers/shell_providers.h"
#include "features/home/home_screen.h"
#include "features/start/start_screen.h"
#include "support/app_window.h"
#include "support/await.h"
#include "support/staff_server.h"
#include "../../core/domain/qt_print.h"
#include "ui/kit/button.h"
#include "ui/kit/card.h"
#include "ui/kit/chip.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::features;

namespace {

// Builds the answer of the setup address: a restaurant name and a list of branches, each with its
// terminals. Tests vary the branches and keep the rest.
Json setupAnswer(Json branches) { return Json{{"restaurant", {{"name", "Comedor La Ceiba"}}}, {"branches", std::move(branches)}}; }
Json branch(const char* code, const char* name, Json terminals) {
    return Json{{"code", code}, {"name", name}, {"terminals", std::move(terminals)}};
}
Json terminal(const char* code, const char* name, const char* type, bool connected = false) {
    return Json{{"code", code}, {"name", name}, {"type", type}, {"connected", connected}};
}
// Covers the cases of the wizard's second step in one answer: CEN has a free terminal and one
// already connected, NOR has no terminals at all.
Json twoBranches() {
    return setupAnswer(Json::array({branch("CEN", "Centro", Json::array({terminal("C1", "Caja 1", "caja"),
                                                                          terminal("M1", "Meseros", "mesero", true)})),
                                    branch("NOR", "Norte", Json::array())}));
}

// Fails on a missing or disabled widget, where a bare mouse click on a disabled one would pass
// unnoticed. The assertions return from this helper alone, so the calling test goes on after a
// failure.
void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

class StartScreenTest : public ::testing::Test {
protected:
    // Has to run before open(): the stored configuration is what makes the screen show the PIN pad
    // instead of the wizard. C1 in CEN is also a terminal of twoBranches().
    void configure() {
        test::await(shell->read(authRepositoryProvider)
                        .saveConfig({server.baseUrl(), QStringLiteral("CEN"), QStringLiteral("C1")}));
    }
    // May be called again in one test. The new window is built before the assignment destroys the
    // previous one, and both use the same shell, so the session and the stored configuration carry
    // over.
    StartScreen* open() {
        app = std::make_unique<test::AppWindow>(shell);
        return app->waitForRoot<StartScreen>();
    }
    // Gives null when the wizard does not become visible in time, so callers can assert on the
    // result.
    ConnectWizard* wizardOf(StartScreen* s) {
        return test::waitUntil([&] { return s->wizard() != nullptr && s->wizard()->isVisible(); }) ? s->wizard() : nullptr;
    }
    PinPad* pinPadOf(StartScreen* s) {
        return test::waitUntil([&] { return s->pinPad() != nullptr && s->pinPad()->isVisible(); }) ? s->pinPad() : nullptr;
    }
    // Clears the field first, so a test that reuses the wizard for several inputs does not append
    // to the previous one. The keys go through the line edit as real typing.
    void type(ConnectWizard* w, const QString& text) {
        w->serverField()->lineEdit()->clear();
        QTest::keyClicks(w->serverField()->lineEdit(), text);
    }
    // Relies on the wizard being busy by the time the click returns; otherwise the wait would end
    // before the lookup began. The longer limit of 20 seconds leaves room for connections that
    // fail slowly.
    void connectAndWait(ConnectWizard* w) {
        click(w->connectButton());
        ASSERT_TRUE(test::waitUntil([&] { return !w->isBusy(); }, 20000));
    }
    // Reads back through the repository that the screens save with; an empty result means that
    // nothing has been saved.
    std::optional<TerminalConfig> stored() { return test::await(shell->read(authRepositoryProvider).readConfig()); }

    // Members are destroyed in reverse order, so the window goes first, while the shell and the
    // server it uses still exist. Keep the window last.
    test::StaffServer server;
    test::ShellContainer shell;
    std::unique_ptr<test::AppWindow> app;
};

}  // namespace

TEST_F(StartScreenTest, PinPadKeys) {
    configure();
    auto* pad = pinPadOf(open());
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->terminalLine()->text(), QStringLiteral("Terminal C1 · sucursal CEN"));
    EXPECT_EQ(pad->display()->text(), QStringLiteral("· · · ·"));

    click(pad->eraseKey());  // nothing to erase
    EXPECT_EQ(pad->pin(), QString());
    // Three digits leave the enter key disabled and the fourth enables it, so four is the shortest
    // PIN the pad will send.
    for (int d : {1, 2, 3}) click(pad->digitKey(d));
    EXPECT_FALSE(pad->enterKey()->isEnabled());
    click(pad->digitKey(4));
    EXPECT_TRUE(pad->enterKey()->isEnabled());
    EXPECT_EQ(pad->display()->text(), QStringLiteral("●●●●"));
    // The accessible name tells how many digits were entered and not which ones.
    EXPECT_EQ(pad->display()->accessibleName(), QStringLiteral("PIN, 4 dígitos"));
    // Five more digits after the first four make nine, one above the limit of eight.
    for (int d : {5, 6, 7, 8, 9}) click(pad->digitKey(d));
    EXPECT_EQ(pad->pin(), QStringLiteral("12345678"));  // the ninth digit is ignored
    click(pad->eraseKey());
    EXPECT_EQ(pad->pin(), QStringLiteral("1234567"));
}

// What the pad shows for each answer of the server to a PIN.
TEST_F(StartScreenTest, PinSignInOutcomes) {
    struct Case {
        const char* name;
        std::optional<test::ScriptedResponse> answer;  // none: the default sign-in answer
        QString error;
        bool signedIn;
    };
    // The default answer with nothing but the role changed, so the role is the sole reason for the
    // refusal.
    Json customer = test::StaffServer::defaultLoginAnswer();
    customer["user"]["role"] = "comensal";
    const Case cases[] = {
        {"accepted", std::nullopt, QString(), true},
        {"wrong PIN", test::ScriptedResponse::message(401, QStringLiteral("PIN incorrecto")), QStringLiteral("PIN incorrecto"), false},
        {"no answer", test::ScriptedResponse::hangUp(),
         QStringLiteral("Sin conexión: para entrar con PIN se necesita llegar al servidor."), false},
        {"customer role", test::ScriptedResponse::json(customer),
         QStringLiteral("El rol \"comensal\" no tiene acceso a la terminal."), false},
    };
    configure();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Without this a scripted answer would stay in place for the cases that follow.
        server.resetScripts();
        // The accepted case leaves a session behind. If it stayed, the wait after the enter key
        // would be satisfied at once and the next case would look signed in.
        test::await(shell->notifier(sessionProvider).signOut());
        auto* pad = pinPadOf(open());
        ASSERT_NE(pad, nullptr);
        const QString loginPath = QStringLiteral("/api/v1/auth/pin");
        if (k.answer) server.on("POST", loginPath, *k.answer);
        for (int d : {4, 3, 2, 1}) click(pad->digitKey(d));
        click(pad->enterKey());
        // Ends on either outcome: a session, or a pad that has finished. The session is asked
        // first, and when it exists the pad is not touched, since the home screen then takes the
        // start screen's place.
        ASSERT_TRUE(test::waitUntil([&] { return shell->read(sessionProvider).has_value() || (pad && !pad->isBusy()); }));
        EXPECT_EQ(shell->read(sessionProvider).has_value(), k.signedIn);
        if (!k.signedIn) {
            // Only the wrong PIN shows the server's own words; the lost connection and the refused
            // role are worded by the application.
            EXPECT_EQ(pad->errorLine()->text(), k.error);
            EXPECT_EQ(pad->pin(), QString());  // cleared for the next try
            click(pad->digitKey(7));
            EXPECT_EQ(pad->errorLine()->text(), QString());  // a digit clears the message
        } else {
            EXPECT_NE(app->waitForRoot<HomeScreen>(), nullptr);
        }
    }
}

namespace {
// A secret store that cannot keep anything (its service is gone, say).
class BrokenSecureStore : public MemorySecureStore {
public:
    // Writes fail while the inherited operations keep working. The function is not a coroutine, so
    // the exception leaves the call itself, before there is a task to await.
    QCoro::Task<void> write(QString, QString) override { throw SecureStoreError("no secret service"); }
};
}  // namespace

// The server lets the person in but the token cannot be kept: the pad says the system's secure
// store is missing and what to do, keeps the PIN for a retry, and nobody is signed in.
TEST(StartScreenPinPad, UnavailableSecureStoreIsSaidOnThePad) {
    test::StaffServer server;
    test::ShellContainer shell({secureStoreProvider.overrideWithValue(std::make_shared<BrokenSecureStore>())});
    // The pad needs a stored configuration to appear, so this has to succeed although the secure
    // store refuses writes.
    test::await(shell->read(authRepositoryProvider).saveConfig({server.baseUrl(), QStringLiteral("CEN"), QStringLiteral("C1")}));
    test::AppWindow app(shell);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_TRUE(test::waitUntil([&] { return start->pinPad() != nullptr; }));
    auto* pad = start->pinPad();
    for (int d : {1, 2, 3, 4}) QTest::mouseClick(pad->digitKey(d), Qt::LeftButton);
    QTest::mouseClick(pad->enterKey(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !pad->errorLine()->text().isEmpty(); }));
    // The expected text is built from an error with an empty detail while the store throws one
    // with a detail, so equality also shows that the technical detail does not reach the pad.
    EXPECT_EQ(pad->errorLine()->text(), SecureStoreError("").message());
    EXPECT_TRUE(pad->errorLine()->text().contains(QStringLiteral("almacén seguro")));
    EXPECT_FALSE(pad->isBusy());
    // A refused PIN is cleared, but here the digits were right and the fault lies elsewhere, so
    // pressing enter again is enough to retry.
    EXPECT_EQ(pad->pin(), QStringLiteral("1234"));
    EXPECT_FALSE(shell->read(sessionProvider).has_value());
    app.screenshots(QStringLiteral("pin_pad_secure_store_unavailable"));
}

// Any other failure of the sign-in (an answer that does not read, here) is not the pad's to
// word: the pad is usable again and the application's message bar says it in one sentence.
TEST(StartScreenPinPad, OtherFailuresAreSaidOnTheMessageBar) {
    test::StaffServer server;
    test::ShellContainer shell;
    test::await(shell->read(authRepositoryProvider).saveConfig({server.baseUrl(), QStringLiteral("CEN"), QStringLiteral("C1")}));
    Json broken = test::StaffServer::defaultLoginAnswer();
    // A string where an object is expected: the answer is still valid JSON and arrives normally,
    // so the failure comes from reading it and not from the network or a refusal.
    broken["user"] = "nadie";
    server.on("POST", QStringLiteral("/api/v1/auth/pin"), test::ScriptedResponse::json(broken));
    test::AppWindow app(shell);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_TRUE(test::waitUntil([&] { return start->pinPad() != nullptr; }));
    auto* pad = start->pinPad();
    for (int d : {1, 2, 3, 4}) QTest::mouseClick(pad->digitKey(d), Qt::LeftButton);
    QTest::mouseClick(pad->enterKey(), Qt::LeftButton);
    // Waits on the window's message bar and not on the pad's error line, because that is where
    // this kind of failure is reported.
    ASSERT_TRUE(test::waitUntil([&] { return !app.message().isEmpty(); }));
    EXPECT_EQ(app.message(),
              QStringLiteral("No se pudo completar la acción; inténtalo de nuevo y, si vuelve a pasar, avisa al encargado."));
    EXPECT_FALSE(pad->isBusy());
    EXPECT_EQ(pad->pin(), QStringLiteral("1234"));
    EXPECT_FALSE(shell->read(sessionProvider).has_value());
}

// A configuration that cannot be read is said in place of the PIN pad.
TEST(StartScreenConfiguration, UnreadableConfigurationIsShown) {
    test::ShellContainer shell({terminalConfigProvider.overrideWith([](Ref&) -> QCoro::Task<std::optional<TerminalConfig>> {
        throw std::runtime_error("disco lleno");
        // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
        // returned task and appears when the task is awaited, not when the lambda is called.
        co_return std::nullopt;
    })});
    test::AppWindow app(shell);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_NE(start, nullptr);
    // The body changes once the failed read has been handled; the cast gives null for as long as
    // the body is some other widget.
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<ui::Text*>(start->body()) != nullptr; }));
    EXPECT_EQ(qobject_cast<ui::Text*>(start->body())->text(), QStringLiteral("No se pudo leer la configuración: los datos guardados en este equipo no se pudieron leer."));
    // A failed read must not pass for a first start: offering the wizard would invite the person
    // to replace a configuration that may still be there.
    EXPECT_EQ(start->pinPad(), nullptr);
    EXPECT_EQ(start->wizard(), nullptr);
}

TEST_F(StartScreenTest, FirstStartShowsTheWizardAndAConnectionCodeSavesAtOnce) {
    server.on("GET", QStringLiteral("/api/v1/setup"), test::ScriptedResponse::json(twoBranches()));
    auto* start = open();
    auto* wizard = wizardOf(start);
    ASSERT_NE(wizard, nullptr);
    app->screenshots(QStringLiteral("start_wizard"));

    // The code has four parts between bars. Blanks around them and lower case are accepted: " cen
    // " and " c1 " end up stored as CEN and C1.
    type(wizard, QStringLiteral(" quenvira | %1 | cen | c1 ").arg(server.baseUrl()));
    click(wizard->connectButton());
    // The wait is for the pad and not for the wizard to finish, since a complete and known code is
    // saved without a second step and the pad takes the wizard's place.
    auto* pad = pinPadOf(start);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->terminalLine()->text(), QStringLiteral("Terminal C1 · sucursal CEN"));
    EXPECT_EQ(stored(), (TerminalConfig{server.baseUrl(), QStringLiteral("CEN"), QStringLiteral("C1")}));
    app->screenshots(QStringLiteral("start_pin_pad"));
}

TEST_F(StartScreenTest, CodeForAnUnknownTerminalOpensStepTwoWithTheMessage) {
    server.on("GET", QStringLiteral("/api/v1/setup"), test::ScriptedResponse::json(twoBranches()));
    auto* start = open();
    auto* wizard = wizardOf(start);
    // The branch exists but has no terminal Z9, so the lookup succeeds, the list is kept for
    // choosing by hand, and the message names both codes.
    type(wizard, QStringLiteral("QUENVIRA|%1|CEN|Z9").arg(server.baseUrl()));
    connectAndWait(wizard);
    ASSERT_TRUE(wizard->setup().has_value());
    EXPECT_EQ(wizard->error(), QStringLiteral("El servidor no tiene la terminal Z9 en el local CEN. Revisa el código en el panel."));
    EXPECT_FALSE(wizard->chosenBranch().has_value());  // two branches: the chips decide
    ASSERT_EQ(wizard->branchChips().size(), 2);
    EXPECT_EQ(wizard->branchChips()[0]->text(), QStringLiteral("Centro (CEN)"));

    click(wizard->branchChips()[0]);
    ASSERT_EQ(wizard->terminalCards().size(), 2);
    // Choosing a branch is not enough; the button waits for a terminal as well.
    EXPECT_FALSE(wizard->useButton()->isEnabled());
    click(wizard->terminalCards()[1]);  // connected elsewhere: warned
    EXPECT_NE(wizard->warningLine(), nullptr);
    // Moving to the free terminal must remove the warning, not just leave the other card
    // unselected.
    click(wizard->terminalCards()[0]);
    EXPECT_EQ(wizard->warningLine(), nullptr);
    app->screenshots(QStringLiteral("start_wizard_step2"));

    click(wizard->branchChips()[1]);  // another branch clears the terminal; it has none
    EXPECT_FALSE(wizard->chosenTerminal().has_value());
    EXPECT_NE(wizard->noTerminalsLine(), nullptr);
    EXPECT_FALSE(wizard->useButton()->isEnabled());

    // Going back to the first branch does not bring the earlier terminal back, so it has to be
    // chosen again before the button works.
    click(wizard->branchChips()[0]);
    click(wizard->terminalCards()[0]);
    click(wizard->useButton());
    ASSERT_NE(pinPadOf(start), nullptr);
    EXPECT_EQ(stored(), (TerminalConfig{server.baseUrl(), QStringLiteral("CEN"), QStringLiteral("C1")}));
}

TEST_F(StartScreenTest, AddressWithOneBranchChoosesItAndChangeGoesBack) {
    server.on("GET", QStringLiteral("/api/v1/setup"),
              test::ScriptedResponse::json(setupAnswer(Json::array({branch("CEN", "Centro", Json::array({terminal("K1", "Cocina", "kds")}))}))));
    auto* wizard = wizardOf(open());
    // The slash at the end is dropped from the resolved address but stays in the field, which
    // keeps the text exactly as typed.
    type(wizard, server.baseUrl() + QStringLiteral("/"));
    connectAndWait(wizard);
    ASSERT_TRUE(wizard->chosenBranch().has_value());
    // With a single branch there is nothing to decide, so it is chosen at once and no chips are
    // drawn.
    EXPECT_TRUE(wizard->branchChips().isEmpty());
    EXPECT_EQ(wizard->terminalCards().size(), 1);
    EXPECT_EQ(wizard->resolvedServer(), server.baseUrl());
    click(wizard->changeButton());
    // Going back discards the server's answer, so the next connection asks for the list again.
    EXPECT_FALSE(wizard->setup().has_value());
    EXPECT_EQ(wizard->serverField()->text(), server.baseUrl() + QStringLiteral("/"));
}

// Bad input and bad servers: each shows its message, keeps what was typed and stores nothing.
TEST_F(StartScreenTest, WizardMessagesKeepTheTextAndStoreNothing) {
    quint16 closedPort;
    {
        // This server exists just to obtain a port number. It is destroyed at the end of the
        // block, so nothing listens there when the wizard tries the port and the connection is
        // refused.
        test::StaffServer gone;
        closedPort = gone.port();
    }
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    struct Case {
        const char* name;
        std::optional<test::ScriptedResponse> answer;
        QString typed;
        QString error;
    };
    const QString base = server.baseUrl();
    // An error status is quoted in the message, while an answer that cannot be read is not: a web
    // page and a branch without a code end in the same text.
    const Case cases[] = {
        {"neither code nor address", std::nullopt, QStringLiteral("ftp://algo"),
         QStringLiteral("Escribe la dirección del servidor (por ejemplo https://pos.mirestaurante.hn) o pega el código de conexión.")},
        {"error status", test::ScriptedResponse::message(404, QStringLiteral("No")), base,
         QStringLiteral("Esa dirección no es un servidor de Quenvira (respondió 404).")},
        {"web page", test::ScriptedResponse::raw(200, "<html></html>", "text/html"), base,
         QStringLiteral("Esa dirección no es un servidor de Quenvira.")},
        {"malformed entry", test::ScriptedResponse::json(setupAnswer(Json::array({Json{{"name", "Sin código"}}}))), base,
         QStringLiteral("Esa dirección no es un servidor de Quenvira.")},
        {"refused", std::nullopt, closed,
         QStringLiteral("No se pudo llegar a ") + closed + QStringLiteral(". Revisa la dirección y que este aparato tenga internet.")},
    };
    // One wizard serves all the cases, so each also checks that the message of the case before it
    // has been replaced.
    auto* wizard = wizardOf(open());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        server.resetScripts();
        // Requests are counted for each case, or the check that nothing was asked would see those
        // of earlier cases.
        server.clearRequests();
        if (k.answer) server.on("GET", QStringLiteral("/api/v1/setup"), *k.answer);
        type(wizard, k.typed);
        connectAndWait(wizard);
        EXPECT_EQ(wizard->error(), k.error);
        EXPECT_EQ(wizard->errorLine()->text(), k.error);
        EXPECT_FALSE(wizard->setup().has_value());
        EXPECT_EQ(wizard->serverField()->text(), k.typed);
        // A failed connection must leave the terminal unconfigured, or the next start would show a
        // PIN pad for a server that cannot be used.
        EXPECT_EQ(stored(), std::nullopt);
        // The refused case has no scripted answer either, but it does send a request, to another
        // port. The typed text singles out the input that is rejected before any network use.
        if (!k.answer && k.typed == QStringLiteral("ftp://algo")) {
            EXPECT_TRUE(server.requestsTo("GET", QStringLiteral("/api/v1/setup")).isEmpty());  // nothing asked
        }
    }
}

// A server that lists no branch, and one that never answers (a short receive time here).
TEST_F(StartScreenTest, EmptyListAndNoAnswer) {
    // The answer also leaves out the restaurant, so the name falls back to Quenvira. An empty list
    // counts as a valid answer: the second step opens but offers nothing to use.
    server.on("GET", QStringLiteral("/api/v1/setup"), test::ScriptedResponse::json(Json{{"branches", Json::array()}}));
    auto* wizard = wizardOf(open());
    type(wizard, server.baseUrl());
    connectAndWait(wizard);
    ASSERT_TRUE(wizard->setup().has_value());
    EXPECT_EQ(wizard->setup()->name, QStringLiteral("Quenvira"));
    EXPECT_NE(wizard->noTerminalsLine(), nullptr);
    EXPECT_FALSE(wizard->useButton()->isEnabled());
    EXPECT_EQ(stored(), std::nullopt);
}

TEST(StartScreenSlowServer, NoAnswerKeepsTheTextAndStoresNothing) {
    test::StaffServer server;
    server.on("GET", QStringLiteral("/api/v1/setup"), test::ScriptedResponse::noAnswer());
    // Replaces the lookup's waiting times by 1000 ms and 200 ms, so the silent server is given up
    // within the wait below.
    test::ShellContainer shell({setupFetcherProvider.overrideWith([](Ref&) {
        return std::make_shared<SetupLookup>(SetupLookup::Timeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(200)});
    })});
    test::AppWindow app(shell);
    auto* start = app.waitForRoot<StartScreen>();
    ASSERT_TRUE(test::waitUntil([&] { return start->wizard() != nullptr; }));
    auto* wizard = start->wizard();
    QTest::keyClicks(wizard->serverField()->lineEdit(), server.baseUrl());
    QTest::mouseClick(wizard->connectButton(), Qt::LeftButton);
    // Looked at before the event loop runs again: the wizard must lock its field as soon as the
    // button is pressed, so the address cannot change during the lookup.
    EXPECT_TRUE(wizard->isBusy());
    EXPECT_FALSE(wizard->serverField()->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return !wizard->isBusy(); }));
    // A server that stays silent reads the same as one that refuses the connection.
    EXPECT_EQ(wizard->error(), QStringLiteral("No se pudo llegar a ") + server.baseUrl() +
                                   QStringLiteral(". Revisa la dirección y que este aparato tenga internet."));
    EXPECT_EQ(wizard->serverField()->text(), server.baseUrl());
    EXPECT_EQ(test::await(shell->read(authRepositoryProvider).readConfig()), std::nullopt);
}

TEST_F(StartScreenTest, ManualFormChecksAndSaves) {
    auto* start = open();
    auto* wizard = wizardOf(start);
    click(wizard->manualButton());
    ManualForm* form = wizard->manualForm();
    ASSERT_NE(form, nullptr);
    form->urlField()->lineEdit()->setText(QStringLiteral("ftp://pos"));
    click(form->saveButton());
    EXPECT_EQ(form->urlField()->helperLabel()->text(), QStringLiteral("Debe empezar con http:// o https://"));
    // All three fields are checked in one press, so the person sees everything that is missing at
    // once.
    EXPECT_EQ(form->branchField()->helperLabel()->text(), QStringLiteral("Obligatorio"));
    EXPECT_EQ(form->terminalField()->helperLabel()->text(), QStringLiteral("Obligatorio"));
    EXPECT_EQ(stored(), std::nullopt);
    app->screenshots(QStringLiteral("start_manual_form"));

    form->urlField()->lineEdit()->setText(QStringLiteral("pos.mirestaurante.hn"));
    QTest::keyClicks(form->branchField()->lineEdit(), QStringLiteral("cen"));
    // The blanks typed here are trimmed on saving, so " m1 " is stored as M1.
    QTest::keyClicks(form->terminalField()->lineEdit(), QStringLiteral(" m1 "));
    EXPECT_EQ(form->branchField()->text(), QStringLiteral("CEN"));  // typed in capitals
    click(form->saveButton());
    ASSERT_NE(pinPadOf(start), nullptr);
    EXPECT_EQ(stored(), (TerminalConfig{QStringLiteral("https://pos.mirestaurante.hn"), QStringLiteral("CEN"), QStringLiteral("M1")}));
}

TEST_F(StartScreenTest, DemoRolesSignInOnSampleData) {
    auto* start = open();
    wizardOf(start);
    click(start->demoButton());
    ASSERT_NE(start->demoRoles(), nullptr);
    // The roles take the place of the start screen's own buttons, which come back with the back
    // button below.
    EXPECT_FALSE(start->customerButton()->isVisible());
    EXPECT_FALSE(start->demoButton()->isVisible());
    app->screenshots(QStringLiteral("start_demo_roles"));
    click(start->demoRoles()->backButton());
    EXPECT_TRUE(start->customerButton()->isVisible());

    click(start->demoButton());
    auto* roles = start->demoRoles();
    auto* card = roles->card(AppRole::mesa);
    QTest::mouseClick(card, Qt::LeftButton);
    QTest::mouseClick(card, Qt::LeftButton);  // a second tap while seeding does nothing
    // The session appears after the sample data has been prepared, so its presence also ends the
    // seeding that the second tap fell into.
    ASSERT_TRUE(test::waitUntil([&] { return shell->read(sessionProvider).has_value(); }));
    const Session s = *shell->read(sessionProvider);
    EXPECT_EQ(s, DemoRoles::demoSession(AppRole::mesa));
    EXPECT_EQ(s.tableId, 5);
    EXPECT_EQ(s.displayName, QStringLiteral("Mesa 5"));
    // A sample session has no terminal behind it, although it is otherwise a complete sign-in.
    EXPECT_FALSE(s.isConnected());
    EXPECT_TRUE(test::await(shell->read(demoDataProvider).isLoaded()));
}

// In the program's own window (1280 x 720) every action of the start screen is in sight without
// scrolling: the PIN pad's keys, "Cambiar terminal", the customer's and demonstration's buttons,
// and under the roles "Volver".
TEST_F(StartScreenTest, EveryActionIsInSightAtTheProgramsWindowSize) {
    configure();
    // The size is the point of this test, so the window is built here and not through open(),
    // which gives none.
    app = std::make_unique<test::AppWindow>(shell, QSize(1280, 720));
    auto* start = app->waitForRoot<StartScreen>();
    auto* pad = pinPadOf(start);
    ASSERT_NE(pad, nullptr);
    const auto inSight = [&](QWidget* w) {
        // Changes of view leave layout requests pending; without delivering them the positions
        // measured below would be those of the old layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!w->isVisible()) return false;
        const QRect r(w->mapTo(&app->window, QPoint(0, 0)), w->size());
        // The whole rectangle has to lie inside the window, so a button cut off at an edge counts
        // as out of sight.
        return app->window.rect().contains(r);
    };
    const auto unscrolled = [&] {
        // A scroll bar with a maximum above 0 means that the content is taller than its area, even
        // when the buttons checked happen to be visible.
        for (auto* scroll : start->findChildren<QScrollArea*>())
            if (scroll->verticalScrollBar()->maximum() > 0) return false;
        return true;
    };
    // The casts give the different button types one common type, which the list in the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(pad->digitKey(0)), static_cast<QWidget*>(pad->enterKey()),
                       static_cast<QWidget*>(pad->changeTerminalButton()), static_cast<QWidget*>(start->customerButton()),
                       static_cast<QWidget*>(start->demoButton())})
        EXPECT_TRUE(inSight(w)) << qobject_cast<QPushButton*>(w)->text().toStdString();
    EXPECT_TRUE(unscrolled());
    app->screenshots(QStringLiteral("start_pin_pad_1280x720"));

    click(start->demoButton());
    ASSERT_TRUE(test::waitUntil([&] { return start->demoRoles() && start->demoRoles()->isVisible(); }));
    // Goes through the full list of roles, so a role added later has to fit in the window too.
    for (AppRole role : allAppRoles()) EXPECT_TRUE(inSight(start->demoRoles()->card(role))) << label(role).toStdString();
    EXPECT_TRUE(inSight(start->demoRoles()->backButton()));
    EXPECT_TRUE(unscrolled());
    app->screenshots(QStringLiteral("start_demo_roles_1280x720"));
}

TEST(DemoRoles, SessionsOfEveryRole) {
    struct Case {
        AppRole role;
        std::optional<qint64> userId;
        std::optional<qint64> tableId;
    };
    // Staff roles carry a user id, the table role carries a table number instead, and the customer
    // role carries neither. User 5 and table 5 are separate numbers.
    const Case cases[] = {{AppRole::comensal, std::nullopt, std::nullopt}, {AppRole::mesa, std::nullopt, 5},
                          {AppRole::mesero, 3, std::nullopt},              {AppRole::cajero, 4, std::nullopt},
                          {AppRole::cocinero, 5, std::nullopt},            {AppRole::repartidor, 6, std::nullopt},
                          {AppRole::administrador, 7, std::nullopt}};
    for (const auto& k : cases) {
        const Session s = DemoRoles::demoSession(k.role);
        EXPECT_EQ(s.userId, k.userId) << name(k.role).toStdString();
        EXPECT_EQ(s.tableId, k.tableId);
        // No sample session names a terminal or a branch, which is what keeps it from counting as
        // connected.
        EXPECT_FALSE(s.terminalCode || s.branchName || s.branchId);
    }
    EXPECT_EQ(DemoRoles::demoSession(AppRole::repartidor).displayName, QString::fromUtf8(DemoData::driverName));
    EXPECT_EQ(DemoRoles::demoSession(AppRole::administrador).displayName, QStringLiteral("Admin Demo"));
}
