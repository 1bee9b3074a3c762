#pragma once

#include "core/util/json.h"

#include <QString>

namespace qv {

// A terminal of a branch as the server's setup answer lists it.
struct SetupTerminal {
    QString code;
    QString name;
    QString type;            // "caja", "mesero", "kds", "mesa" or another word, kept as sent
    bool connected = false;  // already connected on another device

    // "code", "name", "type" required; "connected" absent counts as false.
    static SetupTerminal fromJson(const Json& j);

    bool operator==(const SetupTerminal&) const = default;
};

}  // namespace qv
