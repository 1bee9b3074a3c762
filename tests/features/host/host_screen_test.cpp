/*
 * Tests the host stand: the reservation cards, the waiting list, the dialog that adds a party and
 * the chat links. The tests put whole lists into the settings as JSON; the screen follows those
 * settings, and a tap writes the changed list back, queues an operation in the outbox and asks for
 * a sync. Tests therefore look at the stored list for the result and at the outbox for how many
 * changes were made. The clock is replaced by a variable that a test can move, so lateness and
 * waiting times come out as exact numbers. Since writes are asynchronous, a test waits for the
 * stored or shown result before its next tap.
 */
#include "features/host/host_screen.h"

#include "core/data/local/query.h"
#include "core/data/local/settings_keys.h"
#include "core/domain/status_words.h"
#include "core/providers/session_notifier.h"
#include "core/providers/shell_providers.h"
#include "core/providers/sync_providers.h"
#include "core/util/json.h"
#include "features/host/add_waitlist_dialog.h"
#include "features/host/chat_link.h"
#include "features/host/empty_view.h"
#include "features/host/host_providers.h"
#include "features/host/reservation_card.h"
#include "features/host/waitlist_view.h"
#include "support/await.h"
#include "support/fake_url_launcher.h"
#include "support/floor_harness.h"
#include "support/wait.h"
#include "ui/kit/button.h"
#include "ui/kit/chip.h"
#include "ui/kit/floating_button.h"
#include "ui/kit/icon_button.h"
#include "ui/kit/icon_view.h"
#include "ui/kit/list_tile.h"
#include "ui/kit/overlay_panel.h"
#include "ui/kit/stepper.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/theme/theme_controller.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace qv;
using qv::hoststand::ReservationCard;
using qv::test::await;
using qv::test::waitUntil;

namespace {

// The stand's clock stands still at 19:00 on 5 March.
const QDateTime clockNow(QDate(2026, 3, 5), QTime(19, 0));
// What the stand's clock gives; a test may move it on.
QDateTime standNow = clockNow;

// Phone, table, notes and occasion stay unset, and a test fills in those it needs. The code
// follows from the id: 1 gives "R-1".
Reservation reservation(qint64 id, const QString& name, const QDateTime& at, const QString& status, qint64 party = 4) {
    Reservation r;
    r.id = id;
    r.code = QStringLiteral("R-%1").arg(id);
    r.name = name;
    r.partySize = party;
    r.startsAt = at;
    r.status = status;
    return r;
}

// The arrival is counted back from the fixed clock: 20 minutes ago is 18:40. A negative number
// puts it ahead, so -30 is 19:30. Moving standNow later does not shift it, which is what makes the
// wait grow.
WaitlistEntry waiting(const QString& id, const QString& name, qint64 minutesAgo, const QString& status = "esperando") {
    WaitlistEntry e;
    e.id = id;
    e.name = name;
    e.partySize = 2;
    e.quotedMinutes = 15;
    e.status = status;
    e.createdAt = clockNow.addSecs(-minutesAgo * 60);
    return e;
}

struct HostFixture : ::testing::Test {
    // Shared with the override inside h below, so it must be declared before it. Tests read the
    // opened links from it and can make it fail.
    std::shared_ptr<test::FakeUrlLauncher> launcher = std::make_shared<test::FakeUrlLauncher>();
    // The clock gives a value each 10 ms in place of the real period, so a change to standNow
    // reaches the screen almost at once.
    test::FloorHarness h{{
        ui::urlLauncherProvider.overrideWithValue(launcher),
        hostClockProvider.overrideWith(TickerSpec{std::chrono::milliseconds(10), [] { return standNow; }}),
    }};

    void SetUp() override {
        // standNow outlives a test, so it is put back here; otherwise a test that moved it would
        // change the times seen by the next one.
        standNow = clockNow;
        h.seedDemo();
    }

