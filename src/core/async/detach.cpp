#include "core/async/detach.h"

#include "core/async/failure_message.h"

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
    // Before the application has installed its own (which also shows it on screen).
    logFailure("Unhandled error in background task:", error);
}

}  // namespace qv
