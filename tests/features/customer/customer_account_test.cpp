/*
 * Drives the customer's account pages with simulated mouse and keyboard input and checks what the
 * customer sees, what the server double received and what was left in the secret store and
 * settings. Most tests open the account screen through the fixture, press buttons and then poll
 * with waitFor, because answers arrive through the event loop. A local refusal is checked right
 * after the click, as it needs no answer. Scripted answers must be set before the press that uses
 * them. The container, server, store, navigator and message bar come from the shared fixture, so
 * steps within a test build on each other and their order matters.
 */
#include "customer_screen_fixture.h"
#include "features/customer/account_security_card.h"
#include "features/customer/change_password_screen.h"
#include "features/customer/complete_phone_dialog.h"
#include "features/customer/customer_account_screen.h"
#include "features/customer/customer_profile_view.h"
#include "features/customer/customer_sign_in_form.h"
#include "features/customer/fitted_text.h"
#include "features/customer/forgot_password_screen.h"
#include "features/customer/new_password_screen.h"
#include "features/customer/password_field.h"
#include "features/customer/social_sign_in_buttons.h"
#include "features/customer/whats_app_uri.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/segmented_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

// The secret store takes QString keys while the key constants are plain char strings, so the
// secret keys pass through here.
QString k(const char* key) { return QString::fromLatin1(key); }

// Adds finders that poll until a widget exists. They return raw pointers to widgets owned by the
// page tree, so a pointer is good only while its page stays open.
class CustomerAccountTest : public CustomerScreenTest {
protected:
    // The configuration is reloaded and awaited before the screen is built, because the
    // constructor takes the dereferenced settled value. Stored tokens, passwords and profiles that
    // a test needs from the start must be written before this call.
    CustomerAccountScreen* open() {
        env.configure();
        test::await(env.config().reload());
        return push(new CustomerAccountScreen(env.container, *env.settledConfig()));
    }
    // The form appears only once the screen knows that nobody is signed in, so the lambda assigns
    // f on each poll and the caller gets the pointer last seen. Call it again after a sign-out,
    // since an earlier form may be gone.
    CustomerSignInForm* form(CustomerAccountScreen* screen) {
        CustomerSignInForm* f = nullptr;
        requireWait(waitFor([&] { return (f = screen->signInForm()) != nullptr; }), "the sign-in form");
        return f;
    }
    // While a page of another type is on top the cast gives null and the wait goes on, so this
    // also waits out the request that opens the page.
    template <class T>
    T* topAs() {
        T* page = nullptr;
        requireWait(waitFor([&] { return (page = qobject_cast<T*>(nav->top())) != nullptr; }), "the page on top");
        return page;
    }
    // Real key events go through validators and input filters, which setText would bypass. The
    // field is cleared first so that the text replaces the old one; an empty text just leaves the
    // field empty.
    static void type(ui::TextField* field, const QString& text) {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
};

// Goes through three presses of one form: empty fields, a refusal by the server and a success. The
// form has to survive the first two with its input intact.
TEST_F(CustomerAccountTest, SignInKeepsThePasswordAndShowsTheAccount) {
    auto* screen = open();
    auto* f = form(screen);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->submitButton()->text(), QStringLiteral("Entrar"));
    QTest::mouseClick(f->submitButton(), Qt::LeftButton);
    EXPECT_EQ(f->errorText(), QStringLiteral("Escribe tu teléfono o correo y tu contraseña."));

    // Scripted for one request only: the first login is refused, and the second press, with the
    // same input, gets the double's usual answer.
    env.server.once("POST", "login", ScriptedResponse::message(422, "Esos datos no coinciden."));
    type(f->loginField(), QStringLiteral(" maria@example.com "));
    type(f->passwordField()->field(), QStringLiteral("clave-123"));
    QTest::mouseClick(f->submitButton(), Qt::LeftButton);
    // The enabled button is part of the condition because the next press would have no effect on a
    // disabled one.
    ASSERT_TRUE(waitFor([&] { return !f->errorText().isEmpty() && f->submitButton()->isEnabled(); }));
    EXPECT_EQ(f->errorText(), QStringLiteral("Esos datos no coinciden."));
    // The spaces stay in the field, yet the request checked below carries the login without them:
    // trimming applies to what is sent, not to what is shown.
    EXPECT_EQ(f->loginField()->text(), QStringLiteral(" maria@example.com "));

