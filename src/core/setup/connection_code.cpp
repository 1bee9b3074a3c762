/*
 * Splits a connection code into its fields and refuses the whole text as soon as one of them does
 * not fit.
 */
#include "core/setup/connection_code.h"

#include "core/setup/server_address.h"

#include <QStringList>

namespace qv {

std::optional<ConnectionCode> ConnectionCode::tryParse(const QString& text) {
    const QStringList fields = text.trimmed().split(QLatin1Char('|'));
    // Exactly three bars are needed, so a bar inside a name makes a fifth field and the code is
    // refused.
    if (fields.size() != 4) return std::nullopt;
    if (fields[0].trimmed().toUpper() != QStringLiteral("QUENVIRA")) return std::nullopt;
    const std::optional<QString> server = normalizeServer(fields[1]);
    if (!server) return std::nullopt;
    const QString branch = fields[2].trimmed().toUpper();
    const QString terminal = fields[3].trimmed().toUpper();
    if (branch.isEmpty() || terminal.isEmpty()) return std::nullopt;
    return ConnectionCode{*server, branch, terminal};
}

}  // namespace qv
