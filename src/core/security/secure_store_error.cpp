#include "core/security/secure_store_error.h"

namespace qv {
namespace {
#ifdef Q_OS_WIN
constexpr const char* unavailable =
    "El almacén seguro de Windows no responde; cierra la sesión de Windows, vuelve a entrar e inténtalo de nuevo.";
#else
// A Linux desktop keeps secrets in its keyring service, which has to be running and unlocked.
constexpr const char* unavailable =
    "El almacén seguro del sistema no está disponible; desbloquea el llavero del escritorio y vuelve a intentarlo.";
#endif
}  // namespace

SecureStoreError::SecureStoreError(std::string detail) : OwnError(unavailable), _detail(std::move(detail)) {}

}  // namespace qv
