#pragma once

namespace qv {

// The outcome of one LAN exchange; it carries no data.
struct LanReport {};

}  // namespace qv