    // Replaces the whole list. Callers name the list type in full, because a bare braced list
    // would not tell this overload from the one for waiting parties.
    void store(const QList<Reservation>& list) {
        Json j = Json::array();
        for (const auto& r : list) j.push_back(r.toJson());
        await(h.database.settings().write(QString::fromLatin1(keys::reservations), dumpJson(j)));
    }
    void store(const QList<WaitlistEntry>& list) {
        Json j = Json::array();
        for (const auto& e : list) j.push_back(e.toJson());
        await(h.database.settings().write(QString::fromLatin1(keys::waitlist), dumpJson(j)));
    }
    // Expects the reservations to have been stored already, as the value is used without a check.
    QList<Reservation> storedReservations() {
        const auto text = await(h.database.settings().read(QString::fromLatin1(keys::reservations)));
        QList<Reservation> out;
        for (const auto& j : parseJson(*text)) out << Reservation::fromJson(j);
        return out;
    }
    // A setting that was never written counts as an empty list, since the adding tests poll this
    // before the first party is saved.
    QList<WaitlistEntry> storedWaitlist() {
        const auto text = await(h.database.settings().read(QString::fromLatin1(keys::waitlist)));
        QList<WaitlistEntry> out;
        if (!text) return out;
        for (const auto& j : parseJson(*text)) out << WaitlistEntry::fromJson(j);
        return out;
    }
    // Counts queued operations of one type. A tap that wrote twice, or wrote when it should not
    // have, shows up here even if the stored list looks right.
    int ops(const QString& type) {
        const auto& t = h.database->outboxOps();
        return static_cast<int>(await(h.database->get(db::select(t).where(t.type.equals(type)))).size());
    }
    // Returns after the clock's first value has reached the screen, because lateness and waiting
    // times are worked out from it.
    HostScreen* open() {
        auto* screen = h.show(new HostScreen(*h.container));
        // The first clock value, as the screen hears it.
        EXPECT_TRUE(waitUntil([&] {
            const auto clock = h.container->read(hostClockProvider);
            return clock.valueOrNull() != nullptr;
        }));
        QCoreApplication::sendPostedEvents();
        return screen;
    }
    // Gives the first card with that name, or null. It searches anew on each call, so a test gets
    // the card shown at that moment.
    ReservationCard* card(HostScreen* s, const QString& name) {
        for (auto* c : s->reservationCards())
            if (c->reservation().name == name) return c;
        return nullptr;
    }
};

}  // namespace

TEST_F(HostFixture, ReservationsAreGroupedUnderTodayAndTheRest) {
    const QDate today = clockNow.date();
    store(QList<Reservation>{
        reservation(1, "Ana", QDateTime(today, QTime(20, 30)), "confirmada"),
        reservation(2, "Beto", QDateTime(today.addDays(2), QTime(13, 0)), "pendiente"),
        reservation(3, "Carla", QDateTime(today, QTime(12, 0)), "completada"),
        reservation(4, "Dani", QDateTime(today.addDays(1), QTime(19, 0)), "pendiente"),
        reservation(5, "Elena", QDateTime(today, QTime(18, 44)), "pendiente"),        // 16 min late
        reservation(6, "Fer", QDateTime(today, QTime(18, 44, 1)), "pendiente"),       // 15 min 59 s
        reservation(7, "Gabi", QDateTime(today, QTime(18, 0)), "sentada"),
        reservation(8, "Hugo", QDateTime(today, QTime(17, 0)), "no_llego"),
    });
    auto* screen = open();
    // Finished reservations keep their cards, so all eight are shown even though the tab counts
    // four.
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 8; }));
    // There are two groups, and the second takes all later days: Beto, two days away, is under the
    // same heading as Dani. Within a group the stored order is kept and not the hour, so Ana at
    // 20:30 stands before Carla at 12:00.
    EXPECT_EQ(screen->reservationOutline(),
              QStringList({"Hoy", "Ana", "Carla", "Elena", "Fer", "Gabi", "Hugo", QString::fromUtf8("Mañana"), "Beto", "Dani"}));
    // Today's pending, confirmed and seated ones count; the finished ones and other days do not.
    EXPECT_EQ(screen->tabBar()->tabText(0), "Reservaciones (4)");
    // Lateness begins at 16 whole minutes. At 19:00, Elena's 18:44:00 is 16 minutes ago, while
    // Fer's 18:44:01 is 15 minutes 59 seconds, which is cut down to 15 and still shows the plain
    // status.
    EXPECT_EQ(card(screen, "Elena")->chipText(), "Tarde 16 min");
    EXPECT_EQ(card(screen, "Fer")->chipText(), "Pendiente");
    EXPECT_EQ(card(screen, "Ana")->chipText(), "Confirmada");
    // Gabi's time passed an hour ago, but a seated party is not late.
    EXPECT_EQ(card(screen, "Gabi")->chipText(), "Sentada");
    EXPECT_EQ(card(screen, "Hugo")->chipText(), QString::fromUtf8("No llegó"));
    EXPECT_EQ(card(screen, "Dani")->chipText(), "Pendiente");  // a later day is never late
}

