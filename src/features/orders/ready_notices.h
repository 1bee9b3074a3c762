#pragma once

#include "core/data/repositories/ready_item.h"
#include "core/di/container.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

// The notice text for the lines in `next` that were not in `previous`, one line per destination
// ("Mesa 3: 2 × Café, 1 × Baleada"); nothing when no line is new.
std::optional<QString> readyMessage(const QList<ReadyItem>& previous, const QList<ReadyItem>& next);

// Announces a waiter's newly ready lines on the application's message bar, with the alert
// sound, for as long as it lives.
class ReadyNotices : public QObject {
    Q_OBJECT
public:
    using Alert = std::function<void()>;

    ReadyNotices(Container& container, qint64 userId, QObject* parent = nullptr, Alert alert = {});

    static constexpr int noticeDurationMs = 10000;

private:
    void onChange(const AsyncValue<QList<ReadyItem>>& value);

    Alert _alert;
    QList<ReadyItem> _last;
    Subscription _subscription;
};

// Starts the notices for `userId` for as long as `caller` lives; a later call on the same caller
// replaces the earlier one, so notices are never doubled.
void listenForReadyItems(Container& container, QObject* caller, qint64 userId);

}  // namespace qv