    QTest::mouseClick(f->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->profileView() != nullptr; }));
    EXPECT_EQ(env.server.last("POST", "login").json()["login"], "maria@example.com");
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral("clave-123"));
    ASSERT_NE(screen->securityCard(), nullptr);
}

// One registration that the form must refuse by itself. The strings are UTF-8, as the expected
// messages hold accented letters.
struct RegisterCase {
    const char* name;
    const char* phone;
    const char* email;
    const char* error;
};

// Follows a new account from refused input to the page with the generated password, and back to
// the account screen, now signed in.
TEST_F(CustomerAccountTest, RegistrationShowsTheGeneratedPasswordOnce) {
    auto* screen = open();
    auto* f = form(screen);
    // Segments count from zero, so index 1 is the second one, which creates an account. The
    // selector is a single widget, hence the click at the centre of that segment.
    QTest::mouseClick(f->modeSelector(), Qt::LeftButton, {}, f->modeSelector()->segmentRect(1).center());
    ASSERT_TRUE(f->createMode());
    EXPECT_EQ(f->submitButton()->text(), QStringLiteral("Crear mi cuenta"));
    // Each row breaks one rule: an empty name, a phone of spaces only, which counts as blank, and
    // an email without @. The last row leaves a valid name and phone in the form, so the accepted
    // try further down corrects only the email.
    const std::vector<RegisterCase> refused = {
        {"", "9999-0000", "", "Escribe tu nombre y tu teléfono."},
        {"Ana", "  ", "", "Escribe tu nombre y tu teléfono."},
        {"Ana", "9999-0000", "ana.correo.hn", "Revisa el correo: le falta la @."},
    };
    for (const auto& c : refused) {
        type(f->nameField(), c.name);
        type(f->phoneField(), c.phone);
        type(f->emailField(), c.email);
        QTest::mouseClick(f->submitButton(), Qt::LeftButton);
        EXPECT_EQ(f->errorText(), QString::fromUtf8(c.error));
    }
    // All the refusals above were made locally; no request may have gone out.
    EXPECT_TRUE(env.server.requestsTo("POST", "register").isEmpty());

    type(f->emailField(), QStringLiteral(" ana@correo.hn "));
    QTest::mouseClick(f->submitButton(), Qt::LeftButton);
    auto* shown = topAs<NewPasswordScreen>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->passwordLabel()->text(), QStringLiteral("Mango-Feliz-42"));
    EXPECT_TRUE(shown->notices().contains(QStringLiteral("También te la mandamos a ana@correo.hn.")));
    // Checked while the page is still open: the password is stored before the customer leaves, so
    // closing the page cannot lose it.
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral("Mango-Feliz-42"));
    EXPECT_EQ(env.server.last("POST", "register").json()["email"], "ana@correo.hn");

    QTest::mouseClick(shown->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mango-Feliz-42"));
    EXPECT_EQ(bar->text(), QStringLiteral("Contraseña copiada."));
    QTest::mouseClick(shown->shareButton(), Qt::LeftButton);
    // Sharing uses the clipboard as well, but wraps the password in a sentence. The differing text
    // shows that this button acted and that the earlier copy is not simply still there.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mi contraseña del restaurante: Mango-Feliz-42"));
    EXPECT_EQ(bar->text(), QStringLiteral("Copiado. Pégalo donde quieras compartirlo."));

    QTest::mouseClick(shown->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->top() == screen; }));
    // Needs no wait: the account screen underneath has already changed from the form to the
    // profile when it is on top again.
    EXPECT_NE(screen->profileView(), nullptr);
}

