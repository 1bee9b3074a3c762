#include "core/async/failure_message.h"

#include "core/data/local/database_engine.h"
#include "core/data/local/demo_data.h"
#include "core/data/remote/api_exception.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/data/repositories/time_clock_exception.h"
#include "core/domain/checked_cents.h"
#include "core/hub/hub_exception.h"
#include "core/location/location_unavailable.h"
#include "core/printing/print_exception.h"
#include "core/security/secure_store_error.h"

#include <QDebug>

#include <optional>

namespace qv {

std::optional<QString> systemMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreError& e) {
        return e.message();
    } catch (const ApiException& e) {
        return e.message();
    } catch (const CashierException& e) {
        return e.message;
    } catch (const BenefitsException& e) {
        return e.message();
    } catch (const TimeClockException& e) {
        return e.message;
    } catch (const CentsTooLarge&) {
        return centsTooLargeMessage();
    } catch (const HubException& e) {
        return e.message();
    } catch (const LocationUnavailable& e) {
        return e.message();
    } catch (const PrintException& e) {
        return e.message();
    } catch (const DemoDataRefused& e) {
        return QString::fromUtf8(e.what());
    } catch (const db::DatabaseUnavailableException& e) {
        return QString::fromUtf8(e.what());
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
    logFailure("A read failed:", error);
    return QStringLiteral("los datos guardados en este equipo no se pudieron leer.");
}

std::string failureDetail(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreError& e) {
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
