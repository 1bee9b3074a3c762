/*
 * Pins the fixed tables of roles and modules, then the branch profile that narrows them. A profile
 * is read from optional JSON text, where missing parts keep their defaults, and offeredOf filters
 * a role's module list by what the branch offers. List comparisons include the order of modules,
 * so reordering a role's list breaks these tests.
 */
#include "core/domain/app_module.h"
#include "core/domain/app_role.h"
#include "core/domain/role_modules.h"
#include "core/domain/service_profile.h"

#include "qt_print.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(AppRole, LabelsNamesAndTextForm) {
    EXPECT_EQ(allAppRoles().size(), 7);
    EXPECT_EQ(label(AppRole::cocinero), "Cocina");
    EXPECT_EQ(label(AppRole::mesa), "Tableta de mesa");
    EXPECT_EQ(toString(AppRole::administrador), "AppRole.administrador");
    // Each role must be found again by its own name; the lookup is case-sensitive, as the
    // capitalised "Mesero" below shows.
    for (AppRole r : allAppRoles()) EXPECT_EQ(appRoleFromName(name(r)), r);
    EXPECT_EQ(appRoleFromName("Mesero"), std::nullopt);
}

TEST(AppModule, TitlesDescriptionsPhases) {
    EXPECT_EQ(allAppModules().size(), 9);
    EXPECT_EQ(label(AppModule::menuCliente), "Menú y pedidos");
    EXPECT_EQ(description(AppModule::pedidoDeMesa), "Lo que se pida aquí va a la cuenta de esta mesa");
    EXPECT_EQ(phase(AppModule::recepcion), 10);
    EXPECT_EQ(label(AppModule::relojChecador), "Entrada y salida");
    EXPECT_EQ(toString(AppModule::relojChecador), "AppModule.relojChecador");
    // Catches a module whose name cannot be read back.
    for (AppModule m : allAppModules()) EXPECT_EQ(appModuleFromName(name(m)), m);
}

TEST(RoleModules, OrderedPerRole) {
    using M = AppModule;
    // The same number as the roles above, so a new role needs an entry here too.
    EXPECT_EQ(roleModules().size(), 7);
    EXPECT_EQ(modulesOf(AppRole::cajero), (QList<M>{M::caja, M::mapaDeMesas, M::recepcion, M::entregas, M::relojChecador}));
    EXPECT_EQ(modulesOf(AppRole::administrador),
              (QList<M>{M::mapaDeMesas, M::recepcion, M::caja, M::cocina, M::entregas, M::relojChecador}));
    EXPECT_EQ(modulesOf(AppRole::mesa), (QList<M>{M::pedidoDeMesa}));
}


// A null raw stands for no stored text at all, which is a different input from an empty string.
struct ProfileCase {
    const char* name;
    const char* raw;
    ServiceProfile expected;
};

// Starts from the default profile, so a case spells out just the fields that differ from it.
ServiceProfile with(std::function<void(ServiceProfile&)> f) {
    ServiceProfile p;
    f(p);
    return p;
}

class ProfileFromRawTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileFromRawTest, Reads) {
    const auto& c = GetParam();
    // Null has to become nullopt here: fromUtf8(nullptr) gives a null QString, and the absent case
    // would then be tested as text.
    const auto raw = c.raw ? std::optional<QString>(QString::fromUtf8(c.raw)) : std::nullopt;
    EXPECT_EQ(ServiceProfile::fromRaw(raw), c.expected) << c.name;
}

// Absent, empty and malformed text all give the default profile. is_fleet counts at the top level
// and is ignored inside offers, and unknown keys such as name do no harm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFromRawTest,
    ::testing::Values(
        ProfileCase{"nothing", nullptr, {}},
        ProfileCase{"empty text", "", {}},
        ProfileCase{"not json", "{oops", {}},
        ProfileCase{"empty object", "{}", {}},
        ProfileCase{"only delivery off", R"({"offers":{"delivery":false}})", with([](auto& p) { p.delivery = false; })},
        ProfileCase{"fleet inside offers ignored", R"({"offers":{"is_fleet":true}})", {}},
        ProfileCase{"fleet at top", R"({"is_fleet":true,"name":"Centro"})", with([](auto& p) { p.isFleet = true; })},
        ProfileCase{"only send word", R"({"vocabulary":{"send":"Mandar"}})", with([](auto& p) { p.send = "Mandar"; })},
        ProfileCase{"all words and flags",
                    R"({"offers":{"dine_in":false,"pickup":false,"delivery":true,"table_ordering":true},)"
                    R"("vocabulary":{"item":"bebida","kitchen":"Barra","send":"Enviar a barra"}})",
                    with([](auto& p) {
                        // The JSON also sets delivery to true, which is the default and so needs
                        // no line here.
                        p.dineIn = false;
                        p.pickup = false;
                        p.item = "bebida";
                        p.kitchen = "Barra";
                        p.send = "Enviar a barra";
                    })}));

// Text that is not JSON falls back to the defaults, but well-formed JSON of the wrong type throws.
// Nothing is converted: 1 and "true" are not booleans, and 3 is not a word.
TEST(ServiceProfile, WrongTypesFail) {
    for (const char* raw : {R"([1,2])", R"("text")", R"({"offers":[]})", R"({"offers":{"pickup":"yes"}})",
                            R"({"vocabulary":{"send":3}})", R"({"offers":{"table_ordering":1}})",
                            R"({"is_fleet":"true"})"}) {
        EXPECT_THROW(ServiceProfile::fromRaw(QString::fromUtf8(raw)), JsonTypeError) << raw;
    }
}

TEST(ServiceProfile, ModulesOfferedByBranch) {
    using M = AppModule;
    ServiceProfile fleet;
    fleet.isFleet = true;
    // A fleet branch leaves the cashier deliveries and the time clock; the till, table map and
    // reception drop out.
    EXPECT_EQ(fleet.offeredOf(modulesOf(AppRole::cajero)), (QList<M>{M::entregas, M::relojChecador}));

    ServiceProfile deliveryOnly;
    deliveryOnly.dineIn = false;
    deliveryOnly.pickup = false;
    // Without dine-in and pickup, no role may keep the table map or reception, whatever its own
    // list holds.
    for (AppRole r : allAppRoles()) {
        const auto offered = deliveryOnly.offeredOf(modulesOf(r));
        EXPECT_FALSE(offered.contains(M::mapaDeMesas));
        EXPECT_FALSE(offered.contains(M::recepcion));
    }
    // The remaining modules keep their order from the role's list.
    EXPECT_EQ(deliveryOnly.offeredOf(modulesOf(AppRole::administrador)),
              (QList<M>{M::caja, M::cocina, M::entregas, M::relojChecador}));

    ServiceProfile noDelivery;
    noDelivery.delivery = false;
    // Turning delivery off takes away entregas and leaves the courier the time clock.
    EXPECT_EQ(noDelivery.offeredOf(modulesOf(AppRole::repartidor)), (QList<M>{M::relojChecador}));
    // The default profile filters nothing out of this role's list.
    EXPECT_EQ(ServiceProfile{}.offeredOf(modulesOf(AppRole::comensal)), modulesOf(AppRole::comensal));
}

}  // namespace