TEST_F(HostFixture, EachStatusOffersItsActions) {
    const QDate today = clockNow.date();
    auto pending = reservation(1, "Ana", QDateTime(today, QTime(20, 0)), "pendiente");
    pending.phone = QStringLiteral("9999-0000");
    pending.notes = QStringLiteral("junto a la ventana");
    pending.occasion = QStringLiteral("Cumpleaños");
    auto confirmed = reservation(2, "Beto", QDateTime(today, QTime(21, 0)), "confirmada");
    confirmed.tableName = QStringLiteral("Mesa 4");
    confirmed.tableId = 4;
    store(QList<Reservation>{pending, confirmed, reservation(3, "Carla", QDateTime(today, QTime(18, 0)), "sentada"),
                             reservation(4, "Dani", QDateTime(today, QTime(17, 0)), "cancelada")});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 4; }));
    // Confirming is offered to the pending one, and the chat button appears because Ana has a
    // phone. Beto lacks both, and his table turns "Apartar mesa" into "Cambiar mesa".
    EXPECT_EQ(card(screen, "Ana")->buttonLabels(),
              QStringList({"Confirmar", "Apartar mesa", "Sentar", "WhatsApp", QString::fromUtf8("No llegó"), "Cancelar"}));
    EXPECT_EQ(card(screen, "Ana")->detailsText(), QString::fromUtf8("R-1 · Cumpleaños"));
    EXPECT_EQ(card(screen, "Ana")->notesText(), QString::fromUtf8("\u201Cjunto a la ventana\u201D"));
    EXPECT_EQ(card(screen, "Beto")->buttonLabels(),
              QStringList({"Cambiar mesa", "Sentar", QString::fromUtf8("No llegó"), "Cancelar"}));
    EXPECT_EQ(card(screen, "Beto")->detailsText(), QString::fromUtf8("R-2 · Mesa 4"));
    // A seated and a cancelled reservation have no further step, so their cards carry no buttons.
    EXPECT_TRUE(card(screen, "Carla")->buttonLabels().isEmpty());
    EXPECT_TRUE(card(screen, "Dani")->buttonLabels().isEmpty());

    QTest::mouseClick(card(screen, "Ana")->button("Confirmar"), Qt::LeftButton);
    // The stored list is the proof of the change; the checks after it show that the same tap
    // queued one operation and asked for one sync.
    ASSERT_TRUE(waitUntil([&] { return storedReservations()[0].status == "confirmada"; }));
    EXPECT_EQ(ops("reservation.update"), 1);
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 1; }));

    QTest::mouseClick(card(screen, "Ana")->button("WhatsApp"), Qt::LeftButton);
    ASSERT_EQ(launcher->opened.size(), 1);
    const QUrl link = launcher->opened[0];
    EXPECT_EQ(link.host(), "wa.me");
    // An eight-digit number gets the country code 504 in front: 99990000 becomes 50499990000.
    EXPECT_EQ(link.path(), "/50499990000");
    // Compared in decoded form, so the expected text can be read as written. The party of 4 is the
    // helper's default, and "hoy" comes from the date being the clock's own day.
    EXPECT_EQ(QUrlQuery(link).queryItemValue("text", QUrl::FullyDecoded),
              QString::fromUtf8("Hola Ana, te escribimos para confirmar tu reservación de 4 personas hoy a las 20:00. ¡Te esperamos!"));
}

TEST_F(HostFixture, SeatingPicksAFreeTableBigEnoughFirst) {
    const auto& t = h.database->diningTables();
    // These updates leave three tables to offer: table 1 with 6 places, table 2 raised to 8 and
    // table 3 with 4. Table 4 is occupied and 5 to 12 are out of service, so they must not appear.
    await(h.database->update(t, t.id.equals(2), db::DiningTablesCompanion{.seats = 8}));
    await(h.database->update(t, t.id.equals(4), db::DiningTablesCompanion{.status = QString("ocupada")}));
    await(h.database->update(t, t.id.isIn(QList<qint64>{5, 6, 7, 8, 9, 10, 11, 12}),
                             db::DiningTablesCompanion{.status = QString("fuera_servicio")}));
    store(QList<Reservation>{reservation(1, "Ana", QDateTime(clockNow.date(), QTime(20, 0)), "confirmada", 6)});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 1; }));
    QTest::mouseClick(card(screen, "Ana")->button("Sentar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !h.options().isEmpty(); }));
    // For a party of 6, the tables with 6 and 8 places come first. The one with 4 is still
    // offered, but last and marked as small, so the host may choose it knowingly.
    EXPECT_EQ(h.options(), QStringList({QString::fromUtf8("Mesa 1 · Salón · 6 lugares"), QString::fromUtf8("Mesa 2 · Salón · 8 lugares"),
                                      QString::fromUtf8("Mesa 3 · Salón · 4 lugares (pequeña)")}));
    for (auto* tile : ui::OverlayPanel::topmost(&h.window)->findChildren<ui::ListTile*>())
        if (tile->titleLabel()->text().startsWith("Mesa 2")) QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return storedReservations()[0].status == "sentada"; }));
    // Both the id and the name of the table are stored with the reservation, as the card shows the
    // name.
    EXPECT_EQ(storedReservations()[0].tableId, 2);
    EXPECT_EQ(storedReservations()[0].tableName, "Mesa 2");
}

