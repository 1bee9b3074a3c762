#pragma once

#include "ui/theme/color_scheme.h"
#include "ui/theme/text_theme.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace qv::customer {

// One row of an order's summary: label at the left, amount at the right in semi-bold, both in
// `color` when given.
QWidget* amountRow(const QString& label, const QString& value, std::optional<ColorRole> color, TextRole role);

}  // namespace qv::customer
