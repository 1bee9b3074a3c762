/*
 * Checks how waitlist, reservation and sold-out changes are applied to JSON lists kept in settings
 * and recorded as outbox operations. Most tests seed a list as text, change it through the
 * repository, then compare both the exact stored text and the operations. The two can differ: a
 * change aimed at an unknown entry leaves the list as it was but is still recorded. Expected ids
 * depend on the fixture counter, so adding or reordering calls shifts them.
 */
#include "benefits_repository_fixture.h"

using namespace qv;
using namespace qv::test;

namespace {

// The vip key and the -06:00 offset are there to be normalised: 11:30 at that offset is written
// back as 17:30Z.
const char* const serverWaitlist = R"([{"id":"w1","name":"Eva","phone":null,"party_size":2,"quoted_minutes":20,)"
                                   R"("status":"esperando","notes":"ventana","created_at":"2024-05-01T11:30:00-06:00","vip":true}])";
// The first reservation spells out its nulls and carries an extra source key; the second leaves
// out phone, table, notes and occasion altogether, so both ways of saying "no value" are read.
const char* const serverReservations =
    R"([{"id":9,"code":"R9","name":"Luis","phone":"5555","party_size":4,"starts_at":"2024-05-01T19:30:00-06:00",)"
    R"("status":"pendiente","table_id":null,"table_name":null,"notes":null,"occasion":null,"source":"web"},)"
    R"({"id":10,"code":"R10","name":"Rosa","party_size":2,"starts_at":"2024-05-01T20:00:00Z","status":"confirmada"}])";

TEST_F(BenefitsRepositoryTest, AddToWaitlistAppendsAndRecords) {
    await(settings.write("waitlist", serverWaitlist));
    // A name of spaces counts as empty. The refusal comes before an id is drawn, which is why the
    // accepted entry below still gets id0001.
    EXPECT_EQ(refusal(repo->addToWaitlist("   ", 2, "", 15)).message(), QStringLiteral("Escribe el nombre."));
    EXPECT_EQ(setting("waitlist"), QString(serverWaitlist));

    // The name is trimmed and a blank phone becomes null. The noon local clock is expected as
    // 18:00Z, so the test relies on a local zone six hours behind UTC.
    await(repo->addToWaitlist("  Familia Cruz ", 5, "  ", 25));
    // The server's entry is written back in the local form: unknown keys dropped, time in UTC.
    EXPECT_EQ(setting("waitlist"),
              QStringLiteral(R"([{"id":"w1","name":"Eva","phone":null,"party_size":2,"quoted_minutes":20,"status":"esperando",)"
                             R"("notes":"ventana","created_at":"2024-05-01T17:30:00.000Z"},)"
                             R"({"id":"id0001","name":"Familia Cruz","phone":null,"party_size":5,"quoted_minutes":25,)"
                             R"("status":"esperando","notes":null,"created_at":"2024-05-01T18:00:00.000Z"}])"));
    // The payload leaves out id, status and creation time; the entry's id travels as the
    // aggregate.
    EXPECT_EQ(outbox(), (std::vector<Op>{{"waitlist.add", "id0001",
                                          R"({"name":"Familia Cruz","phone":null,"party_size":5,"quoted_minutes":25,"notes":null})"}}));

    await(repo->addToWaitlist("Ana", 2, " 9999 ", 10));
    EXPECT_EQ(firstValue(repo->watchWaitlist()).last().phone, QString("9999"));
    EXPECT_EQ(outbox().back().payload, R"({"name":"Ana","phone":"9999","party_size":2,"quoted_minutes":10,"notes":null})");
}

TEST_F(BenefitsRepositoryTest, QuickChangesDoNotLoseEachOther) {
    // All four calls are made before the first await. Each one reads a list, changes it and writes
    // it back, so without serialising them a later write could drop an earlier entry.
    auto a = repo->addToWaitlist("Uno", 2, "", 15);
    auto b = repo->addToWaitlist("Dos", 3, "", 15);
    auto c = repo->setSoldOut(4, true);
    auto d = repo->setSoldOut(5, true);
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    await(std::move(d));
    EXPECT_EQ(firstValue(repo->watchWaitlist()).size(), 2);
    EXPECT_EQ(setting("sold_out_product_ids"), QString("[4,5]"));
    EXPECT_EQ(outbox().size(), 4u);
}

TEST_F(BenefitsRepositoryTest, UpdateWaitlistChangesTheStatusOfThatEntry) {
    await(settings.write("waitlist", serverWaitlist));
    const WaitlistEntry eva = firstValue(repo->watchWaitlist()).first();
    await(repo->updateWaitlist(eva, "avisado"));
    EXPECT_EQ(firstValue(repo->watchWaitlist()).first().status, "avisado");

    // An id missing from the list changes nothing locally, yet its operation is still recorded for
    // the server.
    WaitlistEntry stranger = eva;
    stranger.id = "w404";
    await(repo->updateWaitlist(stranger, "se_fue"));
    EXPECT_EQ(firstValue(repo->watchWaitlist()).first().status, "avisado");
    EXPECT_EQ(outbox(), (std::vector<Op>{{"waitlist.update", "w1", R"({"status":"avisado"})"},
                                         {"waitlist.update", "w404", R"({"status":"se_fue"})"}}));
}

TEST_F(BenefitsRepositoryTest, UpdateReservationSendsOnlyWhatWasGiven) {
    await(settings.write("reservations", serverReservations));
    // Kept as a snapshot: the calls below pass these older copies, while the checks read the list
    // again.
    const QList<Reservation> before = firstValue(repo->watchReservations());

    await(repo->updateReservation(before[0], QString("sentada"), 3, QString("Mesa 3")));
    // With no field given, the operation is still recorded and carries only the reservation id.
    await(repo->updateReservation(before[1]));
    // A table id without a name leaves the stored name null, and the status stays confirmada.
    await(repo->updateReservation(before[1], std::nullopt, 7));
    Reservation gone = before[1];
    gone.id = 77;
    await(repo->updateReservation(gone, QString("cancelada")));

    const QList<Reservation> after = firstValue(repo->watchReservations());
    EXPECT_EQ(after[0].status, "sentada");
    EXPECT_EQ(after[0].tableId, 3);
    EXPECT_EQ(after[0].tableName, QString("Mesa 3"));
    EXPECT_EQ(after[1].status, "confirmada");
    EXPECT_EQ(after[1].tableId, 7);
    EXPECT_FALSE(after[1].tableName.has_value());
    // Converting to UTC can move the date: 19:30 at -06:00 on May 1 becomes 01:30Z on May 2. Keys
    // absent from the second reservation come back as explicit nulls.
    EXPECT_EQ(setting("reservations"),
              QStringLiteral(R"([{"id":9,"code":"R9","name":"Luis","phone":"5555","party_size":4,"starts_at":"2024-05-02T01:30:00.000Z",)"
                             R"("status":"sentada","table_id":3,"table_name":"Mesa 3","notes":null,"occasion":null},)"
                             R"({"id":10,"code":"R10","name":"Rosa","phone":null,"party_size":2,"starts_at":"2024-05-01T20:00:00.000Z",)"
                             R"("status":"confirmada","table_id":7,"table_name":null,"notes":null,"occasion":null}])"));
    // A fresh id as aggregate each time; the table name never travels.
    EXPECT_EQ(outbox(), (std::vector<Op>{{"reservation.update", "id0001", R"({"reservation_id":9,"status":"sentada","table_id":3})"},
                                         {"reservation.update", "id0003", R"({"reservation_id":10})"},
                                         {"reservation.update", "id0005", R"({"reservation_id":10,"table_id":7})"},
                                         {"reservation.update", "id0007", R"({"reservation_id":77,"status":"cancelada"})"}}));
}

TEST_F(BenefitsRepositoryTest, SoldOutKeepsOrderAndRecordsEveryChange) {
    // The seed is deliberately unsorted: 2 must be appended after 9 and 4, and marking it twice
    // must not list it twice.
    await(settings.write("sold_out_product_ids", "[9, 4]"));
    await(repo->setSoldOut(2, true));
    await(repo->setSoldOut(2, true));
    EXPECT_EQ(setting("sold_out_product_ids"), QString("[9,4,2]"));
    await(repo->setSoldOut(9, false));
    // Product 33 was never listed, so the list stays at 4 and 2.
    await(repo->setSoldOut(33, false));
    EXPECT_EQ(setting("sold_out_product_ids"), QString("[4,2]"));
    EXPECT_EQ(firstValue(repo->watchSoldOut()), (QSet<qint64>{2, 4}));
    // Repeated and ineffective calls are recorded too, four in all. Aggregates run 1, 3, 5, 7
    // because each call draws two ids from the counter.
    EXPECT_EQ(outbox(), (std::vector<Op>{{"product.sold_out", "id0001", R"({"product_id":2,"sold_out":true})"},
                                         {"product.sold_out", "id0003", R"({"product_id":2,"sold_out":true})"},
                                         {"product.sold_out", "id0005", R"({"product_id":9,"sold_out":false})"},
                                         {"product.sold_out", "id0007", R"({"product_id":33,"sold_out":false})"}}));
}

TEST_F(BenefitsRepositoryTest, SoldOutIdsListedTwiceAreWrittenBackOnce) {
    // 4.0 is the same id as 4, so the duplicate goes and the first position is kept: 4, 9, then
    // the new 2.
    await(settings.write("sold_out_product_ids", "[4, 9, 4.0]"));
    await(repo->setSoldOut(2, true));
    EXPECT_EQ(setting("sold_out_product_ids"), QString("[4,9,2]"));
}

TEST_F(BenefitsRepositoryTest, AMalformedListIsLeftAloneAndNothingIsRecorded) {
    await(settings.write("waitlist", R"([{"id":"w1"}])"));
    // The stored entry lacks required keys, so reading fails before anything is written or
    // recorded. The error is a JsonTypeError, which the refusal helper would not catch.
    EXPECT_THROW(await(repo->addToWaitlist("Ana", 2, "", 15)), JsonTypeError);
    EXPECT_EQ(setting("waitlist"), QString(R"([{"id":"w1"}])"));
    EXPECT_TRUE(outbox().empty());
}

}  // namespace
