#include "features/orders/quantity_label.h"

#include <QLocale>

namespace qv {

QString quantityLabel(double quantity) {
    if (quantity == 0) return QStringLiteral("0");  // also -0.0
    // Fixed notation with the shortest digits that read back as the same number; whole
    // numbers come out without a decimal point.
    return QString::number(quantity, 'f', QLocale::FloatingPointShortest);
}

}  // namespace qv
