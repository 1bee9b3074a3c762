/*
 * Takes a customer from setup to the menu with real clicks and key presses against a scripted
 * server. What is stored in env before open() decides what the entry screen shows: the setup form
 * when nothing is configured, the menu home otherwise. From the home, the setup button brings the
 * form up on the navigator instead, so tests look for it in nav->top() there and in
 * entry->current() on first setup. Saving the form is asynchronous, and its result is read from
 * the stored settings, the error line and the requests the server recorded.
 */
#include "customer_screen_fixture.h"
#include "features/customer/customer_entry_screen.h"
#include "features/customer/customer_home_screen.h"
#include "features/customer/customer_setup_form.h"
#include "ui/kit/button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QLineEdit>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

class CustomerEntryTest : public CustomerScreenTest {
protected:
    // Returns as soon as the entry is pushed, without waiting for its content. Go through inner()
    // to reach the page it shows.
    CustomerEntryScreen* open() { return push(new CustomerEntryScreen(env.container)); }
    template <class T>
    T* inner(CustomerEntryScreen* entry) {
        // T cannot be deduced, so the caller names the page it expects. The cast gives null while
        // the entry shows something else, so the wait ends on the first poll that finds a T.
        T* found = nullptr;
        requireWait(waitFor([&] { return (found = qobject_cast<T*>(entry->current())) != nullptr; }), "the entry's form");
        return found;
    }
    static void type(ui::TextField* field, const QString& text) {
        // Key presses are inserted into whatever the field holds, so it is emptied first. An empty
        // text therefore just clears the field. Real key events are used so that the field's own
        // handling of typing runs, as when "nte" turns into "NTE".
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // The form's save, awaited.
    static void save(CustomerSetupForm* form) {
        // A save that succeeds can destroy the form, so the wait polls a guarded pointer that
        // turns null instead of the raw one.
        QPointer<CustomerSetupForm> alive(form);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        // Ends when the form is destroyed, marked as gone, or has its button enabled again after a
        // refusal. The null check has to come first, since the other two read the form. A timeout
        // here returns from this helper only, and the test carries on.
        ASSERT_TRUE(waitUntil([&] { return !alive || alive->property("qvGone").toBool() || alive->saveButton()->isEnabled(); }));
    }
};

TEST_F(CustomerEntryTest, FirstSetupWithATableCodeOpensTheTablesMenu) {
    auto* entry = open();
    auto* form = inner<CustomerSetupForm>(entry);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), QStringLiteral("Pedir en el restaurante"));
    type(form->urlField(), env.server.baseUrl());
    // The spaces must be trimmed: the stored token is expected to be "M5". The branch field stays
    // untouched, so the CEN expected below is not something the customer typed.
    type(form->tableField(), QStringLiteral(" M5 "));
    save(form);

    auto* home = inner<CustomerHomeScreen>(entry);
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitFor([&] { return home->shown() == CustomerHomeScreen::Shown::Menu; }));
    EXPECT_EQ(home->title(), QStringLiteral("Centro · Mesa M5"));
    EXPECT_EQ(home->accountButton(), nullptr);
    EXPECT_EQ(home->closedNotice(), nullptr);
    EXPECT_TRUE(home->headerCard()->findChild<ui::Text*>()->text().startsWith(QStringLiteral("Estás en Mesa M5")));
    EXPECT_EQ(env.get(keys::customerTableToken), QStringLiteral("M5"));
    EXPECT_EQ(env.get(keys::customerBranch), QStringLiteral("CEN"));
    EXPECT_EQ(env.server.last("GET", "menu").queryValue("branch"), QStringLiteral("CEN"));
}

