/*
 * Covers the online lookups for customers, gift cards and coupons, and the streams that turn
 * settings and database rows into typed values. Lookups go through the HTTP client to the server
 * double, and their failures must reach the caller as a BenefitsException with text fit to show.
 * The watch tests write JSON straight into settings and expect defaults for absent keys, fresh
 * values after a write and an error for malformed data.
 */
#include "benefits_repository_fixture.h"


using namespace qv;
using namespace qv::test;

namespace {

TEST_F(BenefitsRepositoryTest, LookupsReturnTheServerAnswerUnchanged) {
    server.on("GET", "/api/v1/staff/customers",
              ScriptedResponse::json(Json::parse(R"({"customers":[{"id":3,"name":"Ana","points":120}],"extra":true})")));
    // The search text is sent as typed, spaces included, as the recorded query shows.
    const Json customers = await(repo->findCustomers(" ana "));
    EXPECT_EQ(dumpJson(customers), R"({"customers":[{"id":3,"name":"Ana","points":120}],"extra":true})");
    EXPECT_EQ(server.requests().last().queryValue("q"), QString(" ana "));

    // No reply is scripted for these two, so the double's built-in answers are used; the padded
    // gift card code comes back as GC-1.
    EXPECT_EQ(await(repo->giftCard(" GC-1 "))["code"], "GC-1");
    EXPECT_EQ(await(repo->coupon("VERANO"))["code"], "VERANO");
}

TEST_F(BenefitsRepositoryTest, LookupFailuresBecomeBenefitRefusals) {
    struct Case {
        const char* name;
        ScriptedResponse response;
        QString message;
    };
    // Three sources of wording: no answer gives the offline sentence, a server message is passed
    // on verbatim, and an error body without one falls back to a sentence with the status code.
    const std::vector<Case> cases = {
        {"no answer", ScriptedResponse::noAnswer(),
         "Sin conexión: los puntos, cupones y tarjetas de regalo se revisan en línea."},
        {"error with message", ScriptedResponse::message(404, "Ese cupón no existe."), "Ese cupón no existe."},
        {"bare error", ScriptedResponse::raw(500, "boom"), "El servidor respondió con un error (500)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.once("GET", "/api/v1/staff/coupons/*", c.response);
        EXPECT_EQ(refusal(repo->coupon("X")).message(), c.message);
    }
    // An unreachable server gives the benefits wording, never the client's own offline text.
    {
        // Starting a server and destroying it yields a well-formed address with nothing listening.
        // The address has to be copied before the reset.
        auto gone = std::make_unique<StaffServer>();
        const QString deadUrl = gone->baseUrl();
        gone.reset();
        HttpSyncApi offline([deadUrl]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(deadUrl); },
                            []() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>("t"); });
        // The client is declared before the repository that points to it, so it is destroyed after
        // it.
        auto offlineRepo = makeRepository(&offline);
        EXPECT_EQ(refusal(offlineRepo->giftCard("A")).message(),
                  QStringLiteral("Sin conexión: los puntos, cupones y tarjetas de regalo se revisan en línea."));
        // Not signed in: the client's own message.
        HttpSyncApi signedOut([]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                              []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        auto signedOutRepo = makeRepository(&signedOut);
        EXPECT_EQ(refusal(signedOutRepo->findCustomers("a")).message(), QStringLiteral("Esta terminal no ha iniciado sesión."));
    }
    // A repository without a client refuses at once.
    auto noClient = makeRepository(nullptr);
    // Earlier cases left requests behind; clearing them makes the final emptiness check speak only
    // for the repository without a client.
    server.clearRequests();
    // The unary plus turns each captureless lambda into a plain function pointer. Lambdas have
    // distinct types, so the braced list could not be deduced without it.
    for (auto* call : {+[](BenefitsRepository& r) { return r.coupon("A"); }, +[](BenefitsRepository& r) { return r.giftCard("A"); },
                       +[](BenefitsRepository& r) { return r.findCustomers("A"); }}) {
        EXPECT_EQ(refusal(call(*noClient)).message(), QStringLiteral("Esta función necesita conexión con el servidor."));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BenefitsRepositoryTest, UnreadableLookupAnswersCarryTheClientMessage) {
    // A success status is not enough: the body is not JSON, so the lookup is refused.
    server.once("GET", "/api/v1/staff/coupons/*", ScriptedResponse::raw(200, "<html>", "text/html"));
    EXPECT_EQ(refusal(repo->coupon("A")).message(), QStringLiteral("El servidor dio una respuesta que no se pudo leer."));
}

TEST_F(BenefitsRepositoryTest, SettingsFollowBenefitsAndPromotions) {
    // With neither key stored, the built-in percentages apply and there are no promotions.
    EXPECT_EQ(await(repo->settings()), (BenefitSettings{25, 35, 50, {}}));

    Recorder<BenefitSettings> rec;
    rec.listen(repo->watchSettings());
    // Waiting for the initial value first keeps the count exact: one initial value plus one for
    // each of the two writes makes three.
    ASSERT_TRUE(rec.waitFor(1));
    await(settings.write("promotions", R"([{"id":1,"name":"Combo","label":"2x1","kind":"monto","value":50}])"));
    await(settings.write("benefits", R"({"senior_percent":30})"));
    ASSERT_TRUE(rec.waitFor(3));
    EXPECT_EQ(rec.last().seniorPercent, 30);
    ASSERT_EQ(rec.last().promotions.size(), 1);
    // The one-time read and the stream must agree on the same stored data.
    EXPECT_EQ(await(repo->settings()), rec.last());

    // An array where an object is expected arrives as a stream error.
    await(settings.write("benefits", "[1]"));
    ASSERT_TRUE(waitUntil([&] { return rec.errors > 0; }));
}

TEST_F(BenefitsRepositoryTest, HostListsAreWatchedFromSettings) {
    // Nothing has been stored yet, and a missing key reads as an empty list.
    EXPECT_TRUE(firstValue(repo->watchReservations()).isEmpty());
    EXPECT_TRUE(firstValue(repo->watchWaitlist()).isEmpty());
    EXPECT_TRUE(firstValue(repo->watchSoldOut()).isEmpty());

    await(settings.write("sold_out_product_ids", "[]"));
    EXPECT_TRUE(firstValue(repo->watchSoldOut()).isEmpty());
    // 4 and 4.0 collapse into one id, so three numbers give a set of two.
    await(settings.write("sold_out_product_ids", "[4, 9, 4.0]"));
    EXPECT_EQ(firstValue(repo->watchSoldOut()), (QSet<qint64>{4, 9}));

    // quoted_minutes is left out on purpose and falls back to 15; phone and notes are absent too
    // and do not prevent reading.
    await(settings.write("waitlist", R"([{"id":"w1","name":"Eva","party_size":2,"status":"esperando","created_at":"2024-05-01T12:00:00Z"}])"));
    const auto waitlist = firstValue(repo->watchWaitlist());
    ASSERT_EQ(waitlist.size(), 1);
    EXPECT_EQ(waitlist[0].quotedMinutes, 15);

    // Required keys such as the start time are missing, so the watch throws instead of skipping
    // the entry.
    await(settings.write("reservations", R"([{"id":1,"name":"sin código"}])"));
    EXPECT_THROW(firstValue(repo->watchReservations()), JsonTypeError);
}

TEST_F(BenefitsRepositoryTest, DiscountsOfAMissingOrderAreEmpty) {
    // An unknown order id still produces a first value, an empty list, so a watcher is not left
    // waiting.
    EXPECT_TRUE(firstValue(repo->watchDiscounts("no-existe")).isEmpty());
}

}  // namespace
