#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv {

// The promotion a branch advertises on its menu.
struct MenuPromotion {
    QString name;
    QString label;
    qint64 minSubtotalCents = 0;

    friend bool operator==(const MenuPromotion&, const MenuPromotion&) = default;
    static MenuPromotion fromJson(const Json& j);
};

}  // namespace qv
