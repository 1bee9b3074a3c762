/*
 * Builds a one-line description of a ticket text, adding a Spanish word for each style that is
 * set.
 */
#include "core/printing/ticket_text.h"

namespace qv {

QString TicketText::toString() const {
    QString s = QStringLiteral("TicketText(") + text + QStringLiteral(", ") + alignment;
    if (bold) s += QStringLiteral(", negrita");
    if (big) s += QStringLiteral(", grande");
    return s + QLatin1Char(')');
}

}  // namespace qv
