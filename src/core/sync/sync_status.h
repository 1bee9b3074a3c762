#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

enum class SyncPhase { idle, syncing, offline, error };

// What the sync bar and the kitchen display show of the terminal's sync.
struct SyncStatus {
    SyncPhase phase = SyncPhase::idle;
    // A note for the user.
    std::optional<QString> message;
    // The end of the last successful run.
    std::optional<QDateTime> lastSyncAt;
    // The realtime connection is up.
    bool realtime = false;
    // The last offline run exchanged operations with the LAN hub.
    bool lanLinked = false;

    bool operator==(const SyncStatus&) const = default;
};

}  // namespace qv
