#pragma once

#include "core/domain/app_module.h"
#include "core/util/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// What a branch offers and the words it uses. A default-constructed profile is the default one.
struct ServiceProfile {
    bool dineIn = true;
    bool pickup = true;
    bool delivery = true;
    bool isFleet = false;  // delivery-fleet branch: no floor, till or kitchen of its own
    QString item = QStringLiteral("platillo");
    QString kitchen = QStringLiteral("Cocina");
    QString send = QStringLiteral("Enviar a cocina");

    friend bool operator==(const ServiceProfile&, const ServiceProfile&) = default;

    static const ServiceProfile& defaults();

    // Reads "offers", "is_fleet" and "vocabulary"; a present value of the wrong type (or an argument
    // that is not an object) is a JsonTypeError.
    static ServiceProfile fromJson(const Json& object);
    // Empty or malformed text gives the defaults; valid JSON that is not an object, or a type error,
    // reaches the caller.
    static ServiceProfile fromRaw(const std::optional<QString>& raw);

    // Whether the module launcher offers `module` in this branch.
    bool offersModule(AppModule module) const;
    // `modules` less those the branch does not offer, order kept.
    QList<AppModule> offeredOf(const QList<AppModule>& modules) const;
};

}  // namespace qv
