#include "core/async/detach.h"

#include <cstdio>
#include <stdexcept>

namespace qv {
namespace {
DetachedErrorHandler& handler() {
    static DetachedErrorHandler h;
    return h;
}
}  // namespace

void setDetachedErrorHandler(DetachedErrorHandler h) { handler() = std::move(h); }

void reportDetachedError(std::exception_ptr error) {
    if (handler()) {
        handler()(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled error in background task: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled error in background task\n");
    }
}

}  // namespace qv
