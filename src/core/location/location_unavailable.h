#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// No position could be had; `message` is shown to the user unchanged.
class LocationUnavailable : public std::runtime_error {
public:
    explicit LocationUnavailable(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString& message() const { return _message; }

    static QString serviceOff() {
        return QStringLiteral("La ubicación del dispositivo está apagada. Enciéndela e inténtalo de nuevo.");
    }
    static QString permissionDenied() { return QStringLiteral("La app no tiene permiso para usar la ubicación."); }
    static QString notNow() { return QStringLiteral("No se pudo obtener la ubicación en este momento."); }

private:
    QString _message;
};

}  // namespace qv
