#pragma once

namespace qv {

class Container;

// Asks the sync controller for a sync now, without waiting for it; its failures end in the
// controller's status, never here.
void requestSync(Container& container);

}  // namespace qv
