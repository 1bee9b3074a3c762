#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace qv {

// The Spanish message the system's own errors carry; none for any other failure.
std::optional<QString> systemMessage(std::exception_ptr error);

// What a screen says of a failure: the Spanish message the system's own errors carry, or one
// general sentence for anything else.
QString failureMessage(std::exception_ptr error);

// The same for a read a screen shows after its own words ("No se pudieron leer las mesas: …"): the
// system's own message, or a sentence for data this terminal could not read; the detail is logged.
QString readFailureMessage(std::exception_ptr error);

// What the log says of it: the technical detail, never shown on a screen.
std::string failureDetail(std::exception_ptr error);

// Writes `context` and the failure's detail to the log.
void logFailure(const char* context, std::exception_ptr error);

}  // namespace qv
