/*
 * Drives DeviceLocationService with a scripted position source and checks the fix it returns, the
 * timeout it asks for and the message each failure carries. The service is given a factory rather
 * than a source, so a test decides both whether a source exists and how it answers. Answers are
 * posted to the event loop, so they arrive only once the awaiting test lets it run. The last test
 * checks the fake location service by itself.
 */
#include "core/location/device_location_service.h"
#include "support/await.h"
#include "support/fake_location_service.h"

#include <QGeoPositionInfoSource>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// A position source that answers each request as scripted.
class ScriptedSource : public QGeoPositionInfoSource {
public:
    enum class Answer { Position, Timeout, AccessDenied, Closed, };
    ScriptedSource(PositioningMethods methods, Answer answer, int* requestedTimeout = nullptr, Error initialError = NoError)
        : QGeoPositionInfoSource(nullptr),
          _methods(methods),
          _answer(answer),
          _initialError(initialError),
          _requestedTimeout(requestedTimeout) {}

    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return _methods; }
    int minimumUpdateInterval() const override { return 0; }
    // Gives the scripted initial error until raise() stores another, so a source can report a
    // refusal before it has been asked for anything.
    Error error() const override { return _error ? *_error : _initialError; }
    void startUpdates() override {}
    void stopUpdates() override {}
    void requestUpdate(int timeout) override {
        if (_requestedTimeout) *_requestedTimeout = timeout;
        // Answering from the event loop lets requestUpdate() return before a signal fires. With
        // this as the context object, a pending answer is dropped if the source is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            switch (_answer) {
            case Answer::Position:
                emit positionUpdated(QGeoPositionInfo(QGeoCoordinate(14.0723, -87.1921), QDateTime::currentDateTime()));
                break;
            case Answer::Timeout: raise(UpdateTimeoutError); break;
            case Answer::AccessDenied: raise(AccessError); break;
            case Answer::Closed: raise(ClosedError); break;
            }
        });
    }

private:
    void raise(Error e) {
        // Stored before the signal, so a slot that calls error() reads the new value and not the
        // initial one.
        _error = e;
        emit errorOccurred(e);
    }
    PositioningMethods _methods;
    Answer _answer;
    Error _initialError;
    // May be null; otherwise it points at a variable of the test, which must outlive the source.
    int* _requestedTimeout;
    std::optional<Error> _error;
};

QString failureOf(DeviceLocationService& service) {
    try {
        test::await(service.current());
    } catch (const LocationUnavailable& e) {
        return e.message();
    }
    // A fix that succeeds gives this marker, so a missing failure shows up as a readable mismatch
    // in the comparison.
    return QStringLiteral("(no failure)");
}

}  // namespace

TEST(DeviceLocationService, GivesThePositionAskedWithinFifteenSeconds) {
    int requestedTimeout = -1;
    DeviceLocationService service([&] {
        return std::make_unique<ScriptedSource>(QGeoPositionInfoSource::AllPositioningMethods,
                                                ScriptedSource::Answer::Position, &requestedTimeout);
    });
    const GeoPoint p = test::await(service.current());
    EXPECT_DOUBLE_EQ(p.latitude, 14.0723);
    EXPECT_DOUBLE_EQ(p.longitude, -87.1921);
    EXPECT_EQ(requestedTimeout, 15000);
}

// Each platform outcome gives exactly one of the three messages.
TEST(DeviceLocationService, EveryFailureIsOneOfTheThreeMessages) {
    using A = ScriptedSource::Answer;
    // With backend false the factory gives null. Rows whose answer is Position but which expect a
    // failure show that the cause lies elsewhere: no source, no methods, or an error present from
    // the start.
    struct Case {
        const char* name;
        bool backend;
        QGeoPositionInfoSource::PositioningMethods methods;
        A answer;
        QGeoPositionInfoSource::Error initial;
        QString message;
    };
    const auto all = QGeoPositionInfoSource::AllPositioningMethods;
    const auto none = QGeoPositionInfoSource::NoPositioningMethods;
    const Case cases[] = {
        {"no positioning backend", false, all, A::Position, QGeoPositionInfoSource::NoError, LocationUnavailable::serviceOff()},
        {"every method switched off", true, none, A::Position, QGeoPositionInfoSource::NoError, LocationUnavailable::serviceOff()},
        {"access refused for good", true, all, A::Position, QGeoPositionInfoSource::AccessError, LocationUnavailable::permissionDenied()},
        {"access refused on asking", true, all, A::AccessDenied, QGeoPositionInfoSource::NoError, LocationUnavailable::permissionDenied()},
        {"no fix in time", true, all, A::Timeout, QGeoPositionInfoSource::NoError, LocationUnavailable::notNow()},
        {"service closed meanwhile", true, all, A::Closed, QGeoPositionInfoSource::NoError, LocationUnavailable::serviceOff()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The return type is spelled out because nullptr and a ScriptedSource pointer would not
        // deduce to one type.
        DeviceLocationService service([&]() -> std::unique_ptr<QGeoPositionInfoSource> {
            if (!k.backend) return nullptr;
            return std::make_unique<ScriptedSource>(k.methods, k.answer, nullptr, k.initial);
        });
        EXPECT_EQ(failureOf(service), k.message);
    }
}

// A queued outcome is used up by one call, then the standing point answers again; the failed call
// counts too, hence 2.
TEST(FakeLocationService, AnswersQueuedThenStandingOutcomes) {
    test::FakeLocationService fake(GeoPoint{1, 2});
    fake.queue(QStringLiteral("apagada"));
    EXPECT_THROW(test::await(fake.current()), LocationUnavailable);
    EXPECT_EQ(test::await(fake.current()), (GeoPoint{1, 2}));
    EXPECT_EQ(fake.calls(), 2);
}
