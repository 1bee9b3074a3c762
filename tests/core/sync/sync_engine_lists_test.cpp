/*
 * Checks what a pull does with the lists, settings and secrets in the server's answer. Each test
 * starts from the same stored answer, whole or with a few keys altered, has the engine pull it,
 * and reads the tables, settings or secure store afterwards. Many tests pull twice: the first pull
 * fills the terminal, and the second shows what an absent key, a null, an empty list or a changed
 * value does to data already there. Others put local work in the way, such as a pending operation,
 * which the answer must not overwrite.
 */
#include "sync_engine_fixture.h"

using namespace qv;
using namespace qv::test;

namespace {

class SyncEngineListsTest : public SyncEngineTest {
protected:
    template <class D>
    QList<typename D::Record> rows(const D& table) {
        return run(database->get(db::select(table)));
    }
    // Loads the answer anew on each call, so a test can alter its copy without touching the next
    // one.
    Json lists() { return syncFixture(QStringLiteral("pull_lists")); }
    // Runs the pull alone and not a whole sync, so operations queued with addOp are still pending
    // when the answer is applied.
    void pullWith(const Json& answer) {
        servePull(answer);
        run(engine.pull());
    }
    // The engine learns whose shift the answer speaks of from this stored session; without it the
    // shifts stay as they are.
    void signIn(qint64 userId) {
        setSetting(keys::session, QStringLiteral(R"({"user_id":%1,"name":"Ana"})").arg(userId));
    }
    void addShift(const QString& id, qint64 userId, bool open) {
        auto row = db::TimeEntriesCompanion::insert(
            {.id = id, .userId = userId, .clockInAt = QDateTime(QDate(2026, 3, 1), QTime(6, 0))});
        // An open shift is one without a clock-out time. A closed one runs from 06:00 to 08:00.
        if (!open) row.clockOutAt = std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        run(database->insert(database->timeEntries(), row));
    }
    QStringList shiftIds() {
        QStringList ids;
        for (const auto& e : rows(database->timeEntries())) ids << e.id;
        ids.sort();
        return ids;
    }
};

TEST_F(SyncEngineListsTest, ReferenceListsReplaceTheirTables) {
    // A driver the answer does not contain. Had the pull merged the lists, this row would still be
    // among the names compared below.
    run(database->insert(database->drivers(), db::DriversCompanion{.id = 99, .name = QStringLiteral("Antiguo")}));

    pullWith(lists());

    const auto partners = rows(database->deliveryPartners());
    ASSERT_EQ(partners.size(), 2);
    EXPECT_TRUE(partners[0].collectsPayment);  // absent keys are stored as true
    EXPECT_TRUE(partners[0].delivers);
    EXPECT_FALSE(partners[1].collectsPayment);
    EXPECT_FALSE(partners[1].delivers);
    QStringList drivers;
    for (const auto& d : rows(database->drivers())) drivers << d.name;
    EXPECT_EQ(drivers, (QStringList{QStringLiteral("Luis"), QStringLiteral("Karla")}));
    ASSERT_EQ(rows(database->modifierGroups()).size(), 2);
    const auto modifiers = rows(database->modifiers());
    ASSERT_EQ(modifiers.size(), 2);
    EXPECT_EQ(modifiers[1].groupId, 100);
    EXPECT_FALSE(modifiers[1].isActive);
    EXPECT_EQ(rows(database->productModifierGroups()).size(), 2);
    EXPECT_EQ(rows(database->kitchenStations()).size(), 1);
    const auto deliveries = rows(database->deliveries());
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[0].feeCents, 0);
    EXPECT_EQ(deliveries[0].driverLocatedAt, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 1), QTime(12, 0))));
    EXPECT_EQ(deliveries[1].pickupAddress, std::optional<QString>(QStringLiteral("Local 3")));
    const auto sessions = rows(database->cashSessions());
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].openingCents, 100000);
    EXPECT_EQ(sessions[0].status, QStringLiteral("abierta"));

    // A second pull with the same cash session leaves the local row alone.
    run(database->update(database->cashSessions(), std::nullopt,
                         db::CashSessionsCompanion{.status = QStringLiteral("cerrada")}));
    // The answer is the same as before, but the session was closed here in the meantime. Writing
    // it again would reopen a closed till.
    pullWith(lists());
    EXPECT_EQ(rows(database->cashSessions())[0].status, QStringLiteral("cerrada"));
}

