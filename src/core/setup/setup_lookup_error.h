#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// Why the setup lookup gave no setup answer: no answer at all, an error status, or an answer
// that is not a setup answer (a web page, a list without "branches", a malformed entry).
class SetupLookupError : public std::runtime_error {
public:
    enum class Kind { Unreachable, ErrorStatus, Format };

    SetupLookupError(Kind kind, int status = 0)
        : std::runtime_error(kind == Kind::Format ? "no es un servidor de Quenvira"
                             : kind == Kind::ErrorStatus ? "error status"
                                                         : "no answer"),
          _kind(kind),
          _status(status) {}

    Kind kind() const { return _kind; }
    int status() const { return _status; }

private:
    Kind _kind;
    int _status;
};

}  // namespace qv