TEST_F(HostFixture, OneTapActionsWriteTheirStatusAndHoldingKeepsIt) {
    const QDate today = clockNow.date();
    store(QList<Reservation>{reservation(1, "Ana", QDateTime(today, QTime(20, 0)), "pendiente", 2),
                             reservation(2, "Beto", QDateTime(today, QTime(20, 0)), "confirmada"),
                             reservation(3, "Carla", QDateTime(today, QTime(20, 0)), "pendiente")});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 3; }));
    QTest::mouseClick(card(screen, "Beto")->button(QString::fromUtf8("No llegó")), Qt::LeftButton);
    // Each tap is followed by a wait for its stored status, so the next one works on a list that
    // already includes it.
    ASSERT_TRUE(waitUntil([&] { return storedReservations()[1].status == "no_llego"; }));
    QTest::mouseClick(card(screen, "Carla")->button("Cancelar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return storedReservations()[2].status == "cancelada"; }));

    // Holding a table keeps the status; a dismissed picker changes nothing.
    QTest::mouseClick(card(screen, "Ana")->button("Apartar mesa"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !h.options().isEmpty(); }));
    ui::OverlayPanel::topmost(&h.window)->dismiss();
    // A table held by the dismissed picker would show as one more update in the count below.
    EXPECT_FALSE(storedReservations()[0].tableId.has_value());
    QTest::mouseClick(card(screen, "Ana")->button("Apartar mesa"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !h.options().isEmpty(); }));
    // The space after the number keeps a name such as "Mesa 20" from matching too.
    for (auto* tile : ui::OverlayPanel::topmost(&h.window)->findChildren<ui::ListTile*>())
        if (tile->titleLabel()->text().startsWith("Mesa 2 ")) QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return storedReservations()[0].tableName == "Mesa 2"; }));
    // Holding a table writes the table and leaves the status alone, unlike seating.
    EXPECT_EQ(storedReservations()[0].status, "pendiente");
    ASSERT_TRUE(waitUntil([&] { return card(screen, "Ana")->button("Cambiar mesa") != nullptr; }));
    // One update each for Beto, Carla and Ana's held table. A fourth would mean that the dismissed
    // picker had written something.
    EXPECT_EQ(ops("reservation.update"), 3);
}

TEST(ChatLink, PhonesBecomeDigitsAndTheMessageIsEncoded) {
    // Eight digits get 504 in front, while a number that already carries a country code is left as
    // it is, so 504 is not added twice. Text without digits gives a link with no number, which
    // still opens.
    const std::pair<const char*, const char*> cases[] = {
        {"9999-0000", "https://wa.me/50499990000"},
        {"+504 9999 0000", "https://wa.me/50499990000"},
        {"sin número", "https://wa.me/"},
        {"1-800-555-0199", "https://wa.me/18005550199"},
    };
    for (const auto& [phone, address] : cases) {
        const QUrl url = ChatLink::to(QString::fromUtf8(phone), QStringLiteral("x"));
        // The query is removed so that this compares the number alone; the message is checked
        // below.
        EXPECT_EQ(url.toString(QUrl::RemoveQuery), QString(address)) << phone;
    }
    // The message holds characters that have a meaning in an address. An unencoded & or # would
    // end the text early, so they must come out as %26 and %23, and accented letters as their
    // UTF-8 bytes.
    const QUrl url = ChatLink::to("9999-0000", QString::fromUtf8("¿Mesa 5 & 6? #sí"));
    EXPECT_EQ(url.query(QUrl::FullyEncoded), "text=%C2%BFMesa%205%20%26%206%3F%20%23s%C3%AD");
}

