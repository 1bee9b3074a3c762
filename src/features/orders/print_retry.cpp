/*
 * Calls the ticket preparer's retry on a repeating timer that starts in the constructor; each
 * timeout launches tick as a detached coroutine, which logs standard exceptions so that one
 * failure does not stop the timer.
 */
#include "features/orders/print_retry.h"

#include "core/async/detach.h"
#include "core/di/container.h"
#include "features/orders/print_providers.h"

#include <QDebug>

namespace qv {

PrintRetry::PrintRetry(Container& container) : _container(container) {
    _timer.setInterval(interval);
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { detach(tick()); });
    _timer.start();
}

QCoro::Task<void> PrintRetry::tick() {
    try {
        co_await _container.read(ticketPreparerProvider).retry();
    } catch (const std::exception& e) {
        // The jobs stay pending; the next tick tries again.
        qWarning() << "print retry:" << e.what();
    }
}

}  // namespace qv
