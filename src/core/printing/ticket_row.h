#pragma once

#include "core/printing/ticket_feed.h"
#include "core/printing/ticket_image.h"
#include "core/printing/ticket_text.h"

#include <QList>

#include <variant>

namespace qv {

// A drawable row of a ticket: text, image or blank feed.
using TicketRow = std::variant<TicketText, TicketImage, TicketFeed>;
using TicketRows = QList<TicketRow>;

}  // namespace qv
