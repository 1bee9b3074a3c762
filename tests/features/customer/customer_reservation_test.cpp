/*
 * Drives the customer reservation screen in a real window against a scripted server, and checks
 * what the user reads, what the screen keeps and which requests go out. A test that needs a
 * special availability answer scripts it before calling open(), which returns once free times have
 * arrived. From there the test changes the party, the day or the form through the screen's methods
 * or mouse clicks, then waits, because answers come back through the event loop. The server's
 * recorded requests show what was sent and what was held back.
 */
#include "core/customer/customer_date_labels.h"
#include "core/customer/customer_time.h"
#include "core/providers/customer_providers.h"
#include "customer_screen_fixture.h"
#include "features/customer/customer_home_screen.h"
#include "features/customer/month_calendar.h"
#include "features/customer/reservation_done_screen.h"
#include "features/customer/reservation_screen.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/dialog.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"

#include <QPlainTextEdit>

using namespace qv;
using namespace qv::customer;
using namespace qv::test;

namespace {

// Adds two waiting helpers to the window and navigator of the base fixture, so that a test body
// starts from a page that is ready to use.
class CustomerReservationTest : public CustomerScreenTest {
protected:
    // The wait covers the first availability answer, so a test can read freeTimes() straight away.
    // An empty list of times also ends the wait, since the optional then holds a value. Any answer
    // the first request should get has to be scripted before this call.
    ReservationScreen* open(int maxParty = 12) {
        env.configure();
        auto* screen = push(new ReservationScreen(env.container, CustomerConfig{env.server.baseUrl(), "CEN", {}, {}}, maxParty));
        requireWait(waitFor([&] { return screen->freeTimes().has_value(); }), "the free times");
        return screen;
    }
    // Waits for a page of type T to reach the top of the navigator. The cast is repeated on each
    // check and gives null while another kind of page is there, so the pointer kept at the end is
    // the one that matched.
    template <class T>
    T* topAs() {
        T* page = nullptr;
        requireWait(waitFor([&] { return (page = qobject_cast<T*>(nav->top())) != nullptr; }), "the page on top");
        return page;
    }
};

// The limit comes from two places: the number handed to the constructor and the max_party of an
// availability answer, which replaces it when present.
TEST_F(CustomerReservationTest, PartyLimitsFollowTheGivenAndTheServersMaximum) {
    env.server.on("GET", "reservations/availability",
                  ScriptedResponse::json(Json{{"slots", Json::array({"19:00"})}, {"accepts_reservations", true}}));
    // With a maximum of 1 the usual party of 2 does not fit, so the screen starts at 1. That is
    // both the lowest and the highest size, which leaves neither button enabled.
    auto* one = open(1);
    EXPECT_EQ(one->party(), 1);
    EXPECT_FALSE(one->minusButton()->isEnabled());
    EXPECT_FALSE(one->plusButton()->isEnabled());
    nav->popToRoot();

    auto* screen = open(0);
    // A given maximum of 0 counts as no limit given, and 12 takes its place. The answer scripted
    // above carries no max_party, so 12 is still there after the first load.
    EXPECT_EQ(screen->maxParty(), 12);
    EXPECT_EQ(screen->party(), 2);
    env.server.on("GET", "reservations/availability",
                  ScriptedResponse::json(Json{{"slots", Json::array({"19:00"})}, {"max_party", 20}, {"accepts_reservations", true}}));
    // Changing the party asks the server again, and that second request is the one that meets the
    // answer with max_party 20.
    screen->setParty(3);
    ASSERT_TRUE(waitFor([&] { return screen->maxParty() == 20; }));
    EXPECT_EQ(env.server.last("GET", "reservations/availability").queryValue("party_size"), QStringLiteral("3"));
    // A size over the limit is dropped rather than lowered to it: 21 against 20 leaves the party
    // at 3, not 20.
    screen->setParty(21);
    EXPECT_EQ(screen->party(), 3);
}

TEST_F(CustomerReservationTest, CalendarDaysAndAnOlderAnswerIsIgnored) {
    auto* screen = open();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(screen->day(), today);
    // Weeks start on Monday and dayOfWeek() counts Monday as 1, so a month that begins on a Monday
    // has 0 blanks and one that begins on a Sunday has 6.
    EXPECT_EQ(screen->calendar()->leadingBlanks(), QDate(today.year(), today.month(), 1).dayOfWeek() - 1);
    EXPECT_FALSE(screen->calendar()->previousButton()->isEnabled());
    // Bookings reach 60 days ahead. With today at 10 March the last day is 9 May: May has no next
    // month to go to, cell 9 is enabled and cell 10 is not.
    screen->calendar()->setShownMonth(today.addDays(60));
    EXPECT_FALSE(screen->calendar()->nextButton()->isEnabled());
    const QDate last = today.addDays(60);
    EXPECT_TRUE(screen->calendar()->dayCell(last.day())->isEnabled());
    // When the last bookable day also ends its month there is no following cell to look at, so the
    // check is skipped.
    if (last.day() < last.daysInMonth()) EXPECT_FALSE(screen->calendar()->dayCell(last.day() + 1)->isEnabled());

    // The first request answers late, the second at once: only the second one counts.
    const QDate first = today.addDays(1);
    const QDate second = today.addDays(2);
    // The handler picks its answer by the requested date, so each answer can be told apart by its
    // times: 12:00 belongs to the first day, 19:00 and 19:30 to the second.
    env.server.on("GET", "reservations/availability", [&](const RecordedRequest& r) {
        if (r.queryValue("date") == ymd(first)) {
            return ScriptedResponse::json(Json{{"slots", Json::array({"12:00"})}, {"accepts_reservations", true}}).after(200);
        }
        return ScriptedResponse::json(Json{{"slots", Json::array({"19:00", "19:30"})}, {"accepts_reservations", true}});
    });
    // Counts from here on are relative, because opening the screen has already sent a request of
    // its own.
    const auto asked = [&] { return env.server.requestsTo("GET", "reservations/availability").size(); };
    const auto before = asked();
    screen->setDay(first);
    // The first request must have reached the server before the day changes again. Without this
    // wait it might never be sent, and there would be no late answer to ignore.
    ASSERT_TRUE(waitFor([&] { return asked() == before + 1; }));
    screen->setDay(second);
    ASSERT_TRUE(waitFor([&] { return screen->freeTimes() == QList<QString>{"19:00", "19:30"}; }));
    // The late answer has come once a later request, held back as long, has its own answer.
    const ReservationAvailability late = test::await(
        env.container.read(customerApiProvider).reservationAvailability(QStringLiteral("CEN"), ymd(first), 2));
    EXPECT_EQ(late.timeSlots, QList<QString>{QStringLiteral("12:00")});
    // The chips of earlier answers are gone once their deletion has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Checked again after the late answer: had the screen taken it, the list would now hold 12:00.
    EXPECT_EQ(*screen->freeTimes(), (QList<QString>{"19:00", "19:30"}));
    EXPECT_EQ(screen->slotLabels(), (QStringList{"7:00 p. m.", "7:30 p. m."}));
    EXPECT_EQ(screen->slotsTitle(), QStringLiteral("Horas libres · %1").arg(longDate(second)));
}

// Follows one booking from the prefilled form through refused input, the request and the done
// screen to its cancellation. Later steps build on the field values that earlier ones leave
// behind.
TEST_F(CustomerReservationTest, BookingTheDoneScreenAndCancelling) {
    // Signing in comes before opening, so that the screen finds a customer whose name and phone it
    // can fill in.
    env.signIn();
    auto* screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->nameField()->text() == QStringLiteral("María Rodríguez"); }));
    EXPECT_EQ(screen->phoneField()->text(), QStringLiteral("9999-0000"));
    // The form is otherwise filled in at this point, so the missing time is what stops the submit.
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_EQ(screen->formError(), QStringLiteral("Elige una hora para tu reservación."));
    screen->chooseTime(QStringLiteral("18:30"));
    EXPECT_EQ(screen->submitButton()->text(), QStringLiteral("Reservar · Hoy 6:30 p. m."));

    struct Case {
        const char* name;
        const char* phone;
        const char* email;
        const char* error;
    };
    // Each row breaks one rule and keeps the fields before it valid, so the expected message
    // belongs to that rule. A name of blanks counts as empty, 999-0000 has seven digits where
    // eight are needed, and ana@correo has no ending after the domain name.
    const std::vector<Case> refused = {
        {"  ", "9999-0000", "", "Escribe a nombre de quién reservamos."},
        {"Ana", "999-0000", "", "Escribe un teléfono de al menos 8 dígitos."},
        {"Ana", "+504 9999-0000", "ana@correo", "Revisa el correo; parece incompleto."},
    };
    for (const auto& c : refused) {
        screen->nameField()->setText(c.name);
        screen->phoneField()->setText(c.phone);
        screen->emailField()->setText(c.email);
        // Awaiting submit() rather than clicking means the error read next belongs to this row and
        // not to the one before.
        test::await(screen->submit());
        EXPECT_EQ(screen->formError(), QString::fromUtf8(c.error));
    }
    EXPECT_TRUE(env.server.requestsTo("POST", "reservations").isEmpty());

    // Name and phone keep the values of the last refused row, Ana and +504 9999-0000, and those
    // are what the booking sends. Clearing the email removes the one remaining error.
    screen->emailField()->setText(QString());
    // One occasion is picked twice and then another, and the request may carry just the last one.
    screen->chooseOccasion(QStringLiteral("Cita"));
    screen->chooseOccasion(QStringLiteral("Cita"));
    screen->chooseOccasion(QStringLiteral("Cumpleaños"));
    screen->notesField()->setPlainText(QStringLiteral("  mesa en terraza "));
    // The sample reservation is changed to pending before it is sent back, so the done screen has
    // a status label to show and a booking that can still be cancelled.
    env.server.once("POST", "reservations", ScriptedResponse::json(Json{{"reservation", [] {
                                                                           Json r = CustomerServer::sampleReservation();
                                                                           r["status"] = "pendiente";
                                                                           r["status_label"] = "Pendiente";
                                                                           return r;
                                                                       }()}}));
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    auto* done = topAs<ReservationDoneScreen>();
    ASSERT_NE(done, nullptr);
    // The body is compared as text, which also fixes its key order. The blank email is left out
    // altogether, the notes lose their outer spaces, and the phone goes out as typed.
    EXPECT_EQ(dumpJson(env.server.last("POST", "reservations").json()),
              QStringLiteral(R"({"branch":"CEN","name":"Ana","phone":"+504 9999-0000","party_size":2,"date":"%1","time":"18:30","occasion":"Cumpleaños","notes":"mesa en terraza","source":"app"})")
                  .arg(ymd(QDate::currentDate())));
    EXPECT_TRUE(done->texts().contains(QStringLiteral("¡Recibimos tu reservación!")));
    EXPECT_TRUE(done->texts().contains(QStringLiteral("R-100")));
    EXPECT_TRUE(done->texts().contains(QStringLiteral("Cumpleaños")));
    EXPECT_TRUE(done->texts().contains(QStringLiteral("Pendiente")));

    // Cancelling asks first; "No, conservarla" keeps it.
    ASSERT_NE(done->cancelButton(), nullptr);
    QTest::mouseClick(done->cancelButton(), Qt::LeftButton);
    ui::Dialog* ask = nullptr;
    // The dialog appears through the event loop, so the search is repeated until one exists and is
    // visible.
    ASSERT_TRUE(waitFor([&] { return (ask = window.findChild<ui::Dialog*>()) != nullptr && ask->isVisible(); }));
    EXPECT_EQ(ask->findChild<ui::Text*>(QString(), Qt::FindChildrenRecursively) != nullptr, true);
    ask->action(QStringLiteral("No, conservarla"))->click();

    QTest::mouseClick(done->cancelButton(), Qt::LeftButton);
    // The dialog answered before may still be a child of the window, so this looks through them
    // all for a visible one with the confirming action. The check itself clicks and then returns
    // true at once, which ends the wait after a single click.
    ASSERT_TRUE(waitFor([&] {
        for (auto* d : window.findChildren<ui::Dialog*>()) {
            if (d->isVisible() && d->action(QStringLiteral("Sí, cancelar"))) {
                d->action(QStringLiteral("Sí, cancelar"))->click();
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(waitFor([&] { return done->reservation().status == QStringLiteral("cancelada"); }));
    // Only the cancel that was confirmed went out.
    EXPECT_EQ(env.server.requestsTo("POST", "reservations/R-100/cancel").size(), 1);
    EXPECT_EQ(env.server.last("POST", "reservations/R-100/cancel").target, QByteArray("/api/v1/customer/reservations/R-100/cancel"));
    // The cancel request carries the phone given at booking, not the 9999-0000 of the signed-in
    // customer.
    EXPECT_EQ(env.server.last("POST", "reservations/R-100/cancel").json()["phone"], "+504 9999-0000");
    EXPECT_TRUE(done->texts().contains(QStringLiteral("Reservación cancelada")));
    // A cancelled reservation offers no cancel button, so the accessor gives null.
    EXPECT_EQ(done->cancelButton(), nullptr);
}

// Walks one screen through four answers in turn. The party goes from 2 to 7, 6 and 5 because each
// change makes the screen ask again and so meet the answer scripted just before.
TEST_F(CustomerReservationTest, EmptyDaysClosedBookingsAndFailures) {
    env.server.on("GET", "reservations/availability", ScriptedResponse::json(Json{{"slots", Json::array()}, {"accepts_reservations", true}}));
    auto* screen = open();
    // Collects the texts afresh on each call, since the screen changes its messages as answers
    // arrive.
    auto texts = [&] {
        QStringList out;
        for (auto* t : screen->findChildren<ui::Text*>()) out << t->text();
        return out;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("Ese día ya no nos quedan mesas")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Prueba con otro día; seguro encontramos lugar.")));
    // The answer is still an empty list; the larger party alone turns the hint into the one for
    // big groups.
    screen->setParty(7);
    ASSERT_TRUE(waitFor([&] {
        return texts().contains(QStringLiteral("Prueba otro día, o escríbenos: para grupos grandes buscamos cómo acomodarlos."));
    }));
    env.server.on("GET", "reservations/availability", ScriptedResponse::json(Json{{"accepts_reservations", false}}));
    screen->setParty(6);
    ASSERT_TRUE(waitFor([&] { return texts().contains(QStringLiteral("Por ahora no estamos tomando reservaciones")); }));
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    // On a failed request the screen shows its own title together with the message the server
    // sent.
    env.server.on("GET", "reservations/availability", ScriptedResponse::message(503, "Sistema en pausa."));
    screen->setParty(5);
    ASSERT_TRUE(waitFor([&] { return texts().contains(QStringLiteral("No pudimos ver las horas libres")); }));
    EXPECT_TRUE(texts().contains(QStringLiteral("Sistema en pausa.")));
}

TEST_F(CustomerReservationTest, TheMenuOpensReservations) {
    env.configure();
    // The home screen takes a settled configuration by value of the optional, so the reload has to
    // finish before it is built.
    test::await(env.config().reload());
    auto* home = push(new CustomerHomeScreen(env.container, *env.settledConfig()));
    ASSERT_TRUE(waitFor([&] { return home->shown() == CustomerHomeScreen::Shown::Menu; }));
    auto* reserve = home->findChild<ui::Button*>(QStringLiteral("reserveButton"));
    ASSERT_NE(reserve, nullptr);
    reserve->click();
    auto* screen = topAs<ReservationScreen>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->freeTimes().has_value(); }));
    EXPECT_EQ(screen->maxParty(), 10);  // the first answer's largest party replaces the menu's 12
}

// Chips wrap to the width they get, so the form is measured at several window widths for chips
// that are cut off or covered.
TEST_F(CustomerReservationTest, EveryOccasionChipShowsWhole) {
    for (int width : {700, 1100, 1280, 1600}) {
        SCOPED_TRACE(width);
        window.resize(width, 820);
        nav->setGeometry(window.rect());
        auto* screen = open();
        screen->chooseTime(QStringLiteral("18:30"));
        // Each layout pass posts the next one; a few passes settle the form, however long they take.
        for (int pass = 0; pass < 5; ++pass) QCoreApplication::sendPostedEvents();
        ASSERT_EQ(screen->occasionChips().size(), 6);
        for (ui::Chip* chip : screen->occasionChips()) {
            SCOPED_TRACE(chip->text().toStdString());
            QWidget* rows = chip->parentWidget();
            EXPECT_TRUE(chip->isVisibleTo(screen));
            // bottom() is the last pixel row inside the chip, hence the minus one: in a container
            // 40 high the lowest chip may end at 39.
            EXPECT_LE(chip->geometry().bottom(), rows->height() - 1);
            // A chip is as wide as its hint unless the container is narrower. A hint of 120 in 600
            // gives 120, while a hint of 300 in 280 gives 280.
            EXPECT_EQ(chip->width(), std::min(chip->sizeHint().width(), rows->width()));
            // Nothing below overlaps the chips.
            QWidget* form = rows->parentWidget();
            for (QWidget* sibling : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                // Hidden widgets and those that start above the chips cannot collide with them
                // from below.
                if (sibling == rows || !sibling->isVisible() || sibling->y() < rows->y()) continue;
                // The chip's position is relative to its container and the sibling's to the form,
                // so the container's offset is added. With the container at 200 and a chip ending
                // at 39, a sibling must start at 239 or lower down.
                EXPECT_GE(sibling->y(), rows->y() + chip->geometry().bottom()) << sibling->metaObject()->className();
            }
        }
        nav->popToRoot();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed pages go
    }
    window.resize(1100, 820);
    nav->setGeometry(window.rect());
}

// The builder runs twice, in light and in dark, so it opens a new screen each time, while the
// sign-in is done once.
TEST_F(CustomerReservationTest, ReservationScreenshots) {
    env.signIn();
    shoot(QStringLiteral("customer_reservation"), [&] {
        auto* screen = open();
        screen->chooseTime(QStringLiteral("18:30"));
    });
}

}  // namespace
