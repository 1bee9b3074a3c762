/*
 * Pins down the words, ids and text forms that the domain code stores and exchanges, by comparing
 * the results of its functions with literal values. Line words get a rank, and an order's status
 * follows from its lines by that rank. The remaining tests cover the word lists, ULIDs made from
 * fixed parts or freshly generated, UTC time text and JSON output. The tests share no state, so
 * they can run in any order.
 */
#include "core/domain/line_rank.h"
#include "core/domain/op_types.h"
#include "core/domain/payload_time.h"
#include "core/domain/status_words.h"
#include "core/domain/ulid.h"
#include "core/util/json.h"
#include "qt_print.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace qv;

namespace {

TEST(LineRank, RanksAndUnranked) {
    EXPECT_EQ(lineRank("pendiente"), 0);
    EXPECT_EQ(lineRank("enviado"), 1);
    EXPECT_EQ(lineRank("en_preparacion"), 2);
    EXPECT_EQ(lineRank("listo"), 3);
    EXPECT_EQ(lineRank("entregado"), 4);
    // No rank is not rank 0: "pendiente" has 0, so a caller must test for presence, not for a
    // non-zero value. A voided line and an unknown word give the same empty result here.
    EXPECT_EQ(lineRank("anulado"), std::nullopt);
    EXPECT_EQ(lineRank("raro"), std::nullopt);
}

struct DeriveCase {
    const char* current;
    QStringList lines;
    const char* expected;
};

class DerivedStatusTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DerivedStatusTest, FollowsSlowestCountedLine) {
    const auto& c = GetParam();
    EXPECT_EQ(derivedOrderStatus(c.current, c.lines), c.expected) << c.lines.join(",").toStdString();
}

// The lowest counted rank decides: "listo" (3) with "entregado" (4) gives "listo".
// "en_preparacion" gives "enviado", and so does an unknown word like "raro". "pendiente" and
// "anulado" lines are left out, and with nothing left the current status stays. "pagado" and
// "anulado" orders ignore their lines, while "entregado" can move back to "enviado". Case names
// come from the position, so inserting a row renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DerivedStatusTest,
    ::testing::Values(DeriveCase{"enviado", {"listo", "entregado"}, "listo"},
                      DeriveCase{"listo", {"entregado", "entregado"}, "entregado"},
                      DeriveCase{"enviado", {"en_preparacion", "listo"}, "enviado"},
                      DeriveCase{"enviado", {"pendiente", "listo", "anulado"}, "listo"},
                      DeriveCase{"abierto", {"pendiente", "anulado"}, "abierto"},
                      DeriveCase{"abierto", {}, "abierto"},
                      DeriveCase{"listo", {"raro", "listo"}, "enviado"},
                      DeriveCase{"pagado", {"entregado"}, "pagado"},
                      DeriveCase{"anulado", {"listo"}, "anulado"},
                      DeriveCase{"entregado", {"enviado", "entregado"}, "enviado"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(StatusWords, ListsAndClosedOrders) {
    EXPECT_EQ(orderStatus::all.size(), 6);
    EXPECT_EQ(lineStatus::enPreparacion, "en_preparacion");
    EXPECT_EQ(tableStatus::all, (QStringList{"libre", "ocupada", "esperando_cuenta", "reservada", "fuera_servicio"}));
    EXPECT_TRUE(orderStatus::isClosed("pagado"));
    EXPECT_TRUE(orderStatus::isClosed("anulado"));
    EXPECT_FALSE(orderStatus::isClosed("entregado"));
    EXPECT_EQ(opType::all.size(), 24);
    // A set drops repeats, so an equal size shows that no operation word occurs twice.
    EXPECT_EQ(QSet<QString>(opType::all.begin(), opType::all.end()).size(), 24);
    EXPECT_EQ(opType::relayed.size(), 9);
    for (const auto& t : opType::relayed) EXPECT_TRUE(opType::all.contains(t));
    EXPECT_FALSE(opType::relayed.contains(opType::invoiceVoid));
}

TEST(Ulid, KnownEncoding) {
    // Time 1469918176385 with all-ones random bits, from the format's published example.
    EXPECT_EQ(Ulid::fromParts(1469918176385, QByteArray(10, char(0xFF))), "01aryz6s41zzzzzzzzzzzzzzzz");
    EXPECT_EQ(Ulid::fromParts(0, QByteArray(10, 0)), "00000000000000000000000000");
    // 26 characters of 5 bits hold 130 bits, but the 48-bit time and 80 random bits fill only 128.
    // The first character therefore carries 3 bits and stops at 7.
    EXPECT_EQ(Ulid::fromParts(0xFFFFFFFFFFFF, QByteArray(10, char(0xFF))), "7zzzzzzzzzzzzzzzzzzzzzzzzz");
    EXPECT_EQ(Ulid::timeOf("01aryz6s41zzzzzzzzzzzzzzzz"), 1469918176385);
}

TEST(Ulid, FreshIdsAreLowerCaseTimedAndDistinct) {
    // Digits and lower-case letters without i, l, o and u.
    static const QRegularExpression form("^[0-9a-hjkmnp-tv-z]{26}$");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = Ulid::generate();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(seen.size(), 2000);  // many share a millisecond; the random part differs
    // A QSet has no fixed order, so this is an arbitrary id; whichever it is, its time must lie
    // between the two clock readings.
    const qint64 t = Ulid::timeOf(*seen.begin());
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST(Ulid, SafeFromManyThreads) {
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized later, so each thread appends to its own list
    // without a lock.
    std::vector<QStringList> out(4);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&out, k] {
            for (int i = 0; i < 1000; ++i) out[k] << Ulid::generate();
        });
    // The lists may be read only after every writer has ended.
    for (auto& t : threads) t.join();
    QSet<QString> all;
    for (const auto& l : out) all.unite(QSet<QString>(l.begin(), l.end()));
    EXPECT_EQ(all.size(), 4000);
}

TEST(PayloadTime, UtcWithMillisAndMicros) {
    // 12:30:05.120 in Tegucigalpa (UTC-6) is 18:30:05.120Z.
    const QDateTime local(QDate(2024, 5, 1), QTime(12, 30, 5, 120), QTimeZone("America/Tegucigalpa"));
    EXPECT_EQ(payloadTime(local), "2024-05-01T18:30:05.120Z");
    EXPECT_EQ(payloadTime(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC)), "2024-05-01T00:00:00.000Z");
    // Milliseconds times 1000 give the microseconds that payloadTimeFromMicros takes.
    const qint64 base = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(payloadTimeFromMicros(base + 7), "2024-05-01T00:00:00.000007Z");
    EXPECT_EQ(payloadTimeFromMicros(base + 123456), "2024-05-01T00:00:00.123456Z");
    // 123000 microseconds are exactly 123 milliseconds, so three decimals are written instead of
    // six.
    EXPECT_EQ(payloadTimeFromMicros(base + 123000), "2024-05-01T00:00:00.123Z");
}

TEST(PayloadJson, RealsKeepPointAndKeysKeepOrder) {
    Json j = Json::object();
    j["quantity"] = 1.0;
    j["half"] = 0.5;
    // The sum is not exactly 0.3 in binary, so the output needs 17 significant digits to read back
    // as the same double.
    j["third"] = 0.1 + 0.2;
    j["seat"] = nullptr;
    j["cents"] = qint64(6173);
    EXPECT_EQ(dumpJson(j), R"({"quantity":1.0,"half":0.5,"third":0.30000000000000004,"seat":null,"cents":6173})");
}

}  // namespace