// Walks the reset by code on one page: ask, enter code and new password, be refused by the form
// and by the server, then succeed and be signed in.
TEST_F(CustomerAccountTest, ForgottenPasswordByEmailCode) {
    auto* f = form(open());
    type(f->loginField(), QStringLiteral("  maria@example.com "));
    QTest::mouseClick(f->forgotButton(), Qt::LeftButton);
    auto* forgot = topAs<ForgotPasswordScreen>();
    ASSERT_NE(forgot, nullptr);
    // The login typed in the sign-in form is handed over trimmed, so the customer need not type it
    // again.
    EXPECT_EQ(forgot->loginField()->text(), QStringLiteral("maria@example.com"));
    EXPECT_EQ(forgot->step(), ForgotPasswordScreen::Step::Ask);

    QTest::mouseClick(forgot->askButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return forgot->step() == ForgotPasswordScreen::Step::Code; }));
    EXPECT_EQ(forgot->codeSubtitle()->text(), QStringLiteral("Te mandamos un código."));

    // The code takes digits only, six at most.
    QTest::keyClicks(forgot->codeField()->lineEdit(), QStringLiteral("12a34"));
    // The letter is dropped and the digits close up: 12a34 becomes 1234. The 5 that follows makes
    // five digits, one short of a full code, which the form refuses.
    EXPECT_EQ(forgot->codeField()->text(), QStringLiteral("1234"));
    QTest::keyClicks(forgot->codeField()->lineEdit(), QStringLiteral("5"));
    type(forgot->newPasswordField()->field(), QStringLiteral("clave-nueva"));
    QTest::mouseClick(forgot->resetButton(), Qt::LeftButton);
    EXPECT_EQ(forgot->errorText(), QStringLiteral("El código tiene 6 cifras."));
    QTest::keyClicks(forgot->codeField()->lineEdit(), QStringLiteral("67"));
    // With 12345 in the field, typing 67 adds the 6 and drops the 7, as the field is then full.
    EXPECT_EQ(forgot->codeField()->text(), QStringLiteral("123456"));
    // Seven characters, counting the space, so one too few. The later 1234 678 has eight and
    // passes, and it is stored with its space: passwords are not trimmed or stripped inside.
    type(forgot->newPasswordField()->field(), QStringLiteral("1234 67"));
    QTest::mouseClick(forgot->resetButton(), Qt::LeftButton);
    EXPECT_EQ(forgot->errorText(), QStringLiteral("La contraseña nueva debe tener al menos 8 caracteres."));

    env.server.once("POST", "password/reset", ScriptedResponse::message(422, "El código ya venció."));
    type(forgot->newPasswordField()->field(), QStringLiteral("1234 678"));
    QTest::mouseClick(forgot->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return forgot->errorText() == QStringLiteral("El código ya venció."); }));
    // After the server's refusal the page stays on the code step with its fields filled, which
    // lets the next press send the same values again.
    EXPECT_EQ(forgot->step(), ForgotPasswordScreen::Step::Code);

    // A successful reset closes the page, which may delete it during the wait. The guarded pointer
    // turns null then, so a deleted page and a page no longer on top both count as closed. Do not
    // use forgot after this point.
    QPointer<ForgotPasswordScreen> alive(forgot);
    QTest::mouseClick(forgot->resetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !alive || nav->top() != alive; }));
    EXPECT_EQ(bar->text(), QStringLiteral("Listo: ya entraste y tu contraseña quedó guardada."));
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral("1234 678"));
    // The reset answer also signs the customer in: its token is stored next to the new password.
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerToken)), QStringLiteral("reset-token"));
    const Json sent = env.server.last("POST", "password/reset").json();
    EXPECT_EQ(sent["code"], "123456");
    EXPECT_EQ(sent["login"], "maria@example.com");
}

