#pragma once

#include <QCoroTask>
#include <QTimer>

#include <chrono>

namespace qv {

class Container;

// Flushes the print queue every 20 s for as long as it lives. Each tick reads the print service
// anew, so a rebuilt service is used; a failed flush ends that tick only.
class PrintRetry {
public:
    static constexpr std::chrono::seconds interval{20};

    explicit PrintRetry(Container& container);
    PrintRetry(const PrintRetry&) = delete;
    PrintRetry& operator=(const PrintRetry&) = delete;

    // One tick: flushes once; never fails.
    QCoro::Task<void> tick();
    bool isRunning() const { return _timer.isActive(); }
    std::chrono::milliseconds currentInterval() const { return _timer.intervalAsDuration(); }

private:
    Container& _container;
    QTimer _timer;
};

}  // namespace qv
