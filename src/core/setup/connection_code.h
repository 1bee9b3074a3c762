#pragma once

#include <QString>

#include <optional>

namespace qv {

// The line the server's panel shows for connecting a terminal:
// "QUENVIRA|<server address>|<branch code>|<terminal code>".
struct ConnectionCode {
    QString server;        // normalised
    QString branchCode;    // upper case, not empty
    QString terminalCode;  // upper case, not empty

    // None when the text is not a valid code (blanks around the text and the fields are ignored).
    static std::optional<ConnectionCode> tryParse(const QString& text);

    bool operator==(const ConnectionCode&) const = default;
};

}  // namespace qv