// The channel in the server's answer chooses the next step: with restaurante the page offers a
// message to the restaurant in place of a code field.
TEST_F(CustomerAccountTest, AccountWithoutEmailAsksTheRestaurant) {
    env.server.on("POST", "password/forgot", ScriptedResponse::json(Json{{"channel", "restaurante"}, {"message", "x"}}));
    open();
    (void)test::await(env.container.future(customerMenuProvider));
    auto* forgot = push(new ForgotPasswordScreen(env.container, QStringLiteral("9999-0000")));
    QTest::mouseClick(forgot->askButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return forgot->step() == ForgotPasswordScreen::Step::Restaurant; }));
    // Waited for separately, since the step can change before the button is visible, and a click
    // on a hidden button would not open the link.
    ASSERT_TRUE(waitFor([&] { return forgot->whatsAppButton()->isVisible(); }));
    QTest::mouseClick(forgot->whatsAppButton(), Qt::LeftButton);
    ASSERT_EQ(launcher->opened.size(), 1);
    // The login goes into the message as typed, 9999-0000, while the number in the path is digits
    // only. The fully encoded form keeps the escapes comparable: %20 is a space, %C2%BF the
    // opening question mark and %3F the closing one.
    EXPECT_EQ(launcher->opened[0].toString(QUrl::FullyEncoded).toStdString(),
              QStringLiteral("https://wa.me/50499990000?text=Hola%2C%20olvid%C3%A9%20la%20contrase%C3%B1a%20de%20mi%20"
                             "cuenta%20(9999-0000).%20%C2%BFMe%20pueden%20dar%20una%20nueva%3F").toStdString());
    QTest::mouseClick(forgot->gotItButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->top() != forgot; }));
}

// Covers both forms of the page: changing a known password, and setting a first one for an account
// that has none.
TEST_F(CustomerAccountTest, ChangingAndSettingAPassword) {
    env.signIn();
    test::await(env.secrets->write(k(keys::secureCustomerPassword), QStringLiteral("vieja-clave")));
    open();
    ASSERT_TRUE(env.settledAccount().has_value());
    auto* change = push(new ChangePasswordScreen(env.container));
    // The stored password is read asynchronously and then put into the field, so the test must
    // wait before clearing it; otherwise the late value could overwrite the cleared field.
    ASSERT_TRUE(waitFor([&] { return change->currentField()->text() == QStringLiteral("vieja-clave"); }));
    EXPECT_TRUE(change->withPassword());
    change->currentField()->setText(QString());
    QTest::mouseClick(change->saveButton(), Qt::LeftButton);
    EXPECT_EQ(change->errorText(), QStringLiteral("Escribe tu contraseña actual."));
    change->currentField()->setText(QStringLiteral("vieja-clave"));
    // Five characters, below the minimum of eight, with the current password right again so that
    // only the new one can be refused.
    change->newField()->setText(QStringLiteral("corta"));
    QTest::mouseClick(change->saveButton(), Qt::LeftButton);
    EXPECT_EQ(change->errorText(), QStringLiteral("La contraseña nueva debe tener al menos 8 caracteres."));
    change->newField()->setText(QStringLiteral("nueva-clave"));
    QTest::mouseClick(change->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->top() != change; }));
    EXPECT_EQ(bar->text(), QStringLiteral("Contraseña cambiada. Quedó guardada en este teléfono."));
    EXPECT_EQ(env.secrets->value(k(keys::secureCustomerPassword)), QStringLiteral("nueva-clave"));
    // The request carries the old password as proof, while the store checked above already holds
    // the new one.
    EXPECT_EQ(env.server.last("POST", "password").json()["current_password"], "vieja-clave");

    // An account opened through Google or Facebook sets a first password.
    Json social = CustomerServer::sampleProfile();
    social["has_password"] = false;
    // The refresh below takes this one answer. It has to finish before the next page is built, as
    // the page reads from the account whether there is a password to ask for.
    env.server.once("GET", "me", ScriptedResponse::json(social));
    (void)test::await(env.account().refresh());
    auto* first = push(new ChangePasswordScreen(env.container));
    EXPECT_FALSE(first->withPassword());
    EXPECT_EQ(first->title(), QStringLiteral("Poner contraseña"));
    // Asks whether the field itself is hidden within its page, whether or not the page is shown on
    // screen.
    EXPECT_FALSE(first->currentField()->isVisibleTo(first));
    first->newField()->setText(QStringLiteral("primera-clave"));
    QTest::mouseClick(first->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->top() != first; }));
    // The key must be absent, not sent empty, because this account has no current password to
    // prove.
    EXPECT_FALSE(env.server.last("POST", "password").json().contains("current_password"));
    // The account in memory must follow the save as well, or the next page would again offer to
    // set a first password.
    EXPECT_TRUE(env.settledAccount()->hasPassword);
}

