#pragma once

#include <QtGlobal>

namespace qv {

// How many products and tables the terminal holds (the home screen's sync bar shows them).
struct LocalCounts {
    qint64 products = 0;
    qint64 tables = 0;

    bool operator==(const LocalCounts&) const = default;
};

}  // namespace qv