TEST_F(HostFixture, AddingAPartyToTheWaitingList) {
    auto* screen = open();
    screen->showTab(1);
    EXPECT_TRUE(screen->waitlist()->emptyView()->isVisible());
    screen->openAddDialog();
    ASSERT_TRUE(waitUntil([&] { return ui::OverlayPanel::topmost(&h.window) != nullptr; }));
    auto* dialog = qobject_cast<hoststand::AddWaitlistDialog*>(ui::OverlayPanel::topmost(&h.window));
    ASSERT_NE(dialog, nullptr);
    // The dialog starts at 2 people and 15 minutes, and the chip for 15, second in the row, is
    // shown as selected to match.
    EXPECT_EQ(dialog->partySize()->value(), 2);
    EXPECT_EQ(dialog->quotedMinutes(), 15);
    EXPECT_TRUE(dialog->quotedChips()[1]->isSelected());
    // One press brings the party from 2 to 1, the lowest value, where the minus button turns off.
    // The two plus presses below then make 3, the size found in storage at the end.
    QTest::mouseClick(dialog->partySize()->minusButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->partySize()->value(), 1);
    EXPECT_FALSE(dialog->partySize()->minusButton()->isEnabled());
    QTest::mouseClick(dialog->partySize()->plusButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->partySize()->plusButton(), Qt::LeftButton);

    // A name made of spaces does not count as a name, so the button stays off.
    QTest::keyClicks(dialog->nameField()->lineEdit(), "   ");
    EXPECT_FALSE(dialog->addButton()->isEnabled());
    dialog->nameField()->lineEdit()->clear();
    // Typed key by key, since the field puts capitals on the words as they are entered.
    QTest::keyClicks(dialog->nameField()->lineEdit(), "ana maria");
    EXPECT_EQ(dialog->nameField()->text(), "Ana Maria");
    // A phone of spaces must be stored as no phone at all, or the row would offer a chat button
    // that leads nowhere.
    QTest::keyClicks(dialog->phoneField()->lineEdit(), "   ");
    QTest::mouseClick(dialog->quotedChips()[3], Qt::LeftButton);
    EXPECT_EQ(dialog->quotedMinutes(), 30);
    ASSERT_TRUE(dialog->addButton()->isEnabled());
    // The press may close and delete the dialog, so it is reached through a pointer that turns
    // null when that happens.
    QPointer<hoststand::AddWaitlistDialog> guard(dialog);
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    if (guard) {
        EXPECT_FALSE(dialog->addButton()->isEnabled());
        QTest::mouseClick(dialog->addButton(), Qt::LeftButton);  // a double press adds nothing more
    }
    // Waits for both the closing and the write, as either may come first.
    ASSERT_TRUE(waitUntil([&] { return (!guard || !guard->isOpen()) && !storedWaitlist().isEmpty(); }));
    const auto stored = storedWaitlist();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].name, "Ana Maria");
    EXPECT_EQ(stored[0].partySize, 3);
    EXPECT_EQ(stored[0].quotedMinutes, 30);
    EXPECT_FALSE(stored[0].phone.has_value());
    // One operation shows that the second press was ignored. The size of the list alone would not
    // reveal a repeated request.
    EXPECT_EQ(ops("waitlist.add"), 1);
    EXPECT_TRUE(waitUntil([&] { return h.syncRuns() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 1; }));
    EXPECT_EQ(screen->tabBar()->tabText(1), "Lista de espera (1)");
    // Without a phone there is no chat button.
    EXPECT_EQ(screen->waitlist()->rows()[0]->findChildren<ui::IconButton*>().size(), 2);
}

// In the demonstration, from the reservations tab: "Anotar en espera" then "Anotar" shows the
// waiting list with the party, and no sync is tried, so no sync error is shown.
TEST_F(HostFixture, AnotarInTheDemonstrationShowsThePartyAndNoSyncError) {
    // Left at the fixed date, the clock would disagree with the time stamped on the new party.
    standNow = QDateTime::currentDateTime();  // the party is stamped with the wall clock
    // Signed in without a terminal code, which makes this a demonstration session with nothing to
    // sync to.
    h.container->notifier(sessionProvider).signIn(Session{.role = AppRole::administrador, .displayName = "Demo"});
    auto* screen = open();
    ASSERT_EQ(screen->tabBar()->currentIndex(), 0);
    QTest::mouseClick(screen->floatingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ui::OverlayPanel::topmost(&h.window) != nullptr; }));
    auto* dialog = qobject_cast<hoststand::AddWaitlistDialog*>(ui::OverlayPanel::topmost(&h.window));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->nameField()->lineEdit(), "Familia Reyes");
    QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
    // The stored party is read back after the write, and so after the sync it would ask for.
    ASSERT_TRUE(waitUntil([&] { return storedWaitlist().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return ui::OverlayPanel::topmost(&h.window) == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 1; }));
    // The screen changes from the reservations tab to the waiting list by itself, so the user sees
    // the party just added.
    EXPECT_EQ(screen->tabBar()->currentIndex(), 1);
    EXPECT_TRUE(screen->waitlist()->isVisible());
    EXPECT_TRUE(screen->waitlist()->rows()[0]->isVisible());
    // Compare the connected case above, where the same action leads to one sync. Here none is
    // tried, the phase stays idle and no message appears.
    EXPECT_EQ(h.syncRuns(), 0);
    EXPECT_EQ(h.container->read(syncControllerProvider).phase, SyncPhase::idle);
    EXPECT_EQ(h.messageText(), "");
    h.screenshots("host_added_to_waitlist");
}