// Taps the password row with nothing stored, then with a password stored, and finally signs out
// from the same screen.
TEST_F(CustomerAccountTest, SecurityCardRevealsTheStoredPassword) {
    env.signIn();
    auto* screen = open();
    // The profile view first has to exist and then to settle; a null view casts to null, so both
    // are covered by one wait.
    ASSERT_TRUE(waitFor([&] {
        auto* view = qobject_cast<CustomerProfileView*>(screen->profileView());
        return view && view->settled();
    }));
    AccountSecurityCard* card = screen->securityCard();
    ASSERT_NE(card, nullptr);
    // The phone row is there only for an account without a phone, and the sample profile has one.
    EXPECT_EQ(card->phoneRow(), nullptr);
    EXPECT_EQ(card->passwordRow()->subtitleLabel()->text(), QStringLiteral("••••••••  (toca para verla)"));
    QTest::mouseClick(card->passwordRow(), Qt::LeftButton);
    // The ellipsis stands while the store is being read, so any other text is the result.
    ASSERT_TRUE(waitFor([&] { return card->passwordRow()->subtitleLabel()->text() != QStringLiteral("…"); }));
    EXPECT_EQ(card->passwordRow()->subtitleLabel()->text(),
              QStringLiteral("No está guardada en este teléfono. Cámbiala para guardarla aquí."));
    EXPECT_EQ(card->copyButton(), nullptr);

    // Closes the row again. The tap after the write then opens it afresh and reads the store anew,
    // so it finds the new password and brings the copy button.
    QTest::mouseClick(card->passwordRow(), Qt::LeftButton);
    test::await(env.secrets->write(k(keys::secureCustomerPassword), QStringLiteral("Mango-Feliz-42")));
    QTest::mouseClick(card->passwordRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return card->passwordRow()->subtitleLabel()->text() == QStringLiteral("Mango-Feliz-42"); }));
    ASSERT_NE(card->copyButton(), nullptr);
    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Mango-Feliz-42"));

    // Signing out forgets token, profile and password, and the sign-in form comes back.
    screen->profileView()->findChild<ui::Button*>(QStringLiteral("logoutButton"))->click();
    ASSERT_NE(form(screen), nullptr);
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerPassword)));
}

