#pragma once

#include <QString>
#include <QtGlobal>

namespace qv {

// The largest amount a person may type anywhere in the till (float, cash in or out, payment,
// received, tip, coins counted): L 999,999,999.99. A restaurant's figures stay far below it, and
// even ninety million such amounts in one session still add up inside 64-bit cents, so no figure
// typed by mistake can leave a session whose sums no longer fit.
inline constexpr qint64 maxTypedCents = 99'999'999'999;

// Said wherever a typed amount above the bound is refused, in its field and by the repository.
inline const QString& typedAmountTooLargeMessage() {
    static const QString text = QStringLiteral("El monto no puede pasar de L 999,999,999.99; revisa las cifras.");
    return text;
}

}  // namespace qv
