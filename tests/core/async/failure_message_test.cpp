/*
 * Checks how an exception held in a std::exception_ptr becomes text for the user and text for the
 * log. systemMessage recognises the app's own exception types and gives nothing for others, while
 * failureMessage puts a general sentence in that gap. failureDetail takes the technical side of
 * the same error, which may differ from the sentence shown.
 */
#include "core/async/failure_message.h"

#include "core/data/local/database_engine.h"
#include "core/data/local/demo_data.h"
#include "core/data/remote/api_exception.h"
#include "core/data/repositories/benefits_exception.h"
#include "core/data/repositories/cashier_exception.h"
#include "core/data/repositories/time_clock_exception.h"
#include "core/hub/hub_exception.h"
#include "core/location/location_unavailable.h"
#include "core/printing/print_exception.h"
#include "core/security/secure_store_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv;

TEST(FailureMessage, EveryOwnErrorIsShownWithItsSentenceAndAnyOtherWithTheGeneralOne) {
    // Taken from the function itself, so the rows below can prove they differ from the fallback
    // without repeating its full wording.
    const QString general = failureMessage(std::make_exception_ptr(std::runtime_error("socket closed")));
    EXPECT_TRUE(general.startsWith(QStringLiteral("No se pudo completar la acción")));

    struct Case {
        const char* what;
        std::exception_ptr error;
        QString shown;
    };
    // The sentence does not depend on the constructor text: "x" here and "keyring locked" in the
    // row must give the same one.
    const QString secure = SecureStoreError("x").message();
    const Case cases[] = {
        {"api", std::make_exception_ptr(ApiException::noAnswer()), ApiException::noAnswer().message()},
        {"cashier", std::make_exception_ptr(CashierException("La caja está cerrada.")), "La caja está cerrada."},
        {"benefits", std::make_exception_ptr(BenefitsException("Cupón vencido.")), "Cupón vencido."},
        {"clock", std::make_exception_ptr(TimeClockException(TimeClockException::notClockedIn)),
         TimeClockException::notClockedIn},
        {"hub", std::make_exception_ptr(HubException::unreachable()), HubException::unreachable().message()},
        {"location", std::make_exception_ptr(LocationUnavailable(LocationUnavailable::notNow())),
         LocationUnavailable::notNow()},
        {"print", std::make_exception_ptr(PrintException("La impresora no responde.")), "La impresora no responde."},
        {"secure store", std::make_exception_ptr(SecureStoreError("keyring locked")), secure},
        {"demo", std::make_exception_ptr(DemoDataRefused("Este dispositivo ya tiene datos.")),
         "Este dispositivo ya tiene datos."},
        {"database", std::make_exception_ptr(db::DatabaseUnavailableException("No se encontró la carpeta.")),
         "No se encontró la carpeta."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.shown.isEmpty());
        // Without this check, a row whose sentence equalled the fallback would pass failureMessage
        // even if its type were not recognised.
        EXPECT_NE(c.shown, general);
        EXPECT_EQ(systemMessage(c.error), std::optional<QString>(c.shown));
        EXPECT_EQ(failureMessage(c.error), c.shown);
        EXPECT_EQ(readFailureMessage(c.error), c.shown);
    }
    EXPECT_EQ(systemMessage(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
    // A thrown int is no std::exception, so a handler for that base class alone would let it
    // escape.
    EXPECT_EQ(systemMessage(std::make_exception_ptr(42)), std::nullopt);
}

TEST(FailureMessage, TheLogGetsTheDetailTheScreenNeverShows) {
    // Only here do detail and screen sentence part: SecureStoreError keeps its constructor text
    // for the log, while PrintException gives the same text to both.
    EXPECT_EQ(failureDetail(std::make_exception_ptr(SecureStoreError("read of \"token\" failed (7)"))),
              "read of \"token\" failed (7)");
    EXPECT_EQ(failureDetail(std::make_exception_ptr(PrintException("La impresora no responde."))),
              "La impresora no responde.");
    EXPECT_EQ(failureDetail(std::make_exception_ptr(std::runtime_error("socket closed"))), "socket closed");
    EXPECT_EQ(failureDetail(std::make_exception_ptr(42)), "unknown error");
}
