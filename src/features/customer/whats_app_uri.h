#pragma once

#include <QString>
#include <QUrl>

namespace qv::customer {

// The click-to-chat link for a phone (a local number of 8 digits gets the country code 504)
// with the message prefilled.
QUrl whatsAppUri(const QString& phone, const QString& message);

}  // namespace qv::customer
