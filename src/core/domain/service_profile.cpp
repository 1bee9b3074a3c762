/*
 * Builds a branch's profile from JSON and filters modules by it. Reading starts from the default
 * profile and replaces only what is present, so a missing section or word keeps its default.
 */
#include "core/domain/service_profile.h"

namespace qv {

const ServiceProfile& ServiceProfile::defaults() {
    static const ServiceProfile d;
    return d;
}

ServiceProfile ServiceProfile::fromJson(const Json& object) {
    if (!object.is_object()) throw JsonTypeError("the service profile must be an object");
    ServiceProfile p;
    if (const Json* offers = json::optObject(object, "offers")) {
        p.dineIn = json::optBool(*offers, "dine_in").value_or(true);
        p.pickup = json::optBool(*offers, "pickup").value_or(true);
        p.delivery = json::optBool(*offers, "delivery").value_or(true);
        json::optBool(*offers, "table_ordering");  // type-checked, not kept
    }
    p.isFleet = json::optBool(object, "is_fleet").value_or(false);
    if (const Json* words = json::optObject(object, "vocabulary")) {
        if (auto v = json::optString(*words, "item")) p.item = *v;
        if (auto v = json::optString(*words, "kitchen")) p.kitchen = *v;
        if (auto v = json::optString(*words, "send")) p.send = *v;
    }
    return p;
}

ServiceProfile ServiceProfile::fromRaw(const std::optional<QString>& raw) {
    if (!raw || raw->isEmpty()) return {};
    Json decoded;
    try {
        decoded = parseJson(*raw);
    } catch (const JsonTypeError&) {
        return {};
    }
    // Stands outside the try: a JsonTypeError from here reaches the caller, while the same
    // exception from parseJson above means malformed text and gives the defaults.
    return fromJson(decoded);
}

bool ServiceProfile::offersModule(AppModule module) const {
    switch (module) {
    case AppModule::mapaDeMesas:
    case AppModule::recepcion:
        // Either way of serving guests on site is enough; a delivery-only branch loses both
        // modules.
        return (dineIn || pickup) && !isFleet;
    case AppModule::entregas:
        // The fleet flag plays no part here, so a fleet branch still needs "delivery" on.
        return delivery;
    case AppModule::caja:
    case AppModule::cocina:
        // A delivery-only branch that is not a fleet keeps its till and kitchen.
        return !isFleet;
    default:
        return true;
    }
}

QList<AppModule> ServiceProfile::offeredOf(const QList<AppModule>& modules) const {
    QList<AppModule> out;
    for (AppModule m : modules)
        if (offersModule(m)) out << m;
    return out;
}

}  // namespace qv
