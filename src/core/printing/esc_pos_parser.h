#pragma once

#include "core/printing/ticket_row.h"

#include <QByteArray>

namespace qv {

// Reads the ESC/POS bytes the ticket layouts write back into drawable rows. Never fails: a
// cut-off command is read as far as the bytes go, a missing byte counting as 0.
TicketRows parseEscPos(const QByteArray& bytes);

}  // namespace qv
