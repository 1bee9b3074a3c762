/*
 * Builds the server clients' errors; the two ready-made ones carry no HTTP status, and of these
 * only noAnswer counts as offline.
 */
#include "core/data/remote/api_exception.h"

namespace qv {

ApiException::ApiException(QString message, bool offline, std::optional<int> statusCode)
    : OwnError(message), _offline(offline), _statusCode(statusCode) {}

ApiException ApiException::notSignedIn() {
    return ApiException(QStringLiteral("Esta terminal no ha iniciado sesión."), false);
}

ApiException ApiException::noAnswer() {
    return ApiException(QStringLiteral("Sin conexión con el servidor."), true);
}

}  // namespace qv
