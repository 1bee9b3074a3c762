#pragma once

#include "core/printing/print_target.h"

#include <QByteArray>
#include <QCoroTask>

namespace qv {

// Hands a ticket's ESC/POS bytes to a printer. Expected failures are PrintException; the caller
// decides about retries.
class PrintTransport {
public:
    virtual ~PrintTransport() = default;
    virtual QCoro::Task<void> send(PrintTarget target, QByteArray bytes) = 0;
};

}  // namespace qv