// Starts from an account with neither phone nor password and adds one after the other, checking
// that the card changes its rows each time without being reopened.
TEST_F(CustomerAccountTest, SecurityCardFollowsThePhoneAndAFirstPassword) {
    Json social = CustomerServer::sampleProfile();
    social["phone"] = "";
    social["has_password"] = false;
    env.server.on("GET", "me", ScriptedResponse::json(social));
    // Answers with the starting profile plus the phone just sent, or an empty one if none came.
    // The profile is captured by value and has_password stays false, so saving the phone must not
    // make the card believe there is a password.
    env.server.on("PATCH", "me", [social](const RecordedRequest& r) {
        Json profile = social;
        profile["phone"] = r.json().value("phone", std::string());
        return ScriptedResponse::json(Json{{"customer", profile}});
    });
    // The token and the cached profile are written by hand, before the screen opens, so that the
    // account starts from this changed profile and not from the sample.
    test::await(env.secrets->write(k(keys::secureCustomerToken), QStringLiteral("cust-token")));
    env.set(keys::customerProfile, dumpJson(social));
    auto* screen = open();
    // Finds the card anew on each call, because a profile change can replace it while the old one
    // is still a hidden child. Do not keep the result across a wait; it is null when no card is
    // visible.
    const auto card = [&]() -> AccountSecurityCard* {
        for (auto* c : screen->findChildren<AccountSecurityCard*>()) {
            if (c->isVisibleTo(screen)) return c;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] {
        auto* view = qobject_cast<CustomerProfileView*>(screen->profileView());
        return view && view->settled() && card();
    }));
    ASSERT_NE(card()->phoneRow(), nullptr);
    EXPECT_EQ(card()->passwordRow(), nullptr);
    EXPECT_EQ(card()->changeRow()->titleLabel()->text(), QStringLiteral("Poner contraseña"));

    QTest::mouseClick(card()->phoneRow(), Qt::LeftButton);
    CompletePhoneDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<CompletePhoneDialog*>()) != nullptr; }));
    type(dialog->phoneField(), QStringLiteral("9999-0000"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Checks for a card first, as there may be none for a moment while the profile is being shown
    // again.
    ASSERT_TRUE(waitFor([&] { return card() && card()->phoneRow() == nullptr; }));
    EXPECT_EQ(card()->changeRow()->titleLabel()->text(), QStringLiteral("Poner contraseña"));

    auto* first = push(new ChangePasswordScreen(env.container));
    first->newField()->setText(QStringLiteral("primera-clave"));
    QTest::mouseClick(first->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->top() == screen; }));
    // Being back on the screen does not mean the card has been updated, hence a second wait for
    // the password row.
    ASSERT_TRUE(waitFor([&] { return card() && card()->passwordRow() != nullptr; }));
    EXPECT_EQ(card()->passwordRow()->titleLabel()->text(), QStringLiteral("Ver contraseña"));
    EXPECT_EQ(card()->changeRow()->titleLabel()->text(), QStringLiteral("Cambiar contraseña"));
    QTest::mouseClick(card()->passwordRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return card()->passwordRow()->subtitleLabel()->text() == QStringLiteral("primera-clave"); }));
}

// A token alone does not sign anyone in: the cached profile must be readable too.
TEST_F(CustomerAccountTest, DamagedStoredProfileCountsAsSignedOut) {
    test::await(env.secrets->write(k(keys::secureCustomerToken), QStringLiteral("t")));
    // JSON cut off after the colon, so it cannot be parsed.
    env.set(keys::customerProfile, QStringLiteral("{\"name\": "));
    auto* screen = open();
    ASSERT_NE(form(screen), nullptr);
    // The unreadable profile is removed from the settings, not merely ignored.
    EXPECT_FALSE(env.get(keys::customerProfile).has_value());
}

