#pragma once

#include "core/domain/branch_info.h"
#include "core/domain/close_result.h"
#include "core/printing/receipt_brand.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qv {

// The cash-close report printed when a cash session is closed with a blind count.
QByteArray buildCloseTicket(const std::optional<BranchInfo>& branch, const ReceiptBrand& brand, const QString& cashier,
                            const QDateTime& closedAt, int paperWidthMm, const CloseResult& result,
                            const QString& terminal);

}  // namespace qv
