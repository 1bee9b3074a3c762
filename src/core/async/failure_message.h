#pragma once

#include <QString>

#include <exception>
#include <string>

namespace qv {

// What a screen says of a failure: the Spanish message the system's own errors carry, or one
// general sentence for anything else.
QString failureMessage(std::exception_ptr error);

// What the log says of it: the technical detail, never shown on a screen.
std::string failureDetail(std::exception_ptr error);

// Writes `context` and the failure's detail to the log.
void logFailure(const char* context, std::exception_ptr error);

}  // namespace qv
