#pragma once

#include "core/domain/status_words.h"

#include <QString>

namespace qv {

// What the ticket says under a line for its kitchen state; empty for a pending line.
inline QString ticketStatusLabel(const QString& status) {
    if (status == lineStatus::pendiente) return {};
    if (status == lineStatus::enviado) return QStringLiteral("En cocina");
    if (status == lineStatus::enPreparacion) return QStringLiteral("Preparando");
    if (status == lineStatus::listo) return QStringLiteral("Listo para llevar");
    if (status == lineStatus::entregado) return QStringLiteral("Entregado");
    if (status == lineStatus::anulado) return QStringLiteral("Anulado");
    return status;
}

}  // namespace qv
