/*
 * Hands the message to OwnError, whose sentence() is what message() returns.
 */
#include "core/printing/print_exception.h"

namespace qv {

PrintException::PrintException(const QString& message) : OwnError(message) {}

}  // namespace qv
