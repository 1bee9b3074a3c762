#pragma once

#include "core/async/own_error.h"
#include "core/data/local/app_database.h"
#include "core/data/local/settings_store.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <stdexcept>

namespace qv {

// Demonstration mode asked for on a device that already holds a restaurant's own data.
class DemoDataRefused : public OwnError {
public:
    using OwnError::OwnError;
};

// A small sample restaurant for trying every role on a terminal without a server; removed again at
// the first real sign-in. The marker setting "demo_data" = "1" is the whole demo state.
class DemoData {
public:
    using Clock = std::function<QDateTime()>;

    // The demo driver user signs in as driver 6 under this name; one demo delivery is assigned to him.
    static constexpr qint64 driverId = 6;
    static constexpr const char* driverName = "Carlos Mejía";
    // The table the demo table-tablet user orders from.
    static constexpr qint64 tableTabletTableId = 5;

    DemoData(const db::AppDatabase& db, db::SettingsStore settings, Clock clock = [] { return QDateTime::currentDateTime(); });

    QCoro::Task<bool> isLoaded() const;
    // Seeds an empty device, or completes a loaded demo (pictures, deliveries). Throws
    // DemoDataRefused, changing nothing, when the device holds real data.
    QCoro::Task<void> ensureLoaded() const;
    // Removes every demo row and setting; does nothing unless the demo is loaded.
    QCoro::Task<void> clear() const;

    // Makes the shipped dish pictures reachable as ":/assets/dishes/..." (idempotent).
    static void initAssets();

private:
    QCoro::Task<void> _addPhotos() const;
    QCoro::Task<void> _addDeliveries() const;

    const db::AppDatabase& _db;
    db::SettingsStore _settings;
    Clock _clock;
};

}  // namespace qv
