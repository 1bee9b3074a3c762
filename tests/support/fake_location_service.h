#pragma once

#include "core/location/location_service.h"

#include <QList>

#include <optional>
#include <variant>

namespace qv::test {

// A location service scripted per test: answers a fixed position or fails with a message, and
// counts the calls.
class FakeLocationService : public LocationService {
public:
    FakeLocationService() = default;
    explicit FakeLocationService(GeoPoint position) : _answer(position) {}

    void answer(GeoPoint position) { _answer = position; }
    // Every call fails with LocationUnavailable(message).
    void fail(QString message) { _answer = std::move(message); }
    // The next call fails with an error that is not LocationUnavailable (a broken platform).
    void breakOnce() { _brokenOnce = true; }
    // The next calls answer these in order, then fall back to the standing answer.
    void queue(std::variant<GeoPoint, QString> answer) { _queued.append(std::move(answer)); }

    int calls() const { return _calls; }

    QCoro::Task<GeoPoint> current() override;

private:
    std::variant<GeoPoint, QString> _answer = GeoPoint{14.0818, -87.2068};
    QList<std::variant<GeoPoint, QString>> _queued;
    int _calls = 0;
    bool _brokenOnce = false;
};

}  // namespace qv::test
