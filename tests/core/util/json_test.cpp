#include "core/data/remote/login_result.h"
#include "core/util/json.h"
#include "support/staff_server.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qv;

namespace {

struct IntCase {
    const char* text;
    std::optional<qint64> value;  // nothing: a type error
};

// Integers are read whole or refused: a value past the signed 64-bit range must not wrap.
TEST(Json, IntegersOutsideTheSigned64BitRangeAreTypeErrorsNamingTheKey) {
    const std::vector<IntCase> cases = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"0", 0},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Json obj = parseJson(QByteArray(R"({"next_order_number": )") + c.text + "}");
        for (const auto& read : {std::function<qint64()>([&] { return json::requireInt(obj, "next_order_number"); }),
                                 std::function<qint64()>([&] { return *json::optInt(obj, "next_order_number"); })}) {
            if (c.value) {
                EXPECT_EQ(read(), *c.value);
                continue;
            }
            try {
                read();
                ADD_FAILURE() << "expected a type error";
            } catch (const JsonTypeError& e) {
                EXPECT_NE(std::string(e.what()).find("\"next_order_number\""), std::string::npos) << e.what();
            }
        }
    }
}

TEST(Json, ASignInAnswerWithAHugeUserIdIsRefused) {
    Json answer = test::StaffServer::defaultLoginAnswer();
    answer["user"]["id"] = std::numeric_limits<std::uint64_t>::max();
    EXPECT_THROW(LoginResult::fromJson(answer), JsonTypeError);
    answer["user"]["id"] = 7;
    answer["terminal"]["next_order_number"] = std::uint64_t(1) << 63;
    EXPECT_THROW(LoginResult::fromJson(answer), JsonTypeError);
}

}  // namespace
