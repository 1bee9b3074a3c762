/*
 * Answers each position request from a script: a pending crash comes first and leaves the queue
 * untouched, then queued answers, then the standing one.
 */
#include "support/fake_location_service.h"

#include <stdexcept>
#include <utility>

namespace qv::test {

QCoro::Task<GeoPoint> FakeLocationService::current() {
    ++_calls;
    if (std::exchange(_brokenOnce, false)) throw std::runtime_error("location source crashed");
    const auto answer = _queued.isEmpty() ? _answer : _queued.takeFirst();
    if (const auto* message = std::get_if<QString>(&answer)) throw LocationUnavailable(*message);
    co_return std::get<GeoPoint>(answer);
}

}  // namespace qv::test
