#pragma once

#include "core/di/container.h"

#include <QColor>

#include <optional>

namespace qv {

// The "brand" setting as it changes (its JSON text, or none when absent).
extern const Provider<Stream<std::optional<QString>>> brandSettingStreamProvider;

// The brand colour: the setting's "color", else AppBrand::color(). A malformed setting puts the
// entry in an error state that keeps the last colour.
extern const StreamProvider<std::optional<QColor>> brandColorProvider;

}  // namespace qv
