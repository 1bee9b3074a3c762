/*
 * Writes a session to JSON and reads it back, fixing the key order and the explicit nulls, then
 * checks that bad roles, missing required keys and mistyped values are refused.
 */
#include "core/data/repositories/session.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Session, JsonKeepsKeyOrderAndNulls) {
    Session s{AppRole::cajero, "Rosa", 12, std::nullopt, QString("C2"), QString("Centro"), std::nullopt};
    EXPECT_EQ(dumpJson(s.toJson()),
              R"({"role":"cajero","display_name":"Rosa","user_id":12,"table_id":null,"terminal_code":"C2","branch_name":"Centro","branch_id":null})");
    EXPECT_EQ(Session::fromJson(s.toJson()), s);
    EXPECT_TRUE(s.isConnected());

    // Role and display name are enough to read a session. The absent keys stay empty, and such a
    // session does not count as connected.
    const Session demo = Session::fromJson(Json::parse(R"({"role": "repartidor", "display_name": "Demo"})"));
    EXPECT_FALSE(demo.isConnected());
    EXPECT_FALSE(demo.userId.has_value());
    EXPECT_EQ(demo.modules(), (QList<AppModule>{AppModule::entregas, AppModule::relojChecador}));
}

TEST(Session, FromJsonRefusesUnknownRolesAndMissingKeys) {
    // Role names match exactly, so the capital in "Mesero" is refused just like the unknown
    // "chef". A user_id in quotes is refused too.
    for (const char* text : {R"({"role": "Mesero", "display_name": "x"})", R"({"role": "chef", "display_name": "x"})",
                             R"({"display_name": "x"})", R"({"role": "mesero"})",
                             R"({"role": "mesero", "display_name": "x", "user_id": "7"})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Session::fromJson(Json::parse(text)), JsonTypeError);
    }
}
