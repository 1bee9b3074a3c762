#pragma once

#include "core/data/local/tables.h"
#include "core/domain/branch_info.h"
#include "core/domain/invoice_range_info.h"
#include "core/printing/receipt_brand.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qv {

// The customer's receipt of a charge: a fiscal invoice when the invoice has a number, a sale
// ticket without fiscal value otherwise.
QByteArray buildInvoiceTicket(const BranchInfo& branch, const ReceiptBrand& brand, const QString& cashier,
                              const db::Invoice& invoice, const QList<db::OrderItem>& lines, int paperWidthMm,
                              const QList<db::Payment>& payments, const std::optional<InvoiceRangeInfo>& range,
                              qint64 tipCents);

}  // namespace qv