TEST_F(HostFixture, TheWaitChipsShowTheirWholeLabels) {
    auto* screen = open();
    screen->showTab(1);
    // Styled as the program is from its start (the pictures apply the theme's style sheet).
    h.screenshots("host_waitlist_dialog");
    screen->openAddDialog();
    hoststand::AddWaitlistDialog* dialog = nullptr;
    // The assignment is part of the condition: the pointer stays null until the topmost panel is
    // this dialog, and is ready to use once the wait ends.
    ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<hoststand::AddWaitlistDialog*>(ui::OverlayPanel::topmost(&h.window))); }));
    // Once the opening animation has brought every chip inside the dialog.
    EXPECT_TRUE(waitUntil([&] {
        // Chip positions are relative to their parent, so each is mapped into the dialog before
        // the comparison.
        for (ui::Chip* chip : dialog->quotedChips())
            if (!dialog->rect().contains(QRect(chip->mapTo(dialog, QPoint(0, 0)), chip->size()))) return false;
        return true;
    }));
    QStringList labels;
    for (ui::Chip* chip : dialog->quotedChips()) {
        labels << chip->text();
        // A chip narrower than its size hint would have to cut its label.
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
        const QRect r(chip->mapTo(dialog, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(dialog->rect().contains(r)) << chip->text().toStdString();
    }
    EXPECT_EQ(labels, QStringList({"10 min", "15 min", "20 min", "30 min", "45 min"}));
    h.screenshots("host_waitlist_dialog");
}

TEST_F(HostFixture, EachTabIconStandsJustBeforeItsLabel) {
    store(QList<WaitlistEntry>{waiting("a", "Ana", 5)});
    auto* screen = open();
    QTabBar* tabs = screen->tabBar();
    ASSERT_TRUE(waitUntil([&] { return tabs->tabText(1) == "Lista de espera (1)"; }));
    h.handlePosted();  // the new label is laid out
    QStringList icons;
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i);
        const int textWidth = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
        ui::IconView* icon = nullptr;
        // The icons are children of the tab bar and not of a tab, so the one whose centre lies
        // within the tab's rectangle is taken as its own.
        for (auto* v : tabs->findChildren<ui::IconView*>())
            if (v->isVisible() && tab.contains(v->geometry().center())) icon = v;
        ASSERT_NE(icon, nullptr) << i;
        icons << icon->iconName();
        // Between the icon and its label only a small gap, whatever the tab's width.
        const int textLeft = tab.center().x() - textWidth / 2;
        // QRect::right() is the last pixel inside the rectangle, so one is added to get the edge.
        // The gap is measured from there to the start of the centred text and may be at most 14
        // pixels.
        EXPECT_LE(std::abs(textLeft - (icon->geometry().right() + 1)), 14) << i;
        // Allows 2 pixels for rounding when the two heights are halved.
        EXPECT_EQ(std::abs(tab.center().y() - icon->geometry().center().y()) <= 2, true) << i;
    }
    EXPECT_EQ(icons, QStringList({"event_seat", "hourglass_top"}));
}

TEST_F(HostFixture, APartyWrittenDownByAClockAheadHasWaitedNoTime) {
    // Written down at 19:30 while the stand's clock says 19:00. The difference of -30 minutes must
    // be shown as 0 and not as a negative wait.
    store(QList<WaitlistEntry>{waiting("a", "Ana", -30)});
    auto* screen = open();
    screen->showTab(1);
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 1; }));
    EXPECT_EQ(hoststand::WaitlistView::subtitleOf(screen->waitlist()->rows()[0])->text(), "Espera 0 de 15 min");
}

