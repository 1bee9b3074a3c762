#pragma once

#include <QString>

namespace qv {

// A quantity as the screens show it: whole numbers without a decimal point ("2"), others in
// their shortest exact decimal form ("1.5", "0.25").
QString quantityLabel(double quantity);

}  // namespace qv
