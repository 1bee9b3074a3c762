/*
 * Defines the Spanish refusal texts thrown by clocking in and clocking out.
 */
#include "core/data/repositories/time_clock_exception.h"

namespace qv {

const QString TimeClockException::alreadyClockedIn = QStringLiteral("Ya marcaste tu entrada.");
const QString TimeClockException::notClockedIn = QStringLiteral("No tienes una entrada marcada.");

}  // namespace qv
