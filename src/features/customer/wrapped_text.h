#pragma once

#include "ui/kit/text.h"

#include <optional>

namespace qv::customer {

// A text that wraps to its column, in `color` when given: names, notes and messages of any length.
ui::Text* wrappedText(const QString& value, TextRole role = TextRole::BodyMedium,
                      std::optional<ColorRole> color = std::nullopt);

}  // namespace qv::customer
