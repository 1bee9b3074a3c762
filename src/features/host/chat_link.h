#pragma once

#include <QString>
#include <QUrl>

namespace qv {

// The click-to-chat link that opens a conversation with a guest, the message already written.
class ChatLink {
public:
    static constexpr auto host = "wa.me";
    // Digits of the phone only; a local number of 8 digits gets the country code 504.
    static QUrl to(const QString& phone, const QString& message);
};

}  // namespace qv