TEST_F(HostFixture, WaitingPartiesAreToldSeatedOrGone) {
    auto ana = waiting("a", "Ana", 20);
    ana.phone = QStringLiteral("9999-0000");
    auto beto = waiting("b", "Beto", 15);
    auto carla = waiting("c", "Carla", 5, "avisado");
    carla.notes = QString::fromUtf8("cumpleaños");
    // Dani is already seated, so the list shows three of the four stored parties and the tab
    // counts three.
    store(QList<WaitlistEntry>{ana, beto, carla, waiting("d", "Dani", 1, "sentado")});
    auto* screen = open();
    screen->showTab(1);
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 3; }));
    EXPECT_EQ(screen->tabBar()->tabText(1), "Lista de espera (3)");
    const auto rows = screen->waitlist()->rows();
    // A wait turns to the error colour once it exceeds the quoted time: 20 of 15 is over, while
    // Beto's 15 of 15 has just reached it and keeps the normal colour.
    EXPECT_EQ(hoststand::WaitlistView::subtitleOf(rows[0])->text(), "Espera 20 de 15 min");
    EXPECT_EQ(hoststand::WaitlistView::subtitleOf(rows[0])->palette().color(QPalette::WindowText), ThemeController::current().colors.error);
    EXPECT_EQ(hoststand::WaitlistView::subtitleOf(rows[1])->text(), "Espera 15 de 15 min");
    EXPECT_NE(hoststand::WaitlistView::subtitleOf(rows[1])->palette().color(QPalette::WindowText), ThemeController::current().colors.error);
    EXPECT_EQ(hoststand::WaitlistView::subtitleOf(rows[2])->text(), QString::fromUtf8("Espera 5 de 15 min · ya se le avisó · cumpleaños"));

    // Finds the row again at each tap, since rows disappear as parties are seated or leave. The
    // button is found by its tooltip.
    auto tap = [&](int row, const QString& tooltip) {
        for (auto* b : screen->waitlist()->rows()[row]->findChildren<ui::IconButton*>())
            if (b->toolTip() == tooltip) QTest::mouseClick(b, Qt::LeftButton);
    };
    // A link that did not open leaves the party as it was.
    launcher->succeeds = false;
    tap(0, "Avisar por WhatsApp");
    // A change from the link that did not open would show as one more update in the count below.
    EXPECT_EQ(storedWaitlist()[0].status, "esperando");
    launcher->succeeds = true;
    tap(0, "Avisar por WhatsApp");
    // The status changes after the link has opened, so a party is marked as told when the host
    // really got to the chat.
    ASSERT_TRUE(waitUntil([&] { return storedWaitlist()[0].status == "avisado"; }));
    EXPECT_EQ(QUrlQuery(launcher->opened.last()).queryItemValue("text", QUrl::FullyDecoded),
              QString::fromUtf8("Hola Ana, ¡tu mesa ya está lista! Te esperamos en la entrada."));

    tap(1, QString::fromUtf8("Ya se sentó"));
    ASSERT_TRUE(waitUntil([&] { return storedWaitlist()[1].status == "sentado"; }));
    // Seated parties leave the list but stay in storage, so the shown rows drop to 2 while the
    // stored positions used below do not move.
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 2; }));
    tap(0, "Se fue");
    ASSERT_TRUE(waitUntil([&] { return storedWaitlist()[0].status == "se_fue"; }));
    // Told, seated and gone make three updates. The failed link accounts for none.
    EXPECT_EQ(ops("waitlist.update"), 3);
}

TEST_F(HostFixture, TheClockUpdatesWaitingRowsInPlaceSoATapStillLands) {
    // Two entries share an id (a server's list may): each still gets its own row.
    auto twin = waiting("b", "Beto bis", 2);
    // Four entries with the ids a, b, b and c. Matching rows to entries by id alone would merge
    // the two that share b.
    store(QList<WaitlistEntry>{waiting("a", "Ana", 5), waiting("b", "Beto", 3), twin, waiting("c", "Carla", 1)});
    auto* screen = open();
    screen->showTab(1);
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 4; }));
    // These pointers turn null if a row is deleted, which tells an updated row from one that was
    // rebuilt.
    QList<QPointer<QWidget>> before;
    for (QWidget* row : screen->waitlist()->rows()) before << row;
    // Taken before the clock moves and clicked after it, like a finger already on its way to the
    // button.
    ui::IconButton* seated = nullptr;
    for (auto* b : before[3]->findChildren<ui::IconButton*>())
        if (b->toolTip() == QString::fromUtf8("Ya se sentó")) seated = b;
    ASSERT_NE(seated, nullptr);

    // The 30 s tick: the minutes move on, the rows and their buttons are the same widgets.
    standNow = clockNow.addSecs(2 * 60);
    // Two minutes on, Ana's 5 minutes become 7. This also proves that the tick has been handled
    // before the rows are compared.
    ASSERT_TRUE(waitUntil([&] {
        return hoststand::WaitlistView::subtitleOf(screen->waitlist()->rows()[0])->text() == "Espera 7 de 15 min";
    }));
    // A row discarded with deleteLater() would still exist at this point. Running the pending
    // deletions makes its pointer null, so the check below can notice.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(before[i].isNull()) << i;
        EXPECT_EQ(screen->waitlist()->rows()[i], before[i].data()) << i;
    }
    EXPECT_EQ(hoststand::WaitlistView::subtitleOf(before[3])->text(), "Espera 3 de 15 min");

    QTest::mouseClick(seated, Qt::LeftButton);
    // Carla is fourth in storage. The tap must reach her entry and leave the first one waiting, as
    // the last check confirms.
    ASSERT_TRUE(waitUntil([&] { return storedWaitlist()[3].status == "sentado"; }));
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 3; }));
    EXPECT_EQ(screen->waitlist()->rows()[0], before[0].data());
    EXPECT_EQ(storedWaitlist()[0].status, "esperando");
}

