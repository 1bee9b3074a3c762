/*
 * Lets GoogleTest print ticket rows in failure messages; it finds PrintTo through the argument's
 * namespace, so the overloads belong in qv.
 */
#pragma once

#include "core/printing/ticket_row.h"

#include <ostream>

namespace qv {

// Readable rows in test failures.
inline void PrintTo(const TicketText& t, std::ostream* os) { *os << t.toString().toStdString(); }

// Shows at most 16 bitmap bytes, as hex.
inline void PrintTo(const TicketImage& i, std::ostream* os) {
    *os << "TicketImage(" << i.bytesPerRow << "x" << i.height << ", " << i.alignment.toStdString() << ", "
        << i.bits.left(16).toHex().toStdString() << ")";
}

inline void PrintTo(const TicketFeed& f, std::ostream* os) { *os << "TicketFeed(" << f.lines << ")"; }

}  // namespace qv
