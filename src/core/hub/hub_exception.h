#pragma once

#include "core/async/own_error.h"

#include <QString>

namespace qv {

// The error of the LAN hub client and of the LAN exchange; the message is Spanish. The sync
// controller swallows it: it is never shown to the user.
class HubException : public OwnError {
public:
    explicit HubException(QString message);

    const QString& message() const { return sentence(); }

    // The hub answered 403.
    static HubException keyRefused();
    // No connection, a time-out or any other failing answer.
    static HubException unreachable();
    // No hub address or hub key known yet (both come with a pull from the server).
    static HubException notConfigured();
    // The hub answered, but not with what the protocol says.
    static HubException badAnswer();
};

}  // namespace qv
