/*
 * Turns a caught exception into screen text or a log detail by rethrowing it and catching by type;
 * only an OwnError supplies its own sentence.
 */
#include "core/async/failure_message.h"

#include "core/async/own_error.h"

#include <QDebug>

#include <optional>

namespace qv {

std::optional<QString> systemMessage(std::exception_ptr error) {
    try {
        // Rethrowing is how the type behind the pointer is found; error must not be null.
        std::rethrow_exception(error);
    } catch (const OwnError& e) {
        return e.sentence();
    } catch (...) {
    }
    return std::nullopt;
}

QString failureMessage(std::exception_ptr error) {
    if (auto own = systemMessage(error)) return *own;
    return QStringLiteral("No se pudo completar la acción; inténtalo de nuevo y, si vuelve a pasar, avisa al "
                          "encargado.");
}

QString readFailureMessage(std::exception_ptr error) {
    if (auto own = systemMessage(error)) return *own;
    // Reached for foreign errors only; an OwnError has already returned above without being logged
    // here.
    logFailure("A read failed:", error);
    return QStringLiteral("los datos guardados en este equipo no se pudieron leer.");
}

std::string failureDetail(std::exception_ptr error) {
    try {
        // OwnError is caught ahead of its base std::exception, otherwise an overridden detail()
        // would be passed over for what().
        std::rethrow_exception(error);
    } catch (const OwnError& e) {
        return e.detail();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

void logFailure(const char* context, std::exception_ptr error) {
    qWarning().noquote() << context << QString::fromStdString(failureDetail(error));
}

}  // namespace qv
