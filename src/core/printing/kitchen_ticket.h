#pragma once

#include "core/printing/ticket_line.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace qv {

// The ticket a kitchen station prints when an order's lines are sent to it.
QByteArray buildKitchenTicket(const QString& destination, const QList<TicketLine>& lines, const QString& number,
                              int paperWidthMm, const QDateTime& sentAt, const QString& station,
                              const QString& waiter);

}  // namespace qv
