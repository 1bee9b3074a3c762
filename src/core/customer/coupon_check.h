#pragma once

#include "core/util/json.h"

#include <QString>

#include <optional>

namespace qv {

// The server's verdict on a coupon code for a subtotal.
struct CouponCheck {
    bool valid = false;
    std::optional<QString> code;
    std::optional<QString> label;
    qint64 discountCents = 0;
    std::optional<QString> message;

    static CouponCheck fromJson(const Json& j);
};

}  // namespace qv
