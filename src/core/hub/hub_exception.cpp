/*
 * Gives each kind of LAN hub failure its fixed Spanish sentence: the factories return the
 * exception by value for the caller to throw, and message() reads the sentence back through
 * OwnError.
 */
#include "core/hub/hub_exception.h"

namespace qv {

HubException::HubException(QString message) : OwnError(message) {}

// IoHubServer also answers 403 when the key header is missing or repeated.
HubException HubException::keyRefused() {
    return HubException(QStringLiteral("El concentrador rechazó la clave de esta terminal."));
}

HubException HubException::unreachable() {
    return HubException(QStringLiteral("No se pudo llegar al concentrador local."));
}

HubException HubException::notConfigured() {
    return HubException(QStringLiteral(
        "Esta terminal aún no conoce el concentrador local (se configura solo al sincronizar con internet)."));
}

HubException HubException::badAnswer() {
    return HubException(QStringLiteral("El concentrador local dio una respuesta que no se pudo leer."));
}

}  // namespace qv
