#pragma once

#include <QtGlobal>

namespace qv {

struct LineTotals {
    qint64 baseCents = 0;  // net of tax
    qint64 taxCents = 0;
    qint64 totalCents = 0;  // what the customer pays

    friend bool operator==(const LineTotals&, const LineTotals&) = default;
};

}  // namespace qv
