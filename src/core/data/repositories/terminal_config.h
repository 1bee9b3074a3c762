#pragma once

#include <QString>

namespace qv {

// The server, branch and terminal this terminal is bound to.
struct TerminalConfig {
    QString serverUrl;
    QString branchCode;
    QString terminalCode;

    bool operator==(const TerminalConfig&) const = default;
};

}  // namespace qv
