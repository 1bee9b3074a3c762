#pragma once

#include "core/setup/setup_info.h"
#include "core/setup/setup_lookup_error.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace qv {

class HttpExchange;

// Reads a server's setup answer (its restaurant, branches and terminals) from
// "<server>/api/v1/setup", without authorisation. Every failure is a SetupLookupError.
class SetupLookup {
public:
    struct Timeouts {
        std::chrono::milliseconds connect{10000};
        std::chrono::milliseconds receive{15000};
    };

    SetupLookup();
    explicit SetupLookup(Timeouts timeouts);
    ~SetupLookup();

    // `server` is a normalised address (normalizeServer).
    QCoro::Task<SetupInfo> fetch(QString server) const;

private:
    Timeouts _timeouts;
    std::unique_ptr<HttpExchange> _http;
};

}  // namespace qv