TEST_F(SyncEngineListsTest, PaymentMethodsNeedAReferenceOnlyForTrueOrOne) {
    pullWith(lists());

    const auto methods = rows(database->paymentMethods());
    QList<bool> flags;
    // Collects the flags in row order, so each position stands for one form of the value. Text
    // does not count as yes, even when it says so, and a missing key means no.
    for (const auto& m : methods) flags << m.requiresReference;
    // false, true, 1, "sí", 0, absent
    EXPECT_EQ(flags, (QList<bool>{false, true, true, false, false, false}));
}

TEST_F(SyncEngineListsTest, AbsentListsLeaveTablesAndEmptyListsEmptyThem) {
    // Fills the tables first: without rows from an earlier pull, a list that was left alone and
    // one that was emptied would look the same.
    pullWith(lists());
    Json answer = lists();
    // Three ways to send nothing: the key is missing, its value is null, or the list is empty.
    // Only the empty list is a statement that no rows exist, so the stations go from one to none
    // while printers and drivers keep their two.
    answer.erase("printers");
    answer["drivers"] = nullptr;
    answer["kitchen_stations"] = Json::array();

    pullWith(answer);

    EXPECT_EQ(rows(database->printers()).size(), 2);
    EXPECT_EQ(rows(database->drivers()).size(), 2);
    EXPECT_TRUE(rows(database->kitchenStations()).isEmpty());
}

TEST_F(SyncEngineListsTest, DeliveryWithPendingOperationKeepsItsLocalRow) {
    pullWith(lists());
    // Gives the local row a driver, as an assignment made on this terminal would.
    run(database->update(database->deliveries(), database->deliveries().orderId.equals(QStringLiteral("DEL-1")),
                         db::DeliveriesCompanion{.driverId = std::optional<qint64>(5),
                                                 .driverName = std::optional<QString>(QStringLiteral("Karla"))}));
    // The operation's aggregate id equals the delivery's order id, and that ties the two together.
    // While it is pending, the server's row for DEL-1 may predate the assignment and must not undo
    // it.
    addOp(QStringLiteral("delivery.assign"), QStringLiteral("DEL-1"));
    Json answer = lists();
    answer["deliveries"][1]["status"] = "entregada";

    pullWith(answer);

    const auto deliveries = rows(database->deliveries());
    ASSERT_EQ(deliveries.size(), 2);
    for (const auto& d : deliveries) {
        // The hold covers one order, not the list: the other delivery still takes the server's new
        // status.
        if (d.orderId == QStringLiteral("DEL-1")) EXPECT_EQ(d.driverName, std::optional<QString>(QStringLiteral("Karla")));
        else EXPECT_EQ(d.status, QStringLiteral("entregada"));
    }
}

TEST_F(SyncEngineListsTest, HubKeyGoesToTheSecureStoreAndAddressToTheSettings) {
    pullWith(lists());

    EXPECT_EQ(secrets.value(QString::fromLatin1(keys::secureHubKey)), std::optional<QString>(QStringLiteral("hub-secret-key")));
    EXPECT_EQ(setting(keys::hubAddress), std::optional<QString>(QStringLiteral("192.168.1.20:8787")));
    // The dump covers the settings and all other tables, so a copy of the key in any text column
    // would fail here.
    for (const QString& line : dump()) EXPECT_FALSE(line.contains(QStringLiteral("hub-secret-key"))) << line.toStdString();

    // An address that is not a text keeps the stored one.
    Json answer = lists();
    // The two fields are judged apart: the number is refused as an address, yet the new key beside
    // it is stored.
    answer["hub"] = Json::parse(R"({"key": "other-key", "address": 8787})");
    pullWith(answer);
    EXPECT_EQ(secrets.value(QString::fromLatin1(keys::secureHubKey)), std::optional<QString>(QStringLiteral("other-key")));
    EXPECT_EQ(setting(keys::hubAddress), std::optional<QString>(QStringLiteral("192.168.1.20:8787")));
}