TEST_F(HostFixture, AReservationIdTheServerRepeatsStillShowsBothCards) {
    const QDate today = clockNow.date();
    store(QList<Reservation>{reservation(1, "Ana", QDateTime(today, QTime(20, 30)), "confirmada"),
                             reservation(1, "Ana Sofía", QDateTime(today, QTime(21, 0)), "pendiente")});
    auto* screen = open();
    // Both cards must be there although the ids are equal; treating the id as a unique key would
    // lose one of them.
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 2; }));
    EXPECT_EQ(screen->reservationOutline(), QStringList({"Hoy", "Ana", QString::fromUtf8("Ana Sofía")}));
}

TEST_F(HostFixture, EmptyListsAndUnreadableOnes) {
    store(QList<WaitlistEntry>{waiting("a", "Ana", 3)});
    auto* screen = open();
    // The good list is shown first, so there is something to keep when the unreadable one arrives.
    ASSERT_TRUE(waitUntil([&] { return screen->waitlist()->rows().size() == 1; }));
    EXPECT_TRUE(screen->reservationsEmpty()->isVisible());
    EXPECT_EQ(screen->reservationsEmpty()->text(),
              QString::fromUtf8("No hay reservaciones para hoy ni mañana.\nLas que hagan los clientes en la página o la app aparecerán aquí."));

    // A list from the server with a mistyped field is refused and the last good one stays.
    await(h.database.settings().write(QString::fromLatin1(keys::waitlist), R"([{"id": "x", "name": 5}])"));
    ASSERT_TRUE(waitUntil([&] { return !screen->listError().isEmpty(); }));
    EXPECT_TRUE(screen->listError().startsWith("No se pudo leer la lista de espera: "));
    // The error is reported alongside the old row, and the stand can go on working with the list
    // it had.
    EXPECT_EQ(screen->waitlist()->rows().size(), 1);
}

TEST_F(HostFixture, NamesAndNotesShowAsPlainText) {
    auto r = reservation(1, "<b>Ana</b>", QDateTime(clockNow.date(), QTime(20, 0)), "pendiente");
    r.notes = QStringLiteral("<img src=x>");
    store(QList<Reservation>{r});
    auto* screen = open();
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 1; }));
    // A label that detects rich text would turn the name into bold type and try to load the image.
    // Plain text shows what was typed, tags included.
    for (auto* label : screen->reservationCards()[0]->findChildren<ui::Text*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->reservationCards()[0]->notesText(), QString::fromUtf8("\u201C<img src=x>\u201D"));
}

TEST_F(HostFixture, Screenshots) {
    const QDate today = clockNow.date();
    // At 18:40 Ana is 20 minutes late by the fixed clock, so the picture includes a late card
    // beside a confirmed, a seated and a later one.
    auto ana = reservation(1, "Ana Castillo", QDateTime(today, QTime(18, 40)), "pendiente", 6);
    ana.phone = QStringLiteral("9999-0000");
    ana.notes = QStringLiteral("Silla para bebé");
    auto beto = reservation(2, "Roberto Mejía", QDateTime(today, QTime(20, 30)), "confirmada", 2);
    beto.tableName = QStringLiteral("Mesa 4");
    beto.occasion = QString::fromUtf8("Aniversario");
    store(QList<Reservation>{ana, beto, reservation(3, "Carla Díaz", QDateTime(today, QTime(18, 0)), "sentada"),
                             reservation(4, "Daniel Flores", QDateTime(today.addDays(1), QTime(13, 0)), "pendiente", 8)});
    // Waiting 22 of 15 minutes, so the second picture shows an overdue party next to one that has
    // been told.
    auto w1 = waiting("a", "Familia Reyes", 22);
    w1.phone = QStringLiteral("9999-0000");
    w1.partySize = 5;
    auto w2 = waiting("b", "Luis", 6, "avisado");
    store(QList<WaitlistEntry>{w1, w2});
    auto* screen = open();
    // Both lists are loaded before the first picture, so the counts on the two tabs are final in
    // each.
    ASSERT_TRUE(waitUntil([&] { return screen->reservationCards().size() == 4 && screen->waitlist()->rows().size() == 2; }));
    h.screenshots("host_reservations");
    screen->showTab(1);
    h.handlePosted();
    h.screenshots("host_waitlist");
}