TEST_F(CustomerEntryTest, AddressesAndCodesAreCheckedBeforeAnyRequest) {
    auto* form = inner<CustomerSetupForm>(open());
    struct Case {
        QString url, branch, table, error;
    };
    const QString addressError = QStringLiteral("La dirección debe empezar con http:// o https://");
    // The first three rows have a wrong or missing scheme, or a scheme with no host. A blank
    // address gets its own text, and gets it even when the codes are blank too, so the address is
    // judged before them. The last row has a good address and only spaces for codes.
    const std::vector<Case> cases = {
        {QStringLiteral("mirestaurante.hn"), "CEN", "", addressError},
        {QStringLiteral("ftp://mirestaurante.hn"), "CEN", "", addressError},
        {QStringLiteral("https://"), "CEN", "", addressError},
        {QString(), "CEN", "", QStringLiteral("Escribe la dirección del restaurante.")},
        {QStringLiteral("   "), "", "", QStringLiteral("Escribe la dirección del restaurante.")},
        {env.server.baseUrl(), "  ", " ", QStringLiteral("Escribe el código de la sucursal o el de la mesa.")},
    };
    // The refusal's line is kept from the start: "Ver el menú" stays under the finger.
    const int buttonTop = form->saveButton()->mapTo(form, QPoint()).y();
    // One form serves all the rows, so each row writes all three fields and leaves nothing over
    // from the row before.
    for (const auto& c : cases) {
        type(form->urlField(), c.url);
        type(form->branchField(), c.branch);
        type(form->tableField(), c.table);
        save(form);
        EXPECT_EQ(form->errorLabel()->text(), c.error) << c.url.toStdString();
        EXPECT_TRUE(form->errorLabel()->isVisible());
        // The layout the new text asks for is done once the posted events are handled.
        for (int round = 0; round < 5; ++round) {
            // Handling one layout request can post another for a parent widget, so a single pass
            // might measure the button too early.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(form->saveButton()->mapTo(form, QPoint()).y(), buttonTop) << c.url.toStdString();
    }
    EXPECT_TRUE(env.server.requests().isEmpty());
    EXPECT_FALSE(env.get(keys::serverUrl).has_value());

    // An address made of an IP and a port is fine; the branch is typed in capitals.
    type(form->urlField(), env.server.baseUrl());
    type(form->branchField(), QStringLiteral("nte"));
    EXPECT_EQ(form->branchField()->text(), QStringLiteral("NTE"));
    // The last row left a space here. Emptied, the save rests on the branch code alone.
    type(form->tableField(), QString());
    save(form);
    EXPECT_EQ(env.get(keys::customerBranch), QStringLiteral("NTE"));
}

TEST_F(CustomerEntryTest, FailedTableLookupShowsItsTextAndRestoresTheAddress) {
    env.configure();
    auto* entry = open();
    auto* home = inner<CustomerHomeScreen>(entry);
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home->setupButton(), Qt::LeftButton);
    CustomerSetupForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = qobject_cast<CustomerSetupForm*>(nav->top())) != nullptr; }));
    EXPECT_EQ(form->urlField()->text(), env.server.baseUrl());
    EXPECT_EQ(form->branchField()->text(), QStringLiteral("CEN"));

    // A second server has a different address, so the stored one tells whether the failed save
    // kept the old restaurant or switched to the new.
    CustomerServer other;
    other.once("GET", "tables/X1", ScriptedResponse::message(404, "No existe."));
    type(form->urlField(), other.baseUrl());
    type(form->tableField(), QStringLiteral("X1"));
    save(form);
    // For a 404 the form uses its own wording and drops the server's "No existe."; the 422 below
    // passes the server's message through unchanged.
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Ese código de mesa no existe."));
    EXPECT_EQ(nav->top(), form);
    EXPECT_EQ(env.get(keys::serverUrl), env.server.baseUrl());

    other.once("GET", "tables/X1", ScriptedResponse::message(422, "Esa mesa está fuera de servicio."));
    save(form);
    EXPECT_EQ(form->errorLabel()->text(), QStringLiteral("Esa mesa está fuera de servicio."));
}

TEST_F(CustomerEntryTest, ChangingRestaurantSignsOutAndClosesTheForm) {
    env.configure();
    env.signIn();
    auto* home = inner<CustomerHomeScreen>(open());
    ASSERT_NE(home, nullptr);
    // Makes sure the session is really in place, otherwise the checks below that it is gone would
    // prove nothing.
    ASSERT_TRUE(env.settledAccount().has_value());
    QTest::mouseClick(home->setupButton(), Qt::LeftButton);
    CustomerSetupForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = qobject_cast<CustomerSetupForm*>(nav->top())) != nullptr; }));
    CustomerServer other;
    type(form->urlField(), other.baseUrl());
    type(form->branchField(), QStringLiteral("sur"));
    // Clicked directly instead of through save(), because what is awaited here is the form leaving
    // the top of the navigator.
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return nav->top() != form; }));
    EXPECT_FALSE(env.secrets->contains(QString::fromLatin1(keys::secureCustomerToken)));
    EXPECT_FALSE(env.get(keys::customerProfile).has_value());
    EXPECT_EQ(env.get(keys::serverUrl), other.baseUrl());
    EXPECT_EQ(env.get(keys::customerBranch), QStringLiteral("SUR"));
    // The menu follows the new branch on the new server, without the old token.
    ASSERT_TRUE(other.waitForRequests(1));
    EXPECT_EQ(other.last("GET", "menu").queryValue("branch"), QStringLiteral("SUR"));
    EXPECT_FALSE(other.last("GET", "menu").header("Authorization").has_value());
}

TEST_F(CustomerEntryTest, StaffTerminalOpensItsBranchAndKeepsItsAddress) {
    // Only the terminal's own settings are stored and no customer branch, so the SUC1 expected
    // below has to come from the terminal's branch code.
    env.set(keys::serverUrl, env.server.baseUrl());
    env.set(keys::branchCode, QStringLiteral("SUC1"));
    env.set(keys::terminalCode, QStringLiteral("C1"));
    auto* home = inner<CustomerHomeScreen>(open());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->config().branchCode, QStringLiteral("SUC1"));
    QTest::mouseClick(home->setupButton(), Qt::LeftButton);
    CustomerSetupForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = qobject_cast<CustomerSetupForm*>(nav->top())) != nullptr; }));
    // The note may become visible only after the form is on top, so it is awaited before the
    // read-only state is checked.
    ASSERT_TRUE(waitFor([&] { return form->staffNote()->isVisible(); }));
    EXPECT_TRUE(form->urlField()->lineEdit()->isReadOnly());
    EXPECT_EQ(form->staffNote()->text(),
              QStringLiteral("La dirección del restaurante se cambia desde la configuración de la terminal."));
}

TEST_F(CustomerEntryTest, SetupScreenshots) {
    shoot(QStringLiteral("customer_setup"), [&] {
        auto* entry = push(new CustomerEntryScreen(env.container));
        auto* form = inner<CustomerSetupForm>(entry);
        ASSERT_NE(form, nullptr);
        form->urlField()->setText(QStringLiteral("https://mirestaurante.hn"));
        form->tableField()->setText(QStringLiteral("M5"));
    });
}

}  // namespace
