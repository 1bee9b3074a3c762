#pragma once

#include "core/async/own_error.h"

#include <QString>

namespace qv {

// No position could be had; `message` is shown to the user unchanged.
class LocationUnavailable : public OwnError {
public:
    explicit LocationUnavailable(const QString& message) : OwnError(message) {}

    const QString& message() const { return sentence(); }

    static QString serviceOff() {
        return QStringLiteral("La ubicación del dispositivo está apagada. Enciéndela e inténtalo de nuevo.");
    }
    static QString permissionDenied() { return QStringLiteral("La app no tiene permiso para usar la ubicación."); }
    static QString notNow() { return QStringLiteral("No se pudo obtener la ubicación en este momento."); }
};

}  // namespace qv