// Shows the dialog over a bare page, without the account screen, so the configuration and sign-in
// that open() and its screen would bring are done here.
TEST_F(CustomerAccountTest, PhoneDialogChecksTheDigits) {
    env.configure();
    env.signIn();
    (void)env.settledAccount();
    auto* host = push(new ui::Page(QStringLiteral("x")));
    bool saved = false;
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters: parameters are kept in the
    // coroutine frame, while captures would live in this temporary lambda and be gone at the first
    // resume after the statement. The flags are set through pointers, with done last, so saved is
    // final once done is true.
    detach([](Container& c, QWidget* h, bool* saved, bool* done) -> QCoro::Task<void> {
        *saved = co_await showCompletePhoneDialog(c, h);
        *done = true;
    }(env.container, host, &saved, &done));
    CompletePhoneDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<CompletePhoneDialog*>()) != nullptr; }));
    // Seven digits are refused; the eight of 9999-0000 pass, and the spaces round them are not
    // sent.
    type(dialog->phoneField(), QStringLiteral("9999-000"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Escribe un teléfono válido."));
    type(dialog->phoneField(), QStringLiteral(" 9999-0000 "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(saved);
    EXPECT_EQ(env.server.last("PATCH", "me").json()["phone"], "9999-0000");
}

// A button needs both the server's list and support in the build. The test begins with no
// supported provider, then adds two and plays the outcomes of a press: no token, a failure, a
// refusal and a success.
TEST_F(CustomerAccountTest, SocialButtonsFollowServerAndBuild) {
    auto* screen = open();
    auto* f = form(screen);
    ASSERT_TRUE(waitFor([&] { return env.server.requestsTo("GET", "auth/providers").size() == 1; }));
    // The buttons follow the list once its answer is in.
    ASSERT_TRUE(waitFor([&] { return env.container.read(socialProvidersProvider).hasValue(); }));
    // Lets posted updates run first, so that a button about to appear would be seen by the checks
    // below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f->socialButtons()->isVisible());
    EXPECT_TRUE(f->socialButtons()->buttons().isEmpty());

    nav->popToRoot();
    env.social->supported = {QStringLiteral("google"), QStringLiteral("facebook")};
    // The list was already worked out with nothing supported. Dropping it makes the next screen
    // compute it again with the two names set above.
    env.container.invalidate(socialProvidersProvider);
    auto* again = push(new CustomerAccountScreen(env.container, *env.settledConfig()));
    auto* social = form(again)->socialButtons();
    ASSERT_TRUE(waitFor([&] { return social->buttons().size() == 2; }));
    EXPECT_EQ(social->buttons()[0]->text(), QStringLiteral("Continuar con Google"));
    EXPECT_EQ(social->buttons()[1]->text(), QStringLiteral("Continuar con Facebook"));

    // No token and no failure: the attempt ends quietly, with no message and the button ready for
    // another press.
    env.social->result = std::nullopt;
    QTest::mouseClick(social->buttons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return social->buttons()[1]->isEnabled(); }));
    EXPECT_EQ(social->errorText(), QString());

    // The text of the failure is not shown; the customer gets a general message naming the
    // provider pressed.
    env.social->failure = QStringLiteral("boom");
    QTest::mouseClick(social->buttons()[1], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !social->errorText().isEmpty(); }));
    EXPECT_EQ(social->errorText(), QStringLiteral("No se pudo entrar con Facebook. Inténtalo de nuevo."));

    env.social->failure.reset();
    env.social->result = SocialToken{QStringLiteral("g-token"), std::nullopt};
    // A refusal by the server, unlike a failure of the provider, is shown in the server's own
    // words. It applies once, so the next press signs in.
    env.server.once("POST", "social/google", ScriptedResponse::message(403, "Cuenta bloqueada."));
    QTest::mouseClick(social->buttons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return social->errorText() == QStringLiteral("Cuenta bloqueada."); }));
    QTest::mouseClick(social->buttons()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return again->profileView() != nullptr; }));
}

// Only a number of exactly eight digits gets the prefix 504: 9999-0000 becomes 99990000 and then
// 50499990000. Eleven digits with the prefix already there, and numbers of seven or nine digits,
// only lose their signs and spaces. The & in the text must become %26, or it would start a new
// query parameter.
TEST(WhatsAppUri, LocalAndInternationalFormsGiveOneLink) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"9999-0000", "https://wa.me/50499990000?text=hola%20%26%20adi%C3%B3s"},
        {"+504 9999-0000", "https://wa.me/50499990000?text=hola%20%26%20adi%C3%B3s"},
        {"999-0000", "https://wa.me/9990000?text=hola%20%26%20adi%C3%B3s"},
        {"99999-0000", "https://wa.me/999990000?text=hola%20%26%20adi%C3%B3s"},
    };
    for (const auto& [phone, link] : cases) {
        EXPECT_EQ(whatsAppUri(QString::fromUtf8(phone), QStringLiteral("hola & adiós")).toString(QUrl::FullyEncoded),
                  QString::fromUtf8(link));
    }
}

