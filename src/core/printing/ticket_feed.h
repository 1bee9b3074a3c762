#pragma once

namespace qv {

// That many blank line heights.
struct TicketFeed {
    int lines = 0;

    bool operator==(const TicketFeed&) const = default;
};

}  // namespace qv
