/*
 * Checks that JSON from outside is refused, not bent to fit, when an integer is too large for
 * qint64 or the text nests deeper than kMaxJsonDepth. Both refusals are expected as JsonTypeError,
 * from the integer readers and LoginResult::fromJson for numbers and from parseJson itself for
 * depth. Two of the tests walk a table of cases, with SCOPED_TRACE naming the failing row.
 */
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
    // Each limit is paired with its neighbour one step outside. 18446744073709551615 still fits an
    // unsigned 64-bit integer and would become -1 if cast, while 18446744073709551616 fits no
    // 64-bit type.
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
        // Parsing stays outside the try below, so the refusal has to come from the reader.
        const Json obj = parseJson(QByteArray(R"({"next_order_number": )") + c.text + "}");
        // The key is present in every case, so optInt may be dereferenced: a bad value must throw,
        // not read as absent.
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
    // A valid id again, so the second refusal can only come from next_order_number, set to 2^63,
    // one past the qint64 maximum.
    answer["user"]["id"] = 7;
    answer["terminal"]["next_order_number"] = std::uint64_t(1) << 63;
    EXPECT_THROW(LoginResult::fromJson(answer), JsonTypeError);
}

// Arrays and objects nested `depth` levels deep, with `inner` at the bottom.
QByteArray nested(int depth, const QByteArray& inner = "1") {
    QByteArray out;
    // Even levels open an array and odd ones an object, so nested(3) gives [{"k":[1]}]; the
    // closers run backwards to match.
    for (int i = 0; i < depth; ++i) out += (i % 2 ? "{\"k\":" : "[");
    out += inner;
    for (int i = depth - 1; i >= 0; --i) out += (i % 2 ? "}" : "]");
    return out;
}

// Building, copying or destroying a value recurses once per level: a deep text must be refused
// before any value is built, whatever its brackets hide inside strings.
TEST(Json, TextNestedPastTheBoundIsRefusedBeforeItIsBuilt) {
    const QByteArray brackets(100000, '[');
    struct Case {
        const char* name;
        QByteArray text;
        bool accepted;
    };
    // Wrappers count as a level: siblings reach 1 + (kMaxJsonDepth - 1), exactly the bound, while
    // the escaped backslash case reaches kMaxJsonDepth + 1.
    const std::vector<Case> cases = {
        {"at the bound", nested(kMaxJsonDepth), true},
        {"one past the bound", nested(kMaxJsonDepth + 1), false},
        {"100,000 levels", "{\"a\":" + nested(100000 - 1) + ",\"b\":1}", false},
        {"unclosed 100,000 levels", brackets, false},
        {"brackets inside a string", "{\"a\":\"" + brackets + "\"}", true},
        {"escaped quote keeps the string open", "[\"\\\"" + brackets + "\"]", true},
        {"escaped backslash closes the string", "[\"\\\\\"," + nested(kMaxJsonDepth) + "]", false},
        {"siblings do not add up", "[" + nested(kMaxJsonDepth - 1) + "," + nested(kMaxJsonDepth - 1) + "]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(parseJson(c.text));
            continue;
        }
        try {
            parseJson(c.text);
            ADD_FAILURE() << "expected the text to be refused";
        } catch (const JsonTypeError& e) {
            // For the unclosed text this proves that depth was the reason, not the missing
            // closers.
            if (c.text.size() > 1000) EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