// The same password at two widths shows that the width alone decides on shrinking; the third, 41
// characters long, must shrink even at 700.
TEST_F(CustomerAccountTest, GeneratedPasswordShrinksToOneLine) {
    struct Case {
        QString password;
        int width;
        bool shrinks;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Mango-Feliz-42"), 1100, false},
        {QStringLiteral("Mango-Feliz-42"), 300, true},
        {QStringLiteral("Tamarindo-Horchata-Marañón-Guanábana-7731"), 700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString() + " at " + std::to_string(c.width));
        window.resize(c.width, 820);
        // The navigator does not follow the window by itself here, so its size is set after each
        // resize and before the page is pushed.
        nav->setGeometry(window.rect());
        auto* shown = push(new NewPasswordScreen(env.container, c.password, std::nullopt));
        // Each layout pass posts the next one; a few passes settle the page, however long they take.
        for (int pass = 0; pass < 5; ++pass) QCoreApplication::sendPostedEvents();
        FittedText* label = shown->passwordLabel();
        const QFont fitted = label->fittedFont();
        EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(c.password), label->contentsRect().width());
        // A lower line height than the label's own font means that the text was shrunk; where
        // there is room the font must stay as it is.
        EXPECT_EQ(QFontMetrics(fitted).height() < QFontMetrics(label->font()).height(), c.shrinks);
        // The limit is one line of the full-size font plus two pixels, so a label wrapped onto a
        // second line would exceed it.
        EXPECT_LE(label->height(), QFontMetrics(label->font()).height() + 2);  // one line
        EXPECT_GE(label->x(), 0);
        EXPECT_LE(label->x() + label->width(), label->parentWidget()->width());
        nav->popToRoot();
        // Deferred deletions are not delivered by a plain flush of posted events, so they are
        // asked for by type; otherwise old pages would pile up under the window from case to case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed pages go
    }
    window.resize(1100, 820);
    nav->setGeometry(window.rect());
}

TEST_F(CustomerAccountTest, SignInAndNewPasswordScreenshots) {
    shoot(QStringLiteral("customer_sign_in"), [&] {
        auto* f = form(open());
        // Set directly, as only the look of the filled form matters here, not how the input got
        // there.
        f->loginField()->setText(QStringLiteral("maria@example.com"));
        f->passwordField()->setText(QStringLiteral("clave-123"));
    });
    shoot(QStringLiteral("customer_new_password"), [&] {
        // With an address given, the picture can include the notice about the mailed password,
        // which the shrinking test leaves out.
        push(new NewPasswordScreen(env.container, QStringLiteral("Mango-Feliz-42"), QStringLiteral("ana@correo.hn")));
    });
}

}  // namespace

namespace {

// An answer that does not read leaves the form usable and stores nothing.
TEST_F(CustomerAccountTest, MalformedAnswersLeaveTheFormsUsable) {
    QList<QString> reported;
    // Errors that escape a detached task end up here and are counted. The lambda refers to the
    // local list, so the handler must be removed before the test ends, as its last line does.
    setDetachedErrorHandler([&](std::exception_ptr) { reported.append(QStringLiteral("error")); });
    auto* f = form(open());
    const std::vector<ScriptedResponse> answers = {
        ScriptedResponse::json(Json{{"token", "t"}}),                        // no customer
        ScriptedResponse::raw(200, "<html>hola</html>", "text/html"),          // a web page
        ScriptedResponse::json(Json{{"token", 5}, {"customer", {{"name", "x"}}}}),  // a token of the wrong type
    };
    for (const auto& answer : answers) {
        env.server.once("POST", "login", answer);
        f->loginField()->setText(QStringLiteral("ana"));
        f->passwordField()->setText(QStringLiteral("clave-123"));
        // Each answer has to add exactly one report, so the count is taken just before the press.
        const int before = reported.size();
        QTest::mouseClick(f->submitButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return reported.size() == before + 1; }));
        // The button must recover after each failure, not only for the customer: the next round
        // presses it again.
        EXPECT_TRUE(f->submitButton()->isEnabled());
        EXPECT_EQ(f->submitButton()->text(), QStringLiteral("Entrar"));
    }
    // The first answer did carry a token, so this shows that nothing is stored until the whole
    // answer has been read.
    EXPECT_FALSE(env.secrets->contains(k(keys::secureCustomerToken)));
    EXPECT_FALSE(env.get(keys::customerProfile).has_value());
    setDetachedErrorHandler({});
}

}  // namespace
