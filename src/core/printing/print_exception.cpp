#include "core/printing/print_exception.h"

namespace qv {

PrintException::PrintException(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}

}  // namespace qv
