#pragma once

#include <QString>

namespace qv {

// Where one print job goes.
struct PrintTarget {
    // "windows": a printer installed in the operating system, named by `address`; anything else
    // is a network printer at `address` and `port`.
    QString connection;
    QString address;
    int port = 9100;
    int paperWidthMm = 80;  // used by installed printers only
    QString title;          // document name on an installed printer

    bool operator==(const PrintTarget&) const = default;
};

}  // namespace qv
