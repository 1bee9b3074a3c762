#pragma once

#include "core/util/json.h"

#include <QDate>
#include <QString>

#include <optional>

namespace qv {

// A gift card's balance as the server reports it.
struct GiftCardBalance {
    QString code;
    qint64 balanceCents = 0;
    bool usable = true;
    std::optional<QDate> expiresOn;
    std::optional<QString> message;

    static GiftCardBalance fromJson(const Json& j);
};

}  // namespace qv
