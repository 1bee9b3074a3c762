#pragma once

#include <QCoroTask>
#include <QTimer>

#include <chrono>

namespace qv {

class Container;

// Retries the print queue every 20 s for as long as it lives: tickets still owed are prepared,
// then every printer gets a pass. Each tick reads the services anew, so rebuilt ones are used; a
// failure ends that tick only.
class PrintRetry {
public:
    static constexpr std::chrono::seconds interval{20};

    explicit PrintRetry(Container& container);
    PrintRetry(const PrintRetry&) = delete;
    PrintRetry& operator=(const PrintRetry&) = delete;

    // One tick: prepares what is owed and gives every printer a pass; never fails.
    QCoro::Task<void> tick();
    bool isRunning() const { return _timer.isActive(); }
    std::chrono::milliseconds currentInterval() const { return _timer.intervalAsDuration(); }

private:
    Container& _container;
    QTimer _timer;
};

}  // namespace qv