TEST_F(SyncEngineListsTest, JsonSettingsAreStoredAsTextAndNullLeavesThem) {
    pullWith(lists());
    EXPECT_EQ(setting(keys::soldOutProductIds), std::optional<QString>(QStringLiteral("[10,11]")));
    EXPECT_EQ(setting(keys::waitlist), std::optional<QString>(QStringLiteral("[]")));
    EXPECT_EQ(setting(keys::promotions), std::optional<QString>(QStringLiteral(R"({"happy_hour":true})")));
    EXPECT_EQ(setting(keys::benefits), std::optional<QString>(QStringLiteral(R"({"points_per_lempira":0.1})")));
    const auto branch = setting(keys::branch);
    ASSERT_TRUE(branch);
    // Parsed before comparing, so the check rests on one field and not on the whole text.
    EXPECT_EQ(parseJson(*branch).at("service_profile"), "completo");
    EXPECT_EQ(parseJson(*setting(keys::brand)).at("primary_color"), "#9F1D35");

    Json answer = lists();
    answer["sold_out_product_ids"] = nullptr;
    answer.erase("reservations");
    // The brand arrives inside the branch but has a setting of its own. This branch has none, so
    // the branch is replaced and the stored brand stays.
    answer["branch"] = Json::parse(R"({"id": 1, "name": "Centro nuevo"})");
    pullWith(answer);
    EXPECT_EQ(setting(keys::soldOutProductIds), std::optional<QString>(QStringLiteral("[10,11]")));
    EXPECT_TRUE(setting(keys::reservations).has_value());
    EXPECT_EQ(parseJson(*setting(keys::branch)).at("name"), "Centro nuevo");
    EXPECT_EQ(parseJson(*setting(keys::brand)).at("primary_color"), "#9F1D35") << "a branch without brand keeps it";
}

