#pragma once

namespace qv {

// What one sync run reports to the controller.
struct SyncReport {
    // Operations the server rejected during the run's push.
    int rejected = 0;

    bool operator==(const SyncReport&) const = default;
};

}  // namespace qv
