#pragma once

// Under LeakSanitizer: the leak check runs when a program asks for it, while the application and
// what it still runs are alive, and not again at exit. Work still in flight as a program ends (a
// request waiting for its answer, a database answer queued for the event loop) is reachable then
// and is not a leak; a coroutine that nothing will ever resume is unreachable and is reported.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QV_LEAK_CHECK 1
#endif
#endif

namespace qv {

inline void checkLeaksBeforeExit() {
#ifdef QV_LEAK_CHECK
    __lsan_do_leak_check();
#endif
}

}  // namespace qv