TEST_F(SyncEngineListsTest, InvoiceRangeNeverGoesBackWithinTheSameRange) {
    // Null and a missing key mean different things here, and a null answerRange could not tell
    // them apart.
    enum class Sent { Object, Null, Absent };
    struct Case {
        const char* name;
        Sent sent;
        const char* answerRange;
        const char* expected;  // nullptr: no setting
    };
    // Next number 120 means that those below it count as used. An answer with 100 for the same
    // range takes the new cai but keeps 120, since going back would give out numbers twice; 130
    // moves forward. Range 8 counts by itself, so its 1 is accepted although it is lower.
    const char* stored = R"({"id":7,"cai":"OLD","next_number":120})";
    const Case cases[] = {
        {"same range, lower number", Sent::Object, R"({"id":7,"cai":"NEW","next_number":100})",
         R"({"id":7,"cai":"NEW","next_number":120})"},
        {"same range, higher number", Sent::Object, R"({"id":7,"cai":"NEW","next_number":130})",
         R"({"id":7,"cai":"NEW","next_number":130})"},
        {"another range", Sent::Object, R"({"id":8,"cai":"NEW","next_number":1})", R"({"id":8,"cai":"NEW","next_number":1})"},
        {"null removes", Sent::Null, nullptr, nullptr},
        {"absent keeps", Sent::Absent, nullptr, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored again for each case, because the pull before it may have changed or removed the
        // setting.
        setSetting(keys::invoiceRange, QString::fromLatin1(stored));
        Json answer = lists();
        switch (c.sent) {
        case Sent::Object: answer["invoice_range"] = Json::parse(c.answerRange); break;
        case Sent::Null: answer["invoice_range"] = nullptr; break;
        case Sent::Absent: answer.erase("invoice_range"); break;
        }
        pullWith(answer);
        // Compares the exact text, so the order of the keys counts as well as their values.
        EXPECT_EQ(setting(keys::invoiceRange),
                  c.expected ? std::optional<QString>(QString::fromLatin1(c.expected)) : std::nullopt);
    }
}

TEST_F(SyncEngineListsTest, OpenShiftFollowsTheServerUnlessAClockOperationIsPending) {
    struct Case {
        const char* name;
        std::optional<Json> timeEntry;  // nothing: the key is absent
        bool pendingClockOp;
        QStringList expected;
    };
    // Only the signed-in user's open shift is at stake. The closed shift and the one of user 8
    // appear in every expected list, whatever the server sends.
    const QList<Case> cases = {
        {"server shift replaces the open one", Json::parse(R"({"id": "TE-9", "clock_in_at": "2026-03-01T07:30:00"})"),
         false, {QStringLiteral("TE-9"), QStringLiteral("closed"), QStringLiteral("other-user")}},
        {"null deletes the open shift", Json(nullptr), false,
         {QStringLiteral("closed"), QStringLiteral("other-user")}},
        {"pending clock.out keeps the local shift", Json(nullptr), true,
         {QStringLiteral("closed"), QStringLiteral("open"), QStringLiteral("other-user")}},
        {"absent key keeps it", std::nullopt, false,
         {QStringLiteral("closed"), QStringLiteral("open"), QStringLiteral("other-user")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(database->deleteWhere(database->timeEntries()));
        // A clock operation left from an earlier case would hold the open shift in the next one
        // too.
        run(database->deleteWhere(database->outboxOps()));
        signIn(7);
        addShift(QStringLiteral("open"), 7, true);
        addShift(QStringLiteral("closed"), 7, false);
        addShift(QStringLiteral("other-user"), 8, true);
        // The shift was ended here and the server has not heard of it, so its answer about open
        // shifts is out of date.
        if (c.pendingClockOp) addOp(QStringLiteral("clock.out"), QStringLiteral("open"));
        Json answer = lists();
        if (c.timeEntry) answer["time_entry"] = *c.timeEntry;
        else answer.erase("time_entry");
        pullWith(answer);
        QStringList expected = c.expected;
        expected.sort();
        EXPECT_EQ(shiftIds(), expected);
    }
}

TEST_F(SyncEngineListsTest, WithoutSignedInUserTheShiftsAreLeftAlone) {
    // The shift belongs to user 7, but no session is stored, so the pull cannot tell whose open
    // shift to replace or delete.
    addShift(QStringLiteral("open"), 7, true);
    pullWith(lists());
    EXPECT_EQ(shiftIds(), QStringList{QStringLiteral("open")});
}

TEST_F(SyncEngineListsTest, PrintLogosAreDownloadedOncePerVersion) {
    // The length is given by hand: one byte 0x89 and six characters make 7. That first byte is not
    // valid UTF-8 by itself, which is why the setting holds base64 and not the raw bytes.
    const QByteArray logo58("\x89PNG-58", 7);
    const QByteArray logo80("\x89PNG-80", 7);
    const QString url58 = server.serveDownload(QStringLiteral("/logos/58.png"), logo58);
    const QString url80 = server.serveDownload(QStringLiteral("/logos/80.png"), logo80);
    // Takes any JSON value, so the same helper sends a text, a number or null as the version. Both
    // addresses are always set; a case without one erases it afterwards.
    auto withVersion = [&](Json version) {
        Json answer = lists();
        Json& brand = answer["branch"]["brand"];
        brand["print_logo_version"] = version;
        brand["print_logo_url_58"] = toStd(url58);
        brand["print_logo_url_80"] = toStd(url80);
        return answer;
    };
    // Adds up the requests for both widths since the test began, failed ones included: 2 after v1,
    // still 2 after its repeat, and 4 after v2.
    auto downloads = [&] {
        return server.requestsTo("GET", QStringLiteral("/logos/58.png")).size() +
               server.requestsTo("GET", QStringLiteral("/logos/80.png")).size();
    };

    pullWith(withVersion("v1"));
    EXPECT_EQ(downloads(), 2);
    EXPECT_EQ(setting(keys::printLogo58), std::optional<QString>(QString::fromLatin1(logo58.toBase64())));
    EXPECT_EQ(setting(keys::printLogo80), std::optional<QString>(QString::fromLatin1(logo80.toBase64())));
    EXPECT_EQ(setting(keys::printLogoVersion), std::optional<QString>(QStringLiteral("v1")));

    pullWith(withVersion("v1"));
    EXPECT_EQ(downloads(), 2) << "same version: no download";

    // An unreachable logo keeps the old logos and version; the pull still completes.
    server.on("GET", QStringLiteral("/logos/80.png"), ScriptedResponse::message(404, QStringLiteral("No")));
    Json failing = withVersion("v2");
    // A new cursor shows whether the pull got to its end in spite of the failed logo.
    failing["cursor"] = "c-v2";
    pullWith(failing);
    EXPECT_EQ(setting(keys::cursor), std::optional<QString>(QStringLiteral("c-v2")));
    // The version moves only when both logos have arrived. Storing v2 now would make the next pull
    // take the old logo for the current one.
    EXPECT_EQ(setting(keys::printLogoVersion), std::optional<QString>(QStringLiteral("v1")));
    EXPECT_EQ(setting(keys::printLogo80), std::optional<QString>(QString::fromLatin1(logo80.toBase64())));

    // A version that is not a text, or a logo without an address, downloads nothing and keeps v1.
    pullWith(withVersion(5));
    Json noAddress = withVersion("v3");
    noAddress["branch"]["brand"].erase("print_logo_url_58");
    pullWith(noAddress);
    // For v3 the address of the 80 logo was there, but it was not requested either: the pair is
    // fetched whole or not at all.
    EXPECT_EQ(downloads(), 4) << "nothing after the failed v2 pair";
    EXPECT_EQ(setting(keys::printLogoVersion), std::optional<QString>(QStringLiteral("v1")));

    // A brand without a version removes all three.
    pullWith(withVersion(nullptr));
    // The addresses were still in this answer, so it is the null version alone that clears the
    // logos.
    EXPECT_FALSE(setting(keys::printLogo58).has_value());
    EXPECT_FALSE(setting(keys::printLogo80).has_value());
    EXPECT_FALSE(setting(keys::printLogoVersion).has_value());
}

}  // namespace
